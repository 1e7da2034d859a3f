# Shared by the bench scripts (source it): measure LABEL EXPECTED COMMAND...
# runs COMMAND pinned to one core (taskset, where there is one) with its
# console output to /dev/null and standard input empty, and prints LABEL
# (padded to measure_width, default 12), the wall seconds, the peak resident
# memory (from /usr/bin/time, Debian package time; "-" without it) and the
# exit status, flagged when it is not EXPECTED.
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)

measure() {
  local label=$1 expected=$2 status=0 seconds memory="-" start times
  shift 2
  if [ -x /usr/bin/time ]; then
    times=$(mktemp)
    /usr/bin/time -o "$times" -f "%e %M" "${pin[@]}" "$@" >/dev/null </dev/null || status=$?
    read -r seconds memory < <(tail -n 1 "$times")  # after "Command exited with ..." if any
    rm -f "$times"
    memory=$(awk "BEGIN { printf \"%.1f\", $memory / 1024 }")
  else
    start=$(date +%s.%N)
    "${pin[@]}" "$@" >/dev/null </dev/null || status=$?
    seconds=$(awk "BEGIN { print $(date +%s.%N) - $start }")
  fi
  printf "%-${measure_width:-12}s %7.2f s %8s MB   exit %d%s\n" "$label" "$seconds" "$memory" \
    "$status" "$([ "$status" -eq "$expected" ] || echo "  (expected $expected)")"
}
