/*
 * Blends a processed signal with a stored copy of its input under a selectable gain law. The input
 * is pushed first, then the wet block is mixed in place: both signals are scaled by their gains
 * and the dry copy is added to the wet block. Mix and rule act only through update(), which gives
 * the linear and multiplicative gain pairs the same targets; a flag picks the pair a block runs
 * through. Preparing sizes the dry buffer, which limits what one push or mix can handle.
 */
#include "varo/dsp/DryWetMixer.h"

#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        struct Gains
        {
            float wet, dry;
        };

        // Expects m from 0 to 1, which setMix() ensures: a negative base in the powers and roots
        // below would give NaN. The braces fill wet first, then dry.
        Gains gainsFor (int rule, float m) noexcept
        {
            const auto sine = [] (float x)
            { return std::sin (x * MathConstants<float>::halfPi); };

            switch (static_cast<DryWetMixingRule> (rule))
            {
                case DryWetMixingRule::linear:
                    return { m, 1.0f - m };
                case DryWetMixingRule::balanced:
                    // Each side keeps full level over its own half: m = 0.25 gives wet 0.5 and dry
                    // 1, m = 0.5 gives 1 and 1.
                    return { 2.0f * jmin (m, 0.5f), 2.0f * jmin (1.0f - m, 0.5f) };
                case DryWetMixingRule::sine3dB:
                    return { sine (m), sine (1.0f - m) };
                case DryWetMixingRule::sine4p5dB:
                    return { std::pow (sine (m), 1.5f), std::pow (sine (1.0f - m), 1.5f) };
                case DryWetMixingRule::sine6dB:
                    // At m = 0.5 each sine is about 0.707 and its square 0.5; the two gains add up
                    // to 1 across the range.
                    return { std::pow (sine (m), 2.0f), std::pow (sine (1.0f - m), 2.0f) };
                case DryWetMixingRule::squareRoot3dB:
                    return { std::sqrt (m), std::sqrt (1.0f - m) };
                case DryWetMixingRule::squareRoot4p5dB:
                    return { std::pow (std::sqrt (m), 1.5f), std::pow (std::sqrt (1.0f - m), 1.5f) };
                case DryWetMixingRule::sine3p6dB:
                    return { std::pow (sine (m), 1.2f), std::pow (sine (1.0f - m), 1.2f) };
                default:
                    // A rule number without a case above lands here and gets half the balanced
                    // gains, so m = 1 gives wet 0.5 and dry 0.
                    return { jmin (m, 0.5f), jmin (1.0f - m, 0.5f) };
            }
        }
    } // namespace

    DryWetMixer::DryWetMixer()
    {
        dryDelay.setDelay (0.0f);
        update();
        reset();
    }

    void DryWetMixer::prepare (double newSampleRate, int maximumBlockSize)
    {
        sampleRate = newSampleRate;
        dryDelay.prepare (sampleRate, maximumBlockSize, 2);

        // An unchanged size leaves the buffer and its contents alone; a new size discards the old
        // samples and starts from zeros.
        if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maximumBlockSize)
            dryBuffer.setSize (2, maximumBlockSize, false, true, false);

        update();
        reset();
    }

    void DryWetMixer::reset()
    {
        dryGainLinear.reset (sampleRate, rampLengthSeconds, 1);
        wetGainLinear.reset (sampleRate, rampLengthSeconds, 1);
        dryGainMultiplicative.reset (sampleRate, rampLengthSeconds);
        wetGainMultiplicative.reset (sampleRate, rampLengthSeconds);
        dryDelay.reset();
    }

    void DryWetMixer::setMix (float newMix)
    {
        // Written so that a NaN mix lands on 0 rather than in the gains.
        mix = newMix > 0.0f ? jmin (newMix, 1.0f) : 0.0f;
        update();
    }

    void DryWetMixer::setMixingRule (int newRule)
    {
        mixingRule = newRule;
        update();
    }

    void DryWetMixer::update()
    {
        // Both pairs get the targets, whichever one is in use, so switching pairs never brings
        // back the target of an earlier mix or rule.
        const auto gains = gainsFor (mixingRule, mix);

        dryGainLinear.setTargetValue (gains.dry);
        dryGainMultiplicative.setTargetValue (gains.dry);
        wetGainLinear.setTargetValue (gains.wet);
        wetGainMultiplicative.setTargetValue (gains.wet);
    }

    // Writes from the start of the buffer, so a second push before the mix overwrites the first
    // instead of adding to it.
    void DryWetMixer::pushDrySamples (const dsp::AudioBlock<float>& block, float gain) noexcept
    {
        // The dry buffer holds two channels of maximumBlockSize: anything beyond is a
        // caller's error and is left out rather than written past the end.
        jassert ((int) block.getNumChannels() <= dryBuffer.getNumChannels());
        jassert ((int) block.getNumSamples() <= dryBuffer.getNumSamples());
        const auto numChannels = jmin ((int) block.getNumChannels(), dryBuffer.getNumChannels());
        const auto numSamples = jmin ((int) block.getNumSamples(), dryBuffer.getNumSamples());

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = block.getChannelPointer ((size_t) ch);
            // The dry line stays at 0 samples, where the Thiran kernel hands back
            // the sample just pushed: a copy is the same signal without the
            // per-sample trip through the line.
            FloatVectorOperations::copyWithMultiply (dryBuffer.getWritePointer (ch), in, gain, numSamples);
        }
    }

    // Scales the dry buffer in place, so each mix needs its own push: a second mix would apply the
    // dry gain again. A wet block longer than the last push would also take in older samples.
    void DryWetMixer::mixWetSamples (const dsp::AudioBlock<float>& wetBlock) noexcept
    {
        jassert ((int) wetBlock.getNumChannels() <= dryBuffer.getNumChannels());
        jassert ((int) wetBlock.getNumSamples() <= dryBuffer.getNumSamples());
        const auto numChannels = (size_t) jmin ((int) wetBlock.getNumChannels(), dryBuffer.getNumChannels());
        const auto numSamples = (size_t) jmin ((int) wetBlock.getNumSamples(), dryBuffer.getNumSamples());

        // These are views, not copies: gains and sum land directly in the caller's block. Wet
        // samples beyond the clamped size get neither gain nor dry signal.
        const auto wet = wetBlock.getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
        const auto dry = dsp::AudioBlock<float> (dryBuffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);

        if (useMultiplicative)
        {
            dryGainMultiplicative.applyGain (dry);
            wetGainMultiplicative.applyGain (wet);
        }
        else
        {
            dryGainLinear.applyGain (dry);
            wetGainLinear.applyGain (wet);
        }

        wet.add (dry);
    }

} // namespace varo
} // namespace juce
