/*
 * Computes complex transforms by splitting the size into radix stages and recursing through them,
 * using a stage list and twiddle table built once per direction at construction. A call passes
 * from perform or a real-only form through performLocked, which holds the spin lock, into
 * Configuration::perform and work, where the butterflies merge the sub-transforms. The recursion
 * needs separate input and output arrays, so the public methods supply a temporary one where the
 * caller has a single array.
 */
#include "varo/dsp/FFTFallback.h"

#include <cmath>

#if JUCE_WINDOWS
    #include <malloc.h>
#else
    #include <alloca.h>
#endif

namespace juce
{
namespace varo
{

    using Complex = FFT::Complex;

    FFTFallback* FFTFallback::create (int order)
    {
        return new FFTFallback (order);
    }

    // The shifts need an order from 0 to 30, which createFirstInstance() checks before it asks an
    // engine.
    FFTFallback::FFTFallback (int order)
        : forwardConfiguration (std::make_unique<Configuration> (1 << order, false)),
          inverseConfiguration (std::make_unique<Configuration> (1 << order, true)),
          size (1 << order)
    {
    }

    //==============================================================================
    FFTFallback::Configuration::Configuration (int sizeToUse, bool isInverse)
        : size (sizeToUse), inverse (isInverse), twiddles ((size_t) sizeToUse)
    {
        // The sign sets the direction: forward twiddles run clockwise round the unit circle,
        // inverse ones counter-clockwise.
        const double phaseStep = (inverse ? 2.0 : -2.0) * juce::MathConstants<double>::pi / size;

        if (size > 4)
        {
            // One quarter computed, the rest by symmetry, so the table's quadrants
            // agree exactly.
            const int quarter = size / 4;
            for (int i = 0; i < quarter; ++i)
                twiddles[(size_t) i] = Complex ((float) std::cos (i * phaseStep), (float) std::sin (i * phaseStep));

            for (int i = 0; i < quarter; ++i)
            {
                const auto t = twiddles[(size_t) i];
                // A quarter turn, done by swapping the parts. For size 8 forward, entry 1 is
                // (0.707, -0.707), so entry 3 becomes (-0.707, -0.707), and entries 5 and 7 are
                // the negatives of 1 and 3.
                const auto rotated = inverse ? Complex (-t.imag(), t.real()) : Complex (t.imag(), -t.real());
                twiddles[(size_t) (i + quarter)] = rotated;
                twiddles[(size_t) (i + 2 * quarter)] = -t;
                twiddles[(size_t) (i + 3 * quarter)] = -rotated;
            }
        }
        else
        {
            for (int i = 0; i < size; ++i)
                twiddles[(size_t) i] = Complex ((float) std::cos (i * phaseStep), (float) std::sin (i * phaseStep));
        }

        int divisor = 4;
        int remaining = size;
        const double root = std::sqrt ((double) size);
        int largestRadix = 1;

        // Takes out factors of 4 while they divide, then 2. Size 32 gives the stages {4, 8}, {4,
        // 2}, {2, 1}: length is the size of the sub-transforms below a stage, and the final length
        // of 1 ends the recursion in work().
        while (remaining > 1 && numStages < 32)
        {
            while (remaining % divisor != 0)
            {
                divisor = divisor == 4 ? 2 : (divisor == 2 ? 3 : divisor + 2);
                // Past the root the remainder itself becomes the radix, which ends the search;
                // size 2, with a root of about 1.41, gets its only stage this way.
                if (divisor > root)
                    divisor = remaining;
            }

            remaining /= divisor;
            stages[numStages++] = { divisor, remaining };
            largestRadix = std::max (largestRadix, divisor);
        }

        // Power-of-two sizes never go above radix 4, so for them this stays empty.
        if (largestRadix > 4)
            genericScratch.resize ((size_t) largestRadix);
    }

    void FFTFallback::Configuration::perform (const Complex* input, Complex* output) const noexcept
    {
        // Size 1 has no stages to start from, so callers deal with it before coming here.
        work (0, output, input, 1);
    }

    // At every level stride x radix x length equals size, which keeps the butterflies' twiddle
    // indices inside the table. For size 8, stage 0 (radix 4, length 2) recurses on inputs 0,4
    // then 1,5 then 2,6 then 3,7, each pair filling two neighbouring outputs, and one radix-4 pass
    // joins the four pairs.
    void FFTFallback::Configuration::work (int stageIndex, Complex* output, const Complex* input, int stride) const noexcept
    {
        const auto radix = stages[stageIndex].radix;
        const auto length = stages[stageIndex].length;

        if (length == 1)
        {
            for (int i = 0; i < radix; ++i)
                output[i] = input[i * stride];
        }
        else
        {
            // Each of the radix sub-sequences (every radix-th sample) transforms into
            // its own block of the output; the butterflies then combine the blocks.
            for (int i = 0; i < radix; ++i)
                work (stageIndex + 1, output + i * length, input + i * stride, stride * radix);
        }

        switch (radix)
        {
            case 2:
                butterfly2 (output, stride, length);
                break;
            case 4:
                butterfly4 (output, stride, length);
                break;
            default:
                butterflyGeneric (output, stride, length, radix);
                break;
        }
    }

    void FFTFallback::Configuration::butterfly2 (Complex* data, int stride, int length) const noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            // A sub-transform of size 2 x length uses every stride-th entry of the full-size
            // table, so one table serves all stages.
            const auto t = data[k + length] * twiddles[(size_t) (k * stride)];
            data[k + length] = data[k] - t;
            data[k] += t;
        }
    }

    void FFTFallback::Configuration::butterfly4 (Complex* data, int stride, int length) const noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            const auto a1 = data[k + length] * twiddles[(size_t) (k * stride)];
            const auto a2 = data[k + 2 * length] * twiddles[(size_t) (2 * k * stride)];
            // The largest index, 3 x (length - 1) x stride, is below size, so no wrap is needed.
            const auto a3 = data[k + 3 * length] * twiddles[(size_t) (3 * k * stride)];

            const auto sum02 = data[k] + a2;
            const auto diff02 = data[k] - a2;
            const auto sum13 = a1 + a3;
            const auto diff13 = a1 - a3;

            // diff13 turned by a quarter circle, the way the transform's sign runs.
            const auto turned = inverse ? Complex (-diff13.imag(), diff13.real()) : Complex (diff13.imag(), -diff13.real());

            data[k] = sum02 + sum13;
            data[k + 2 * length] = sum02 - sum13;
            data[k + length] = diff02 + turned;
            data[k + 3 * length] = diff02 - turned;
        }
    }

    void FFTFallback::Configuration::butterflyGeneric (Complex* data, int stride, int length, int radix) const noexcept
    {
        auto* scratch = const_cast<Complex*> (genericScratch.data());

        for (int k = 0; k < length; ++k)
        {
            // Every output for this k needs all the radix inputs, and the outputs overwrite them,
            // hence the copy.
            for (int q = 0; q < radix; ++q)
                scratch[q] = data[k + q * length];

            for (int q = 0; q < radix; ++q)
            {
                const int outputIndex = k + q * length;
                auto sum = scratch[0];
                int twiddleIndex = 0;

                for (int r = 1; r < radix; ++r)
                {
                    // Accumulates r x stride x outputIndex modulo size; unlike in the fixed
                    // radices, this product can run past the end of the table.
                    twiddleIndex = (twiddleIndex + stride * outputIndex) % size;
                    sum += scratch[r] * twiddles[(size_t) twiddleIndex];
                }

                data[outputIndex] = sum;
            }
        }
    }

    //==============================================================================
    void FFTFallback::performLocked (const Complex* input, Complex* output, bool inverse) const noexcept
    {
        // Both configurations may write their generic scratch during a transform, so calls on one
        // instance must not overlap.
        const juce::SpinLock::ScopedLockType lock (processLock);

        if (inverse)
        {
            inverseConfiguration->perform (input, output);
            const float scale = 1.0f / (float) size;
            for (int i = 0; i < size; ++i)
                output[i] *= scale;
        }
        else
        {
            forwardConfiguration->perform (input, output);
        }
    }

    void FFTFallback::perform (const Complex* input, Complex* output, bool inverse) const noexcept
    {
        if (size == 1)
        {
            *output = *input;
            return;
        }

        if (input != output)
        {
            performLocked (input, output, inverse);
            return;
        }

        // The recursion reads the input while it writes the output, so an in-place
        // call goes through a copy.
        const size_t bytes = sizeof (Complex) * (size_t) size;
        // Holds the copy only when it is too big for the stack. Order 14 takes 131072 bytes and
        // uses alloca; order 15 takes 262144, which fails the test. alloca memory lasts until this
        // function returns, so the allocation cannot move into a helper.
        std::unique_ptr<Complex[]> heapCopy;
        auto* copy = bytes + 16 < scratchLimit ? static_cast<Complex*> (alloca (bytes)) : (heapCopy.reset (new Complex[(size_t) size]), heapCopy.get());
        std::copy (input, input + size, copy);
        performLocked (copy, output, inverse);
    }

    // The unnamed flag has no effect: the full complex transform writes all N bins, the conjugate
    // half included.
    void FFTFallback::performRealOnlyForwardTransform (float* data, bool) const noexcept
    {
        if (size == 1)
            return;

        const size_t bytes = sizeof (Complex) * (size_t) size;
        std::unique_ptr<Complex[]> heapScratch;
        auto* scratch = bytes + 16 < scratchLimit ? static_cast<Complex*> (alloca (bytes)) : (heapScratch.reset (new Complex[(size_t) size]), heapScratch.get());

        for (int i = 0; i < size; ++i)
            scratch[i] = Complex (data[i], 0.0f);

        performLocked (scratch, reinterpret_cast<Complex*> (data), false);
    }

    void FFTFallback::performRealOnlyInverseTransform (float* data) const noexcept
    {
        if (size == 1)
            return;

        const size_t bytes = sizeof (Complex) * (size_t) size;
        std::unique_ptr<Complex[]> heapScratch;
        auto* scratch = bytes + 16 < scratchLimit ? static_cast<Complex*> (alloca (bytes)) : (heapScratch.reset (new Complex[(size_t) size]), heapScratch.get());

        auto* bins = reinterpret_cast<Complex*> (data);
        // Rebuilds the upper half from its mirror, so the caller supplies only bins 0 to N/2. For
        // size 8, bins 5, 6 and 7 become the conjugates of 3, 2 and 1.
        for (int i = size / 2 + 1; i < size; ++i)
            bins[i] = std::conj (bins[size - i]);

        performLocked (bins, scratch, true);

        for (int i = 0; i < size; ++i)
        {
            data[i] = scratch[i].real();
            // With bins 0 and N/2 real, the spectrum is symmetric and only rounding residue lands
            // here.
            data[i + size] = scratch[i].imag();
        }
    }

} // namespace varo
} // namespace juce
