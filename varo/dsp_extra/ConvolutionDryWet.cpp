/*
 * Crossfades a processed signal with a stored copy of its input. prepare() must run first, since
 * it sizes that storage; for each block pushDrySamples() then has to run before the input is
 * overwritten, and mixWetSamples() blends the copy into the wet block in place. The gains are kept
 * per channel and glide only inside mixWetSamples().
 */
#include "varo/dsp_extra/ConvolutionDryWet.h"

#include <cmath>

namespace juce
{
namespace varo
{

    void ConvolutionDryWet::prepare (const dsp::ProcessSpec& spec)
    {
        const auto numChannels = (size_t) spec.numChannels;
        const auto oldChannels = wetVolumes.size();

        dryVolumes.resize (numChannels);
        wetVolumes.resize (numChannels);

        // New channels start active: all wet.
        for (auto ch = oldChannels; ch < numChannels; ++ch)
        {
            dryVolumes[ch].setCurrentAndTargetValue (0.0f);
            wetVolumes[ch].setCurrentAndTargetValue (1.0f);
        }

        // At 48000 Hz this is 2400 steps. The reset() below also ends a glide under way, putting
        // each gain at its target.
        const auto steps = (int) std::floor (spec.sampleRate * 0.05);

        for (auto* volumes : { &dryVolumes, &wetVolumes })
            for (auto& volume : *volumes)
                volume.reset (steps);

        sampleRate = spec.sampleRate;
        dryBlock = dsp::AudioBlock<float> (storage, numChannels, (size_t) spec.maximumBlockSize);
        dryBlock.clear();
    }

    void ConvolutionDryWet::reset() noexcept
    {
        dryBlock.clear();
    }

    void ConvolutionDryWet::pushDrySamples (const dsp::AudioBlock<const float>& block) noexcept
    {
        const auto numChannels = jmin (block.getNumChannels(), dryBlock.getNumChannels());
        const auto numSamples = jmin (block.getNumSamples(), dryBlock.getNumSamples());

        dryBlock.getSubBlock (0, numSamples)
            .getSubsetChannelBlock (0, numChannels)
            .copyFrom (block.getSubBlock (0, numSamples).getSubsetChannelBlock (0, numChannels));
    }

    void ConvolutionDryWet::mixWetSamples (const dsp::AudioBlock<float>& wet, bool bypassed) noexcept
    {
        const auto numChannels = jmin (wet.getNumChannels(), dryBlock.getNumChannels());
        const auto numSamples = (int) jmin (wet.getNumSamples(), dryBlock.getNumSamples());

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto& dryVolume = dryVolumes[ch];
            auto& wetVolume = wetVolumes[ch];
            // Setting the target a gain already has does not restart its glide, so this can run
            // for every block.
            dryVolume.setTargetValue (bypassed ? 1.0f : 0.0f);
            wetVolume.setTargetValue (bypassed ? 0.0f : 1.0f);

            auto* out = wet.getChannelPointer (ch);
            const auto* dry = dryBlock.getChannelPointer (ch);

            // Settled gains are exactly 0 and 1: the bypassed output is the dry copy, and the
            // active one is already in place.
            if (! dryVolume.isSmoothing() && ! wetVolume.isSmoothing())
            {
                if (bypassed)
                    FloatVectorOperations::copy (out, dry, numSamples);

                continue;
            }

            for (int i = 0; i < numSamples; ++i)
                out[i] = out[i] * wetVolume.getNextValue() + dry[i] * dryVolume.getNextValue();
        }
    }

} // namespace varo
} // namespace juce
