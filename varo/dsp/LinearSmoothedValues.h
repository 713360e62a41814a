#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce
{
namespace varo
{

    /** Per-channel linear ramps towards a target, for gains and coefficients.

        Each channel moves in equal steps from its current value to the target over
        the ramp length set by reset(). A fresh object has one channel and a ramp
        length of 0, so setTargetValue() jumps until reset() has given it a length.

        reset() allocates when the channel count changes: call it from prepare.
        Everything else is audio-thread safe (no allocation, no locks).
    */
    class LinearSmoothedValues
    {
    public:
        LinearSmoothedValues();

        /** Sets the ramp length and snaps every channel to its target. A change of
            channel count gives every channel the old channel-0 target. Allocates
            only when the channel count changes.
        */
        void reset (double sampleRate, double rampLengthSeconds, int numChannels);

        /** Starts a ramp on every channel whose target differs from the value; a
            channel already heading there keeps its running ramp.
        */
        void setTargetValue (float newTarget) noexcept;

        /** Advances one step; an idle channel returns its target. */
        float getNextValue (int channel) noexcept;

        /** Multiplies the block by the ramp, one step per sample. A one-channel
            smoother drives every channel of the block; otherwise channel i takes
            ramp i and block channels without a ramp are left alone.
        */
        void applyGain (const juce::dsp::AudioBlock<float>& block) noexcept;

        /** Multiplies one run of samples by the ramp of one channel. */
        void applyGain (float* samples, int numSamples, int channel) noexcept;

        /** When set, applyGain divides by the value instead of multiplying. */
        void setUseReciprocal (bool shouldUseReciprocal) noexcept { useReciprocal = shouldUseReciprocal; }
        bool getUseReciprocal() const noexcept { return useReciprocal; }

        bool isSmoothing (int channel) const noexcept { return countdowns[(size_t) channel] > 0; }
        float getTargetValue (int channel) const noexcept { return targetValues[(size_t) channel]; }
        float getCurrentValue (int channel) const noexcept { return currentValues[(size_t) channel]; }
        int getNumChannels() const noexcept { return (int) countdowns.size(); }
        int getRampLengthInSamples() const noexcept { return rampLength; }

    private:
        std::vector<float> currentValues, targetValues, stepSizes;
        std::vector<int32> countdowns;
        int32 rampLength = 0;
        bool useReciprocal = false;
    };

    // In the header: the DSP blocks call it per sample.
    inline float LinearSmoothedValues::getNextValue (int channel) noexcept
    {
        const auto i = (size_t) channel;

        if (countdowns[i] <= 0)
            return targetValues[i];

        // the last step lands on the target itself, not on the accumulated sum
        if (--countdowns[i] == 0)
            currentValues[i] = targetValues[i];
        else
            currentValues[i] += stepSizes[i];

        return currentValues[i];
    }

} // namespace varo
} // namespace juce
