/*
 * Generates pink noise from an integer random generator and adds it to audio blocks, scaling every
 * channel by its own gain smoother. process pulls its values from nextPinkSample, which renews at
 * most one row per call and keeps the total of the rows in runningSum instead of adding them up
 * again. A new sample rate reaches the smoothers only through reset, so prepare has to come first
 * and reset after it.
 */
#include "varo/dsp/PinkNoiseInjector.h"

namespace juce
{
namespace varo
{

    namespace
    {
        static_assert ((-256 >> 8) == -1, "the rows rely on an arithmetic right shift");

        /** The generator's 32 random bits as a signed 24-bit value. */
        int32 toRowValue (uint32 x) noexcept
        {
            // The shift drops the low eight bits, the least random ones of a power-of-two
            // congruential generator, and keeps the sign: 0xFFFFFF00 becomes -1.
            return static_cast<int32> (x) >> 8;
        }
    } // namespace

    PinkNoiseInjector::PinkNoiseInjector() = default;

    void PinkNoiseInjector::prepare (double newSampleRate, int numChannels)
    {
        sampleRate = newSampleRate;

        if (gains.size() != numChannels)
        {
            gains.clear();

            for (int ch = 0; ch < numChannels; ++ch)
                gains.add (new LinearSmoothedValues())->setTargetValue (noiseGain); // no ramp length yet: a jump
        }
    }

    void PinkNoiseInjector::reset()
    {
        for (auto* gain : gains)
            gain->reset (sampleRate, 0.05, 1);
    }

    void PinkNoiseInjector::setGain (float newGain) noexcept
    {
        noiseGain = newGain;

        for (auto* gain : gains)
            gain->setTargetValue (newGain);
    }

    void PinkNoiseInjector::setSeed (uint32 newSeed) noexcept
    {
        state = newSeed;
        // Rows and runningSum must be zeroed together, because later updates add only differences.
        // Row n then stays zero until call 2^n.
        rows.fill (0);
        runningSum = 0;
        index = 0;
    }

    float PinkNoiseInjector::nextPinkSample() noexcept
    {
        index = (index + 1) & indexMask;

        if (index != 0)
        {
            // Row n changes every 2^(n+1) calls: the lowest set bit of the counter picks it.
            const auto n = countNumberOfBits ((uint32) ((index & -index) - 1));
            const auto r = toRowValue (nextRandom (state));
            runningSum += r - rows[(size_t) n];
            rows[(size_t) n] = r;
            // The row took the first draw after the old state; stepping twice makes the second
            // draw the white value, so the two are not the same number.
            state = nextRandom (nextRandom (state));
        }
        else
        {
            state = nextRandom (state);
        }

        return static_cast<float> (toRowValue (state) + runningSum) * scale;
    }

    void PinkNoiseInjector::process (const dsp::AudioBlock<float>& block) noexcept
    {
        const auto numChannels = jmin ((int) block.getNumChannels(), gains.size());
        const auto numSamples = (int) block.getNumSamples();
        jassert (numChannels == (int) block.getNumChannels());

        // The generator runs on from channel to channel: with 512 samples, the second channel gets
        // values 513 to 1024 of this call.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer ((size_t) ch);
            auto& gain = *gains.getUnchecked (ch);

            if (! gain.isSmoothing (0))
            {
                const auto g = gain.getTargetValue (0);
                for (int i = 0; i < numSamples; ++i)
                    data[i] += nextPinkSample() * g;
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                    data[i] += nextPinkSample() * gain.getNextValue (0);
            }
        }
    }

} // namespace varo
} // namespace juce
