#pragma once

#include "varo/dsp/LinearSmoothedValues.h"
#include "varo/dsp/MultiplicativeSmoothedValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce
{
namespace varo
{

    /** A set of control values, each ramped by a single-channel smoother of its
    own towards the owner's target for it: linear steps, or the multiplicative
    curve. The targets are read from an array the owner keeps (setTargets()) at
    every updateTargets(). Two work buffers of the prepared channel count and
    block size are there for the owner's per-sample use.

    Threads: prepare() allocates; reset(), updateTargets() and getNextValue()
    do not and belong to one thread (the audio thread, once prepared).
*/
    class SmoothedValueBank
    {
    public:
        SmoothedValueBank (int numValues, double rampTimeSeconds);

        /** The owner's targets, one per value; they must outlive the bank or be replaced. */
        void setTargets (const float* newTargets) noexcept { targets = newTargets; }

        /** Which ramp family updateTargets() switches to. */
        void setUseMultiplicative (bool shouldUseMultiplicative) noexcept { useMultiplicative = shouldUseMultiplicative; }

        /** Stores the rate, sizes the work buffers, then updateTargets() and reset(). */
        void prepare (double sampleRate, int numSamples, int numChannels);

        /** Snaps every smoother to its target (nothing before the first prepare). */
        void reset() noexcept;

        /** Switches family if asked (with a reset), then heads each value for its target. */
        void updateTargets() noexcept;

        /** The next value of ramp `index` in the family in force. */
        float getNextValue (int index) noexcept;

        bool isSmoothing (int index) const noexcept;
        int getNumValues() const noexcept { return numValues; }
        bool getAppliedMultiplicative() const noexcept { return appliedMultiplicative; }
        AudioBuffer<float>& getWorkBuffer (int index) noexcept { return index == 0 ? workA : workB; }

    private:
        double sampleRate = 0.0;
        double rampTime;
        const float* targets = nullptr;
        bool useMultiplicative = false;
        int numValues;
        bool appliedMultiplicative = false;
        AudioBuffer<float> workA, workB;
        OwnedArray<LinearSmoothedValues> linear;
        OwnedArray<MultiplicativeSmoothedValues> multiplicative;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothedValueBank)
    };

} // namespace varo
} // namespace juce
