#!/usr/bin/env bash
# Profiles a cold sanitizer build (the one tools/test.sh makes): compile CPU time per target, the 20
# slowest translation units and the heaviest headers by inclusion cost.
#   tools/build-profile.sh [build directory]      (default build/profile; it is emptied first)
# RAVELMOOR_UNITY=OFF profiles the file-by-file build; JOBS sets the build's parallelism (default 4).
# Figures are CPU seconds (user + system) of each compiler run, so a loaded machine changes them little.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/profile}
jobs=${JOBS:-4}
unity=${RAVELMOOR_UNITY:-ON}
launcher=$PWD/tools/buildprofile/cpu_launcher.py
log=$build_dir/cpu-times.tsv

rm -rf "$build_dir"
mkdir -p "$build_dir"
export CCACHE_DISABLE=1
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DRAVELMOOR_SANITIZE=ON -DRAVELMOOR_TESTS=ON -DRAVELMOOR_UNITY="$unity" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher;$PWD/$log" -DCMAKE_C_COMPILER_LAUNCHER="$launcher;$PWD/$log" \
  -DCMAKE_CXX_LINKER_LAUNCHER="$launcher;$PWD/$log" >/dev/null
started=$SECONDS
if ! cmake --build "$build_dir" -j "$jobs" >"$build_dir/build.log" 2>&1; then
  grep -B2 -A20 FAILED "$build_dir/build.log" | head -60
  exit 1
fi
echo "Cold build: $((SECONDS - started)) s wall at -j$jobs (unity $unity)"
tools/buildprofile/report.py "$build_dir" "$log" --headers --jobs "$jobs"
