#!/usr/bin/env bash
# Times gmshimport on one core on a Gmsh mesh of about 10^6 tetrahedra: the
# channel with a step of the tests (x 0..3, y 0..1, z 0..0.5 without the
# block x < 1, y < 0.5) meshed by gmsh with element size 0.0178, written once
# in format 4.1 and once in 2.2. The gmsh run is timed separately (it is not
# part of the import). Console output goes to /dev/null; the figures are
# wall-clock seconds of one run each.
#
#   bench/gmshimport_bench.sh [build directory]   (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bin=$build/bin
[ -x "$bin/gmshimport" ] || { echo "missing $bin/gmshimport (build it first)"; exit 1; }
command -v gmsh >/dev/null || { echo "gmsh is not installed (scripts/setup.sh)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
measure_width=22
source bench/measure.sh

cat >"$work/step.geo" <<'GEO'
lc = 0.0178;
Point(1) = {0, 0.5, 0, lc}; Point(2) = {1, 0.5, 0, lc}; Point(3) = {1, 0, 0, lc};
Point(4) = {3, 0, 0, lc}; Point(5) = {3, 1, 0, lc}; Point(6) = {0, 1, 0, lc};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4};
Line(4) = {4, 5}; Line(5) = {5, 6}; Line(6) = {6, 1};
Curve Loop(1) = {1, 2, 3, 4, 5, 6};
Plane Surface(1) = {1};
out[] = Extrude {0, 0, 0.5} { Surface{1}; };
Physical Surface("inlet", 1) = {out[7]};
Physical Surface("outlet", 2) = {out[5]};
Physical Surface("walls", 3) = {1, out[0], out[2], out[3], out[4], out[6]};
Physical Volume("fluid", 1) = {out[1]};
GEO


measure "gmsh -3 (format 4.1)" 0 gmsh -3 -nt 1 "$work/step.geo" -o "$work/step41.msh"
# The same mesh in format 2.2, converted without meshing again.
measure "gmsh convert to 2.2" 0 gmsh "$work/step41.msh" -format msh2 -save -o "$work/step22.msh"
echo "mesh: $(du -m "$work/step41.msh" | cut -f1) MB (4.1), $(du -m "$work/step22.msh" | cut -f1) MB (2.2)"
measure "gmshimport 4.1" 0 "$bin/gmshimport" "$work/step41.msh" "$work/step41.grid"
measure "gmshimport 2.2" 0 "$bin/gmshimport" "$work/step22.msh" "$work/step22.grid"
echo "grid: $(head -3 "$work/step41.grid" | tr '\n' ' ')(points, tetrahedra, triangles)"
cmp -s "$work/step41.grid" "$work/step22.grid" && echo "both formats give the same .grid" ||
  echo "the two .grid files differ"
