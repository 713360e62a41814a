/*
 * Filters audio with a two-integrator state variable filter whose feedback loop is solved
 * algebraically, without a unit delay in it. The setters and prepare turn cutoff, Q and sample
 * rate into coefficients; process picks the output type once per block and runs a loop compiled
 * for that type and channel count. Each channel owns one entry in s1 and s2, which carry the
 * integrators from block to block, so prepare must size them for the channels to be processed.
 */
#include "varo/dsp/TPTStateVariableFilter.h"

#include "varo/dsp/ChannelPairs.h"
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
        // The rate must be stored before updateCoefficients reads it. The reset at the end is
        // needed because resize keeps the old values of channels that remain.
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
        // Stored as requested and limited only inside updateCoefficients, so a later prepare with
        // another sample rate limits the original value afresh.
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
        // Q must be above zero, as it is used here unchecked. With the frequency at a quarter of
        // the sample rate and Q = 1, g = 1, R2 = 1, R2plusG = 2 and h = 1/3.
        R2 = 1.0f / Q;
        R2plusG = R2 + g;
        h = 1.0f / (R2plusG * g + 1.0f);
    }

    template <int filterType, int numChannels>
    void TPTStateVariableFilter::processChannels (float* const* channels, int numSamples, size_t firstChannel) noexcept
    {
        // States in locals (through references every store to the samples would
        // reload them); with two channels the two recursions run side by side,
        // each with exactly its own arithmetic.
        float state1[numChannels], state2[numChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            state1[c] = s1[firstChannel + (size_t) c];
            state2[c] = s2[firstChannel + (size_t) c];
        }

        for (int n = 0; n < numSamples; ++n)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto* samples = channels[c];
                const auto x = samples[n];
                // Solves x = hp + R2 * bp + lp for hp, after writing bp and lp in terms of hp and
                // the old states. With the coefficients g = 1, R2 = 1, h = 1/3, zero states and x
                // = 1, hp, bp and lp are each 1/3 and both states become 2/3.
                const auto hp = (x - R2plusG * state1[c] - state2[c]) * h;
                const auto bp = g * hp + state1[c];
                // Trapezoidal integrator update, equal to 2 * bp minus the old state. It has to
                // follow bp, which still needs the old state; lp is built from bp, not from the
                // new state.
                state1[c] = bp + g * hp;
                const auto lp = g * bp + state2[c];
                state2[c] = lp + g * bp;

                // Resolved at compile time, so the sample loop holds no test of the type. At the
                // cutoff bp has a gain of Q, which the factor R2 = 1 / Q brings to 1 in the
                // normalised form.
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
        }

        for (int c = 0; c < numChannels; ++c)
        {
            s1[firstChannel + (size_t) c] = state1[c];
            s2[firstChannel + (size_t) c] = state2[c];
        }
    }

    template <int filterType>
    void TPTStateVariableFilter::processBlock (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        // The channel count arrives as the type of count, which lets it serve as a template
        // argument and fix the size of the local state arrays.
        detail::forChannelPairs (block, [this] (float* const* channels, int numSamples, size_t firstChannel, auto count) noexcept
                                 { processChannels<filterType, decltype (count)::value> (channels, numSamples, firstChannel); });
    }

    void TPTStateVariableFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        // The type is read once per call, so a change takes effect at the next block; values
        // without a case of their own give the low pass.
        switch (type)
        {
            case bandPass:
                processBlock<bandPass> (block);
                break;
            case bandPassNormalised:
                processBlock<bandPassNormalised> (block);
                break;
            case highPass:
                processBlock<highPass> (block);
                break;
            case allOutputsSum:
                processBlock<allOutputsSum> (block);
                break;
            case notch:
                processBlock<notch> (block);
                break;
            default:
                processBlock<lowPass> (block);
                break;
        }
    }

} // namespace varo
} // namespace juce
