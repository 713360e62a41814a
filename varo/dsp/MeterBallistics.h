#pragma once

#include <vector>

namespace juce
{
namespace varo
{
    /** Level smoother for meters, advanced once per displayed frame rather than
        once per sample: `rate` is the number of updates per second.

        A plain record: owners set the fields, size the state with
        setNumChannels() and call updateCoefficients() after changing the rate
        or a time. setNumChannels() allocates; everything else is allocation
        free. Not thread-safe: keep it on the thread that draws.
    */
    struct MeterBallistics
    {
        double rate = 60.0;
        float attackMs = 1.0f;
        float releaseMs = 1000.0f;
        float secondReleaseMs = 500.0f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        float secondReleaseCoefficient = 0.0f;
        /** false: one path; true: the sum of a release path and a second release path. */
        bool dualPath = false;
        std::vector<float> state, state2, state3;

        /** Sizes the three state vectors (new entries are 0). Allocates. */
        void setNumChannels (int numChannels);

        /** Sets every state value of every channel. */
        void reset (float value) noexcept;

        /** Advances one channel by one update towards x and returns the new level.
            A channel without state passes x through.
        */
        float processSample (int channel, float x) noexcept;

        void updateCoefficients() noexcept;

        /** Flushes states that have decayed to nothing, so silence never
            leaves denormals behind.
        */
        void snapToZero() noexcept;

        /** exp (-2 pi 1000 / (rate ms)): the one-pole coefficient of a time
            constant of ms / (2 pi) milliseconds at `rate` updates per second.
            0 (an immediate response) for a time or rate that is not positive.
        */
        static float calculateCoefficient (double rate, float ms) noexcept;
    };
} // namespace varo
} // namespace juce
