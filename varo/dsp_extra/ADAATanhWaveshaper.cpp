#include "ADAATanhWaveshaper.h"

#include <cmath>

namespace juce
{
namespace varo
{
    static constexpr double pi = 3.141592653589793238462643383279502884;

    static constexpr double ln2 = 0.693147180559945309417232121458176568;

    double ADAATanhWaveshaper::nonlinearity (double x) const noexcept { return std::tanh (x); }

    // ln cosh x = |x| + ln (1 + e^(-2|x|)) - ln 2: cosh itself overflows past 710.
    double ADAATanhWaveshaper::firstAntiderivative (double x) const noexcept
    {
        const auto a = std::abs (x);
        return a + std::log1p (std::exp (-2.0 * a)) - ln2;
    }

    // For x >= 0, 1/2 (Li2 (-e^(-2x)) - x (2 ln (1 + e^(-2x)) + x - 2 ln cosh x))
    // simplifies to 1/2 (x^2 - 2 x ln 2 + Li2 (-e^(-2x))), where e^(-2x) <= 1.
    // F2 + pi^2/24 is odd (the integral of an even function), which gives x < 0.
    double ADAATanhWaveshaper::secondAntiderivative (double x) const noexcept
    {
        const auto a = std::abs (x);
        const auto positive = 0.5 * (a * a - 2.0 * a * ln2 + dilogarithm (-std::exp (-2.0 * a)));
        return x >= 0.0 ? positive : -positive - pi * pi / 12.0;
    }

    double ADAATanhWaveshaper::firstDerivative (double x) const noexcept
    {
        const auto t = std::tanh (x);
        return 1.0 - t * t;
    }

    double ADAATanhWaveshaper::secondDerivative (double x) const noexcept
    {
        const auto t = std::tanh (x);
        return -2.0 * t * (1.0 - t * t);
    }

} // namespace varo
} // namespace juce
