#include "varo/dsp/OnePoleFilter.h"

#include "varo/dsp/OnePoleFilterCore.h"

#include <algorithm>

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
        G = detail::onePoleCoefficient<OnePoleFilter> (type, cutoff, gain, sampleRate, prewarp);
    }

    template <int filterType>
    void OnePoleFilter::processChannel (float* samples, int numSamples, float& s) const noexcept
    {
        const auto g = G;
        const auto shelfGain = gain * gain;

        for (int n = 0; n < numSamples; ++n)
            samples[n] = detail::onePoleSample<OnePoleFilter> (filterType, samples[n], s, g, shelfGain);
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
