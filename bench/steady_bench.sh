#!/usr/bin/env bash
# The steady runs of the steady-flow goals on one core: the ramp with cells 4
# times smaller at its foot (examples/ramp/rampfoot.geo) to 6 orders, global
# against local time steps against the implicit step (second order,
# Venkatakrishnan's limiter, the runs alternating round by round); the
# guide's ramp (examples/ramp/ramp.geo) to 8 orders in second order, Barth
# and Jespersen's limiter against Venkatakrishnan's (the former stalls),
# with the shock angle, p2/p1 and M2 of each. Prints every figure and the
# ratios of the median wall times.
#
# Usage: bench/steady_bench.sh [--quick] [--cpu N] [--rounds R]
#   --quick   one round, the foot mesh only
#   --cpu N   the processor to pin to (default: the last this process may use)
# Not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0 cpu="" rounds=3
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 rounds=1 ;;
    --cpu) cpu=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
  esac
  shift
done
[ -n "$cpu" ] || cpu=$(python3 -c "import os; print(sorted(os.sched_getaffinity(0))[-1])")
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j 4 --target steady_bench gmshimport >/dev/null
bench=$root/build/release/bin/steady_bench
taskset -c "$cpu" "$bench" "$root/examples/ramp/rampfoot.geo" 0.05 2 6 "$rounds" global:v local:v implicit:v
[ $quick = 1 ] && exit 0
taskset -c "$cpu" "$bench" "$root/examples/ramp/ramp.geo" 0.05 2 8 1 local:b local:v implicit:v -steps 20000
taskset -c "$cpu" "$bench" "$root/examples/ramp/ramp.geo" 0.025 2 8 1 local:v implicit:v
