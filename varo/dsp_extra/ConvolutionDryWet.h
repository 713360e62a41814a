#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce
{
namespace varo
{

    /** The convolution's bypass: a dry copy of each block and, per channel, a
    dry and a wet gain that glide between (0, 1) and (1, 0) over 0.05 s
    (floor (rate x 0.05) linear steps) when bypassing starts or ends.

    Threads: prepare() allocates; reset(), pushDrySamples() and mixWetSamples()
    are allocation- and lock-free.
*/
    class ConvolutionDryWet
    {
    public:
        void prepare (const dsp::ProcessSpec& spec);

        /** Clears the dry copy; the gains keep where they are. */
        void reset() noexcept;

        /** Copies the block (at most the prepared size and channels) as the dry signal. */
        void pushDrySamples (const dsp::AudioBlock<const float>& block) noexcept;

        /** wet = wet x wetGain + dry x dryGain, per channel, heading for the bypassed or the active pair. */
        void mixWetSamples (const dsp::AudioBlock<float>& wet, bool bypassed) noexcept;

        int getNumChannels() const noexcept { return (int) wetVolumes.size(); }
        double getSampleRate() const noexcept { return sampleRate; }

    private:
        std::vector<SmoothedValue<float>> dryVolumes, wetVolumes;
        HeapBlock<char> storage;
        dsp::AudioBlock<float> dryBlock;
        double sampleRate = 44100.0;
    };

} // namespace varo
} // namespace juce
