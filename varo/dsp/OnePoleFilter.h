#pragma once

#include "varo/dsp/OnePoleFilterCore.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce
{
namespace varo
{

    /** First-order topology-preserving (trapezoidal) filter in single precision,
        one state per channel: low-pass, high-pass, all-pass and two shelves.

        Shelves: the shelf gain is gain^2 and the cutoff is the geometric centre of
        the shelf, so gain is the square root of the linear shelf gain.

        prepare() allocates: call it off the audio thread. The setters only store
        values; call update() after them. update(), reset(), processSample() and
        process() are audio-thread safe.
    */
    class OnePoleFilter
    {
    public:
        enum Type
        {
            lowPass = 0,
            highPass = 1,
            allPass = 2,
            lowShelf = 3,
            highShelf = 4
        };

        OnePoleFilter();

        /** Sizes the states, recomputes the coefficient and zeroes the states. */
        void prepare (double sampleRate, int numChannels);

        /** Sets every channel's state, e.g. to a value the filter should start from
            without a glide.
        */
        void reset (float stateValue = 0.0f) noexcept;

        void setType (int newType) noexcept { type = newType; }
        void setCutoffFrequency (float newCutoffHz) noexcept { cutoff = newCutoffHz; }
        void setGain (float newGain) noexcept { gain = newGain; }
        void setPrewarp (bool shouldPrewarp) noexcept { prewarp = shouldPrewarp; }

        /** Recomputes the coefficient from type, cutoff, gain and sample rate. */
        void update() noexcept;

        float processSample (int channel, float x) noexcept;

        /** Filters every channel of the block in place with that channel's state;
            the block must not have more channels than were prepared.
        */
        void process (const juce::dsp::AudioBlock<float>& block) noexcept;

        int getType() const noexcept { return type; }
        float getCutoffFrequency() const noexcept { return cutoff; }
        float getGain() const noexcept { return gain; }
        double getSampleRate() const noexcept { return sampleRate; }
        int getNumChannels() const noexcept { return (int) state.size(); }

    private:
        template <int filterType, int numChannels>
        void processChannels (float* const* channels, int numSamples, size_t firstChannel) noexcept;
        template <int filterType>
        void processBlock (const juce::dsp::AudioBlock<float>& block) noexcept;

        float G = 0.0f;
        std::vector<float> state;
        double sampleRate = 44100.0;
        int type = lowPass;
        float cutoff = 1000.0f;
        float gain = 1.0f;
        bool prewarp = true;
    };

    // In the header: callers run it per sample.
    inline float OnePoleFilter::processSample (int channel, float x) noexcept
    {
        return detail::onePoleSample<OnePoleFilter> (type, x, state[(size_t) channel], G, gain * gain);
    }

} // namespace varo
} // namespace juce
