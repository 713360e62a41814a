#!/usr/bin/env bash
# Builds the plug-in (installing what it needs first) and installs the VST3 to ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh

build_dir=${MARIVEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARIVEL_COPY_PLUGIN=ON
cmake --build "$build_dir" --parallel
