#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a bounded time on
# a copy of its seed corpus (the committed corpus is never written).
#
#   fuzz/run.sh [seconds per target] [build dir]      (default 30, build/fuzz)
#
# A crash, a sanitizer report, a hang (-timeout) or a memory blow-up
# (-rss_limit_mb) ends the target with a non-zero status and an artifact
# (crash-*, timeout-*, oom-*) in <build dir>/artifacts/<target>/; the script
# then fails. Targets run two at a time. FUZZ_TARGETS="grid dmsh" limits the
# run to some targets.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${2:-$root/build/fuzz}
case $build in /*) ;; *) build=$PWD/$build ;; esac
targets=${FUZZ_TARGETS:-"token grid gridsol dmsh dmshext tetgen config exportcfg gmsh"}

corpus_of() {
  case $1 in dmshext) echo dmsh ;; *) echo "$1" ;; esac
}

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" >/dev/null || exit 1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_one() {
  local t=$1 work=$build/work/$1 art=$build/artifacts/$1
  rm -rf "$work" "$art"
  mkdir -p "$work" "$art"
  cp "$root/fuzz/corpus/$(corpus_of "$t")"/* "$work"/
  "$build/bin/${t}_fuzz" "$work" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$art/" >"$build/$t.log" 2>&1
}

status=0
set -- $targets
while [ $# -gt 0 ]; do
  pids=()
  names=()
  for _ in 1 2; do
    [ $# -gt 0 ] || break
    run_one "$1" &
    pids+=($!)
    names+=("$1")
    shift
  done
  for i in "${!pids[@]}"; do
    t=${names[$i]}
    if wait "${pids[$i]}"; then rc=0; else rc=$?; fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log" | tail -n 1)
    if [ "$rc" -eq 0 ]; then
      printf '  %-9s ok     %6s s  %10s runs\n' "$t" "$seconds" "${runs:-?}"
    else
      printf '  %-9s FAILED (status %d); log %s\n' "$t" "$rc" "$build/$t.log"
      grep -E 'ERROR|SUMMARY|fuzz check failed|runtime error' "$build/$t.log" | head -n 5 | sed 's/^/    | /'
      status=1
    fi
  done
done
exit $status
