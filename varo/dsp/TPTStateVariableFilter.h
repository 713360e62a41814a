#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce
{
namespace varo
{

    /** Two-pole state-variable filter in topology-preserving (trapezoidal) form,
        one pair of integrator states per channel. Cutoff and Q changes take
        effect at once, without smoothing.

        prepare() allocates: call it off the audio thread. Setters, reset(),
        processSample() and process() are audio-thread safe.
    */
    class TPTStateVariableFilter
    {
    public:
        enum Type
        {
            lowPass = 0,
            bandPass = 1,
            bandPassNormalised = 2, ///< band-pass x 1/Q: unity gain at the centre
            highPass = 3,
            allOutputsSum = 4, ///< low + band x 1/Q + high, which is the input
            notch = 5 ///< low + high
        };

        TPTStateVariableFilter();

        /** Sizes the states, recomputes the coefficients and zeroes the states.
            The block size plays no part.
        */
        void prepare (double sampleRate, int maximumBlockSize, int numChannels);

        /** Zeroes both states of every channel. */
        void reset() noexcept;

        void setType (int newType) noexcept { type = newType; }
        void setCutoffFrequency (float newCutoffHz) noexcept;
        void setQ (float newQ) noexcept;

        /** Inline: the engines call it per sample. */
        float processSample (int channel, float x) noexcept
        {
            auto& state1 = s1[(size_t) channel];
            auto& state2 = s2[(size_t) channel];
            const auto hp = (x - R2plusG * state1 - state2) * h;
            const auto bp = g * hp + state1;
            state1 = bp + g * hp;
            const auto lp = g * bp + state2;
            state2 = lp + g * bp;

            switch (type)
            {
                case lowPass:
                    return lp;
                case bandPass:
                    return bp;
                case bandPassNormalised:
                    return R2 * bp;
                case highPass:
                    return hp;
                case allOutputsSum:
                    return R2 * bp + hp + lp;
                case notch:
                    return lp + hp;
                default:
                    return lp;
            }
        }

        /** Filters every channel of the block in place with that channel's states;
            the block must not have more channels than were prepared.
        */
        void process (const juce::dsp::AudioBlock<float>& block) noexcept;

        int getType() const noexcept { return type; }
        float getCutoffFrequency() const noexcept { return cutoff; }
        float getQ() const noexcept { return Q; }
        double getSampleRate() const noexcept { return sampleRate; }
        int getNumChannels() const noexcept { return (int) s1.size(); }

    private:
        void updateCoefficients() noexcept;

        template <int filterType, int numChannels>
        void processChannels (float* const* channels, int numSamples, size_t firstChannel) noexcept;
        template <int filterType>
        void processBlock (const juce::dsp::AudioBlock<float>& block) noexcept;

        float g = 0.0f, h = 0.0f, R2 = 0.0f, R2plusG = 0.0f;
        std::vector<float> s1, s2;
        double sampleRate = 44100.0;
        int type = lowPass;
        float cutoff = 1000.0f;
        float Q = 0.70710677f;
    };

} // namespace varo
} // namespace juce
