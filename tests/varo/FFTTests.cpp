/*
 * Checks the FFT against known spectra, a double-precision DFT, its own round trip and a second
 * engine. Many tests loop over the engines table, whose priority limit goes to the FFT
 * constructor, so the same expectations apply to both choices. Real-only transforms work in place
 * on 2N floats, N samples in and up to N complex bins out, while perform takes separate input and
 * output pointers that may be equal. Forward results are unscaled and inverse ones carry 1/N, so
 * tolerances grow with the size for spectra and shrink again for inverse output. Two further tests
 * cover the shared CPU record and the kernel's two lane widths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "varo/dsp/CPU_Features.h"
#include "varo/dsp/FFT.h"
#include "varo/dsp/FFTFallback.h"
#include "varo/dsp/OouraFFT.h"

using juce::varo::FFT;
using Complex = std::complex<float>;

namespace
{
struct EngineChoice
{
    const char* name;
    // Upper limit on the priority of the engine that may be picked. The registry test shows that
    // -1 yields FFTFallback and that -2 leaves no engine at all.
    int maximumPriority;
};

const EngineChoice engines[] = { { "preferred", 2 }, { "fallback", -1 } };

std::vector<float> randomSignal (int length, unsigned seed)
{
    // A fixed seed gives the same signal on each run, so failures can be repeated.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> signal ((size_t) length);
    for (auto& x : signal)
        x = distribution (generator);
    return signal;
}

/** The transform by its definition, in double. */
std::vector<std::complex<double>> directDFT (const std::vector<std::complex<double>>& x, bool inverse)
{
    // The double loop costs n squared steps, which is fine for the sizes used here, at most 512
    // points.
    const auto n = x.size();
    std::vector<std::complex<double>> result (n);
    const double sign = inverse ? 1.0 : -1.0;

    // Reducing k * i modulo n keeps the angle within one turn, where it loses less precision: for
    // n = 512 and k = i = 511 the product 261121 becomes 1.
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < n; ++i)
            sum += x[i] * std::polar (1.0, sign * 2.0 * M_PI * (double) ((k * i) % n) / (double) n);
        // Only the inverse is divided by n, the same scaling that is expected of the engines.
        result[k] = inverse ? sum / (double) n : sum;
    }
    return result;
}
} // namespace

TEST (FFT, RegistryPrefersOurEngineAndCanPinTheFallback)
{
    FFT preferred (11);
    EXPECT_EQ (preferred.getSize(), 2048);
    // The cast gives null for any other engine type, so a non-null result proves which engine was
    // chosen.
    EXPECT_NE (dynamic_cast<const juce::varo::OouraFFT*> (preferred.getInstance()), nullptr);

    FFT fallback (11, -1);
    EXPECT_EQ (fallback.getSize(), 2048);
    EXPECT_NE (dynamic_cast<const juce::varo::FFTFallback*> (fallback.getInstance()), nullptr);

    FFT none (11, -2);
    EXPECT_EQ (none.getInstance(), nullptr);
    std::vector<float> data (4096, 1.0f);
    none.performRealOnlyForwardTransform (data.data()); // no engine: leaves the data alone
    EXPECT_EQ (data[5], 1.0f);
}

TEST (FFT, ImpulseGivesAFlatSpectrum)
{
    for (const auto& engine : engines)
    {
        for (int order : { 1, 2, 3, 4, 5, 6, 11 })
        {
            SCOPED_TRACE (std::string (engine.name) + " order " + std::to_string (order));
            FFT fft (order, engine.maximumPriority);
            const int n = 1 << order;

            // Two floats per sample: the n inputs fill the first half, and the n complex bins then
            // take the whole buffer.
            std::vector<float> real ((size_t) (2 * n), 0.0f);
            // A lone 1 at index 0 meets a twiddle factor of 1 in each bin, so the whole spectrum
            // is 1 + 0i.
            real[0] = 1.0f;
            // Passing false asks for all n bins; the loop below also reads those above n / 2.
            fft.performRealOnlyForwardTransform (real.data(), false);

            std::vector<Complex> complex ((size_t) n), spectrum ((size_t) n);
            complex[0] = 1.0f;
            fft.perform (complex.data(), spectrum.data(), false);

            for (int k = 0; k < n; ++k)
            {
                EXPECT_NEAR (real[(size_t) (2 * k)], 1.0f, 1e-6f) << "bin " << k;
                EXPECT_NEAR (real[(size_t) (2 * k + 1)], 0.0f, 1e-6f) << "bin " << k;
                EXPECT_NEAR (std::abs (spectrum[(size_t) k] - Complex (1.0f)), 0.0f, 1e-6f) << "bin " << k;
            }
        }
    }
}

TEST (FFT, ComplexExponentialLandsInOneBinOfHeightN)
{
    // e^(+2 pi i m n / N) is bin m under the negative-exponent convention.
    struct Case
    {
        int order, bin;
    };
    // Bin 2047 of 2048 is the same frequency as bin -1. Together with bin 1 it catches a flipped
    // exponent sign, which would swap the two.
    const Case cases[] = { { 3, 1 }, { 4, 5 }, { 6, 1 }, { 10, 100 }, { 11, 1 }, { 11, 2047 }, { 12, 777 } };

    for (const auto& engine : engines)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (engine.name) + " order " + std::to_string (c.order) + " bin " + std::to_string (c.bin));
            FFT fft (c.order, engine.maximumPriority);
            const int n = 1 << c.order;

            std::vector<Complex> signal ((size_t) n), spectrum ((size_t) n);
            // The phase index wraps modulo n before the division: with n = 16, bin 5 and i = 7, 35
            // becomes 3, an angle of 3/16 turn.
            for (int i = 0; i < n; ++i)
                signal[(size_t) i] = (Complex) std::polar (1.0, 2.0 * M_PI * (double) ((long long) c.bin * i % n) / n);

            fft.perform (signal.data(), spectrum.data(), false);

            // Float rounding: about one ulp per stage, summed over sqrt N in each bin.
            const float tolerance = 2e-7f * (float) (c.order + 1) * std::sqrt ((float) n) * 4.0f;
            // The magnitude of the complex difference covers both parts at once, and the zero bins
            // catch leakage as well as a wrong peak.
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR (std::abs (spectrum[(size_t) k] - Complex (k == c.bin ? (float) n : 0.0f)), 0.0f, tolerance) << "bin " << k;
        }
    }
}

TEST (FFT, MatchesTheDefinitionForEverySmallSize)
{
    for (const auto& engine : engines)
    {
        for (int order = 0; order <= 9; ++order)
        {
            SCOPED_TRACE (std::string (engine.name) + " order " + std::to_string (order));
            FFT fft (order, engine.maximumPriority);
            const int n = 1 << order;
            // The two seed ranges, 1 to 10 and 100 to 109, never meet, so the real and imaginary
            // parts stay unrelated and a mix-up between them shows.
            const auto re = randomSignal (n, 1u + (unsigned) order), im = randomSignal (n, 100u + (unsigned) order);

            std::vector<std::complex<double>> reference ((size_t) n), realReference ((size_t) n);
            std::vector<Complex> input ((size_t) n), output ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                reference[(size_t) i] = { re[(size_t) i], im[(size_t) i] };
                realReference[(size_t) i] = re[(size_t) i];
                input[(size_t) i] = { re[(size_t) i], im[(size_t) i] };
            }

            const float tolerance = 1e-6f * (float) (order + 1) * std::sqrt ((float) n) * 4.0f;

            for (bool inverse : { false, true })
            {
                const auto expected = directDFT (reference, inverse);
                fft.perform (input.data(), output.data(), inverse);
                // Inverse output is n times smaller, so its permitted error shrinks by the same
                // factor.
                const float scale = inverse ? 1.0f / (float) n : 1.0f;

                for (int k = 0; k < n; ++k)
                    EXPECT_NEAR (std::abs ((std::complex<double>) output[(size_t) k] - expected[(size_t) k]), 0.0, tolerance * scale)
                        << (inverse ? "inverse" : "forward") << " bin " << k;
            }

            if (order == 0)
                continue; // the real forms leave a single sample alone

            // The reference for the real-only form is the complex DFT of the same samples with
            // zero imaginary parts.
            const auto expected = directDFT (realReference, false);
            std::vector<float> data ((size_t) (2 * n));
            std::copy (re.begin(), re.end(), data.begin());
            fft.performRealOnlyForwardTransform (data.data(), false);

            for (int k = 0; k < n; ++k)
            {
                EXPECT_NEAR (data[(size_t) (2 * k)], expected[(size_t) k].real(), tolerance) << "real bin " << k;
                EXPECT_NEAR (data[(size_t) (2 * k + 1)], expected[(size_t) k].imag(), tolerance) << "real bin " << k;
            }
        }
    }
}

TEST (FFT, RealOnlyLayout)
{
    for (const auto& engine : engines)
    {
        for (int order : { 1, 2, 3, 5, 10 })
        {
            SCOPED_TRACE (std::string (engine.name) + " order " + std::to_string (order));
            FFT fft (order, engine.maximumPriority);
            const int n = 1 << order;
            const auto signal = randomSignal (n, 7u);

            // The filler shows whether the Nyquist bin is written: it sits at floats n and n + 1,
            // past the n input samples, and the comparison below fails if they still hold 12345.
            std::vector<float> full ((size_t) (2 * n)), positive ((size_t) (2 * n), 12345.0f);
            std::copy (signal.begin(), signal.end(), full.begin());
            std::copy (signal.begin(), signal.end(), positive.begin());

            fft.performRealOnlyForwardTransform (full.data(), false);
            fft.performRealOnlyForwardTransform (positive.data(), true);

            // DC and Nyquist are real.
            EXPECT_EQ (full[1], 0.0f);
            // Imaginary part of bin n / 2: for n = 1024, bin 512 occupies floats 1024 and 1025.
            EXPECT_EQ (full[(size_t) n + 1], 0.0f);

            // Bins 0..N/2 are the same whichever form is asked for.
            for (int i = 0; i < n + 2; ++i)
                EXPECT_NEAR (positive[(size_t) i], full[(size_t) i], 1e-6f) << "float " << i;

            // The upper half mirrors the lower one as conjugates.
            for (int k = n / 2 + 1; k < n; ++k)
            {
                // Compared exactly, not within rounding: the upper bins must repeat the lower
                // values bit for bit. For n = 8, bin 5 mirrors bin 3. For n = 2 the loop has
                // nothing to do.
                EXPECT_EQ (full[(size_t) (2 * k)], full[(size_t) (2 * (n - k))]) << "bin " << k;
                EXPECT_EQ (full[(size_t) (2 * k + 1)], -full[(size_t) (2 * (n - k) + 1)]) << "bin " << k;
            }
        }
    }

    // A single sample stays as it is.
    FFT single (0);
    // Order 0 means one sample, yet the buffer still has 2N = 2 floats, and both must survive.
    float data[2] = { 0.5f, 0.25f };
    single.performRealOnlyForwardTransform (data, false);
    single.performRealOnlyInverseTransform (data);
    EXPECT_EQ (data[0], 0.5f);
    EXPECT_EQ (data[1], 0.25f);
}

TEST (FFT, ForwardThenInverseIsTheIdentityForEverySize)
{
    for (const auto& engine : engines)
    {
        for (int order = 6; order <= 15; ++order)
        {
            SCOPED_TRACE (std::string (engine.name) + " order " + std::to_string (order));
            FFT fft (order, engine.maximumPriority);
            const int n = 1 << order;
            // The real round trip uses the first n values; the complex one pairs up all 2n.
            const auto signal = randomSignal (2 * n, (unsigned) order);

            std::vector<float> data ((size_t) (2 * n));
            std::copy (signal.begin(), signal.begin() + n, data.begin());
            // Only bins 0 to n / 2 are requested, so the inverse has to rebuild the signal from
            // those alone.
            fft.performRealOnlyForwardTransform (data.data(), true);
            fft.performRealOnlyInverseTransform (data.data());

            // Keeping the worst error gives one check per size instead of up to 32768. The bound
            // stays the same for all orders, because the inverse's 1/N undoes the growth of the
            // spectrum.
            float realError = 0.0f;
            for (int i = 0; i < n; ++i)
                realError = std::max (realError, std::abs (data[(size_t) i] - signal[(size_t) i]));
            EXPECT_LE (realError, 1e-6f);

            // Complex, in place.
            std::vector<Complex> values ((size_t) n);
            for (int i = 0; i < n; ++i)
                values[(size_t) i] = { signal[(size_t) (2 * i)], signal[(size_t) (2 * i + 1)] };
            // Input and output are the same array, so an engine must not overwrite values that it
            // still has to read.
            fft.perform (values.data(), values.data(), false);
            fft.perform (values.data(), values.data(), true);

            float complexError = 0.0f;
            for (int i = 0; i < n; ++i)
                complexError = std::max (complexError, std::abs (values[(size_t) i] - Complex (signal[(size_t) (2 * i)], signal[(size_t) (2 * i + 1)])));
            EXPECT_LE (complexError, 1e-6f);
        }
    }
}

TEST (FFT, EnginesAgreeWithinRounding)
{
    for (int order = 1; order <= 15; ++order)
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        // Without a limit the constructor picks the engine it would use by default; the registry
        // test expects OouraFFT there.
        FFT preferred (order), fallback (order, -1);
        const int n = 1 << order;
        const auto signal = randomSignal (2 * n, 42u + (unsigned) order);

        // Rounding of either transform grows with log2 N and, for the bins, with sqrt N.
        const float binTolerance = 2e-7f * (float) (order + 1) * std::sqrt ((float) n) * 4.0f;

        std::vector<float> a ((size_t) (2 * n)), b ((size_t) (2 * n));
        std::copy (signal.begin(), signal.begin() + n, a.begin());
        std::copy (signal.begin(), signal.begin() + n, b.begin());
        preferred.performRealOnlyForwardTransform (a.data(), false);
        fallback.performRealOnlyForwardTransform (b.data(), false);
        for (int i = 0; i < 2 * n; ++i)
            ASSERT_NEAR (a[(size_t) i], b[(size_t) i], binTolerance) << "forward float " << i;

        // All 2n floats are random, so this is not the spectrum of a real signal: bin 0 has an
        // imaginary part and the upper half is no mirror image. The engines must agree on such
        // input too.
        std::copy (signal.begin(), signal.end(), a.begin());
        std::copy (signal.begin(), signal.end(), b.begin());
        preferred.performRealOnlyInverseTransform (a.data());
        fallback.performRealOnlyInverseTransform (b.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (a[(size_t) i], b[(size_t) i], binTolerance / (float) n) << "inverse sample " << i;

        // std::complex is laid out as a real and imaginary pair, so the 2n floats can be read as n
        // complex values without a copy.
        const auto* values = reinterpret_cast<const Complex*> (signal.data());
        std::vector<Complex> x ((size_t) n), y ((size_t) n);
        for (bool inverse : { false, true })
        {
            preferred.perform (values, x.data(), inverse);
            fallback.perform (values, y.data(), inverse);
            // For order 10 the forward tolerance is 2e-7 x 11 x 32 x 4, about 2.8e-4; the inverse
            // one is 1024 times smaller.
            const float tolerance = inverse ? binTolerance / (float) n : binTolerance;
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (std::abs (x[(size_t) i] - y[(size_t) i]), 0.0f, tolerance) << (inverse ? "inverse " : "forward ") << i;
        }
    }
}

TEST (CPUFeatures, OneSharedRecordMatchingTheProcessor)
{
    auto first = juce::varo::getSharedCpuFeatures();
    auto second = juce::varo::getSharedCpuFeatures();
    // Has to stop the test on failure, since the record is dereferenced below.
    ASSERT_NE (first, nullptr);
    // Both pointers are held at once, so this shows that live owners share one record; it does not
    // show that the record outlives them.
    EXPECT_EQ (first.get(), second.get());
    // The flag stands for both instruction sets together: a processor with AVX but without FMA3
    // must report false.
    EXPECT_EQ (first->hasAVXAndFMA3, juce::SystemStats::hasAVX() && juce::SystemStats::hasFMA3());
}

TEST (FFT, FourAndEightLaneStagesAgree)
{
    // Processors with AVX2 run eight-lane stages; the four-lane ones serve the
    // rest. Both forms of the kernel, both ways, for odd and even powers of two.
    using Kernel = juce::varo::OouraFFT::Kernel;

    for (int order = 4; order <= 14; ++order)
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const int n = 1 << order;
        // The second argument selects the lane width: true for eight, false for four. Both kernels
        // are const, so one pair serves both passes of the loop below.
        const Kernel wide (n, true), narrow (n, false);
        const auto re = randomSignal (n, 3u), im = randomSignal (n, 4u);
        const float tolerance = 2e-7f * (float) (order + 1) * std::sqrt ((float) n) * 4.0f;

        for (bool fromNatural : { true, false })
        {
            // The kernel transforms separate real and imaginary arrays in place, so each call
            // needs fresh copies of the same input.
            auto re1 = re, im1 = im, re2 = re, im2 = im;
            if (fromNatural)
            {
                wide.forwardFromNatural (re1.data(), im1.data());
                narrow.forwardFromNatural (re2.data(), im2.data());
            }
            else
            {
                wide.forwardToNatural (re1.data(), im1.data());
                narrow.forwardToNatural (re2.data(), im2.data());
            }

            // Results are compared index by index without any reordering, so both widths must also
            // leave their bins in the same order.
            for (int i = 0; i < n; ++i)
            {
                ASSERT_NEAR (re1[(size_t) i], re2[(size_t) i], tolerance) << i;
                ASSERT_NEAR (im1[(size_t) i], im2[(size_t) i], tolerance) << i;
            }
        }
    }
}
