#pragma once

#include "varo/dsp/LinearSmoothedValues.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace juce
{
namespace varo
{

    /** Phase-accumulating low-frequency (or audio-rate) oscillator with four
    waveforms, a skew that moves the waveform's midpoint within the period, and
    an amplitude that glides over 0.05 s once reset() has run.

    Every waveform but the square starts at -1 at phase 0. The generator reads
    channel 0's phase and ramp; the others are kept sized and reset alongside.

    Threads: prepare() allocates (only when the channel count changes); the
    rest is allocation- and lock-free for the audio thread.
*/
    class LFO
    {
    public:
        enum Shape
        {
            negativeCosine = 0,
            triangle = 1,
            sawtooth = 2,
            square = 3
        };

        /** Defaults: 1 Hz, skew 0.5, negative cosine, amplitude 1, prepared for 44100 Hz and one channel. */
        LFO();

        void prepare (double sampleRate, int numChannels);

        /** Gives the amplitude ramps their 0.05 s length and sets every phase,
        clamped to [0, 2 pi].
    */
        void reset (double phase = 0.0);

        /** Takes effect at the next sample, so it may be called every sample. */
        void setFrequency (float newFrequencyHz) noexcept;

        void setAmplitude (float newAmplitude) noexcept;

        /** Share of the period taken by the first half of the waveform (0.5 = symmetric). */
        void setSkew (float newSkew) noexcept { skew = newSkew; }

        /** One of Shape; any other value gives silence. */
        void setShape (int newShape) noexcept { shape = newShape; }

        float getNextSample() noexcept;

        /** Moves the phase on by one sample exactly as getNextSample() does,
            without computing the waveform: for callers that know the output is silent.
        */
        void skipSample() noexcept { advancePhase (phases.front()); }

        /** True while the amplitude rests at 0 with no glide running, so every
            sample getNextSample() returns is a zero.
        */
        bool isSilent() const noexcept
        {
            const auto* ramp = amplitudeRamps.getUnchecked (0);
            return ! ramp->isSmoothing (0) && ramp->getTargetValue (0) == 0.0f;
        }

        float getFrequency() const noexcept { return frequency; }
        float getAmplitude() const noexcept { return amplitude; }
        float getSkew() const noexcept { return skew; }
        int getShape() const noexcept { return shape; }
        double getPhaseIncrement() const noexcept { return phaseIncrement; }
        double getSampleRate() const noexcept { return sampleRate; }

    private:
        void advancePhase (double& p) const noexcept
        {
            constexpr double twoPi = MathConstants<double>::twoPi;
            p += phaseIncrement;

            // One subtraction covers every frequency below the sample rate; fmod keeps
            // absurd or negative frequencies from looping or leaving [0, 2 pi).
            if (p >= twoPi)
                p -= twoPi;

            if (p >= twoPi || p < 0.0)
            {
                p = std::fmod (p, twoPi);

                if (p < 0.0)
                    p += twoPi;
            }
        }

        double sampleRate = 44100.0;
        float frequency = 1.0f;
        float skew = 0.5f;
        int32 shape = negativeCosine;
        double phaseIncrement = 0.0;
        OwnedArray<LinearSmoothedValues> amplitudeRamps;
        float amplitude = 1.0f;
        std::vector<double> phases;

        JUCE_LEAK_DETECTOR (LFO)
    };

    // In the header: the engine and the drone call it per sample.
    inline float LFO::getNextSample() noexcept
    {
        auto& p = phases.front();
        const auto s = (double) skew;

        constexpr double twoPi = MathConstants<double>::twoPi;
        auto theta = p;
        if (s != 0.5)
            theta = p < twoPi * s ? p / (2.0 * s) : twoPi - (twoPi - p) / (2.0 * (1.0 - s));

        constexpr auto pi = MathConstants<double>::pi;
        double value = 0.0;

        switch (shape)
        {
            case negativeCosine:
                value = -std::cos (theta);
                break;
            case triangle:
                value = theta < pi ? 2.0 * theta / pi - 1.0 : 3.0 - 2.0 * theta / pi;
                break;
            case sawtooth:
                value = theta / pi - 1.0;
                break;
            case square:
                value = theta < pi ? 1.0 : -1.0;
                break;
            default:
                break;
        }

        advancePhase (p);

        return (float) value * amplitudeRamps.getUnchecked (0)->getNextValue (0);
    }

} // namespace varo
} // namespace juce
