#!/usr/bin/env bash
# Times the exporters (zonedump's goal: under 30 s on one core, start-up
# included), zonedump, zonedumpraw, bbdump and vtkdump, with the peak memory
# of each (resident set, from /usr/bin/time: bench/measure.sh), on a channel
# lattice of about 10^6 tetrahedra (987 x 14 x 14 points: 999,804
# tetrahedra) with the dual mesh TetGen makes
# of its boundary vertices and centroids (about 1.04 * 10^6 points). The
# case is made by lattice_gen_bench (.grid, .sol), seedout, TetGen and
# tetimport; making it is not timed. Console output goes to /dev/null; the
# figures are wall-clock seconds and peak MB of one run each, pinned to one
# core; the machine is shared, so compare programs and builds side by side.
#
#   bench/exporters_bench.sh [build directory] [case directory]
#
# build directory: default build/release. case directory: kept and reused
# when it already holds the case (default: a temporary one, removed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bin=$build/bin
for program in lattice_gen_bench seedout tetimport zonedump zonedumpraw bbdump vtkdump; do
  [ -x "$bin/$program" ] || { echo "missing $bin/$program (build it first)"; exit 1; }
done
bin=$(cd "$bin" && pwd)
command -v tetgen >/dev/null || { echo "missing tetgen (Debian package tetgen)"; exit 1; }
if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)
nx=987
nyz=14

measure_width=12
source bench/measure.sh

if [ ! -s "$work/ch.dmsh" ]; then
  echo "making the case in $work (not timed) ..."
  "$bin/lattice_gen_bench" "$work/ch" $nx $nyz >/dev/null
  "$bin/seedout" "$work/ch.grid" "$work/ch.node" -n >/dev/null </dev/null || true
  (cd "$work" && tetgen -Q ch.node >/dev/null)
  "$bin/tetimport" "$work/ch.1.node" "$work/ch.1.ele" "$work/ch.dmsh" -n >/dev/null </dev/null || true
  [ -s "$work/ch.dmsh" ] || { echo "no dual mesh made"; exit 1; }
fi
cat >"$work/ch.ini" <<EOF
ch.grid 0 ch.dmsh
0 ch.sol        * the exported solution is the initial one
0.001 0.001
ch.sol - -
- 1 -
euler
2
1 inlet physical 1 0.3 0 0 1
2 outlet physical 1 0 0 0 1
EOF
echo "grid: $(head -3 "$work/ch.grid" | tr '\n' ' ')(points, tetrahedra, triangles)"
echo "dual mesh: $(head -2 "$work/ch.dmsh" | tr '\n' ' ')(points, tetrahedra)"
cd "$work"
measure zonedump 0 "$bin/zonedump" ch.ini ch.plt
measure zonedumpraw 0 "$bin/zonedumpraw" ch.ini chraw.plt
measure bbdump 0 "$bin/bbdump" ch.ini
measure vtkdump 0 "$bin/vtkdump" ch.ini ch.vtu
echo "Tecplot file: $(sed -n 2p ch.plt), $(wc -c <ch.plt) bytes"
echo "VTK files: ch.vtu $(wc -c <ch.vtu) bytes, ch_boundary.vtu $(wc -c <ch_boundary.vtu) bytes"
