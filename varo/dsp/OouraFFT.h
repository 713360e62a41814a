#pragma once

#include <vector>

#include "varo/dsp/FFT.h"

namespace juce
{
namespace varo
{

    /** The preferred FFT engine (it keeps the registry's name for that slot): our
    own radix-2^2 transform on split real/imaginary arrays, four lanes at a time
    (SSE on x86, plain arrays elsewhere), its wide stages eight lanes at a time
    where the processor has AVX2 and FMA. A real transform of N points runs as a
    complex transform of N/2 points plus one pass that separates the even and
    odd halves.

    Construction builds the twiddle and permutation tables and a scratch area for
    both the N-point complex and the N/2-point complex transforms; the transforms
    allocate nothing and work in place. Because of the scratch area an instance
    serves one thread at a time.
*/
    struct OouraFFT : public FFT::Instance
    {
        static OouraFFT* create (int order);

        explicit OouraFFT (int order);
        ~OouraFFT() override;

        void perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept override;
        void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
        void performRealOnlyInverseTransform (float* data) const noexcept override;

        /** A complex transform of one power-of-two size on split arrays. The
        decimation-in-frequency form takes natural order and leaves the result
        scrambled; the decimation-in-time form takes scrambled input and leaves
        natural order. permutation[n] is the scrambled position of natural index
        n. The inverse transform (unscaled) is either form with the two arrays
        swapped.
    */
        class Kernel
        {
        public:
            /** allowEightLanes: use the AVX2 stages where the processor has them (tests
                turn it off to check the four-lane stages on such processors too).
            */
            explicit Kernel (int size, bool allowEightLanes = true);

            void forwardFromNatural (float* re, float* im) const noexcept;
            void forwardToNatural (float* re, float* im) const noexcept;

            /** re[permutation[n]] = interleaved[2n], im[permutation[n]] = interleaved[2n + 1]. */
            void scatterFromInterleaved (const float* interleaved, float* re, float* im) const noexcept;

            /** interleaved[2n] = scale * re[permutation[n]], likewise for the imaginary parts. */
            void gatherToInterleaved (const float* re, const float* im, float* interleaved, float scale) const noexcept;

            const int* getPermutation() const noexcept { return permutation.data(); }
            int getSize() const noexcept { return size; }

        private:
            const float* stageTwiddles (int span) const noexcept;

            int size, log2Size;
            bool vectorised;
            bool wide = false; // eight-lane stages on processors with AVX2 and FMA
            std::vector<float> twiddles;
            std::vector<int> stageOffsets; // by log2 of the stage's span
            std::vector<int> permutation;
            std::vector<int> middleBitsReversed; // for the blocked permutation, 64 points at a time
        };

        int order;

    private:
        Kernel complexKernel, halfKernel;
        std::vector<float> realTwiddles; // e^(-2 pi i k / N) for the even/odd separation, split
        mutable std::vector<float> scratch;
    };

} // namespace varo
} // namespace juce
