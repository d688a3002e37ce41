#!/usr/bin/env bash
# Installs what the project needs, builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVELMOOR_TESTS=OFF
cmake --build build/release --target ravelmoor
exec build/release/platform/ios/ravelmoor "$@"
