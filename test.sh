#!/usr/bin/env bash
# Sets up, builds and runs every test twice: in the optimised build and in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer (any sanitizer
# report fails the run).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for build in release asan; do
  dir=build/$build
  if [ $build = asan ]; then
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLOWCHAIN_SANITIZE=ON -DFLOWCHAIN_BENCH=OFF)
  else
    flags=(-DCMAKE_BUILD_TYPE=Release)
  fi
  echo "=== $build build ==="
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== $build tests ==="
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900) || status=1
done

# --- the documents' build commands ----------------------------------------
# The "build" blocks of the README and the guide, run as shown in this tree
# (configure and build build/release: done above, so quick; install into a
# HOME of their own), each checked for its exit status (scripts/doccheck.py);
# the other pages under docs/ have their blocks' marks checked alongside.
echo "=== documents' build commands ==="
doc_home=$(mktemp -d)
HOME=$doc_home /usr/bin/python3 scripts/doccheck.py build . README.md docs/guide.md \
  docs/physics.md docs/parallel.md docs/performance.md docs/developers.md || status=1
rm -rf "$doc_home"

# --- fuzz stage ---------------------------------------------------------
# Every reader of outside input under libFuzzer (clang), each for a bounded
# time on a copy of its seed corpus in fuzz/corpus/; a crash, a sanitizer
# report, a hang or a memory blow-up fails the run (fuzz/run.sh).
echo "=== fuzz (${FUZZ_SECONDS:-30} s per target) ==="
fuzz/run.sh "${FUZZ_SECONDS:-30}" build/fuzz || status=1
exit $status
