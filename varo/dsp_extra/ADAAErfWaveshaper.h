#pragma once

#include "ADAAWaveshapers.h"

namespace juce
{
namespace varo
{

    /** Error-function saturator: f = erf x, levelling off at +-1. */
    class ADAAErfWaveshaper : public ADAAWaveshapers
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
