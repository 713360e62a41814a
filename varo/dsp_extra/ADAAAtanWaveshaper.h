#pragma once

#include "ADAAWaveshapers.h"

namespace juce
{
namespace varo
{

    /** Arctangent saturator: f = atan x, levelling off at +-pi/2. */
    class ADAAAtanWaveshaper : public ADAAWaveshapers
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
