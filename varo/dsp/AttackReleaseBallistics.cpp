/*
 * Turns attack and release times into smoothing coefficients for a given update rate. Each setter
 * clamps its time and recomputes both coefficients; prepare stores the new rate before
 * recomputing, so times set earlier carry over to it.
 */
#include "varo/dsp/AttackReleaseBallistics.h"

#include "varo/dsp/MeterBallistics.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{
    void AttackReleaseBallistics::setAttackMs (float ms) noexcept
    {
        // std::clamp would pass a NaN through, because its comparisons are false.
        if (std::isnan (ms))
            return;

        attackMs = std::clamp (ms, 0.01f, 1000.0f);
        updateCoefficients();
    }

    void AttackReleaseBallistics::setReleaseMs (float ms) noexcept
    {
        if (std::isnan (ms))
            return;

        releaseMs = std::clamp (ms, 10.0f, 50000.0f);
        updateCoefficients();
    }

    void AttackReleaseBallistics::prepare (double newRate)
    {
        rate = newRate;
        state.assign (2, 0.0f);
        updateCoefficients();
    }

    void AttackReleaseBallistics::updateCoefficients() noexcept
    {
        attackCoefficient = MeterBallistics::calculateCoefficient (rate, attackMs);
        releaseCoefficient = MeterBallistics::calculateCoefficient (rate, releaseMs);
    }
} // namespace varo
} // namespace juce
