#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them, then builds
# the suites where optimisation changes what the collector sees (values held only in registers,
# reordered stores) optimised, as users run the program (-O2, assertions on, no sanitizers), and
# runs them again, and last the threaded suites under ThreadSanitizer (tools/race-test.sh). The
# checks and the optimisation are the libraries': test code itself is compiled uninstrumented, and
# at -O1 in the optimised build (cmake/Ravelmoor.cmake says why).
# The builds are unity builds (fewer, larger translation units: the cold CI build fits two cores);
# RAVELMOOR_UNITY=OFF builds file by file, as incremental developer builds do. The optimised build
# starts each folder's batches half a batch later, so a file that compiles only after another file
# of its batch has included what it uses fails in one of the two.
# Line tables only (-g1) in the sanitizer build: its reports keep files and lines, and a cold
# build takes a fifth less time than with full debug information.
# Arguments go to both ctest runs (e.g. -R NAME).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
unity=${RAVELMOOR_UNITY:-ON}
optimised_suites=(gc_tests vm_tests api_tests player_tests game_tests program_tests)

# The build and test durations are printed at the end, also when a step fails: the time each took
# and the processor time its processes used (on a busy machine, the better measure of its cost).
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
# The user and system time of the script's finished processes, from its own process record.
ticks=$(getconf CLK_TCK)
processor() { local -a stat; read -ra stat < /proc/$$/stat; echo $(((stat[15] + stat[16]) / ticks)); }
walls=($SECONDS)
cpus=(0)
mark() { walls+=($SECONDS); cpus+=($(processor)); }
report_durations() {
  mark
  local -a took=()
  for i in 1 2 3 4; do
    if [ $i -lt ${#walls[@]} ]; then
      took+=("$(minutes $((walls[i] - walls[i - 1]))) (cpu $(minutes $((cpus[i] - cpus[i - 1]))))")
    else
      took+=(-)
    fi
  done
  echo "Build: sanitized ${took[0]}, optimised ${took[1]}; tests: sanitized ${took[2]}, optimised ${took[3]};" \
       "in all: $(minutes $((walls[-1] - walls[0]))) (cpu $(minutes ${cpus[-1]}))"
}
trap report_durations EXIT

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DRAVELMOOR_SANITIZE=ON -DRAVELMOOR_TESTS=ON -DRAVELMOOR_UNITY="$unity"
cmake --build build/test -j "$jobs"
mark
# The build-time tools (generators) are built once, plain, by the first build; the others run them.
tools_from=$PWD/build/test
cmake -S . -B build/opt -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2" -DCMAKE_C_FLAGS_RELEASE="-O2" -DRAVELMOOR_TESTS=ON -DRAVELMOOR_UNITY="$unity" -DRAVELMOOR_UNITY_SHIFTED=ON -DRAVELMOOR_BUILD_TOOLS_FROM="$tools_from"
cmake --build build/opt -j "$jobs" --target "${optimised_suites[@]}"
mark

failed=0
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A failing test gets one more run; ctest prints each retry, so a test that fails at random still shows.
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2 "$@" || failed=1
mark
# The tests are labelled with their executable's name.
label=$(IFS='|'; echo "^(${optimised_suites[*]})\$")
ctest --test-dir build/opt -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2 -L "$label" "$@" || failed=1
RAVELMOOR_BUILD_TOOLS_FROM=$tools_from tools/race-test.sh "$@" || failed=1
exit $failed
