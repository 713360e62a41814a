/*
 * Power-of-two FFT in single precision: complex transforms both ways, and real ones that pack N
 * samples into N/2 complex points. A Kernel holds the twiddles and the permutation for one size.
 * Its forwardFromNatural leaves the result scrambled, while forwardToNatural starts from scrambled
 * order, so a transform needs just one reordering, done while data moves between the caller's
 * interleaved array and split parts in a scratch buffer. The transforms of one object share that
 * scratch, so they must not overlap. Four lanes carry the arithmetic, with eight-lane stages
 * chosen at run time.
 */
#include "varo/dsp/OouraFFT.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <juce_core/juce_core.h>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    // Chosen for x86 targets that guarantee SSE2. cpuid.h is included just for GCC and Clang, the
    // same condition that enables the eight-lane stages further down.
    #define VARO_FFT_USE_SSE 1
    #include <immintrin.h>
    #if defined(__GNUC__) || defined(__clang__)
        #include <cpuid.h>
    #endif
#else
    #define VARO_FFT_USE_SSE 0
#endif

namespace juce
{
namespace varo
{

    namespace
    {
//==============================================================================
// Four float lanes. All loads and stores are unaligned ones: on current cores
// they cost the same as aligned ones when the data happens to be aligned.
#if VARO_FFT_USE_SSE
        struct V4
        {
            __m128 v;
        };

        inline V4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
        inline void store (float* p, V4 a) noexcept { _mm_storeu_ps (p, a.v); }
        inline V4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
        inline V4 operator+ (V4 a, V4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        inline V4 operator- (V4 a, V4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        inline V4 operator* (V4 a, V4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
        // Flips the sign bits, so 0 becomes -0; computing 0 - x would give +0 instead.
        inline V4 negate (V4 a) noexcept { return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) }; }
        // _MM_SHUFFLE names its lanes from the top down, so (0, 1, 2, 3) turns a b c d into d c b
        // a. The real transforms use it to walk the mirrored bins N/2 - k downwards while k goes
        // up.
        inline V4 reversed (V4 a) noexcept { return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (0, 1, 2, 3)) }; }
        inline void transpose (V4& a, V4& b, V4& c, V4& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }

        /** Loads four interleaved complex values as split parts. */
        inline void loadInterleaved (const float* p, V4& re, V4& im) noexcept
        {
            // lo holds r0 i0 r1 i1 and hi holds r2 i2 r3 i3. Lanes 0 and 2 of each make r0 r1 r2
            // r3, and lanes 1 and 3 make the imaginary parts.
            const auto lo = _mm_loadu_ps (p), hi = _mm_loadu_ps (p + 4);
            re.v = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
            im.v = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
        }

        inline void storeInterleaved (float* p, V4 re, V4 im) noexcept
        {
            // unpacklo yields r0 i0 r1 i1 and unpackhi r2 i2 r3 i3, the exact reverse of
            // loadInterleaved.
            _mm_storeu_ps (p, _mm_unpacklo_ps (re.v, im.v));
            _mm_storeu_ps (p + 4, _mm_unpackhi_ps (re.v, im.v));
        }
#else
        // The same operations on a plain array for other targets. Names and lane order must match
        // the SSE set, since the code below is written once for both.
        struct V4
        {
            float v[4];
        };

        inline V4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
        inline void store (float* p, V4 a) noexcept
        {
            for (int i = 0; i < 4; ++i)
                p[i] = a.v[i];
        }
        inline V4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
        inline V4 operator+ (V4 a, V4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
        inline V4 operator- (V4 a, V4 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
        inline V4 operator* (V4 a, V4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
        inline V4 negate (V4 a) noexcept { return { { -a.v[0], -a.v[1], -a.v[2], -a.v[3] } }; }
        inline V4 reversed (V4 a) noexcept { return { { a.v[3], a.v[2], a.v[1], a.v[0] } }; }
        inline void transpose (V4& a, V4& b, V4& c, V4& d) noexcept
        {
            // Swaps each pair across the diagonal once. Starting j at i + 1 matters: a full double
            // loop would swap every pair back again.
            V4* rows[] = { &a, &b, &c, &d };
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j)
                    std::swap (rows[i]->v[j], rows[j]->v[i]);
        }
        inline void loadInterleaved (const float* p, V4& re, V4& im) noexcept
        {
            for (int i = 0; i < 4; ++i)
            {
                re.v[i] = p[2 * i];
                im.v[i] = p[2 * i + 1];
            }
        }
        inline void storeInterleaved (float* p, V4 re, V4 im) noexcept
        {
            for (int i = 0; i < 4; ++i)
            {
                p[2 * i] = re.v[i];
                p[2 * i + 1] = im.v[i];
            }
        }
#endif

        /** Complex value on four lanes, split. */
        struct C4
        {
            V4 re, im;
        };

        inline C4 loadC (const float* re, const float* im) noexcept { return { load (re), load (im) }; }
        inline void storeC (float* re, float* im, C4 a) noexcept
        {
            store (re, a.re);
            store (im, a.im);
        }
        inline C4 operator+ (C4 a, C4 b) noexcept { return { a.re + b.re, a.im + b.im }; }
        inline C4 operator- (C4 a, C4 b) noexcept { return { a.re - b.re, a.im - b.im }; }
        // (a + bi)(c + di) = (ac - bd) + i (ad + bc), lane by lane.
        inline C4 times (C4 a, C4 w) noexcept { return { a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re }; }
        // -i (a + bi) = b - ai, so a swap and a sign flip replace a full multiplication.
        inline C4 timesMinusI (C4 a) noexcept { return { a.im, negate (a.re) }; }

        inline void transpose (C4& a, C4& b, C4& c, C4& d) noexcept
        {
            transpose (a.re, b.re, c.re, d.re);
            transpose (a.im, b.im, c.im, d.im);
        }

        /** Forward radix-4 butterfly of decimation in frequency. Outputs go where two
    radix-2 stages would put them, so the result stays in bit-reversed order.
*/
        inline void butterflyDIF (C4& x0, C4& x1, C4& x2, C4& x3) noexcept
        {
            // For inputs a quarter span apart, x0 ends up with the part that feeds bins 0 mod 4,
            // x1 those 2 mod 4, x2 those 1 mod 4 and x3 those 3 mod 4. That is why callers
            // multiply x1 by w^2j and x2 by w^j. Inputs 1, 2, 3, 4 give 10, -2, -2 + 2i and -2 -
            // 2i.
            const auto t0 = x0 + x2, t1 = x0 - x2, t2 = x1 + x3, t3 = timesMinusI (x1 - x3);
            x0 = t0 + t2;
            x1 = t0 - t2;
            x2 = t1 + t3;
            x3 = t1 - t3;
        }

        /** The transpose of butterflyDIF: decimation in time from bit-reversed order. */
        inline void butterflyDIT (C4& x0, C4& x1, C4& x2, C4& x3) noexcept
        {
            // x1 holds the quarter-length transform of the samples 2 mod 4, x2 of 1 mod 4
            const auto s0 = x0 + x1, s1 = x0 - x1, s2 = x2 + x3, s3 = timesMinusI (x2 - x3);
            // Any twiddles must be applied to x1, x2 and x3 before this point. The results come
            // out in natural order: bins j, j + span/4, j + span/2 and j + 3 span/4.
            x0 = s0 + s2;
            x1 = s1 + s3;
            x2 = s0 - s2;
            x3 = s1 - s3;
        }

        int reverseBits (int value, int numBits) noexcept
        {
            // The lowest bit of value ends up on top of a result numBits wide: with 3 bits, 1
            // (001) becomes 4 (100) and 6 (110) becomes 3 (011). With numBits 0 the result is 0,
            // which size 1 and the middle bits of size 64 rely on.
            int result = 0;
            for (int i = 0; i < numBits; ++i)
                result = (result << 1) | ((value >> i) & 1);
            return result;
        }

        // The vectorised last (or first) stage works on 16-point blocks whose 4x4
        // layout is left transposed, which swaps the two lowest base-4 digits.
        int swapLowDigits (int index) noexcept
        {
            // Bits 4 and up stay, and the two lowest base-4 digits trade places. Index 6 has the
            // digits 1 and 2, which become 2 and 1, so it maps to 9. Applying it twice restores
            // the index.
            return (index & ~15) | ((index & 3) << 2) | ((index >> 2) & 3);
        }

        // The vector code finishes with whole 16-point blocks, so smaller sizes take the scalar
        // radix-2 loops instead.
        constexpr int smallestVectorisedSize = 16;
        constexpr int reverseTwoBits[4] = { 0, 2, 1, 3 };

        // Keeps the imaginary parts from starting a multiple of 4 KiB after the real
        // ones: loads would otherwise seem to alias the stores to the other array and
        // wait for them.
        constexpr int imaginaryOffsetPadding = 32;

#if VARO_FFT_USE_SSE && (defined(__GNUC__) || defined(__clang__))
    #define VARO_FFT_HAS_AVX2_STAGES 1
    //==============================================================================
    // The wide stages (radix 2 and the radix-4 stages whose quarter spans eight or
    // more points) again with eight lanes and fused multiply-adds, for processors
    // that have them; chosen per instance when it is created.
    //
    // MinGW-w64's GCC cannot align the stack to 32 bytes, so a 256-bit value it
    // spilled there would fault: these functions keep every value in registers
    // (check the Windows build's assembly for aligned ymm spills after a change).
    #define VARO_FFT_AVX2 __attribute__ ((target ("avx2,fma")))

        // Asked of the processor directly: on Windows JUCE's flags leave the sub-leaf
        // of leaf 7 unset (AVX2 then mostly reads as absent) and do not say whether
        // the system saves the 256-bit registers, without which these instructions
        // are illegal.
        bool processorRunsEightLaneStages() noexcept
        {
            // The order of the checks matters: OSXSAVE must be known to be set before xgetbv runs,
            // because without it xgetbv is itself an illegal instruction. Any query the processor
            // does not support counts as no.
            unsigned int a = 0, b = 0, c = 0, d = 0;
            if (__get_cpuid (1, &a, &b, &c, &d) == 0)
                return false;

            if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0 || (c & bit_FMA) == 0)
                return false;

            unsigned int xcr0Low = 0, xcr0High = 0;
            // ecx = 0 selects extended control register 0, whose bits 1 and 2 say that the system
            // saves the SSE and the AVX registers.
            __asm__ volatile("xgetbv"
                             : "=a"(xcr0Low), "=d"(xcr0High)
                             : "c"(0));
            juce::ignoreUnused (xcr0High);
            if ((xcr0Low & 6u) != 6u) // SSE and AVX state
                return false;

            if (__get_cpuid_count (7, 0, &a, &b, &c, &d) == 0)
                return false;

            return (b & bit_AVX2) != 0;
        }

        bool eightLaneStagesAvailable() noexcept
        {
            // The static local asks the processor once, on the first call, and the language makes
            // that initialisation thread-safe.
            static const bool available = processorRunsEightLaneStages();
            return available;
        }

        // C4 with eight lanes. The functions on it are compiled for AVX2 and FMA, so they may run
        // only after eightLaneStagesAvailable() has returned true.
        struct C8
        {
            __m256 re, im;
        };

        VARO_FFT_AVX2 inline C8 load8 (const float* re, const float* im) noexcept { return { _mm256_loadu_ps (re), _mm256_loadu_ps (im) }; }
        VARO_FFT_AVX2 inline void store8 (float* re, float* im, C8 a) noexcept
        {
            _mm256_storeu_ps (re, a.re);
            _mm256_storeu_ps (im, a.im);
        }
        VARO_FFT_AVX2 inline C8 add8 (C8 a, C8 b) noexcept { return { _mm256_add_ps (a.re, b.re), _mm256_add_ps (a.im, b.im) }; }
        VARO_FFT_AVX2 inline C8 sub8 (C8 a, C8 b) noexcept { return { _mm256_sub_ps (a.re, b.re), _mm256_sub_ps (a.im, b.im) }; }
        VARO_FFT_AVX2 inline C8 times8 (C8 a, C8 w) noexcept
        {
            // One product of each pair is fused with the subtraction or addition and rounded once,
            // so results can differ in the last bits from the four-lane code.
            return { _mm256_fmsub_ps (a.re, w.re, _mm256_mul_ps (a.im, w.im)), _mm256_fmadd_ps (a.re, w.im, _mm256_mul_ps (a.im, w.re)) };
        }
        VARO_FFT_AVX2 inline C8 timesMinusI8 (C8 a) noexcept { return { a.im, _mm256_xor_ps (a.re, _mm256_set1_ps (-0.0f)) }; }

        VARO_FFT_AVX2 void radix2StageAVX2 (float* re, float* im, int size, const float* w, bool decimationInFrequency) noexcept
        {
            // One radix-2 stage across the entire array. w holds size / 2 cosines and then as many
            // sines, hence the offset of half. The step of 8 needs half to be a multiple of 8; the
            // smallest size that gets here is 32, with half = 16.
            const int half = size / 2;

            for (int j = 0; j < half; j += 8)
            {
                const auto twiddle = load8 (w + j, w + half + j);
                const auto a = load8 (re + j, im + j);

                if (decimationInFrequency)
                {
                    // Decimation in frequency twiddles the difference after the butterfly, while
                    // the other branch twiddles the second input before it, since the two are
                    // transposes of each other.
                    const auto b = load8 (re + j + half, im + j + half);
                    store8 (re + j, im + j, add8 (a, b));
                    store8 (re + j + half, im + j + half, times8 (sub8 (a, b), twiddle));
                }
                else
                {
                    const auto b = times8 (load8 (re + j + half, im + j + half), twiddle);
                    store8 (re + j, im + j, add8 (a, b));
                    store8 (re + j + half, im + j + half, sub8 (a, b));
                }
            }
        }

        VARO_FFT_AVX2 void radix4StageAVX2 (float* re, float* im, int size, int span, const float* w, bool decimationInFrequency) noexcept
        {
            // One radix-4 stage over each block of span points. w holds w^j, w^2j and w^3j in
            // turn, each as quarter cosines followed by quarter sines, so six runs in all. Callers
            // pass spans of 64 and up, so quarter is at least 16 and the step of 8 fits.
            const int quarter = span / 4;

            for (int j = 0; j < quarter; j += 8)
            {
                const auto w1 = load8 (w + j, w + quarter + j);
                const auto w2 = load8 (w + 2 * quarter + j, w + 3 * quarter + j);
                const auto w3 = load8 (w + 4 * quarter + j, w + 5 * quarter + j);

                // One set of twiddle vectors serves the same offset in each block: with size 256,
                // span 64 and j = 8, base visits 8, 72, 136 and 200.
                for (int base = j; base < size; base += span)
                {
                    float* r = re + base;
                    float* i = im + base;

                    if (decimationInFrequency)
                    {
                        const auto x0 = load8 (r, i), x1 = load8 (r + quarter, i + quarter);
                        const auto x2 = load8 (r + 2 * quarter, i + 2 * quarter), x3 = load8 (r + 3 * quarter, i + 3 * quarter);
                        const auto t0 = add8 (x0, x2), t1 = sub8 (x0, x2), t2 = add8 (x1, x3), t3 = timesMinusI8 (sub8 (x1, x3));

                        store8 (r, i, add8 (t0, t2));
                        // The second output belongs to bins 2 mod 4 and the third to bins 1 mod 4,
                        // so w2 comes before w1 here.
                        store8 (r + quarter, i + quarter, times8 (sub8 (t0, t2), w2));
                        store8 (r + 2 * quarter, i + 2 * quarter, times8 (add8 (t1, t3), w1));
                        store8 (r + 3 * quarter, i + 3 * quarter, times8 (sub8 (t1, t3), w3));
                    }
                    else
                    {
                        const auto x0 = load8 (r, i);
                        const auto x1 = times8 (load8 (r + quarter, i + quarter), w2);
                        const auto x2 = times8 (load8 (r + 2 * quarter, i + 2 * quarter), w1);
                        const auto x3 = times8 (load8 (r + 3 * quarter, i + 3 * quarter), w3);
                        const auto s0 = add8 (x0, x1), s1 = sub8 (x0, x1), s2 = add8 (x2, x3), s3 = timesMinusI8 (sub8 (x2, x3));

                        store8 (r, i, add8 (s0, s2));
                        store8 (r + quarter, i + quarter, add8 (s1, s3));
                        store8 (r + 2 * quarter, i + 2 * quarter, sub8 (s0, s2));
                        store8 (r + 3 * quarter, i + 3 * quarter, sub8 (s1, s3));
                    }
                }
            }
        }
#else
    #define VARO_FFT_HAS_AVX2_STAGES 0
#endif
    } // namespace

    //==============================================================================
    OouraFFT::Kernel::Kernel (int sizeToUse, bool allowEightLanes)
        : size (sizeToUse), log2Size (0), vectorised (sizeToUse >= smallestVectorisedSize)
    {
#if VARO_FFT_HAS_AVX2_STAGES
        // Passing false for allowEightLanes keeps the four-lane code even on a processor with
        // AVX2. Sizes below 16 never go wide, as their loops are scalar.
        wide = allowEightLanes && vectorised && eightLaneStagesAvailable();
#else
        juce::ignoreUnused (allowEightLanes);
#endif

        // Size must be an exact power of two; anything else would round up here and disagree with
        // size later. Size 1 leaves log2Size at 0.
        while ((1 << log2Size) < size)
            ++log2Size;

        // Indexed by the log2 of a stage's span. Entries for spans without a stage of their own
        // stay 0 and must not be looked up.
        stageOffsets.assign ((size_t) log2Size + 1, 0);

        // Appends count cosines, then count sines, of e^(-2 pi i power j / span). Each angle is
        // computed afresh in double, so rounding does not build up along the table as it would
        // with repeated rotation.
        auto addTwiddles = [this] (int span, int power, int count)
        {
            for (int j = 0; j < count; ++j)
            {
                const double angle = -2.0 * juce::MathConstants<double>::pi * (double) (power * j) / (double) span;
                twiddles.push_back ((float) std::cos (angle));
            }
            for (int j = 0; j < count; ++j)
            {
                const double angle = -2.0 * juce::MathConstants<double>::pi * (double) (power * j) / (double) span;
                twiddles.push_back ((float) std::sin (angle));
            }
        };

        if (vectorised)
        {
            // Radix-2 stage (odd powers of two) on the full span, then radix-4
            // stages: per stage w^j, w^2j, w^3j, each as real parts then imaginary.
            int span = size;
            // Taking out the odd factor of two first leaves a power of four, so the radix-4 stages
            // divide evenly down to 16.
            if ((log2Size & 1) != 0)
            {
                stageOffsets[(size_t) log2Size] = (int) twiddles.size();
                addTwiddles (span, 1, span / 2);
                span /= 2;
            }

            // Clearing the low bit of log2Size gives the log2 of the span that is left. For size
            // 32 the radix-2 stage stores 32 floats at offset 0, and the span 16 stage stores 24
            // floats at offset 32. The closing 4-point stage needs no table, because its twiddles
            // are all 1.
            for (int log2Span = (log2Size & ~1); span >= 16; span /= 4, log2Span -= 2)
            {
                stageOffsets[(size_t) log2Span] = (int) twiddles.size();
                for (int power = 1; power <= 3; ++power)
                    addTwiddles (span, power, span / 4);
            }
        }
        else
        {
            // One table per radix-2 span: size 8 stores 8, 4 and 2 floats at offsets 0, 8 and 12.
            for (int log2Span = log2Size; log2Span >= 1; --log2Span)
            {
                stageOffsets[(size_t) log2Span] = (int) twiddles.size();
                addTwiddles (1 << log2Span, 1, 1 << (log2Span - 1));
            }
        }

        // permutation[n] is the place of natural index n in scrambled order. It describes both the
        // output of forwardFromNatural and the input of forwardToNatural. For size 16, index 1
        // reverses to 8, and the digit swap then moves it to 2.
        permutation.resize ((size_t) size);
        for (int n = 0; n < size; ++n)
        {
            const int reversed = reverseBits (n, log2Size);
            permutation[(size_t) n] = vectorised ? swapLowDigits (reversed) : reversed;
        }

        // From 64 points on, reordering moves 4x4 blocks, and log2Size - 6 index bits remain
        // between the outer ones. Size 64 has none, so the table is a single 0; size 256 gives 0,
        // 2, 1, 3.
        if (size >= 64)
        {
            middleBitsReversed.resize ((size_t) size / 64);
            for (int m = 0; m < size / 64; ++m)
                middleBitsReversed[(size_t) m] = reverseBits (m, log2Size - 6);
        }
    }

    // The permutation, 64 points at a time. Write a natural index as n = (a, h, m, c)
    // with a the top two bits, h the next two, c the lowest two and m those
    // between. Its scrambled position is (rev c, rev m, rev a, rev h): for fixed m and
    // a, four groups of four consecutive points (h = 0..3) form a 4x4 block that a
    // transpose carries to four runs of four consecutive positions.
    void OouraFFT::Kernel::scatterFromInterleaved (const float* interleaved, float* re, float* im) const noexcept
    {
        // The block scheme needs six index bits, so shorter arrays move point by point through the
        // table.
        if (size < 64)
        {
            for (int n = 0; n < size; ++n)
            {
                const int p = permutation[(size_t) n];
                re[p] = interleaved[2 * n];
                im[p] = interleaved[2 * n + 1];
            }
            return;
        }

        // In the natural index quarter is the step of a and sixteenth the step of h; on the
        // scrambled side quarter is the step of rev c.
        const int quarter = size / 4, sixteenth = size / 16;
        const int numMiddle = size / 64;

        for (int m = 0; m < numMiddle; ++m)
        {
            // rev m occupies the bits from 4 upwards, hence the 16. For size 64, n = 17 has a = 1,
            // h = 0, m = 0 and c = 1, and lands at 2 * 16 + 2 * 4 = 40, the same as
            // permutation[17].
            const int destinationMiddle = middleBitsReversed[(size_t) m] * 16;

            for (int a = 0; a < 4; ++a)
            {
                // The leading factor 2 turns complex points into floats, here and in the offsets
                // of the loads below.
                const float* source = interleaved + 2 * (a * quarter + 4 * m);
                C4 x0, x1, x2, x3; // row r holds h = rev r, so lane r lands at offset r
                loadInterleaved (source, x0.re, x0.im);
                loadInterleaved (source + 2 * 2 * sixteenth, x1.re, x1.im);
                loadInterleaved (source + 2 * sixteenth, x2.re, x2.im);
                loadInterleaved (source + 2 * 3 * sixteenth, x3.re, x3.im);
                transpose (x0, x1, x2, x3);

                const int destination = destinationMiddle + reverseTwoBits[a] * 4;
                // After the transpose x0 to x3 hold the points with c = 0 to 3. Since rev c swaps
                // 1 and 2, x1 goes two quarters up and x2 only one.
                storeC (re + destination, im + destination, x0);
                storeC (re + destination + 2 * quarter, im + destination + 2 * quarter, x1);
                storeC (re + destination + quarter, im + destination + quarter, x2);
                storeC (re + destination + 3 * quarter, im + destination + 3 * quarter, x3);
            }
        }
    }

    void OouraFFT::Kernel::gatherToInterleaved (const float* re, const float* im, float* interleaved, float scale) const noexcept
    {
        // The reverse of scatterFromInterleaved: natural index n is fetched from permutation[n].
        // Scaling on the way out saves a separate pass over the data.
        if (size < 64)
        {
            for (int n = 0; n < size; ++n)
            {
                const int p = permutation[(size_t) n];
                interleaved[2 * n] = re[p] * scale;
                interleaved[2 * n + 1] = im[p] * scale;
            }
            return;
        }

        const int quarter = size / 4, sixteenth = size / 16;
        const int numMiddle = size / 64;
        const auto s = broadcast (scale);

        for (int m = 0; m < numMiddle; ++m)
        {
            const int sourceMiddle = middleBitsReversed[(size_t) m] * 16;

            for (int a = 0; a < 4; ++a)
            {
                const int source = sourceMiddle + reverseTwoBits[a] * 4;
                // The runs are loaded for c = 0, 1, 2, 3, so the transpose yields rows with h = 0,
                // 2, 1, 3, and the stores below put each row at its own h.
                auto x0 = loadC (re + source, im + source);
                auto x1 = loadC (re + source + 2 * quarter, im + source + 2 * quarter);
                auto x2 = loadC (re + source + quarter, im + source + quarter);
                auto x3 = loadC (re + source + 3 * quarter, im + source + 3 * quarter);
                transpose (x0, x1, x2, x3);

                float* destination = interleaved + 2 * (a * quarter + 4 * m);
                storeInterleaved (destination, x0.re * s, x0.im * s);
                storeInterleaved (destination + 2 * 2 * sixteenth, x1.re * s, x1.im * s);
                storeInterleaved (destination + 2 * sixteenth, x2.re * s, x2.im * s);
                storeInterleaved (destination + 2 * 3 * sixteenth, x3.re * s, x3.im * s);
            }
        }
    }

    const float* OouraFFT::Kernel::stageTwiddles (int span) const noexcept
    {
        // The log2 of span is the index into stageOffsets, so span must be one that the
        // constructor made a table for. In a radix-2 table the sines follow the cosines after span
        // / 2 floats; in a radix-4 table each power has its own two runs of span / 4.
        int log2Span = 0;
        while ((1 << log2Span) < span)
            ++log2Span;
        return twiddles.data() + stageOffsets[(size_t) log2Span];
    }

    // Decimation in frequency, in place: the span shrinks from stage to stage, and the result is
    // left at the places given by permutation. Called with the two parts exchanged, as (im, re),
    // it computes the unscaled inverse.
    void OouraFFT::Kernel::forwardFromNatural (float* re, float* im) const noexcept
    {
        if (! vectorised)
        {
            // Size 1 runs no stage, so the single point stays as it is.
            for (int span = size; span >= 2; span /= 2)
            {
                const int half = span / 2;
                const float* wr = stageTwiddles (span);
                const float* wi = wr + half;

                for (int base = 0; base < size; base += span)
                {
                    for (int j = 0; j < half; ++j)
                    {
                        const int a = base + j, b = a + half;
                        // The differences are taken before the sums overwrite re[a] and im[a].
                        const float dr = re[a] - re[b], di = im[a] - im[b];
                        re[a] += re[b];
                        im[a] += im[b];
                        re[b] = dr * wr[j] - di * wi[j];
                        im[b] = dr * wi[j] + di * wr[j];
                    }
                }
            }
            return;
        }

        int span = size;

#if VARO_FFT_HAS_AVX2_STAGES
        // Handles the large spans eight lanes at a time and leaves span at 16, so the four-lane
        // loops below find nothing to do and only the closing 16-point blocks remain.
        if (wide)
        {
            if ((log2Size & 1) != 0)
            {
                radix2StageAVX2 (re, im, size, stageTwiddles (size), true);
                span /= 2;
            }

            for (; span > 16; span /= 4)
                radix4StageAVX2 (re, im, size, span, stageTwiddles (span), true);
        }
#endif

        // After the wide branch span is already 16 and below size, so the second test keeps the
        // radix-2 stage from running twice.
        if ((log2Size & 1) != 0 && span == size)
        {
            const int half = span / 2;
            const float* wr = stageTwiddles (span);
            const float* wi = wr + half;

            for (int j = 0; j < half; j += 4)
            {
                const auto a = loadC (re + j, im + j), b = loadC (re + j + half, im + j + half);
                storeC (re + j, im + j, a + b);
                storeC (re + j + half, im + j + half, times (a - b, loadC (wr + j, wi + j)));
            }

            span = half;
        }

        // Size 1024 passes through spans 1024, 256 and 64 here; size 2048 joins at 1024 after its
        // radix-2 stage.
        for (; span > 16; span /= 4)
        {
            const int quarter = span / 4;
            const float* w = stageTwiddles (span);

            // Twiddles outside, blocks inside: each twiddle vector is loaded once per stage.
            for (int j = 0; j < quarter; j += 4)
            {
                const auto w1 = loadC (w + j, w + quarter + j);
                const auto w2 = loadC (w + 2 * quarter + j, w + 3 * quarter + j);
                const auto w3 = loadC (w + 4 * quarter + j, w + 5 * quarter + j);

                for (int base = j; base < size; base += span)
                {
                    float* r = re + base;
                    float* i = im + base;

                    auto x0 = loadC (r, i);
                    auto x1 = loadC (r + quarter, i + quarter);
                    auto x2 = loadC (r + 2 * quarter, i + 2 * quarter);
                    auto x3 = loadC (r + 3 * quarter, i + 3 * quarter);

                    butterflyDIF (x0, x1, x2, x3);

                    storeC (r, i, x0);
                    storeC (r + quarter, i + quarter, times (x1, w2));
                    storeC (r + 2 * quarter, i + 2 * quarter, times (x2, w1));
                    storeC (r + 3 * quarter, i + 3 * quarter, times (x3, w3));
                }
            }
        }

        // The last two radix-4 stages, 16 points at a time in registers: the 16-point
        // stage works down the columns, then a transpose lets the 4-point stage do
        // the same; the transposed result stays as it is (see the permutation).
        const float* w = stageTwiddles (16);
        const auto w1 = loadC (w, w + 4), w2 = loadC (w + 8, w + 12), w3 = loadC (w + 16, w + 20);

        for (int base = 0; base < size; base += 16)
        {
            float* r = re + base;
            float* i = im + base;

            auto x0 = loadC (r, i), x1 = loadC (r + 4, i + 4), x2 = loadC (r + 8, i + 8), x3 = loadC (r + 12, i + 12);
            butterflyDIF (x0, x1, x2, x3);
            x1 = times (x1, w2);
            x2 = times (x2, w1);
            x3 = times (x3, w3);

            transpose (x0, x1, x2, x3);
            // The four values of each 4-point transform now share a lane of x0 to x3, so one
            // butterfly does four transforms at once, without twiddles.
            butterflyDIF (x0, x1, x2, x3);

            storeC (r, i, x0);
            storeC (r + 4, i + 4, x1);
            storeC (r + 8, i + 8, x2);
            storeC (r + 12, i + 12, x3);
        }
    }

    // Decimation in time, in place: the input must already lie in the order of permutation, and
    // the spans grow from stage to stage. The result is in natural order, which lets the real
    // transform reach bins k and N/2 - k by plain index.
    void OouraFFT::Kernel::forwardToNatural (float* re, float* im) const noexcept
    {
        if (! vectorised)
        {
            for (int span = 2; span <= size; span *= 2)
            {
                const int half = span / 2;
                const float* wr = stageTwiddles (span);
                const float* wi = wr + half;

                for (int base = 0; base < size; base += span)
                {
                    for (int j = 0; j < half; ++j)
                    {
                        const int a = base + j, b = a + half;
                        // The twiddled input is kept aside in tr and ti. re[b] and im[b] must be
                        // written before re[a] and im[a] change, because they need the old values.
                        const float tr = re[b] * wr[j] - im[b] * wi[j];
                        const float ti = re[b] * wi[j] + im[b] * wr[j];
                        re[b] = re[a] - tr;
                        im[b] = im[a] - ti;
                        re[a] += tr;
                        im[a] += ti;
                    }
                }
            }
            return;
        }

        {
            const float* w = stageTwiddles (16);
            const auto w1 = loadC (w, w + 4), w2 = loadC (w + 8, w + 12), w3 = loadC (w + 16, w + 20);

            for (int base = 0; base < size; base += 16)
            {
                float* r = re + base;
                float* i = im + base;

                auto x0 = loadC (r, i), x1 = loadC (r + 4, i + 4), x2 = loadC (r + 8, i + 8), x3 = loadC (r + 12, i + 12);
                // This 4-point stage works directly on the block's transposed layout; the
                // transpose after it lines the rows up for the twiddled 16-point stage.
                butterflyDIT (x0, x1, x2, x3);
                transpose (x0, x1, x2, x3);

                x1 = times (x1, w2);
                x2 = times (x2, w1);
                x3 = times (x3, w3);
                butterflyDIT (x0, x1, x2, x3);

                storeC (r, i, x0);
                storeC (r + 4, i + 4, x1);
                storeC (r + 8, i + 8, x2);
                storeC (r + 12, i + 12, x3);
            }
        }

        // With an odd log2Size the radix-4 stages stop at half the size, and a radix-2 stage joins
        // the two halves. Size 32 gives 16, so no radix-4 span is left to run; size 128 gives 64.
        const int lastRadix4Span = (log2Size & 1) != 0 ? size / 2 : size;

#if VARO_FFT_HAS_AVX2_STAGES
        // The same stages in the same order as the loops below, so either path ends in natural
        // order.
        if (wide)
        {
            for (int span = 64; span <= lastRadix4Span; span *= 4)
                radix4StageAVX2 (re, im, size, span, stageTwiddles (span), false);

            if ((log2Size & 1) != 0)
                radix2StageAVX2 (re, im, size, stageTwiddles (size), false);

            return;
        }
#endif

        for (int span = 64; span <= lastRadix4Span; span *= 4)
        {
            const int quarter = span / 4;
            const float* w = stageTwiddles (span);

            for (int j = 0; j < quarter; j += 4)
            {
                const auto w1 = loadC (w + j, w + quarter + j);
                const auto w2 = loadC (w + 2 * quarter + j, w + 3 * quarter + j);
                const auto w3 = loadC (w + 4 * quarter + j, w + 5 * quarter + j);

                for (int base = j; base < size; base += span)
                {
                    float* r = re + base;
                    float* i = im + base;

                    auto x0 = loadC (r, i);
                    // The second quarter stems from the samples 2 mod 4 and takes w2; the third
                    // stems from those 1 mod 4 and takes w1.
                    auto x1 = times (loadC (r + quarter, i + quarter), w2);
                    auto x2 = times (loadC (r + 2 * quarter, i + 2 * quarter), w1);
                    auto x3 = times (loadC (r + 3 * quarter, i + 3 * quarter), w3);

                    butterflyDIT (x0, x1, x2, x3);

                    storeC (r, i, x0);
                    storeC (r + quarter, i + quarter, x1);
                    storeC (r + 2 * quarter, i + 2 * quarter, x2);
                    storeC (r + 3 * quarter, i + 3 * quarter, x3);
                }
            }
        }

        if ((log2Size & 1) != 0)
        {
            const int half = size / 2;
            const float* wr = stageTwiddles (size);
            const float* wi = wr + half;

            for (int j = 0; j < half; j += 4)
            {
                const auto a = loadC (re + j, im + j);
                const auto b = times (loadC (re + j + half, im + j + half), loadC (wr + j, wi + j));
                // The sum is bin j and the difference bin j + half, as the twiddle changes sign
                // half a turn further on.
                storeC (re + j, im + j, a + b);
                storeC (re + j + half, im + j + half, a - b);
            }
        }
    }

    //==============================================================================
    OouraFFT* OouraFFT::create (int order)
    {
        // The caller takes ownership of the new object. Order must lie between 0 and 30, so that 1
        // << order is a positive int.
        return new OouraFFT (order);
    }

    // The full-size kernel serves perform, the half-size one the real transforms. With order 0 the
    // half size is held at 1, so neither kernel is empty.
    OouraFFT::OouraFFT (int orderToUse)
        : order (orderToUse), complexKernel (1 << orderToUse), halfKernel (std::max (1, (1 << orderToUse) / 2))
    {
        const int size = 1 << order;
        const int half = std::max (1, size / 2);
        const int count = half / 2 + 4; // the separation pass reads whole vectors up to bin N/4

        // e^(-2 pi i k / N) for separating the packed real spectrum, cosines first and then sines.
        // Bins up to N/4 are enough, because each step also yields the mirrored bin N/2 - k.
        realTwiddles.resize ((size_t) count * 2);
        for (int k = 0; k < count; ++k)
        {
            const double angle = -2.0 * juce::MathConstants<double>::pi * k / size;
            realTwiddles[(size_t) k] = (float) std::cos (angle);
            realTwiddles[(size_t) (count + k)] = (float) std::sin (angle);
        }

        // Room for size real parts, the padding and size imaginary parts, which is what perform
        // uses; the real transforms need less. Sizing it here means the transforms allocate
        // nothing.
        scratch.resize ((size_t) size * 2 + imaginaryOffsetPadding);
    }

    OouraFFT::~OouraFFT() = default;

    void OouraFFT::perform (const FFT::Complex* input, FFT::Complex* output, bool inverse) const noexcept
    {
        const int size = complexKernel.getSize();
        float* re = scratch.data();
        // For size 1024 the padding puts im 1056 floats, or 4224 bytes, after re instead of
        // exactly 4096.
        float* im = re + size + imaginaryOffsetPadding;
        const auto* in = reinterpret_cast<const float*> (input);
        auto* out = reinterpret_cast<float*> (output);

        int n = 0;
        // The input is copied to scratch in full before any output is written, so input and output
        // may be the same array.
        for (; n + 4 <= size; n += 4)
        {
            V4 r, i;
            loadInterleaved (in + 2 * n, r, i);
            store (re + n, r);
            store (im + n, i);
        }
        // Sizes from 4 up are multiples of 4, so this loop has work only for sizes 1 and 2.
        for (; n < size; ++n)
        {
            re[n] = in[2 * n];
            im[n] = in[2 * n + 1];
        }

        // The inverse is the forward transform of the swapped parts, swapped back.
        if (inverse)
            complexKernel.forwardFromNatural (im, re);
        else
            complexKernel.forwardFromNatural (re, im);

        // Only the inverse is scaled, by 1/N, so a forward transform followed by an inverse
        // returns the input up to rounding.
        complexKernel.gatherToInterleaved (re, im, out, inverse ? 1.0f / (float) size : 1.0f);
    }

    void OouraFFT::performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
    {
        // A single sample is its own transform, so data stays untouched.
        if (order == 0)
            return;

        // Works in place: size real samples go in and bins 0 to N/2 come out interleaved. data
        // must have room for size + 2 floats, or for 2 * size when all bins are wanted.
        const int size = 1 << order;
        const int half = size / 2;
        float* re = scratch.data();
        float* im = re + half + imaginaryOffsetPadding;

        // Even samples as real parts, odd ones as imaginary parts of a half-size
        // complex signal, scattered into the order the transform expects.
        halfKernel.scatterFromInterleaved (data, re, im);

        halfKernel.forwardToNatural (re, im);

        // Must equal count in the constructor, as the sines start right after that many cosines.
        const int twiddleCount = half / 2 + 4;
        const float* wr = realTwiddles.data();
        const float* wi = wr + twiddleCount;

        // Bins k and N/2 - k together: E = (Z[k] + conj Z[N/2-k]) / 2 is the even
        // samples' spectrum, O = (Z[k] - conj Z[N/2-k]) / 2i the odd ones', and
        // X[k] = E + w^k O, X[N/2-k] = conj (E - w^k O).
        int k = 1;
        // The vectors cover k = 1 to 4, 5 to 8 and so on and end exactly at half / 2, so the
        // scalar loop below serves only smaller transforms. With half = 16, k = 1 goes with mirror
        // = 12 and k = 5 with mirror = 8.
        if (half >= 8)
        {
            const auto halfV = broadcast (0.5f);
            for (; k <= half / 2; k += 4)
            {
                const int mirror = half - k - 3;
                const C4 z = loadC (re + k, im + k);
                // mirror is the lowest of the four partner bins, so the reversal puts bin half - k
                // into lane 0, opposite bin k.
                const C4 zm = { reversed (load (re + mirror)), reversed (load (im + mirror)) };

                const C4 e = { (z.re + zm.re) * halfV, (z.im - zm.im) * halfV };
                // Dividing a difference d by 2i gives (d.im, -d.re) / 2, which is why the real and
                // imaginary parts cross over here.
                const C4 o = { (z.im + zm.im) * halfV, (zm.re - z.re) * halfV };
                const C4 wo = times (o, loadC (wr + k, wi + k));

                storeInterleaved (data + 2 * k, e.re + wo.re, e.im + wo.im);
                // The partner is conj (e - wo), so its imaginary part is wo.im - e.im. Bin N/4 is
                // its own partner and is written by both stores, with values that agree up to
                // rounding.
                storeInterleaved (data + 2 * mirror, reversed (e.re - wo.re), reversed (wo.im - e.im));
            }
        }
        for (; k <= half / 2; ++k)
        {
            const int mirror = half - k;
            const float er = 0.5f * (re[k] + re[mirror]), ei = 0.5f * (im[k] - im[mirror]);
            const float or_ = 0.5f * (im[k] + im[mirror]), oi = 0.5f * (re[mirror] - re[k]);
            const float wor = or_ * wr[k] - oi * wi[k], woi = or_ * wi[k] + oi * wr[k];
            data[2 * k] = er + wor;
            data[2 * k + 1] = ei + woi;
            data[2 * mirror] = er - wor;
            data[2 * mirror + 1] = woi - ei;
        }

        // Z[0] holds the sum of the even samples and the sum of the odd ones, which give bins 0
        // and N/2 directly. For N = 2 the samples 3 and 1 give 4 in data[0] and 2 in data[2]. Both
        // bins are real.
        const float z0r = re[0], z0i = im[0];
        data[0] = z0r + z0i;
        data[1] = 0.0f;
        data[size] = z0r - z0i;
        data[size + 1] = 0.0f;

        if (! onlyCalculateNonNegativeFrequencies)
        {
            // A real signal has X[N - k] = conj X[k], so the upper bins are copied, not computed.
            for (k = 1; k < half; ++k)
            {
                data[2 * (size - k)] = data[2 * k];
                data[2 * (size - k) + 1] = -data[2 * k + 1];
            }
        }
    }

    void OouraFFT::performRealOnlyInverseTransform (float* data) const noexcept
    {
        if (order == 0)
            return;

        // Only bins 0 to N/2 are read, and the imaginary parts of those two end bins are ignored.
        // The samples replace the first size floats of data; the floats after them keep what they
        // held.
        const int size = 1 << order;
        const int half = size / 2;
        float* re = scratch.data();
        float* im = re + half + imaginaryOffsetPadding;

        const int twiddleCount = half / 2 + 4;
        const float* wr = realTwiddles.data();
        const float* wi = wr + twiddleCount;
        // The half-size inverse needs a factor of 2/N and the separation one of 1/2, together 1/N.
        const float scale = 1.0f / (float) size;

        // The forward separation run backwards, with the 1/N scaling folded in:
        // Z[k] = E + iO with E = (X[k] + conj X[N/2-k]) / 2, O = (X[k] - conj X[N/2-k]) w^-k / 2.
        re[0] = (data[0] + data[size]) * scale;
        // For N = 2 the bins 4 and 2 give re[0] = 3 and im[0] = 1, the two samples again.
        im[0] = (data[0] - data[size]) * scale;

        int k = 1;
        if (half >= 8)
        {
            const auto s = broadcast (scale);
            // Pairs the bins as the forward pass does, but reads data and writes scratch, so the
            // middle bin can be stored twice without spoiling a later load.
            for (; k <= half / 2; k += 4)
            {
                const int mirror = half - k - 3;
                C4 x, xm;
                loadInterleaved (data + 2 * k, x.re, x.im);
                loadInterleaved (data + 2 * mirror, xm.re, xm.im);
                xm.re = reversed (xm.re);
                xm.im = reversed (xm.im);

                const C4 e = { (x.re + xm.re) * s, (x.im - xm.im) * s };
                const C4 d = { (x.re - xm.re) * s, (x.im + xm.im) * s };
                const C4 w = loadC (wr + k, wi + k);
                // d times the conjugate of w, which undoes the rotation of the forward pass.
                const C4 o = { d.re * w.re + d.im * w.im, d.im * w.re - d.re * w.im };

                // This is e + i o, where i o has the parts (-o.im, o.re). The partner bin below is
                // conj (e - i o).
                storeC (re + k, im + k, { e.re - o.im, e.im + o.re });
                store (re + mirror, reversed (e.re + o.im));
                store (im + mirror, reversed (o.re - e.im));
            }
        }
        for (; k <= half / 2; ++k)
        {
            const int mirror = half - k;
            const float xr = data[2 * k], xi = data[2 * k + 1];
            const float xmr = data[2 * mirror], xmi = data[2 * mirror + 1];
            const float er = (xr + xmr) * scale, ei = (xi - xmi) * scale;
            const float dr = (xr - xmr) * scale, di = (xi + xmi) * scale;
            const float or_ = dr * wr[k] + di * wi[k], oi = di * wr[k] - dr * wi[k];
            re[k] = er - oi;
            im[k] = ei + or_;
            re[mirror] = er + oi;
            im[mirror] = or_ - ei;
        }

        // Exchanging the parts turns the forward transform into the inverse. The scaling is
        // already in the values, so the gather uses 1, and its interleaved pairs are the even and
        // odd samples in time order.
        halfKernel.forwardFromNatural (im, re);

        halfKernel.gatherToInterleaved (re, im, data, 1.0f);
    }

} // namespace varo
} // namespace juce
