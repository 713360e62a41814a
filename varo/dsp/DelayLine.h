#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <type_traits>
#include <vector>

namespace juce
{
namespace varo
{

    /** Tags choosing the fractional read-out of a DelayLine. */
    namespace DelayLineInterpolationTypes
    {
        /** Integer delays only; the fraction is ignored. */
        struct None
        {
        };

        /** Two-tap linear interpolation. */
        struct Linear
        {
        };

        /** Four-tap third-order Lagrange interpolation. */
        struct Lagrange3rd
        {
        };

        /** First-order Thiran all-pass: flat magnitude, keeps one output of state per channel. */
        struct Thiran
        {
        };
    } // namespace DelayLineInterpolationTypes

    /** Multichannel circular delay line with fractional read-out.

    Per sample and channel, call pushSample() (advancing) and then popSample()
    (advancing): a delay of d then returns the sample pushed d ticks earlier,
    d = 0 the one just pushed. Delays are clamped to [0, capacity - 1], where the
    capacity is maximumDelayInSamples + 2 (at least 4), and every tap is wrapped
    into the buffer, so no delay value reads outside it.

    Freezing turns the whole memory into a loop of `capacity` samples: writes stop,
    the positions keep moving, and the joint between the newest and the oldest
    sample is faded to silence so the loop does not click. Unfreezing blends live
    input back in over unfreezeCrossfadeLength writes.

    Threads: prepare() allocates and belongs to the preparation call; every other
    call is allocation- and lock-free and belongs to the audio thread.
*/
    template <typename SampleType, typename InterpolationType>
    class DelayLine
    {
    public:
        /** A line with the smallest capacity (4 samples). */
        DelayLine();

        /** A line that can delay by up to maximumDelayInSamples. Allocates nothing. */
        explicit DelayLine (int maximumDelayInSamples);

        virtual ~DelayLine();

        /** Sets the delay in samples, clamped to [0, capacity - 1]. */
        virtual void setDelay (SampleType newDelayInSamples)
        {
            delay = clampDelay (newDelayInSamples);

            // delay is already in [0, capacity - 1]: truncation is its floor, and the
            // difference of a float and its floor is exact in float.
            const auto whole = static_cast<int> (delay);
            setIntegerAndFraction (whole, delay - static_cast<SampleType> (whole));
        }

        /** Allocates numChannels x capacity samples (only when either changed), then reset(). */
        virtual void prepare (double sampleRate, int maximumBlockSize, int numChannels);

        /** Clears the memory, the positions, the unfreeze crossfades and the kernel state.
        A frozen line stays frozen.
    */
        virtual void reset();

        /** Freezes the memory into a loop, or starts the crossfade back to live input. */
        virtual void setFrozen (bool shouldFreeze);

        /** Writes a sample (nothing while frozen) and optionally moves the write position.
        A positive offset writes that many slots closer to the read position, so the
        sample comes out `offset` ticks sooner.
    */
        virtual void pushSample (int channel, SampleType sample, int offset = 0, bool advanceWritePointer = true)
        {
            auto& writePosition = writePositions[(size_t) channel];

            if (! frozen)
            {
                auto index = writePosition;

                if (offset > 0)
                {
                    index += offset;

                    if (index >= capacity)
                        index = index - capacity < capacity ? index - capacity : index % capacity;
                }

                auto* data = buffer.getWritePointer (channel);
                auto& slot = data[index];

                // The write walks downwards through memory it last touched up to a
                // capacity ago; ask for the slots below it ahead of time.
                if (capacity > 2 * prefetchDistance)
                    prefetchForWrite (data + (index >= prefetchDistance ? index - prefetchDistance : index - prefetchDistance + capacity));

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

        /** Reads the delayed sample; a negative delayInSamples keeps the current delay.

        The delay is set through this class's own setDelay, without a virtual call
        on every sample: a subclass that changes setDelay overrides this too.
    */
        virtual SampleType popSample (int channel, SampleType delayInSamples = -1, bool updateReadPointer = true)
        {
            if (delayInSamples >= 0)
                DelayLine::setDelay (delayInSamples);

            const auto result = interpolateSample (channel);

            if (updateReadPointer)
                advanceReadPosition (channel);

            return result;
        }

        /** numSamples pops at the present delay, each advancing: out[i] is what the
        i-th of that many popSample (channel) calls would return.

        The pushes that belong between those pops may follow all of them when
        numSamples <= getPopAheadLimit(): the taps then reach only samples
        pushed before the first pop. A slewed line that is still gliding pops
        one sample at a time.
    */
        virtual void popBlock (int channel, SampleType* out, int numSamples) noexcept
        {
            readRun (channel, readPositions[(size_t) channel], out, numSamples);
        }

        /** numSamples pushes, as that many pushSample (channel, samples[i]) calls make them. */
        void pushBlock (int channel, const SampleType* samples, int numSamples) noexcept
        {
            auto& writePosition = writePositions[(size_t) channel];

            if (frozen)
            {
                writePosition = wrap (writePosition - numSamples % capacity);
                return;
            }

            int done = 0;

            // The unfreeze crossfade blends each write into the old loop.
            while (done < numSamples && unfreezeCountdowns[(size_t) channel] > 0)
                DelayLine::pushSample (channel, samples[done++]);

            auto* data = buffer.getWritePointer (channel);

            // The positions walk downwards: each run ends at slot 0 or the block's end.
            while (done < numSamples)
            {
                const auto run = jmin (numSamples - done, writePosition + 1);
                auto* slot = data + writePosition;

                for (int i = 0; i < run; ++i)
                    slot[-i] = samples[done + i];

                writePosition -= run;

                if (writePosition < 0)
                    writePosition += capacity;

                done += run;
            }
        }

        /** How many pops of a line that is read, then written, every sample may run
        ahead of the pushes of their samples (popBlock, then pushBlock) and still
        read what alternating calls would: the present delay's taps then reach
        only older samples. At least 1, since one pop before its push is the
        usual order.
    */
        virtual int getPopAheadLimit() const noexcept
        {
            auto limit = capacity;

            for (int j = 0; j < kernelTaps; ++j)
            {
                // A reach of 0 reads the slot this sample's push is still to overwrite.
                const auto reach = tapReach (j);

                if (reach > 0)
                    limit = jmin (limit, reach);
            }

            return jmax (1, limit);
        }

        /** How many pushes of a line that is written, then read, every sample may run
        ahead of the pops of their samples (pushBlock, then popBlock) without one
        overwriting a sample a later pop of the run still reads. At least 1.
    */
        virtual int getPushAheadLimit() const noexcept { return aheadOfReadsLimit (0); }

        /** The longest run readTapBlock may cover at the present delay. At least 1. */
        virtual int getTapAheadLimit() const noexcept { return aheadOfReadsLimit (1); }

        /** After a run of numSamples pushes and pops: what popSample (channel,
        delayInSamples, false) would have returned right after each of the pops,
        oldest first. Sets the delay as that call does; needs numSamples <=
        getTapAheadLimit() at that delay, so that no push of the run has
        overwritten a sample it reads. Not for the Thiran kernel, whose every
        read feeds the next: there taps keep their place among the pops.
    */
        void readTapBlock (int channel, SampleType delayInSamples, SampleType* out, int numSamples) noexcept
        {
            if (delayInSamples >= 0)
                DelayLine::setDelay (delayInSamples);

            // The read position right after the run's first pop.
            auto position = readPositions[(size_t) channel] + numSamples - 1;

            if (position >= capacity)
                position -= capacity;

            readRun (channel, position, out, numSamples);
        }

        SampleType getDelay() const noexcept { return delay; }
        int getCapacity() const noexcept { return capacity; }
        bool isFrozen() const noexcept { return frozen; }
        double getSampleRate() const noexcept { return sampleRate; }

        /** Samples faded on each side of the loop joint when freezing. */
        static constexpr int fadeLength = 100;

        /** Writes over which live input replaces the frozen loop after unfreezing. */
        static constexpr int unfreezeCrossfadeLength = 10000;

    protected:
        /** The interpolation kernel at the current integer delay and fraction. */
        SampleType interpolateSample (int channel) noexcept
        {
            return interpolateAt (channel, readPositions[(size_t) channel]);
        }

        /** The kernel as if the channel's read position were readPosition. */
        SampleType interpolateAt (int channel, int readPosition) noexcept
        {
            const auto* data = buffer.getReadPointer (channel);
            auto whole = integerDelay;
            auto f = fraction;

            using Interpolation = InterpolationType;
            constexpr bool isNone = std::is_same_v<Interpolation, DelayLineInterpolationTypes::None>;
            constexpr bool isLinear = std::is_same_v<Interpolation, DelayLineInterpolationTypes::Linear>;
            constexpr bool isLagrange = std::is_same_v<Interpolation, DelayLineInterpolationTypes::Lagrange3rd>;
            constexpr bool isThiran = std::is_same_v<Interpolation, DelayLineInterpolationTypes::Thiran>;
            constexpr int numTaps = isNone ? 1 : (isLagrange ? 4 : 2);

            // The kernels centre their taps around the read point. The shift is applied
            // to local copies, so reading twice at the same delay reads the same taps.
            if constexpr (isLagrange)
            {
                whole = lagrangeWhole;
                f = lagrangeFraction;
            }
            else if constexpr (isThiran)
            {
                if (f < SampleType (0.618) && whole >= 1)
                {
                    --whole;
                    f += 1;
                }
            }

            // Both terms lie in [0, capacity - 1], so one subtraction wraps the base,
            // and the taps past it stay below twice the capacity (at least 4).
            auto base = readPosition + whole;

            if (base >= capacity)
                base -= capacity;

            // The positions walk downwards; fetching the memory below the taps hides its
            // latency on long lines, which the hardware prefetcher loses track of when
            // dozens of them run at once.
            if (capacity > 2 * prefetchDistance)
                prefetch (data + (base >= prefetchDistance ? base - prefetchDistance : base - prefetchDistance + capacity));

            SampleType x[(size_t) numTaps];

            if (base + numTaps - 1 < capacity)
            {
                for (int j = 0; j < numTaps; ++j)
                    x[j] = data[base + j];
            }
            else
            {
                for (int j = 0; j < numTaps; ++j)
                    x[j] = data[base + j < capacity ? base + j : base + j - capacity];
            }

            if constexpr (isNone)
            {
                return x[0];
            }
            else if constexpr (isLinear)
            {
                return x[0] + f * (x[1] - x[0]);
            }
            else if constexpr (isLagrange)
            {
                const auto* c = lagrangeCoefficients;
                return x[0] * c[0] + f * (x[1] * c[1] + x[2] * c[2] + x[3] * c[3]);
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

        void advanceReadPosition (int channel) noexcept
        {
            auto& readPosition = readPositions[(size_t) channel];
            readPosition = (readPosition == 0 ? capacity : readPosition) - 1;
        }

        /** numSamples reads at the present delay from position on, each moving it
        down one slot, exactly as interpolateAt and an advance would.
    */
        void readRun (int channel, int& position, SampleType* out, int numSamples) noexcept
        {
            constexpr bool isThiran = std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Thiran>;
            int done = 0;

            if constexpr (! isThiran)
            {
                const auto* data = buffer.getReadPointer (channel);
                const auto whole = std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Lagrange3rd> ? lagrangeWhole : integerDelay;

                while (done < numSamples)
                {
                    auto base = position + whole;

                    if (base >= capacity)
                        base -= capacity;

                    // The last taps of a read near the top of the buffer wrap: those
                    // few go one at a time.
                    if (base + kernelTaps - 1 >= capacity)
                    {
                        out[done++] = interpolateAt (channel, position);
                        position = (position == 0 ? capacity : position) - 1;
                        continue;
                    }

                    // Down to slot 0 every read's taps lie in one piece of memory.
                    const auto run = jmin (numSamples - done, base + 1);
                    kernelRun (data + base, out + done, run);
                    position -= run;

                    if (position < 0)
                        position += capacity;

                    done += run;
                }
            }

            // The Thiran kernel feeds each output into the next.
            for (; done < numSamples; ++done)
            {
                out[done] = interpolateAt (channel, position);
                position = (position == 0 ? capacity : position) - 1;
            }
        }

        /** out[i] = the kernel on the taps from first - i upwards; same expressions
        as interpolateAt.
    */
        void kernelRun (const SampleType* first, SampleType* out, int numSamples) const noexcept
        {
            if constexpr (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::None>)
            {
                for (int i = 0; i < numSamples; ++i)
                    out[i] = first[-i];
            }
            else if constexpr (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Linear>)
            {
                const auto f = fraction;

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto* x = first - i;
                    out[i] = x[0] + f * (x[1] - x[0]);
                }
            }
            else if constexpr (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Lagrange3rd>)
            {
                const auto f = lagrangeFraction;
                const auto c0 = lagrangeCoefficients[0], c1 = lagrangeCoefficients[1];
                const auto c2 = lagrangeCoefficients[2], c3 = lagrangeCoefficients[3];

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto* x = first - i;
                    out[i] = x[0] * c0 + f * (x[1] * c1 + x[2] * c2 + x[3] * c3);
                }
            }
            else
            {
                ignoreUnused (first, out, numSamples);
            }
        }

        /** How many samples back from the one due to be pushed the kernel's tap j
        reads at the present delay (0: that very slot).
    */
        int tapReach (int j) const noexcept
        {
            auto whole = integerDelay;

            if constexpr (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Lagrange3rd>)
                whole = lagrangeWhole;
            else if constexpr (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Thiran>)
                if (fraction < SampleType (0.618) && whole >= 1)
                    --whole;

            const auto reach = whole + j;
            return reach >= capacity ? reach - capacity : reach;
        }

        /** Pushes that may precede reads taken `lag` samples later than a pop of the
        same sample (a tap, read after the pop has advanced, lags by 1).
    */
        int aheadOfReadsLimit (int lag) const noexcept
        {
            auto limit = capacity;

            for (int j = 0; j < kernelTaps; ++j)
            {
                auto reach = tapReach (j) - lag;

                if (reach < 0)
                    reach += capacity;

                limit = jmin (limit, capacity - reach);
            }

            return jmax (1, limit);
        }

        static constexpr int kernelTaps = std::is_same_v<InterpolationType, DelayLineInterpolationTypes::None>          ? 1
                                          : std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Lagrange3rd> ? 4
                                                                                                                        : 2;

        SampleType clampDelay (SampleType delayInSamples) const noexcept
        {
            // A NaN must not reach the integer conversion: it would give a delay far outside the buffer.
            if (! (delayInSamples > 0))
                delayInSamples = 0;

            return jmin (delayInSamples, static_cast<SampleType> (capacity - 1));
        }

        void setIntegerAndFraction (double delayInSamples) noexcept
        {
            if (! (delayInSamples > 0.0))
                delayInSamples = 0.0;
            else if (delayInSamples > (double) (capacity - 1))
                delayInSamples = (double) (capacity - 1);

            // Non-negative and below the capacity, so truncation is the floor.
            const auto whole = static_cast<int> (delayInSamples);
            setIntegerAndFraction (whole, static_cast<SampleType> (delayInSamples - (double) whole));
        }

        /** The kernel depends on integer delay and fraction alone: unchanged, it stays. */
        void setIntegerAndFraction (int whole, SampleType newFraction) noexcept
        {
            if (whole == integerDelay && newFraction == fraction)
                return;

            integerDelay = whole;
            fraction = newFraction;
            updateKernel();
        }

        /** Works out the Lagrange taps' shift and coefficients for the present delay:
        they change only with it, while a line is read many times at one delay.
        Every assignment to integerDelay or fraction must be followed by this.
    */
        void updateKernel() noexcept
        {
            if constexpr (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Lagrange3rd>)
            {
                auto whole = integerDelay;
                auto f = fraction;

                if (whole >= 1 && f <= 1)
                {
                    --whole;
                    f += 1;
                }

                const auto d1 = f - SampleType (1);
                const auto d2 = f - SampleType (2);
                const auto d3 = f - SampleType (3);
                lagrangeCoefficients[0] = -d1 * d2 * d3 / SampleType (6);
                lagrangeCoefficients[1] = d2 * d3 / SampleType (2);
                lagrangeCoefficients[2] = -d1 * d3 / SampleType (2);
                lagrangeCoefficients[3] = d1 * d2 / SampleType (6);
                lagrangeWhole = whole;
                lagrangeFraction = f;
            }
        }

        /** How far ahead of the read taps and the write slot memory is fetched, in samples. */
        static constexpr int prefetchDistance = 32;

        double sampleRate = 44100.0;
        AudioBuffer<SampleType> buffer;
        std::vector<SampleType> thiranStates;
        std::vector<int> writePositions, readPositions;
        SampleType delay = 0, fraction = 0;
        int integerDelay = 0;
        int capacity = 4;
        SampleType thiranAlpha = 0;
        SampleType lagrangeCoefficients[4] = {};
        SampleType lagrangeFraction = 0;
        int lagrangeWhole = 0;
        bool frozen = false;
        std::vector<int> unfreezeCountdowns;

    private:
        static void prefetch (const SampleType* address) noexcept
        {
#if defined(__GNUC__) || defined(__clang__)
            __builtin_prefetch (address);
#else
            ignoreUnused (address);
#endif
        }

        static void prefetchForWrite (SampleType* address) noexcept
        {
#if defined(__GNUC__) || defined(__clang__)
            __builtin_prefetch (address, 1);
#else
            ignoreUnused (address);
#endif
        }

        int wrap (int index) const noexcept
        {
            index %= capacity;
            return index < 0 ? index + capacity : index;
        }

        JUCE_LEAK_DETECTOR (DelayLine)
    };

    extern template class DelayLine<float, DelayLineInterpolationTypes::None>;
    extern template class DelayLine<float, DelayLineInterpolationTypes::Linear>;
    extern template class DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd>;
    extern template class DelayLine<float, DelayLineInterpolationTypes::Thiran>;

} // namespace varo
} // namespace juce
