#!/usr/bin/env bash
# Builds the suites whose code runs on several threads with ThreadSanitizer and runs them: workers
# with their channels, mutexes and conditions (vm_race_tests, the script machine's threaded tests
# alone), the native extension host, and the platform's threaded code that links few libraries
# (platform_race_tests: native processes, run loops, clocks, locks, the HTTP stream). Only those
# executables and the libraries they link are built, so the stage adds little to a cold CI run. A
# race reported in our code fails its test; tests/tsan.supp holds only races inside installed
# libraries.
# RAVELMOOR_BUILD_TOOLS_FROM names a build folder whose build-time tools to run (tools/test.sh's
# first); by default this build makes its own. Arguments go to ctest (e.g. -R NAME).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
suites=(vm_race_tests extensions_tests platform_race_tests)
started=$SECONDS
trap 'echo "Race checks: $(((SECONDS - started) / 60))m$(printf %02d $(((SECONDS - started) % 60)))s"' EXIT

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DRAVELMOOR_TSAN=ON -DRAVELMOOR_TESTS=ON -DRAVELMOOR_UNITY="${RAVELMOOR_UNITY:-ON}" -DRAVELMOOR_BUILD_TOOLS_FROM="${RAVELMOOR_BUILD_TOOLS_FROM:-}"
cmake --build build/tsan -j "$jobs" --target "${suites[@]}"

export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1 history_size=4"
label=$(IFS='|'; echo "^(${suites[*]})\$")
ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 300 -L "$label" "$@"
