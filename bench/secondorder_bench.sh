#!/usr/bin/env bash
# Cost of second order in space on the peer kit's channel of about 10^6
# tetrahedra (make_channel_grid.py 851 15, Sod's two states), one core:
# our inviscid step (sound physics' time step) in first and second order,
# alternating block by block inside secondorder_bench, and, with --peer, the
# peer's second order (rhoCentralFoam with PEER_RECONSTRUCT=vanLeer,
# PEER_MAXCO=0.2, bench/peer/run_peer.sh) alternating with ours on the same
# core. Prints every figure in microseconds per cell and step, then the
# ratios (median and range over the repetitions).
#
# Usage: bench/secondorder_bench.sh [--peer] [--quick] [--cpu N] [--reps R]
#                                   [--integrator ec|rk4]
#   --peer        the peer's second order as well (needs openfoam and time)
#   --quick       the 10^5 channel (185 12) and short blocks
#   --cpu N       the processor to pin to (default: the last this process may use)
#   --reps R      repetitions (default 3)
# Not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
peer=0 quick=0 cpu="" reps=3 integrator=ec
while [ $# -gt 0 ]; do
  case $1 in
    --peer) peer=1 ;;
    --quick) quick=1 ;;
    --cpu) cpu=$2; shift ;;
    --reps) reps=$2; shift ;;
    --integrator) integrator=$2; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
  esac
  shift
done
[ -n "$cpu" ] || cpu=$(python3 -c "import os; print(sorted(os.sched_getaffinity(0))[-1])")
if [ $quick = 1 ]; then grid_args=(185 12) steps=5 peer_steps=20; else
  grid_args=(851 15) steps=4 peer_steps=30; fi

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j 4 --target secondorder_bench >/dev/null
bench=$root/build/release/bin/secondorder_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/secondorder-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/peer/make_channel_grid.py" "${grid_args[@]}" "$work/c.grid" >/dev/null

ours=() peers=()
for r in $(seq 1 "$reps"); do
  run=$(taskset -c "$cpu" "$bench" "$work/c.grid" "$steps" 1 "$integrator")
  echo "$run" | grep '^block' >&2
  ours+=("$(echo "$run" | sed -n 's/^block 1: order 1 \([0-9.]*\), order 2 \([0-9.]*\) .*/\1 \2/p')")
  if [ $peer = 1 ]; then
    p=$(PEER_CPU=$cpu PEER_RECONSTRUCT=vanLeer PEER_MAXCO=0.2 \
      "$root/bench/peer/run_peer.sh" "$work/c.grid" "$peer_steps" 2>/dev/null | awk '{print $3 * 1e6}')
    echo "peer second order: $p us/(cell*step)" >&2
    peers+=("$p")
  fi
done

python3 - "$integrator" "${ours[@]}" -- "${peers[@]}" <<'EOF'
import statistics, sys
args = sys.argv[2:]
cut = args.index('--')
ours = [tuple(map(float, a.split())) for a in args[:cut]]
peers = [float(a) for a in args[cut + 1:]]
def show(name, v):
    print('%-34s median %.4f, range %.4f-%.4f' % (name, statistics.median(v), min(v), max(v)))
print('us per cell and step, one core (%s):' % sys.argv[1])
show('ours, first order', [a for a, b in ours])
show('ours, second order', [b for a, b in ours])
show('ratio ours second / first order', [b / a for a, b in ours])
if peers:
    show('peer, second order (vanLeer)', peers)
    show('ratio peer second / ours second', [p / b for (a, b), p in zip(ours, peers)])
EOF
