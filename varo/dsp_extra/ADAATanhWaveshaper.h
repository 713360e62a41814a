#pragma once

#include "ADAAWaveshapers.h"

namespace juce
{
namespace varo
{

    /** Hyperbolic-tangent saturator: f = tanh x, levelling off at +-1. F1 and F2 are written so that nothing overflows: every finite input gives a finite F1, and F2 stays finite as long as x^2 does. */
    class ADAATanhWaveshaper : public ADAAWaveshapers
    {
    public:
        double nonlinearity (double x) const noexcept override;
        double firstAntiderivative (double x) const noexcept override;
        double secondAntiderivative (double x) const noexcept override;
        double firstDerivative (double x) const noexcept override;
        double secondDerivative (double x) const noexcept override;
    };

} // namespace varo
} // namespace juce
