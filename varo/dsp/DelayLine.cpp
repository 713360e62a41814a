#include "varo/dsp/DelayLine.h"

#include <cmath>
#include <type_traits>

namespace juce
{
namespace varo
{

    template <typename SampleType, typename InterpolationType>
    DelayLine<SampleType, InterpolationType>::DelayLine()
        : DelayLine (0)
    {
    }

    template <typename SampleType, typename InterpolationType>
    DelayLine<SampleType, InterpolationType>::DelayLine (int maximumDelayInSamples)
        : capacity (jmax (maximumDelayInSamples + 2, 4))
    {
    }

    template <typename SampleType, typename InterpolationType>
    DelayLine<SampleType, InterpolationType>::~DelayLine() = default;

    template <typename SampleType, typename InterpolationType>
    void DelayLine<SampleType, InterpolationType>::setDelay (SampleType newDelayInSamples)
    {
        // A NaN must not reach floor(): it would give an integer delay far outside the buffer.
        if (! (newDelayInSamples > 0))
            newDelayInSamples = 0;

        delay = jmin (newDelayInSamples, static_cast<SampleType> (capacity - 1));
        setIntegerAndFraction (delay);
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLine<SampleType, InterpolationType>::setIntegerAndFraction (double delayInSamples) noexcept
    {
        if (! (delayInSamples > 0.0))
            delayInSamples = 0.0;
        else if (delayInSamples > (double) (capacity - 1))
            delayInSamples = (double) (capacity - 1);

        const auto whole = std::floor (delayInSamples);
        integerDelay = static_cast<int> (whole);
        fraction = static_cast<SampleType> (delayInSamples - whole);
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLine<SampleType, InterpolationType>::prepare (double newSampleRate, int, int numChannels)
    {
        jassert (numChannels > 0);

        if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != capacity)
            buffer.setSize (numChannels, capacity, false, true, false);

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
                    const auto gain = static_cast<SampleType> (j) / static_cast<SampleType> (fadeLength);
                    data[wrap (w - j)] *= gain;
                    data[wrap (w + j)] *= gain;
                }
            }

            frozen = true;
        }
        else
        {
            std::fill (unfreezeCountdowns.begin(), unfreezeCountdowns.end(), unfreezeCrossfadeLength);
            frozen = false;
        }
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLine<SampleType, InterpolationType>::pushSample (int channel, SampleType sample, int offset, bool advanceWritePointer)
    {
        auto& writePosition = writePositions[(size_t) channel];

        if (! frozen)
        {
            const auto index = offset > 0 ? wrap (writePosition + offset) : writePosition;
            auto& slot = buffer.getWritePointer (channel)[index];
            auto& countdown = unfreezeCountdowns[(size_t) channel];

            if (countdown > 0)
            {
                const auto oldShare = static_cast<SampleType> (countdown) / static_cast<SampleType> (unfreezeCrossfadeLength);
                --countdown;
                slot = slot * oldShare + sample * (SampleType (1) - oldShare);
            }
            else
            {
                slot = sample;
            }
        }

        if (advanceWritePointer)
            writePosition = (writePosition == 0 ? capacity : writePosition) - 1;
    }

    template <typename SampleType, typename InterpolationType>
    SampleType DelayLine<SampleType, InterpolationType>::popSample (int channel, SampleType delayInSamples, bool updateReadPointer)
    {
        if (delayInSamples >= 0)
            setDelay (delayInSamples);

        const auto result = interpolateSample (channel);

        if (updateReadPointer)
            advanceReadPosition (channel);

        return result;
    }

    template <typename SampleType, typename InterpolationType>
    void DelayLine<SampleType, InterpolationType>::advanceReadPosition (int channel) noexcept
    {
        auto& readPosition = readPositions[(size_t) channel];
        readPosition = (readPosition == 0 ? capacity : readPosition) - 1;
    }

    template <typename SampleType, typename InterpolationType>
    SampleType DelayLine<SampleType, InterpolationType>::interpolateSample (int channel) noexcept
    {
        const auto* data = buffer.getReadPointer (channel);
        auto whole = integerDelay;
        auto f = fraction;

        using Interpolation = InterpolationType;
        constexpr int numTaps = std::is_same_v<Interpolation, DelayLineInterpolationTypes::None>          ? 1
                                : std::is_same_v<Interpolation, DelayLineInterpolationTypes::Lagrange3rd> ? 4
                                                                                                          : 2;

        // The kernels centre their taps around the read point. The shift is applied
        // to local copies, so reading twice at the same delay reads the same taps.
        if constexpr (std::is_same_v<Interpolation, DelayLineInterpolationTypes::Lagrange3rd>)
        {
            if (whole >= 1 && f <= 1)
            {
                --whole;
                f += 1;
            }
        }
        else if constexpr (std::is_same_v<Interpolation, DelayLineInterpolationTypes::Thiran>)
        {
            if (f < SampleType (0.618) && whole >= 1)
            {
                --whole;
                f += 1;
            }
        }

        const auto base = readPositions[(size_t) channel] + whole;
        SampleType x[(size_t) numTaps];

        if (base + numTaps - 1 < capacity)
        {
            for (int j = 0; j < numTaps; ++j)
                x[j] = data[base + j];
        }
        else
        {
            for (int j = 0; j < numTaps; ++j)
                x[j] = data[(base + j) % capacity];
        }

        if constexpr (std::is_same_v<Interpolation, DelayLineInterpolationTypes::None>)
        {
            return x[0];
        }
        else if constexpr (std::is_same_v<Interpolation, DelayLineInterpolationTypes::Linear>)
        {
            return x[0] + f * (x[1] - x[0]);
        }
        else if constexpr (std::is_same_v<Interpolation, DelayLineInterpolationTypes::Lagrange3rd>)
        {
            const auto d1 = f - SampleType (1);
            const auto d2 = f - SampleType (2);
            const auto d3 = f - SampleType (3);
            const auto c0 = -d1 * d2 * d3 / SampleType (6);
            const auto c1 = d2 * d3 / SampleType (2);
            const auto c2 = -d1 * d3 / SampleType (2);
            const auto c3 = d1 * d2 / SampleType (6);
            return x[0] * c0 + f * (x[1] * c1 + x[2] * c2 + x[3] * c3);
        }
        else
        {
            static_assert (std::is_same_v<Interpolation, DelayLineInterpolationTypes::Thiran>,
                           "unknown delay-line interpolation type");

            auto& previous = thiranStates[(size_t) channel];
            thiranAlpha = (SampleType (1) - f) / (SampleType (1) + f);
            const auto result = f == SampleType (0) ? x[0] : thiranAlpha * (x[0] - previous) + x[1];
            previous = result;
            return result;
        }
    }

    template class DelayLine<float, DelayLineInterpolationTypes::None>;
    template class DelayLine<float, DelayLineInterpolationTypes::Linear>;
    template class DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd>;
    template class DelayLine<float, DelayLineInterpolationTypes::Thiran>;

} // namespace varo
} // namespace juce
