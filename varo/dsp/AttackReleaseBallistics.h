#pragma once

#include <vector>

namespace juce
{
namespace varo
{
    /** Two-time smoother for meters (attack and release), advanced once per
        displayed frame. The owner runs the smoothing step itself; this record
        keeps the settings, the coefficients (same formula as MeterBallistics)
        and a state per channel.

        prepare() allocates; the setters do not. Not thread-safe.
    */
    struct AttackReleaseBallistics
    {
        double rate = 60.0;
        float attackMs = 1.0f;
        float releaseMs = 1000.0f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        /** When set, the owner takes the square root of the smoothed value
            (smoothing RMS in the power domain).
        */
        bool sqrtOutput = false;
        std::vector<float> state;

        /** Clamped to [0.01, 1000] ms; recomputes both coefficients. NaN is ignored. */
        void setAttackMs (float ms) noexcept;

        /** Clamped to [10, 50000] ms; recomputes both coefficients. NaN is ignored. */
        void setReleaseMs (float ms) noexcept;

        /** Two channels, coefficients for `newRate` updates per second, state
            zeroed. Allocates.
        */
        void prepare (double newRate);

    private:
        void updateCoefficients() noexcept;
    };
} // namespace varo
} // namespace juce
