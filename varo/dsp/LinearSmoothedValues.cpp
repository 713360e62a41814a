/*
 * Keeps one linear ramp per channel as a current value, a target, a step and a countdown.
 * setTargetValue() works out the step and the countdown, and getNextValue() uses them up one call
 * at a time. A countdown of 0 marks an idle channel, whose current value equals its target.
 */
#include "varo/dsp/LinearSmoothedValues.h"

#include "varo/dsp/SmoothedGain.h"

#include <cmath>

namespace juce
{
namespace varo
{

    LinearSmoothedValues::LinearSmoothedValues()
        : currentValues (1, 0.0f), targetValues (1, 0.0f), stepSizes (1, 0.0f), countdowns (1, 0)
    {
    }

    void LinearSmoothedValues::reset (double sampleRate, double rampLengthSeconds, int numChannels)
    {
        const auto channels = (size_t) jmax (1, numChannels);

        if (channels != countdowns.size())
        {
            // Read before the assign() below overwrites the old targets.
            const auto target = targetValues.empty() ? 0.0f : targetValues.front();
            currentValues.resize (channels);
            stepSizes.resize (channels, 0.0f);
            countdowns.resize (channels);
            targetValues.assign (channels, target);
        }

        // Fractions of a step are dropped: 48000 Hz and 0.05 s give 2400 steps, while a product of
        // 0.9 gives 0 and makes later targets jump.
        rampLength = (int32) jmax (0.0, std::floor (sampleRate * rampLengthSeconds));

        for (size_t i = 0; i < channels; ++i)
        {
            currentValues[i] = targetValues[i];
            countdowns[i] = 0;
        }
    }

    void LinearSmoothedValues::setTargetValue (float newTarget) noexcept
    {
        for (size_t i = 0; i < countdowns.size(); ++i)
        {
            // written so that a NaN target always counts as different
            if (! (targetValues[i] == newTarget))
            {
                targetValues[i] = newTarget;
                // A ramp cut short restarts from where it stands, over the full length: at 0.5
                // with a length of 4, a new target of 0 gives steps of -0.125.
                countdowns[i] = rampLength;

                if (countdowns[i] > 0)
                    stepSizes[i] = (targetValues[i] - currentValues[i]) / (float) countdowns[i];
                else
                    currentValues[i] = targetValues[i];
            }
        }
    }

    void LinearSmoothedValues::applyGain (float* samples, int numSamples, int channel) noexcept
    {
        detail::applySmoothedGain (*this, samples, numSamples, channel);
    }

    void LinearSmoothedValues::applyGain (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        detail::applySmoothedGain (*this, block);
    }

} // namespace varo
} // namespace juce
