#!/usr/bin/env bash
# Finds every name clash the unity build can meet. Each folder of each target is compiled as one
# translation unit, for syntax only, so two files that could ever share a batch are checked
# together, whatever batches they fall into today.
#   tools/unity-check.sh [build directory]      (default build/unity-check); JOBS sets the parallelism
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/unity-check}
jobs=${JOBS:-4}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DRAVELMOOR_TESTS=ON \
  -DRAVELMOOR_UNITY=ON -DRAVELMOOR_UNITY_BATCH_SIZE=0 >/dev/null
# The generated block sources and headers that the units include.
block_targets=$(cmake --build "$build_dir" --target help | sed -n 's/^\([A-Za-z0-9_]*_block_files\):.*/\1/p' | sort -u)
if [ -n "$block_targets" ]; then
  # shellcheck disable=SC2086
  cmake --build "$build_dir" -j "$jobs" --target $block_targets >/dev/null
fi
tools/buildprofile/syntax_check.py "$build_dir/compile_commands.json" --jobs "$jobs"
