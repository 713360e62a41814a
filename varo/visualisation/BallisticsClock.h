#pragma once

#include "varo/dsp/MeterBallistics.h"

namespace juce
{
namespace varo
{
    /** Lets meter ballistics advance with time instead of once per call.

        A visualiser repaints when its timer fires, but also whenever the
        window system asks; counting paints as frames would make the meters
        fall faster on a busy screen. advance() turns the time since its last
        call into a number of display frames (fractional), and step() moves a
        smoother by that many frames at once: with a target held over the
        interval, one step of c^frames is exactly `frames` steps of c, and at
        one frame it is the per-frame update itself.

        Not thread-safe: keep it on the thread that draws.
    */
    class BallisticsClock
    {
    public:
        /** The next advance() counts as one frame. */
        void reset() noexcept { lastMs = -1.0; }

        /** Frames of `rate` per second since the previous call (one frame on
            the first call after a reset); never negative, at most maxFrames.
        */
        double advance (double nowMs, double rate) noexcept;

        /** One channel of `ballistics` moved `frames` frames towards x; returns the new level. */
        static float step (MeterBallistics& ballistics, int channel, float x, double frames) noexcept;

        /** A one-pole state moved `frames` frames towards target with the
            attack coefficient while rising, the release one otherwise.
        */
        static float step (float& state, float target, float attackCoefficient, float releaseCoefficient, double frames) noexcept;

        /** A display away for longer than this has settled anyway. */
        static constexpr double maxFrames = 100000.0;

    private:
        double lastMs = -1.0;
    };
} // namespace varo
} // namespace juce
