#!/usr/bin/env bash
# Times seedout, facetout and axisprobe on one core on a channel lattice of
# about 10^6 tetrahedra (987 x 14 x 14 points: 999,804 tetrahedra, 103,220
# boundary triangles), written by lattice_gen_bench. Console output goes to
# /dev/null; the figures are wall-clock seconds and peak memory of one run
# each (bench/measure.sh).
#
#   bench/converters_bench.sh [build directory]   (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bin=$build/bin
for program in lattice_gen_bench seedout facetout axisprobe; do
  [ -x "$bin/$program" ] || { echo "missing $bin/$program (build it first)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nx=987
nyz=14

measure_width=10
source bench/measure.sh

measure lattice 0 "$bin/lattice_gen_bench" "$work/ch" $nx $nyz
echo "grid: $(head -3 "$work/ch.grid" | tr '\n' ' ')(points, tetrahedra, triangles)"
measure seedout 1 "$bin/seedout" "$work/ch.grid" "$work/ch.node" -n
measure facetout 1 "$bin/facetout" "$work/ch.grid" "$work/ch.poly" -n
measure axisprobe 0 "$bin/axisprobe" "$work/ch.grid" "$work/ch.sol" "$work/ch.mpl" $nx $nyz
echo "node points: $(sed -n 4p "$work/ch.node" | cut -d' ' -f1), poly points: $(sed -n 4p "$work/ch.poly" | cut -d' ' -f1)"
echo "centre-line pairs: $(($(grep -o '\[' "$work/chcentreline.mpl" | wc -l) - 1))"
