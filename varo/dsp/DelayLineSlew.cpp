#include "varo/dsp/DelayLineSlew.h"

#include <cmath>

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
        const auto quarterRate = 0.25 * smoother.getSampleRate();
        const auto cutoff = slewTimeMs > 0.0 ? 632.0 / slewTimeMs : quarterRate;

        smoother.setCutoffFrequency (jmin (cutoff, quarterRate));
        smoother.update();
    }

    template <typename SampleType, typename InterpolationType>
    SampleType DelayLineSlew<SampleType, InterpolationType>::popSample (int channel, SampleType delayInSamples, bool updateReadPointer)
    {
        if (delayInSamples >= 0)
            this->setDelay (delayInSamples);

        const auto smoothed = smoother.processSample (channel, (double) this->delay);

        if (std::abs (smoothed - ((double) this->integerDelay + (double) this->fraction)) >= 1.0e-12)
            this->setIntegerAndFraction (smoothed);

        const auto result = this->interpolateSample (channel);

        if (updateReadPointer)
            this->advanceReadPosition (channel);

        return result;
    }

    template class DelayLineSlew<float, DelayLineInterpolationTypes::None>;
    template class DelayLineSlew<float, DelayLineInterpolationTypes::Linear>;
    template class DelayLineSlew<float, DelayLineInterpolationTypes::Lagrange3rd>;
    template class DelayLineSlew<float, DelayLineInterpolationTypes::Thiran>;

} // namespace varo
} // namespace juce
