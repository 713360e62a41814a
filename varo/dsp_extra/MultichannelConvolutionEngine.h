#pragma once

#include "varo/dsp_extra/ConvolutionEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace juce
{
namespace varo
{

    class ConvolverBackgroundThread;

    /** Convolves every channel with its impulse response (channel i uses impulse
    channel i mod c, so a mono response serves a stereo signal), without latency.

    With a head size H, each channel has a head engine for the first H samples
    of the response, at the caller's block size, and a tail engine for the rest
    at block size H. The tail works in steps of H/2 samples and its output comes
    H samples late, which is where the tail starts in the response, so the sum
    of both is the whole convolution. H is rounded up to a power of two (a tail
    of any other block size would not line up).

    Modes (a mode other than 3 becomes 0 when the maximum block size is at
    least H/2):
    - 0: the tail runs on the calling thread, its work spread over the calls
      that make up each H/2-sample step (continueBlock).
    - 1: the tail is in background mode without a thread: process() runs each
      step in one go when its output is due, H/2 samples after its input is
      complete.
    - 2: the tail runs on a worker thread (its own, or sharedThread). process()
      hands over a step when its input is complete and collects it H/2 samples
      later; only if the worker has not finished by then does it wait.
    - 3, or H = 0: one engine per channel over the whole response.

    A response without channels counts as empty: every engine then passes its
    input through.

    Threads: construction and destruction allocate and free (and may start and
    stop workers): keep them off the audio thread. process() and reset() are
    allocation- and lock-free, except in mode 2: process() signals the worker's
    event (its mutex) and waits for a late worker; reset() waits for a step in
    flight.
*/
    class MultichannelConvolutionEngine
    {
    public:
        MultichannelConvolutionEngine (const AudioBuffer<float>& impulse,
                                       int maximumBlockSize,
                                       int headBlockSize,
                                       int numChannels,
                                       int headSize,
                                       int mode,
                                       ConvolverBackgroundThread* sharedThread = nullptr);

        ~MultichannelConvolutionEngine();

        /** Clears every head engine, then every tail engine (after any step in flight). */
        void reset() noexcept;

        /** Convolves the block in place. At most the maximum block size; channels
        beyond the engine's are left alone.
    */
        void process (const dsp::AudioBlock<float>& block) noexcept;

        int getImpulseLength() const noexcept { return impulseLength; }
        int getMaximumBlockSize() const noexcept { return blockSize; }
        int getNumChannels() const noexcept { return channelCount; }
        int getMode() const noexcept { return mode; }
        int getHeadSize() const noexcept { return headSize; }
        bool hasTail() const noexcept { return ! tailEngines.empty(); }

        ConvolutionEngine* getHeadEngine (int channel) const noexcept { return headEngines[(size_t) channel].get(); }
        ConvolutionEngine* getTailEngine (int channel) const noexcept;

    private:
        /** Where a tail channel gathers input, runs a step and keeps the last step's output. */
        struct TailStaging
        {
            float* input = nullptr;
            float* work = nullptr;
            float* output = nullptr;
            bool inFlight = false;
        };

        void processHead (ConvolutionEngine& engine, float* samples, int numSamples) noexcept;
        void completeTailStep (int channel) noexcept;
        void startTailStep (int channel) noexcept;

        std::vector<std::unique_ptr<ConvolutionEngine>> headEngines, tailEngines;
        std::vector<TailStaging> tailStaging;
        AudioBuffer<float> ownStaging; // mode 0 tails have no staging buffers of their own

        int impulseLength = 0;
        int blockSize = 0;
        int channelCount = 0;
        int mode = 0;
        int headSize = 0;
        int tailHalf = 0;
        int tailFill = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultichannelConvolutionEngine)
    };

} // namespace varo
} // namespace juce
