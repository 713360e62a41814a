#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce
{
namespace varo
{

    /** A ramp that moves from its start value to the target along a curve rising
        linearly in decibels, from -80 dB to 0 dB of the distance, over the ramp
        length: it leaves the start value slowly and closes on the target quickly.

        reset() leaves exactly one channel and may allocate when the object held
        more: call it from prepare. Everything else is audio-thread safe.
    */
    class MultiplicativeSmoothedValues
    {
    public:
        MultiplicativeSmoothedValues();

        /** Sets the ramp length, reduces the object to one channel (keeping its
            target) and snaps it to the target.
        */
        void reset (double sampleRate, double rampLengthSeconds);

        /** Starts a ramp from the current value unless the target is unchanged. */
        void setTargetValue (float newTarget) noexcept;

        /** Advances one step; an idle channel returns its target. */
        float getNextValue (int channel) noexcept;

        /** Multiplies the block by the ramp, one step per sample; the rules for
            channels are those of LinearSmoothedValues::applyGain.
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
        std::vector<float> currentValues, curvePositions, targetValues, startValues;
        std::vector<int32> countdowns;
        int32 rampLength = 0;
        bool useReciprocal = false;

        const float startFraction;
        const float curveConstant;
        float growthFactor = 1.0f;
        float growthOffset = 0.0f;
    };

} // namespace varo
} // namespace juce
