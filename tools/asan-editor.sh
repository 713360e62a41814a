#!/usr/bin/env bash
# Builds the library tests and the VST3 with AddressSanitizer in a build folder
# of their own and runs the editor lifetime tests: the library's test editor
# opened and closed 20 times while another thread automates parameters and
# processes blocks, closed with notifications, message boxes and menus still
# pending; and the product editor through the built VST3, opened and closed 20
# times while audio runs, each time closed with a menu open. Any use after free
# or leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${MARIVEL_ASAN_BUILD_DIR:-build-asan-editor}
asan="-fsanitize=address -fno-omit-frame-pointer"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$asan" -DCMAKE_CXX_FLAGS="$asan" \
    -DCMAKE_EXE_LINKER_FLAGS="$asan" -DCMAKE_SHARED_LINKER_FLAGS="$asan" \
    -DMARIVEL_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --target varo_tests host_tests --parallel "${MARIVEL_JOBS:-$(nproc)}"

mkdir -p "$build_dir/home"

# The system's font and X libraries keep caches for the life of the process.
export LSAN_OPTIONS="suppressions=$PWD/tools/asan-editor.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 ${ASAN_OPTIONS:-}"

HOME="$PWD/$build_dir/home" xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build_dir/tests/varo_tests" --gtest_filter='EditorLifetime.*'

HOME="$PWD/$build_dir/home" MARIVEL_VST3="$PWD/$build_dir/MarivelMarivel_artefacts/RelWithDebInfo/VST3/Marivel Marivel.vst3" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build_dir/tests/host_tests" --gtest_filter='HostEditorLifetime.*'
