/*
 * Ramps a set of control values, holding one smoother of each family per value; targets are
 * written to, and values read from, the family in force alone. The owner's array is read in
 * updateTargets(), which is also where a requested change of family takes hold. Until prepare()
 * has stored a sample rate, reset() does nothing.
 */
#include "varo/dsp_extra/SmoothedValueBank.h"

namespace juce
{
namespace varo
{

    SmoothedValueBank::SmoothedValueBank (int count, double rampTimeSeconds)
        : rampTime (rampTimeSeconds), numValues (jmax (0, count))
    {
        for (int i = 0; i < numValues; ++i)
        {
            linear.add (new LinearSmoothedValues());
            multiplicative.add (new MultiplicativeSmoothedValues());
        }
    }

    void SmoothedValueBank::prepare (double newSampleRate, int numSamples, int numChannels)
    {
        sampleRate = newSampleRate;

        for (auto* buffer : { &workA, &workB })
            if (buffer->getNumChannels() != numChannels || buffer->getNumSamples() != numSamples)
                buffer->setSize (jmax (0, numChannels), jmax (0, numSamples));

        // Targets go in before the reset, so that the smoothers snap to them; the other way round,
        // the first block would ramp up from older values.
        updateTargets();
        reset();
    }

    void SmoothedValueBank::reset() noexcept
    {
        if (sampleRate == 0.0)
            return;

        for (int i = 0; i < numValues; ++i)
        {
            multiplicative[i]->reset (sampleRate, rampTime);
            linear[i]->reset (sampleRate, rampTime, 1);
        }
    }

    void SmoothedValueBank::updateTargets() noexcept
    {
        // The reset runs before the new targets are set, so the incoming family starts at the
        // targets it last held and ramps from there.
        if (useMultiplicative != appliedMultiplicative)
        {
            appliedMultiplicative = useMultiplicative;
            reset();
        }

        if (targets == nullptr)
            return;

        for (int i = 0; i < numValues; ++i)
        {
            if (appliedMultiplicative)
                multiplicative[i]->setTargetValue (targets[i]);
            else
                linear[i]->setTargetValue (targets[i]);
        }
    }

    float SmoothedValueBank::getNextValue (int index) noexcept
    {
        return appliedMultiplicative ? multiplicative[index]->getNextValue (0) : linear[index]->getNextValue (0);
    }

    bool SmoothedValueBank::isSmoothing (int index) const noexcept
    {
        return appliedMultiplicative ? multiplicative[index]->isSmoothing (0) : linear[index]->isSmoothing (0);
    }

} // namespace varo
} // namespace juce
