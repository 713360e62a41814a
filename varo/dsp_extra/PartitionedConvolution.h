#pragma once

#include "varo/dsp_extra/ConvolutionCommandQueue.h"
#include "varo/dsp_extra/ConvolutionDryWet.h"
#include "varo/dsp_extra/ConvolutionEngineBuilder.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace juce
{
namespace varo
{

    /** How a loaded impulse response is prepared (see ConvolutionEngineBuilder). */
    struct ImpulseResponseOptions
    {
        int trim = 0; // 1: cut leading and trailing samples below 1e-5
        int maxLength = 0; // samples to read at most, 0 for all
        int normalisationMode = 0;
        int minimumPhase = 0; // 1: convert to minimum phase
        int resamplingQuality = 3;
        float targetLoudness = -23.0f;
    };

    /** Convolution as an audio processor owns it: the current engine, exchanged
    for a newly built one without locking the audio thread, a crossfade from the
    old engine to the new, old engines destroyed away from the audio thread, and
    a dry/wet ramp for bypassing. No latency.

    Loads are posted as commands to the command queue's worker, which reads and
    prepares the response and builds the engine there; prepare() builds the
    first engine for the new processing set-up itself. The audio thread collects a
    new engine at the start of a block, but only when no crossfade runs (a newer
    load replaces a waiting engine, so the last one wins). While fading, both
    engines run on the block. When the fade is over the old engine travels in a
    command to the worker to be destroyed; if the queue cannot take it, it is
    kept, silent, and posted again at the next block.

    Defaults: a queue of its own (32 commands, looked at every 20 ms), a 0.1 s
    ramp with no hold, the builder's head size (4096) and mode 0 (head and tail
    on the audio thread). Before prepare() and with no engine, audio passes
    through.

    Threads: construction, prepare(), the loads (except the audio-thread one)
    and destruction allocate or wait: not the audio thread. reset() and
    process() never allocate, free or lock, except what engine mode 2 does
    (see MultichannelConvolutionEngine). setCrossfadeTimes(), isCrossfading()
    and isLoadPending() may be called from any thread.
*/
    class PartitionedConvolution
    {
    public:
        static constexpr double defaultRampSeconds = 0.1;
        static constexpr double defaultHoldSeconds = 0.0;

        explicit PartitionedConvolution (int headSize = ConvolutionEngineBuilder::defaultHeadSize,
                                         int engineMode = ConvolutionEngineBuilder::defaultEngineMode,
                                         ConvolutionCommandQueue* sharedQueue = nullptr);
        ~PartitionedConvolution();

        /** Runs the loads posted so far (after waiting for one the worker may be
        running), then builds and installs the engine for the processing set-up; any
        number of channels.
    */
        void prepare (const dsp::ProcessSpec& spec);

        /** Clears the dry copy and the engine's history and ends a crossfade. */
        void reset() noexcept;

        /** Convolves the block; context.isBypassed glides to the dry signal. */
        void process (const dsp::ProcessContextReplacing<float>& context) noexcept;

        /** Posts a load; false when the queue is full. The file is read on the worker. */
        bool loadImpulseResponse (const File& file, const ImpulseResponseOptions& options = {});

        /** Posts a load of a copy of the data. */
        bool loadImpulseResponse (const void* data, size_t size, const ImpulseResponseOptions& options = {});

        /** Posts a load of the buffer (moved in; maxLength cuts it). */
        bool loadImpulseResponse (AudioBuffer<float>&& response, double sampleRate, const ImpulseResponseOptions& options = {});

        /** The same from the audio thread: no allocation, no waiting. The buffer is
        moved from only when the load was posted; otherwise it stays with the caller.
    */
        bool loadImpulseResponseFromAudioThread (AudioBuffer<float>& response, double sampleRate, const ImpulseResponseOptions& options = {}) noexcept;

        /** Crossfade ramp and hold, in seconds; they apply from the next crossfade. */
        void setCrossfadeTimes (double rampSeconds, double holdSeconds) noexcept;

        bool isCrossfading() const noexcept;

        /** True while a posted command has not run yet. */
        bool isLoadPending() const noexcept;

        int getHoldSamples() const noexcept;

        /** The engine in use, for inspection from the thread that processes (it replaces it). */
        const MultichannelConvolutionEngine* getCurrentEngine() const noexcept;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
        ConvolutionDryWet dryWet;
        bool active = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartitionedConvolution)
    };

} // namespace varo
} // namespace juce
