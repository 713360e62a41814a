#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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
        virtual void setDelay (SampleType newDelayInSamples);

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
        virtual void pushSample (int channel, SampleType sample, int offset = 0, bool advanceWritePointer = true);

        /** Reads the delayed sample; a negative delayInSamples keeps the current delay. */
        virtual SampleType popSample (int channel, SampleType delayInSamples = -1, bool updateReadPointer = true);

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
        SampleType interpolateSample (int channel) noexcept;

        void advanceReadPosition (int channel) noexcept;

        void setIntegerAndFraction (double delayInSamples) noexcept;

        double sampleRate = 44100.0;
        AudioBuffer<SampleType> buffer;
        std::vector<SampleType> thiranStates;
        std::vector<int> writePositions, readPositions;
        SampleType delay = 0, fraction = 0;
        int integerDelay = 0;
        int capacity = 4;
        SampleType thiranAlpha = 0;
        bool frozen = false;
        std::vector<int> unfreezeCountdowns;

    private:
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
