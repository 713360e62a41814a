/*
 * Runs a one-pole filter over blocks of samples, using the arithmetic of the shared templates in
 * OnePoleFilterCore.h. prepare sizes the states, and update turns the settings into the
 * coefficient G, which the audio loop only reads. process picks the filter type once per block and
 * passes groups of channels to a loop compiled for that type and channel count.
 */
#include "varo/dsp/OnePoleFilter.h"

#include "varo/dsp/ChannelPairs.h"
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
        // At least one state is kept, so channel 0 exists even when numChannels is 0.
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

    template <int filterType, int numChannels>
    void OnePoleFilter::processChannels (float* const* channels, int numSamples, size_t firstChannel) noexcept
    {
        // States in locals; with two channels the two recursions run side by side.
        const auto g = G;
        // Taken from gain for each block, so a new gain changes the shelf height at once, while
        // the corner frequency waits for update().
        const auto shelfGain = gain * gain;
        float s[numChannels];

        for (int c = 0; c < numChannels; ++c)
            s[c] = state[firstChannel + (size_t) c];

        for (int n = 0; n < numSamples; ++n)
            for (int c = 0; c < numChannels; ++c)
                channels[c][n] = detail::onePoleSample<OnePoleFilter> (filterType, channels[c][n], s[c], g, shelfGain);

        for (int c = 0; c < numChannels; ++c)
            state[firstChannel + (size_t) c] = s[c];
    }

    template <int filterType>
    void OnePoleFilter::processBlock (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        // count carries the number of channels in its type, which lets it serve as a template
        // argument.
        detail::forChannelPairs (block, [this] (float* const* channels, int numSamples, size_t firstChannel, auto count) noexcept
                                 { processChannels<filterType, decltype (count)::value> (channels, numSamples, firstChannel); });
    }

    void OnePoleFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        switch (type)
        {
            case highPass:
                processBlock<highPass> (block);
                break;
            case allPass:
                processBlock<allPass> (block);
                break;
            case lowShelf:
                processBlock<lowShelf> (block);
                break;
            case highShelf:
                processBlock<highShelf> (block);
                break;
            // A type number outside the enum runs as a low-pass, just as in onePoleSample.
            default:
                processBlock<lowPass> (block);
                break;
        }
    }

} // namespace varo
} // namespace juce
