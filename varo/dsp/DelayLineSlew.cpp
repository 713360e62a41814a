/*
 * Sets up a delay line whose delay glides through a one-pole smoother; reading and target changes
 * are inline in the class. Preparing, resetting and changing the slew time meet in two pieces of
 * state: the smoother's cutoff, which is capped by its sample rate, and the settled flag, which
 * lets reads skip the smoother while it rests on the target.
 */
#include "varo/dsp/DelayLineSlew.h"

namespace juce
{
namespace varo
{

    template <typename SampleType, typename InterpolationType>
    DelayLineSlew<SampleType, InterpolationType>::DelayLineSlew()
        : DelayLineSlew (0)
    {
    }

    template <typename SampleType, typename InterpolationType>
    DelayLineSlew<SampleType, InterpolationType>::DelayLineSlew (int maximumDelayInSamples)
        : DelayLine<SampleType, InterpolationType> (maximumDelayInSamples)
    {
        smoother.setType (OnePoleFilterD::lowPass);
        updateSmoother();
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLineSlew<SampleType, InterpolationType>::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
    {
        // The smoother goes first: updateSmoother() caps the cutoff by the smoother's own rate,
        // and the later reset() reads that rate to decide whether the line counts as settled.
        smoother.prepare (newSampleRate, numChannels);
        updateSmoother();

        // Its reset() lands in ours, which starts the smoother at the current delay.
        DelayLine<SampleType, InterpolationType>::prepare (newSampleRate, maximumBlockSize, numChannels);
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLineSlew<SampleType, InterpolationType>::reset()
    {
        DelayLine<SampleType, InterpolationType>::reset();
        smoother.reset ((double) this->delay);

        // Only a finite coefficient turns a zero difference into a zero step; that
        // needs a real sample rate.
        const auto rate = smoother.getSampleRate();
        settled = std::isfinite (rate) && rate > 0.0;
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLineSlew<SampleType, InterpolationType>::setSlewTime (double milliseconds)
    {
        slewTimeMs = milliseconds;
        updateSmoother();
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLineSlew<SampleType, InterpolationType>::updateSmoother()
    {
        // At 48 kHz the cap is 12000 Hz, so a time of 0.02 ms, which asks for 31600 Hz, is held to
        // 12000.
        const auto quarterRate = 0.25 * smoother.getSampleRate();
        const auto cutoff = slewTimeMs > 0.0 ? 632.0 / slewTimeMs : quarterRate;

        smoother.setCutoffFrequency (jmin (cutoff, quarterRate));
        smoother.update();
    }

    // The definitions above are visible only here, so a type combination not listed fails to link
    // when used.
    template class DelayLineSlew<float, DelayLineInterpolationTypes::None>;
    template class DelayLineSlew<float, DelayLineInterpolationTypes::Linear>;
    template class DelayLineSlew<float, DelayLineInterpolationTypes::Lagrange3rd>;
    template class DelayLineSlew<float, DelayLineInterpolationTypes::Thiran>;

} // namespace varo
} // namespace juce
