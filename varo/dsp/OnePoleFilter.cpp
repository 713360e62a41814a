#include "varo/dsp/OnePoleFilter.h"

#include "varo/dsp/FilterCutoff.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{

    OnePoleFilter::OnePoleFilter()
        : state (1, 0.0f)
    {
        update();
    }

    void OnePoleFilter::prepare (double newSampleRate, int numChannels)
    {
        sampleRate = newSampleRate;
        state.resize ((size_t) std::max (1, numChannels));
        update();
        reset();
    }

    void OnePoleFilter::reset (float stateValue) noexcept
    {
        std::fill (state.begin(), state.end(), stateValue);
    }

    void OnePoleFilter::update() noexcept
    {
        auto frequency = (double) cutoff;

        // the shelves' cutoff is the centre of the shelf: move the corner by the gain
        if (type == lowShelf)
            frequency = std::min (0.49 * sampleRate, (double) (cutoff / gain));
        else if (type == highShelf)
            frequency = std::min (0.49 * sampleRate, (double) (cutoff * gain));

        frequency = limitFilterFrequency (frequency, sampleRate);

        auto theta = 3.14159265358979323846 * frequency / sampleRate;

        if (prewarp)
            theta = std::tan (theta);

        G = (float) (theta / (1.0 + theta));
    }

    float OnePoleFilter::processSample (int channel, float x) noexcept
    {
        auto& s = state[(size_t) channel];

        const auto v = (x - s) * G;
        const auto lp = v + s;
        s = lp + v;
        const auto hp = x - lp;

        switch (type)
        {
            case lowPass:
                return lp;
            case highPass:
                return hp;
            case allPass:
                return 2.0f * lp - x;
            case lowShelf:
                return hp + gain * gain * lp;
            case highShelf:
                return lp + gain * gain * hp;
            default:
                return lp;
        }
    }

    template <int filterType>
    void OnePoleFilter::processChannel (float* samples, int numSamples, float& s) const noexcept
    {
        const auto g = G;
        const auto shelfGain = gain * gain;

        for (int n = 0; n < numSamples; ++n)
        {
            const auto x = samples[n];
            const auto v = (x - s) * g;
            const auto lp = v + s;
            s = lp + v;
            const auto hp = x - lp;

            if constexpr (filterType == highPass)
                samples[n] = hp;
            else if constexpr (filterType == allPass)
                samples[n] = 2.0f * lp - x;
            else if constexpr (filterType == lowShelf)
                samples[n] = hp + shelfGain * lp;
            else if constexpr (filterType == highShelf)
                samples[n] = lp + shelfGain * hp;
            else
                samples[n] = lp;
        }
    }

    void OnePoleFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto numSamples = (int) block.getNumSamples();

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            auto& s = state[ch];

            switch (type)
            {
                case highPass:
                    processChannel<highPass> (samples, numSamples, s);
                    break;
                case allPass:
                    processChannel<allPass> (samples, numSamples, s);
                    break;
                case lowShelf:
                    processChannel<lowShelf> (samples, numSamples, s);
                    break;
                case highShelf:
                    processChannel<highShelf> (samples, numSamples, s);
                    break;
                default:
                    processChannel<lowPass> (samples, numSamples, s);
                    break;
            }
        }
    }

} // namespace varo
} // namespace juce
