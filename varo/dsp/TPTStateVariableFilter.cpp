#include "varo/dsp/TPTStateVariableFilter.h"

#include "varo/dsp/FilterCutoff.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{

    TPTStateVariableFilter::TPTStateVariableFilter()
        : s1 (1, 0.0f), s2 (1, 0.0f)
    {
        updateCoefficients();
    }

    void TPTStateVariableFilter::prepare (double newSampleRate, int, int numChannels)
    {
        sampleRate = newSampleRate;
        const auto channels = (size_t) std::max (1, numChannels);
        s1.resize (channels);
        s2.resize (channels);
        updateCoefficients();
        reset();
    }

    void TPTStateVariableFilter::reset() noexcept
    {
        std::fill (s1.begin(), s1.end(), 0.0f);
        std::fill (s2.begin(), s2.end(), 0.0f);
    }

    void TPTStateVariableFilter::setCutoffFrequency (float newCutoffHz) noexcept
    {
        cutoff = newCutoffHz;
        updateCoefficients();
    }

    void TPTStateVariableFilter::setQ (float newQ) noexcept
    {
        Q = newQ;
        updateCoefficients();
    }

    void TPTStateVariableFilter::updateCoefficients() noexcept
    {
        const auto frequency = limitFilterFrequency ((double) cutoff, sampleRate);
        g = (float) std::tan (3.14159265358979323846 * frequency / sampleRate);
        R2 = 1.0f / Q;
        R2plusG = R2 + g;
        h = 1.0f / (R2plusG * g + 1.0f);
    }

    template <int filterType>
    void TPTStateVariableFilter::processChannel (float* samples, int numSamples, float& state1Ref, float& state2Ref) const noexcept
    {
        // Locals: through the references every store to samples would have to
        // reload the states.
        auto state1 = state1Ref, state2 = state2Ref;

        for (int n = 0; n < numSamples; ++n)
        {
            const auto x = samples[n];
            const auto hp = (x - R2plusG * state1 - state2) * h;
            const auto bp = g * hp + state1;
            state1 = bp + g * hp;
            const auto lp = g * bp + state2;
            state2 = lp + g * bp;

            if constexpr (filterType == bandPass)
                samples[n] = bp;
            else if constexpr (filterType == bandPassNormalised)
                samples[n] = R2 * bp;
            else if constexpr (filterType == highPass)
                samples[n] = hp;
            else if constexpr (filterType == allOutputsSum)
                samples[n] = R2 * bp + hp + lp;
            else if constexpr (filterType == notch)
                samples[n] = lp + hp;
            else
                samples[n] = lp;
        }

        state1Ref = state1;
        state2Ref = state2;
    }

    void TPTStateVariableFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto numSamples = (int) block.getNumSamples();

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            auto& state1 = s1[ch];
            auto& state2 = s2[ch];

            switch (type)
            {
                case bandPass:
                    processChannel<bandPass> (samples, numSamples, state1, state2);
                    break;
                case bandPassNormalised:
                    processChannel<bandPassNormalised> (samples, numSamples, state1, state2);
                    break;
                case highPass:
                    processChannel<highPass> (samples, numSamples, state1, state2);
                    break;
                case allOutputsSum:
                    processChannel<allOutputsSum> (samples, numSamples, state1, state2);
                    break;
                case notch:
                    processChannel<notch> (samples, numSamples, state1, state2);
                    break;
                default:
                    processChannel<lowPass> (samples, numSamples, state1, state2);
                    break;
            }
        }
    }

} // namespace varo
} // namespace juce
