#!/usr/bin/env bash
# Builds the library tests with ThreadSanitizer in a build folder of its own and
# runs the tests whose threads share data:
#   meter        the level meter's FIFO (producer and consumer threads, resets
#                from the producer during drains)
#   convolution  engines exchanged while audio runs (every mode, workers
#                included), the command queue, the engine slot and the
#                linear-phase filter's design thread
#   visualisers  an audio thread pushing while the message thread processes,
#                draws and re-prepares every stage; data replaced from another
#                thread while painting
# With no argument, all three. Not part of tools/test.sh: a cold build takes
# a few minutes.
#
#   bash tools/tsan.sh [meter] [convolution] [visualisers]
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A filters=(
    [meter]='VolumeMeterFifo.*'
    [convolution]='ConvolutionStress.*:ConvolverBackgroundThread.*:EngineSlot.*:ConvolutionCommandQueue.*:PartitionedConvolution.*:FIRLinearPhaseFilterProcessor.*:MultichannelConvolutionEngine.*'
    [visualisers]='VisualisationConcurrency.*'
)

suites=("$@")
[ ${#suites[@]} -eq 0 ] && suites=(meter convolution visualisers)
filter=""
for s in "${suites[@]}"; do
    [ -n "${filters[$s]:-}" ] || { echo "unknown suite '$s' (meter, convolution, visualisers)" >&2; exit 2; }
    filter+="${filter:+:}${filters[$s]}"
done

build_dir=${MARIVEL_TSAN_BUILD_DIR:-build-tsan}
tsan=-fsanitize=thread

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" \
    -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan" \
    -DMARIVEL_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --target varo_tests --parallel "${MARIVEL_JOBS:-$(nproc)}"

mkdir -p "$build_dir/home"
run=("$build_dir/tests/varo_tests" --gtest_filter="$filter")

# Kernels with high mmap randomisation break TSan's memory layout; run
# without address randomisation when that is possible.
if setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R "${run[@]}")
fi

# Painting needs no display, but JUCE's desktop does; use one when none is set.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    run=(xvfb-run -a "${run[@]}")
fi

HOME="$PWD/$build_dir/home" TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "${run[@]}"
