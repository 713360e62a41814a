#pragma once

#include "varo/dsp/MultiplicativeSmoothedValues.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace juce
{
namespace varo
{

    /** Fades from the previous engine's output to the current one's when an
    engine is exchanged: for the hold time the previous output stays as it is
    (a new engine starts with no history; a linear-phase FIR, say, needs its
    latency before its output is whole), then the current output's weight
    rises from 0 to 1 along the multiplicative ramp (-80 dB to 0 dB, linear in
    decibels) over the ramp time, and the previous output's falls to match.

    The times may be set from any thread: they are stored atomically and take
    effect at the next crossfade. isCrossfading() is an atomic too, for threads
    that must not publish while a fade runs.

    Threads: prepare() allocates; reset() belongs to the preparation calls;
    start() and process() to the audio thread (no allocation, no locks).
*/
    class EngineCrossfader
    {
    public:
        EngineCrossfader();

        void prepare (const dsp::ProcessSpec& spec);

        /** Ends any fade: the current engine alone. */
        void reset() noexcept;

        void setTimes (double rampSeconds, double holdSeconds) noexcept;

        /** Begins a fade: hold, then the ramp from the previous output to the current one. */
        void start() noexcept;

        /** current = previous + w (current - previous), per sample, in place; the
        blocks have the same size, at most the prepared one.
    */
        void process (const dsp::AudioBlock<const float>& previous, const dsp::AudioBlock<float>& current) noexcept;

        bool isCrossfading() const noexcept { return crossfading.load (std::memory_order_acquire); }

        /** Scratch of the prepared channel count and block size, for the previous engine's output. */
        AudioBuffer<float>& getMixBuffer() noexcept { return mixBuffer; }

        double getRampTime() const noexcept { return rampTime.load(); }
        double getHoldTime() const noexcept { return holdTime.load(); }
        int getHoldSamples() const noexcept;

    private:
        static int samplesFor (double seconds, double rate) noexcept;

        MultiplicativeSmoothedValues ramp;
        AudioBuffer<float> rampBuffer, mixBuffer;
        std::atomic<double> rampTime { 0.1 }, holdTime { 0.0 };
        int holdCounter = 0;
        std::atomic<double> sampleRate { 44100.0 };
        std::atomic<bool> crossfading { false };
    };

} // namespace varo
} // namespace juce
