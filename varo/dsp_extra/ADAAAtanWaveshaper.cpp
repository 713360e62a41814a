/*
 * Supplies atan x with its antiderivatives and derivatives in closed form to the base class.
 * secondAntiderivative() has to differentiate to firstAntiderivative(), constant included, because
 * the base class swaps one for the other when two inputs nearly coincide. Both are 0 at x = 0.
 */
#include "ADAAAtanWaveshaper.h"

#include <cmath>

namespace juce
{
namespace varo
{

    // ln (x^2 + 1) through hypot, which does not overflow for huge x.
    static double logOfSquarePlusOne (double x) noexcept { return 2.0 * std::log (std::hypot (x, 1.0)); }

    double ADAAAtanWaveshaper::nonlinearity (double x) const noexcept { return std::atan (x); }

    double ADAAAtanWaveshaper::firstAntiderivative (double x) const noexcept
    {
        return x * std::atan (x) - 0.5 * logOfSquarePlusOne (x);
    }

    double ADAAAtanWaveshaper::secondAntiderivative (double x) const noexcept
    {
        const auto a = std::atan (x);
        return 0.5 * (x * x * a + (x - a) - x * logOfSquarePlusOne (x));
    }

    double ADAAAtanWaveshaper::firstDerivative (double x) const noexcept { return 1.0 / (x * x + 1.0); }

    double ADAAAtanWaveshaper::secondDerivative (double x) const noexcept
    {
        const auto d = x * x + 1.0;
        return -2.0 * x / (d * d);
    }

} // namespace varo
} // namespace juce
