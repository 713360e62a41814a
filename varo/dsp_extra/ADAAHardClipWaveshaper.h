/*
 * Declares the hard-clip curve, its antiderivatives and its derivatives as overrides through which
 * the base class processes samples and fills its lookup tables; the class adds no state.
 */
#pragma once

#include "ADAAWaveshapers.h"

namespace juce
{
namespace varo
{

    /** Hard clipper: f = x clamped to [-1, 1]. */
    class ADAAHardClipWaveshaper : public ADAAWaveshapers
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
