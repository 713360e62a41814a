/*
 * Moves one value per channel towards a target along an exponential curve and can apply it to
 * samples as a gain. reset fixes the ramp length and the two curve factors, setTargetValue starts
 * a ramp, and getNextValue moves one channel on by one step. Each step updates a curve position
 * between 1e-4 and 1, which then scales the distance from start to target. Until reset has set a
 * length, a new target is reached in one jump.
 */
#include "varo/dsp/MultiplicativeSmoothedValues.h"

#include "varo/dsp/SmoothedGain.h"

#include <cmath>

namespace juce
{
namespace varo
{

    MultiplicativeSmoothedValues::MultiplicativeSmoothedValues()
        : currentValues (1, 0.0f),
          curvePositions (1, 0.0f),
          targetValues (1, 0.0f),
          startValues (1, 0.0f),
          countdowns (1, 0),
          startFraction (std::pow (10.0f, -4.0f)),
          curveConstant ((0.01f - std::pow (10.0f, -4.0f)) / (1.0f - std::pow (10.0f, -4.0f)))
    {
    }

    void MultiplicativeSmoothedValues::reset (double sampleRate, double rampLengthSeconds)
    {
        if (countdowns.size() != 1)
        {
            // Shrinking keeps element 0, so the target of channel 0 survives and becomes the value
            // to snap to.
            currentValues.resize (1);
            curvePositions.resize (1);
            targetValues.resize (1);
            startValues.resize (1);
            countdowns.resize (1);
        }

        // Whole samples only; a negative product counts as 0.
        rampLength = (int32) jmax (0.0, std::floor (sampleRate * rampLengthSeconds));

        if (rampLength > 0)
        {
            // 100^(2/n): the curve climbs 80 dB in n steps; the offset absorbs the
            // rounding of g so that step n lands on exactly 1
            growthFactor = (float) std::pow (1.0 / (double) curveConstant - 1.0, 2.0 / (double) rampLength);
            const auto g = (double) growthFactor;
            const auto e = std::pow (g, (double) rampLength);
            growthOffset = (float) ((1.0 - 1.0e-4 * e) * (g - 1.0) / (e - 1.0));
        }
        else
        {
            // without a ramp every target change is a jump, so the curve is unused
            growthFactor = 1.0f;
            growthOffset = 0.0f;
        }

        curvePositions[0] = 1.0f;
        currentValues[0] = targetValues[0];
        countdowns[0] = 0;
    }

    void MultiplicativeSmoothedValues::setTargetValue (float newTarget) noexcept
    {
        for (size_t i = 0; i < countdowns.size(); ++i)
        {
            if (! (targetValues[i] == newTarget))
            {
                targetValues[i] = newTarget;
                countdowns[i] = rampLength;

                if (countdowns[i] > 0)
                {
                    // A new target in mid-ramp starts over with the full length from the value
                    // reached so far, so the output does not jump.
                    startValues[i] = currentValues[i];
                    curvePositions[i] = startFraction;
                }
                else
                {
                    currentValues[i] = targetValues[i];
                    curvePositions[i] = 1.0f;
                }
            }
        }
    }

    float MultiplicativeSmoothedValues::getNextValue (int channel) noexcept
    {
        const auto i = (size_t) channel;

        if (countdowns[i] < 1)
            return targetValues[i];

        if (--countdowns[i] == 0)
        {
            // The last step takes the target itself, so rounding in the curve leaves nothing
            // behind.
            curvePositions[i] = 1.0f;
            currentValues[i] = targetValues[i];
        }
        else
        {
            // With a ramp of 4 steps g is 10, and the positions run 0.001, 0.01, 0.1 and then 1.
            curvePositions[i] = curvePositions[i] * growthFactor + growthOffset;
            currentValues[i] = startValues[i] + (targetValues[i] - startValues[i]) * curvePositions[i];
        }

        return currentValues[i];
    }

    void MultiplicativeSmoothedValues::applyGain (float* samples, int numSamples, int channel) noexcept
    {
        detail::applySmoothedGain (*this, samples, numSamples, channel);
    }

    void MultiplicativeSmoothedValues::applyGain (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        detail::applySmoothedGain (*this, block);
    }

} // namespace varo
} // namespace juce
