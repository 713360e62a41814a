/*
 * Supplies erf x with its antiderivatives and derivatives in closed form to the base class.
 */
#include "ADAAErfWaveshaper.h"

#include <cmath>

namespace juce
{
namespace varo
{
    static constexpr double pi = 3.141592653589793238462643383279502884;

    double ADAAErfWaveshaper::nonlinearity (double x) const noexcept { return std::erf (x); }

    // At x = 0 this is 1/sqrt (pi), about 0.564, and not 0. secondAntiderivative() integrates it
    // with that constant, so dropping the constant here alone would break the match between them.
    double ADAAErfWaveshaper::firstAntiderivative (double x) const noexcept
    {
        return x * std::erf (x) + std::exp (-x * x) / std::sqrt (pi);
    }

    double ADAAErfWaveshaper::secondAntiderivative (double x) const noexcept
    {
        const auto e = std::erf (x);
        return 0.5 * (0.5 * e + x * std::exp (-x * x) / std::sqrt (pi) + x * x * e);
    }

    double ADAAErfWaveshaper::firstDerivative (double x) const noexcept { return 2.0 / std::sqrt (pi) * std::exp (-x * x); }

    double ADAAErfWaveshaper::secondDerivative (double x) const noexcept { return -4.0 / std::sqrt (pi) * std::exp (-x * x) * x; }

} // namespace varo
} // namespace juce
