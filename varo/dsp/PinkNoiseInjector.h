#pragma once

#include "varo/dsp/LinearSmoothedValues.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace juce
{
namespace varo
{

    /** Adds pink noise to every channel of a block with a gain that glides over
    0.05 s per channel once reset() has run.

    The noise is the Voss-McCartney sum of 24 random rows (Gardner's form) plus
    one white value, each row renewed at half the rate of the one before, giving
    -3 dB per octave. The generator state belongs to the instance, so instances
    on different audio threads never share it, and a given seed always gives the
    same sequence.

    Threads: prepare() allocates (only when the channel count changes); the rest
    is allocation- and lock-free for the audio thread.
*/
    class PinkNoiseInjector
    {
    public:
        static constexpr uint32 defaultSeed = 22222;

        PinkNoiseInjector();

        void prepare (double sampleRate, int numChannels);

        /** Gives the gain ramps their 0.05 s length and snaps them to the gain.
        The noise generator runs on untouched.
    */
        void reset();

        /** Linear gain of the added noise. */
        void setGain (float newGain) noexcept;

        /** Restarts the generator: the same seed gives the same noise again. */
        void setSeed (uint32 newSeed) noexcept;

        /** Adds noise in place, channel after channel, so every channel gets its own.
        Channels beyond the prepared count are left alone.
    */
        void process (const dsp::AudioBlock<float>& block) noexcept;

        /** One pink value in [-1, 1). */
        float nextPinkSample() noexcept;

        float getGain() const noexcept { return noiseGain; }
        double getSampleRate() const noexcept { return sampleRate; }

    private:
        static constexpr int numRows = 24;
        static constexpr int32 indexMask = (1 << numRows) - 1;

        // One row, the white value and the running sum all span 24 bits: the sum of
        // 25 of them scaled by this stays in [-1, 1).
        static constexpr float scale = 1.0f / (25.0f * 8388608.0f);

        static uint32 nextRandom (uint32 x) noexcept { return x * 196314165u + 907633515u; }

        double sampleRate = 44100.0;
        OwnedArray<LinearSmoothedValues> gains;
        float noiseGain = 1.0f;

        std::array<int32, numRows> rows {};
        int32 runningSum = 0;
        int32 index = 0;
        uint32 state = defaultSeed;

        JUCE_LEAK_DETECTOR (PinkNoiseInjector)
    };

} // namespace varo
} // namespace juce
