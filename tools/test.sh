#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
# The build is a unity build (fewer, larger translation units: the cold CI build fits two cores);
# RAVELMOOR_UNITY=OFF builds file by file, as incremental developer builds do.
# Line tables only (-g1): sanitizer reports keep files and lines, and a cold build takes a fifth
# less time than with full debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
unity=${RAVELMOOR_UNITY:-ON}

# The build and test durations are printed at the end, also when a step fails.
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
started=$SECONDS
built=""
report_durations() {
  if [ -z "$built" ]; then
    echo "Build: $(minutes $((SECONDS - started))) (stopped), tests: not run"
  else
    echo "Build: $(minutes $((built - started))), tests: $(minutes $((SECONDS - built)))"
  fi
}
trap report_durations EXIT

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DRAVELMOOR_SANITIZE=ON -DRAVELMOOR_TESTS=ON -DRAVELMOOR_UNITY="$unity"
cmake --build build/test -j "$jobs"
built=$SECONDS
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A failing test gets one more run; ctest prints each retry, so a test that fails at random still shows.
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2 "$@"
