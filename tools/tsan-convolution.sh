#!/usr/bin/env bash
# Builds the library tests with ThreadSanitizer in a build folder of their own
# and runs the convolution's threaded tests: engines exchanged while audio runs
# (every mode, workers included), the command queue, the engine slot and the
# linear-phase filter's design thread.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${MARIVEL_TSAN_BUILD_DIR:-build-tsan-convolution}
tsan=-fsanitize=thread

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" \
    -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan" \
    -DMARIVEL_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --target varo_tests --parallel "${MARIVEL_JOBS:-$(nproc)}"

mkdir -p "$build_dir/home"
filter='ConvolutionStress.*:ConvolverBackgroundThread.*:EngineSlot.*:ConvolutionCommandQueue.*'
filter+=':PartitionedConvolution.*:FIRLinearPhaseFilterProcessor.*:MultichannelConvolutionEngine.*'
run=("$build_dir/tests/varo_tests" --gtest_filter="$filter")

# Kernels with high mmap randomisation break TSan's memory layout; run
# without address randomisation when that is possible.
if setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R "${run[@]}")
fi

HOME="$PWD/$build_dir/home" TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "${run[@]}"
