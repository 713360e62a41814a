/*
 * Sets up, clears, freezes and unfreezes the delay memory. The constructor fixes the capacity;
 * prepare sizes the buffer and the per-channel vectors, so it must run before samples are pushed
 * or popped. Freezing fades the loop joint here, while unfreezing just loads countdowns that the
 * header's push methods work off.
 */
#include "varo/dsp/DelayLine.h"

namespace juce
{
namespace varo
{

    template <typename SampleType, typename InterpolationType>
    DelayLine<SampleType, InterpolationType>::DelayLine()
        : DelayLine (0)
    {
    }

    // A maximum of 10 gives 12 slots; the minimum of 4 lets the four Lagrange taps fall on
    // different slots.
    template <typename SampleType, typename InterpolationType>
    DelayLine<SampleType, InterpolationType>::DelayLine (int maximumDelayInSamples)
        : capacity (jmax (maximumDelayInSamples + 2, 4))
    {
        // The delay setter skips the kernel update while the delay is unchanged, so a line left at
        // delay 0 needs its coefficients from here.
        updateKernel();
    }

    template <typename SampleType, typename InterpolationType>
    DelayLine<SampleType, InterpolationType>::~DelayLine() = default;

    template <typename SampleType, typename InterpolationType>
    void DelayLine<SampleType, InterpolationType>::prepare (double newSampleRate, int, int numChannels)
    {
        jassert (numChannels > 0);

        if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != capacity)
            buffer.setSize (numChannels, capacity, false, true, false);

        // resize keeps the values of existing channels; the reset below clears them.
        writePositions.resize ((size_t) numChannels);
        readPositions.resize ((size_t) numChannels);
        unfreezeCountdowns.resize ((size_t) numChannels);
        thiranStates.resize ((size_t) numChannels);

        sampleRate = newSampleRate;
        reset();
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLine<SampleType, InterpolationType>::reset()
    {
        std::fill (writePositions.begin(), writePositions.end(), 0);
        std::fill (readPositions.begin(), readPositions.end(), 0);
        std::fill (unfreezeCountdowns.begin(), unfreezeCountdowns.end(), 0);
        std::fill (thiranStates.begin(), thiranStates.end(), SampleType (0));

        // Cleared through the channel pointers: AudioBuffer::clear() trusts a flag
        // that our own writes never raise.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            FloatVectorOperations::clear (buffer.getWritePointer (ch), buffer.getNumSamples());
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLine<SampleType, InterpolationType>::setFrozen (bool shouldFreeze)
    {
        // Repeating a call would otherwise fade the joint twice or restart the crossfade.
        if (shouldFreeze == frozen)
            return;

        if (shouldFreeze)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                auto* data = buffer.getWritePointer (ch);
                const auto w = writePositions[(size_t) ch];

                // w holds the oldest sample, w + 1 the newest: both sides of the joint
                // fade to zero at w. Walking backwards from w needs a positive modulo,
                // and on lines shorter than the fade the two ramps simply overlap.
                for (int j = 0; j < fadeLength; ++j)
                {
                    // The gain is 0 at w, 0.5 at 50 slots away and 0.99 at 99.
                    const auto gain = static_cast<SampleType> (j) / static_cast<SampleType> (fadeLength);
                    data[wrap (w - j)] *= gain;
                    data[wrap (w + j)] *= gain;
                }
            }

            frozen = true;
        }
        else
        {
            // The first write after this keeps the old sample whole; at a countdown of 5000 old
            // and new count half each.
            std::fill (unfreezeCountdowns.begin(), unfreezeCountdowns.end(), unfreezeCrossfadeLength);
            frozen = false;
        }
    }

    // The member definitions above are visible only here, so a new combination needs a line here
    // and an extern one in the header.
    template class DelayLine<float, DelayLineInterpolationTypes::None>;
    template class DelayLine<float, DelayLineInterpolationTypes::Linear>;
    template class DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd>;
    template class DelayLine<float, DelayLineInterpolationTypes::Thiran>;

} // namespace varo
} // namespace juce
