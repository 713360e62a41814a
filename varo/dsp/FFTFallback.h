#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

#include "varo/dsp/FFT.h"

namespace juce
{
namespace varo
{

    /** Portable mixed-radix transform: recursive decimation in time with radix-4
    and radix-2 butterflies (a generic one for other radices). The lowest-priority
    engine, kept so that a transform exists whatever else is registered.

    perform serialises on a spin lock. The real-only forms need a complex scratch
    of N values: on the stack up to scratchLimit bytes, on the heap above that,
    so above order 14 they allocate per call.
*/
    struct FFTFallback : public FFT::Instance
    {
        static FFTFallback* create (int order);

        explicit FFTFallback (int order);

        void perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept override;
        void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
        void performRealOnlyInverseTransform (float* data) const noexcept override;

        struct Configuration
        {
            Configuration (int size, bool inverse);

            void perform (const FFT::Complex* input, FFT::Complex* output) const noexcept;

            struct Stage
            {
                int radix, length;
            };

            int size;
            bool inverse;
            Stage stages[32] {};
            int numStages = 0;
            std::vector<FFT::Complex> twiddles;
            std::vector<FFT::Complex> genericScratch; // only for radices other than 2 and 4

        private:
            void work (int stageIndex, FFT::Complex* output, const FFT::Complex* input, int stride) const noexcept;
            void butterfly2 (FFT::Complex* data, int stride, int length) const noexcept;
            void butterfly4 (FFT::Complex* data, int stride, int length) const noexcept;
            void butterflyGeneric (FFT::Complex* data, int stride, int length, int radix) const noexcept;
        };

        static constexpr size_t scratchLimit = 262144;

        mutable juce::SpinLock processLock;
        std::unique_ptr<Configuration> forwardConfiguration, inverseConfiguration;
        int size;

    private:
        void performLocked (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept;
    };

} // namespace varo
} // namespace juce
