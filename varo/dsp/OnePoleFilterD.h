#pragma once

#include "varo/dsp/OnePoleFilterCore.h"

#include <vector>

namespace juce
{
namespace varo
{

    /** First-order topology-preserving (trapezoidal) filter in double precision,
        one state per channel: low-pass, high-pass, all-pass and two shelves.

        Shelves: the shelf gain is gain^2 and the cutoff is the geometric centre of
        the shelf, so gain is the square root of the linear shelf gain.

        prepare() allocates: call it off the audio thread. The setters only store
        values; call update() after them. update(), reset() and processSample()
        are audio-thread safe.
    */
    class OnePoleFilterD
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

        OnePoleFilterD();

        /** Sizes the states, recomputes the coefficient and zeroes the states. */
        void prepare (double sampleRate, int numChannels);

        /** Sets every channel's state, e.g. to a value the filter should start from
            without a glide.
        */
        void reset (double stateValue = 0.0) noexcept;

        void setType (int newType) noexcept { type = newType; }
        void setCutoffFrequency (double newCutoffHz) noexcept { cutoff = newCutoffHz; }
        void setGain (double newGain) noexcept { gain = newGain; }
        void setPrewarp (bool shouldPrewarp) noexcept { prewarp = shouldPrewarp; }

        /** Recomputes the coefficient from type, cutoff, gain and sample rate. */
        void update() noexcept;

        double processSample (int channel, double x) noexcept;

        int getType() const noexcept { return type; }
        double getCutoffFrequency() const noexcept { return cutoff; }
        double getGain() const noexcept { return gain; }
        double getSampleRate() const noexcept { return sampleRate; }
        int getNumChannels() const noexcept { return (int) state.size(); }

        /** A channel's state. With a constant input x the low-pass output and state
            stay within |state - x| of x from here on.
        */
        double getState (int channel) const noexcept { return state[(size_t) channel]; }

    private:
        double G = 0.0;
        std::vector<double> state;
        double sampleRate = 44100.0;
        int type = lowPass;
        double cutoff = 1000.0;
        double gain = 1.0;
        bool prewarp = true;
    };

    // In the header: callers run it per sample.
    inline double OnePoleFilterD::processSample (int channel, double x) noexcept
    {
        return detail::onePoleSample<OnePoleFilterD> (type, x, state[(size_t) channel], G, gain * gain);
    }

} // namespace varo
} // namespace juce
