#pragma once

#include "varo/dsp/DelayLine.h"
#include "varo/dsp/OnePoleFilterD.h"

#include <cmath>

namespace juce
{
namespace varo
{

    /** A DelayLine whose delay time glides to each new value through a one-pole
    low-pass (one state per channel), so modulated or re-tuned delays move
    without clicks. The slew time T sets the cutoff to 632 / T Hz (T in ms).

    A freshly prepared or reset line starts at its current delay without a glide.

    Threads: prepare() allocates; everything else belongs to the audio thread and
    neither allocates nor locks.

    Final, so that calls through a pointer to it (the diffuser's stages, the
    tank's modulated lines) bind statically and inline.
*/
    template <typename SampleType, typename InterpolationType>
    class DelayLineSlew final : public DelayLine<SampleType, InterpolationType>
    {
    public:
        DelayLineSlew();
        explicit DelayLineSlew (int maximumDelayInSamples);

        void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
        void reset() override;

        /** Reads at the smoothed delay. A delay >= 0 becomes the new target; a negative
        one keeps gliding towards the present target.
    */
        SampleType popSample (int channel, SampleType delayInSamples = -1, bool updateReadPointer = true) override
        {
            // A new target would set the taps to it, and the smoothed value then
            // replaces them unless it lies within 1e-12 of them: only the one that
            // stands is set (and the Lagrange kernel worked out once).
            auto whole = this->integerDelay;
            auto f = this->fraction;

            if (delayInSamples >= 0)
            {
                setTarget (delayInSamples);
                whole = static_cast<int> (this->delay);
                f = this->delay - static_cast<SampleType> (whole);
            }

            // A settled smoother holds exactly its input: a step would give it back unchanged.
            const auto smoothed = settled ? (double) this->delay : smoother.processSample (channel, (double) this->delay);

            if (std::abs (smoothed - ((double) whole + (double) f)) >= 1.0e-12)
                this->setIntegerAndFraction (smoothed);
            else
                this->setIntegerAndFraction (whole, f);

            const auto result = this->interpolateSample (channel);

            if (updateReadPointer)
                this->advanceReadPosition (channel);

            return result;
        }

        /** While settled, numSamples pops at the target at once; while gliding, one
        at a time, as popSample would.
    */
        void popBlock (int channel, SampleType* out, int numSamples) noexcept override
        {
            if (! settled)
            {
                for (int i = 0; i < numSamples; ++i)
                    out[i] = popSample (channel, -1, true);

                return;
            }

            // The first settled pop would set the target's taps; the rest keep them.
            if (tapsAwayFromTarget())
                this->setIntegerAndFraction ((double) this->delay);

            DelayLine<SampleType, InterpolationType>::popBlock (channel, out, numSamples);
        }

        /** Only a settled line reads at one delay; a gliding one, or one whose next
        pop moves to the target, gives 1.
    */
        int getPopAheadLimit() const noexcept override
        {
            return settled && ! tapsAwayFromTarget() ? DelayLine<SampleType, InterpolationType>::getPopAheadLimit() : 1;
        }

        int getPushAheadLimit() const noexcept override
        {
            return settled && ! tapsAwayFromTarget() ? DelayLine<SampleType, InterpolationType>::getPushAheadLimit() : 1;
        }

        int getTapAheadLimit() const noexcept override
        {
            return settled && ! tapsAwayFromTarget() ? DelayLine<SampleType, InterpolationType>::getTapAheadLimit() : 1;
        }

        /** True from a reset until the delay changes: every pop then reads at the target. */
        bool isSettled() const noexcept { return settled; }

        /** Sets the target delay; a new value starts a glide towards it. */
        void setDelay (SampleType newDelayInSamples) override
        {
            const auto previous = this->delay;
            DelayLine<SampleType, InterpolationType>::setDelay (newDelayInSamples);

            if (this->delay != previous)
                settled = false;
        }

        /** Sets the glide: cutoff 632 / milliseconds Hz (10 ms gives 63.2 Hz).

        Above a quarter of the sample rate the trapezoidal one-pole's pole turns
        negative and the delay would ring around its target, so the cutoff stops
        there; a time of 0 or less therefore means a glide of one sample.
    */
        void setSlewTime (double milliseconds);

        double getSlewTime() const noexcept { return slewTimeMs; }

        /** The smoother's cutoff in Hz, as used at the present sample rate. */
        double getSlewCutoff() const noexcept { return smoother.getCutoffFrequency(); }

    private:
        void updateSmoother();

        /** Stores a new target, clamped as setDelay clamps it, and leaves the taps. */
        void setTarget (SampleType newDelayInSamples) noexcept
        {
            const auto previous = this->delay;
            this->delay = this->clampDelay (newDelayInSamples);

            if (this->delay != previous)
                settled = false;
        }

        /** True when the next settled pop still has to move the taps to the target. */
        bool tapsAwayFromTarget() const noexcept
        {
            return std::abs ((double) this->delay - ((double) this->integerDelay + (double) this->fraction)) >= 1.0e-12;
        }

        OnePoleFilterD smoother;

        // 0.632 ms is the untouched smoother's 1000 Hz.
        double slewTimeMs = 0.632;

        // True while every channel's smoother state equals the delay exactly (from a
        // reset until the delay changes): a step of the one-pole is then (x - x) * G = 0
        // and leaves state and output at x, so it is skipped.
        bool settled = false;

        JUCE_LEAK_DETECTOR (DelayLineSlew)
    };

    extern template class DelayLineSlew<float, DelayLineInterpolationTypes::None>;
    extern template class DelayLineSlew<float, DelayLineInterpolationTypes::Linear>;
    extern template class DelayLineSlew<float, DelayLineInterpolationTypes::Lagrange3rd>;
    extern template class DelayLineSlew<float, DelayLineInterpolationTypes::Thiran>;

} // namespace varo
} // namespace juce
