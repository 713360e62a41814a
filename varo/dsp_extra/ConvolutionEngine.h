#pragma once

#include "varo/dsp/FFT.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
namespace varo
{

    class ConvolverBackgroundThread;

    /** Convolves one channel with one impulse response by uniformly partitioned
    FFT convolution with overlap-add, without added latency.

    Input arrives in engine blocks of B samples (the next power of two at or
    above the maximum block size). The impulse response is cut into partitions
    of F - B samples, F being the FFT size: 2B, or 4B for small blocks with
    long responses (B <= 128 and at least 8192 samples), where the ring of past
    input spectra is three times as long so that those 3B-sample partitions line
    up with B-sample blocks.

    A block's work runs in five stages: 0 transforms the block's input so far,
    1 accumulates the older partitions (only on the first call of a block), 2
    adds the newest partition, 3 transforms back, 4 writes the output. A caller
    runs them with beginBlock() then finishBlock(), or spreads stage 1 over
    several continueBlock() calls, or, in background mode, has a worker run
    processBackgroundStep(), which handles B/2 samples completely.

    Every call handles at most B - getInputPosition() samples of channel 0 of
    its block, in place: a caller's block that crosses the end of an engine
    block must be split. Before the first beginBlock() (or reset() in background
    mode) the stage is 5, so finishBlock() runs no stage.

    Threads: construction allocates (and may start a worker); destruction first
    detaches from the worker, waiting for a step it may be running. Every other
    call is allocation- and lock-free. In background mode the caller must not
    touch the engine or its work buffer between startBackgroundStep() and the
    step being done.
*/
    class ConvolutionEngine
    {
    public:
        /** backgroundMode allocates the staging buffers; with useThread as well, the
        engine registers with sharedThread, or makes and starts a worker of its own.
    */
        ConvolutionEngine (const float* samples,
                           int numSamples,
                           int maximumBlockSize,
                           bool backgroundMode = false,
                           bool useThread = false,
                           ConvolverBackgroundThread* sharedThread = nullptr);

        ~ConvolutionEngine();

        /** Clears the history and rewinds the schedule (in background mode, ready
        for the next processBackgroundStep()).
    */
        void reset() noexcept;

        /** Starts a block: runs stage 0 on min(B - input position, block length) samples. */
        void beginBlock (dsp::AudioBlock<float> block, int sampleBudget) noexcept;

        /** Runs one stage, planning stage 1's share from elapsedSamples of the budget. */
        void continueBlock (dsp::AudioBlock<float> block, int elapsedSamples) noexcept;

        /** Runs the remaining stages and advances the input position. */
        void finishBlock (dsp::AudioBlock<float> block) noexcept;

        /** Processes B/2 samples of the work buffer in place, completely. */
        void processBackgroundStep() noexcept;

        /** Runs the current stage once; numSamples never exceeds B - input position. */
        void processStage (const float* input, float* output, int numSamples) noexcept;

        /** Hands the work buffer to the worker and wakes it. With a worker only. */
        void startBackgroundStep() noexcept;

        /** True once the worker has finished the step handed to it. */
        bool isBackgroundStepDone() const noexcept { return stepDone.load (std::memory_order_acquire) != 0; }

        /** Blocks until the step handed to the worker is done. Only for a caller that
        cannot go on without it: the worker normally finishes long before.
    */
        void waitForBackgroundStep() noexcept;

        /** Staging buffer 0 (B/2 samples), 1 (the work buffer, B/2) or 2 (B); null
        outside background mode.
    */
        float* getStagingBuffer (int index) noexcept;

        int getBlockSize() const noexcept { return blockSize; }
        int getFFTSize() const noexcept { return fftSize; }
        int getNumSegments() const noexcept { return numSegments; }
        int getNumInputSegments() const noexcept { return numInputSegments; }
        int getCurrentSegment() const noexcept { return currentSegment; }
        int getInputPosition() const noexcept { return inputPosition; }
        int getStage() const noexcept { return stage; }
        bool isBackgroundMode() const noexcept { return backgroundMode; }
        bool hasOwnWorker() const noexcept { return ownedWorker != nullptr; }
        ConvolverBackgroundThread* getSharedWorker() const noexcept { return sharedWorker; }

    private:
        friend class ConvolverBackgroundThread;

        void packSpectrum (float* data) const noexcept;
        void unpackSpectrum (float* data) const noexcept;
        void multiplyAccumulateSpectra (const float* input, const float* partition, float* output) const noexcept;
        void accumulatePartitions (int start, int count) noexcept;
        void transformInputBlock (float* data) const noexcept;
        void completeInputBlock() noexcept;
        void advanceStage() noexcept;
        void advanceInputPosition (int numSamples) noexcept;

        /** Called by the worker: runs the step if one is pending, then signals it. */
        bool serviceBackgroundStep() noexcept;

        void detachFromWorker();

        int blockSize = 0, fftSize = 0;
        std::unique_ptr<FFT> transform;
        int numSegments = 0, numInputSegments = 0;
        int currentSegment = 0, inputPosition = 0;

        AudioBuffer<float> inputBuffer, outputBuffer, accumulationBuffer, overlapBuffer;
        std::vector<AudioBuffer<float>> inputSpectra, impulseSpectra;

        int samplesSpent = 0, sampleBudget = 0;
        int nextPartition = 1, partitionsPerStep = 1;
        int stage = 5;

        bool backgroundMode = false;
        AudioBuffer<float> stagingInput, workBuffer, stagingOutput;

        ConvolverBackgroundThread* sharedWorker = nullptr;
        std::atomic<int> stepDone { 0 };
        std::atomic<int> stepPending { 0 };
        WaitableEvent doneEvent;

        // Last, so it is destroyed first: the worker must stop before the flags
        // and the event it signals go.
        std::unique_ptr<ConvolverBackgroundThread> ownedWorker;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEngine)
    };

} // namespace varo
} // namespace juce
