#!/usr/bin/env bash
# Builds everything and runs every test, the Windows x64 build under Wine included.
# Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh

build_dir=${MARIVEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "${MARIVEL_JOBS:-$(nproc)}"

# Some tests open windows; give them a display of their own.
(cd "$build_dir" && xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --no-tests=error --parallel "${MARIVEL_JOBS:-$(nproc)}")

# The editor's lifetime under AddressSanitizer, in a build folder of its own.
bash tools/asan-editor.sh

# The Windows VST3, cross-built from the same sources and checked against the
# Linux build's renders.
MARIVEL_BUILD_DIR="$build_dir" bash tools/windows-build.sh
MARIVEL_BUILD_DIR="$build_dir" bash tools/windows-test.sh
