/*
 * Supplies the clamp to [-1, 1] with piecewise antiderivatives and derivatives to the base class.
 */
#include "ADAAHardClipWaveshaper.h"

#include <cmath>

namespace juce
{
namespace varo
{

    static double sign (double x) noexcept { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

    double ADAAHardClipWaveshaper::nonlinearity (double x) const noexcept { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }

    // The pieces join at |x| = 1, where both give 0.5; at x = 2 the outer one gives 1.5.
    double ADAAHardClipWaveshaper::firstAntiderivative (double x) const noexcept
    {
        return std::abs (x) <= 1.0 ? 0.5 * x * x : sign (x) * x - 0.5;
    }

    // The outer piece meets x^3 / 6 at x = 1: 0.5 + 1/6 - 0.5 = 1/6.
    double ADAAHardClipWaveshaper::secondAntiderivative (double x) const noexcept
    {
        return std::abs (x) <= 1.0 ? x * x * x / 6.0 : sign (x) * (0.5 * x * x + 1.0 / 6.0) - 0.5 * x;
    }

    double ADAAHardClipWaveshaper::firstDerivative (double x) const noexcept { return std::abs (x) <= 1.0 ? 1.0 : 0.0; }

    double ADAAHardClipWaveshaper::secondDerivative (double) const noexcept { return 0.0; }

} // namespace varo
} // namespace juce
