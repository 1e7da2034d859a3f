#!/usr/bin/env bash
# Rewrites the golden files under tests/golden/expected/ from the programs as
# they are built now. Run it on purpose only: when a change of the default
# behaviour is intended and reviewed. The golden test then compares against
# the new files; git diff tests/golden/expected shows what changed. The
# chains under mpirun write nothing: they are compared with the files just
# written, so the run fails if two processes no longer give them.
#
#   tests/golden/regenerate.sh [build dir]        (default build/release)
#
# The inputs under tests/golden/inputs/ are never regenerated, so that a new
# TetGen cannot change them. They were made once, in that folder, with
#   boxgrid box.grid 5 3 -box 0 1 0 0.5 0 0.5 -sol box.sol 1 0 1 0.125 0 0.1 1.4 0.5
#   seedout box.grid box.node; tetgen -Q box.node (TetGen 1.5.0)
#   tetimport box.1.node box.1.ele box.raw.dmsh; dualtrim box.grid box.raw.dmsh box.dmsh
# (the TetGen files then removed), and slab.grid, the same lattice with its
# faces at z = 0 and z = 0.5 as side 4 (a symmetry side of the sound chains;
# the walls at y = 0 and y = 0.5 stay side 3; the dual meshes fit it as they
# are), from box.grid with
#   awk 'NR==1{np=$1} NR==2{nt=$1} NR>3 && NR<=3+np {z[NR-3]=$3}
#        {if (NR>3+np+nt && $4==3 && z[$1]==z[$2] && z[$2]==z[$3]) $4=4; print}' \
#     box.grid > slab.grid
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target golden_test flowrun zonedump zonedumpraw bbdump vtkdump
FLOWCHAIN_GOLDEN_REGENERATE=1 "$build/bin/golden_test" </dev/null
echo "Golden files rewritten; review them with: git diff --stat -- tests/golden/expected"
