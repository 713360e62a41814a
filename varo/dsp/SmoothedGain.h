/*
 * Multiplies audio by a smoother's gain, or divides by it when the smoother asks for the
 * reciprocal. The single-channel overload follows the ramp sample by sample and finishes with one
 * vector multiply by the constant target. The block overload either spreads a single ramp over all
 * channels or hands each channel, with its own ramp, to the single-channel overload. Both advance
 * the smoother, so a block should pass through only once.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace juce
{
namespace varo
{
    namespace detail
    {
        /** The gain stage that LinearSmoothedValues and MultiplicativeSmoothedValues
            share; only their curves differ. Smoother needs getNextValue,
            isSmoothing, getTargetValue, getNumChannels and getUseReciprocal.
            Audio-thread safe. */
        template <typename Smoother>
        void applySmoothedGain (Smoother& smoother, float* samples, int numSamples, int channel) noexcept
        {
            const auto reciprocal = smoother.getUseReciprocal();
            int n = 0;

            // n outlives the loop and marks where the ramp ended: if it settles after 100 of 512
            // samples, the remaining 412 take the constant path below.
            for (; n < numSamples && smoother.isSmoothing (channel); ++n)
            {
                const auto value = smoother.getNextValue (channel);
                samples[n] = reciprocal ? samples[n] / value : samples[n] * value;
            }

            if (n < numSamples)
            {
                const auto target = smoother.getTargetValue (channel);
                FloatVectorOperations::multiply (samples + n, reciprocal ? 1.0f / target : target, numSamples - n);
            }
        }

        template <typename Smoother>
        void applySmoothedGain (Smoother& smoother, const juce::dsp::AudioBlock<float>& block) noexcept
        {
            const auto numSmoothed = smoother.getNumChannels();
            const auto numBlockChannels = (int) block.getNumChannels();
            const auto numSamples = (int) block.getNumSamples();
            const auto reciprocal = smoother.getUseReciprocal();

            // one ramp drives every channel of the block
            if (numSmoothed == 1 && numBlockChannels >= 2)
            {
                if (! smoother.isSmoothing (0))
                {
                    const auto target = smoother.getTargetValue (0);
                    block.multiplyBy (reciprocal ? 1.0f / target : target);
                    return;
                }

                // Samples form the outer loop so that the shared ramp advances once per sample;
                // going channel by channel would use it up on the first channel and give the
                // others later values.
                for (int n = 0; n < numSamples; ++n)
                {
                    const auto value = smoother.getNextValue (0);
                    const auto gain = reciprocal ? 1.0f / value : value;

                    for (int ch = 0; ch < numBlockChannels; ++ch)
                        block.getChannelPointer ((size_t) ch)[n] *= gain;
                }

                return;
            }

            // Unmatched channels and ramps are left alone: with two ramps and four channels,
            // channels 2 and 3 keep their samples.
            for (int ch = 0; ch < jmin (numSmoothed, numBlockChannels); ++ch)
                applySmoothedGain (smoother, block.getChannelPointer ((size_t) ch), numSamples, ch);
        }
    } // namespace detail

} // namespace varo
} // namespace juce
