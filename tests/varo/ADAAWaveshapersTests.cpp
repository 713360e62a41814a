#include "varo/dsp_extra/ADAAAtanWaveshaper.h"
#include "varo/dsp_extra/ADAAErfWaveshaper.h"
#include "varo/dsp_extra/ADAAHardClipWaveshaper.h"
#include "varo/dsp_extra/ADAATanhWaveshaper.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace juce::varo;

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

struct Shape
{
    const char* name;
    std::function<std::unique_ptr<ADAAWaveshapers>()> make;
    double firstAntiderivativeAtZero;
};

const Shape shapes[] = {
    { "atan", []
      { return std::make_unique<ADAAAtanWaveshaper>(); },
      0.0 },
    { "erf", []
      { return std::make_unique<ADAAErfWaveshaper>(); },
      1.0 / std::sqrt (pi) },
    { "tanh", []
      { return std::make_unique<ADAATanhWaveshaper>(); },
      0.0 },
    { "hard clip", []
      { return std::make_unique<ADAAHardClipWaveshaper>(); },
      0.0 },
};

/** Slope of g at x by a central difference. */
double slope (const std::function<double (double)>& g, double x, double h = 1.0e-5)
{
    return (g (x + h) - g (x - h)) / (2.0 * h);
}

/** Power of everything but the harmonics, in dB re the harmonics, for a sine of
    the given drive whose period divides the 65536-point transform exactly: no
    window, no leakage, and the folded images never land on a harmonic (the bin
    is odd).
*/
double aliasingDb (ADAAWaveshapers& shape, int order, int bin, double drive)
{
    constexpr int fftOrder = 16, N = 1 << fftOrder;
    shape.setOrder (order);
    shape.resetState();

    std::vector<float> data (2 * N);
    for (int n = 0; n < 2 * N; ++n)
    {
        const auto y = shape.processSample (drive * std::sin (2.0 * pi * bin * (n % N) / N));
        if (n >= N)
            data[(size_t) (n - N)] = (float) y;
    }

    juce::dsp::FFT fft (fftOrder);
    fft.performFrequencyOnlyForwardTransform (data.data());

    double harmonics = 0, aliases = 0;
    for (int k = 1; k <= N / 2; ++k)
    {
        const auto power = (double) data[(size_t) k] * data[(size_t) k];
        (k % bin == 0 ? harmonics : aliases) += power;
    }

    return 10.0 * std::log10 (aliases / harmonics);
}
} // namespace

// Closed forms (Li2(1/2) = pi^2/12 - ln^2 2 / 2, the golden-ratio values) and a
// table computed to 30 digits with mpmath's polylog, real part beyond 1.
TEST (ADAAWaveshapers, DilogarithmAgainstKnownValues)
{
    const auto phi = 0.5 * (1.0 + std::sqrt (5.0));
    const auto lnPhi = std::log (phi);

    const struct
    {
        double x, expected;
    } cases[] = {
        { 1.0, 1.6449340668482264 },
        { -1.0, -0.8224670334241132 },
        { 0.0, 0.0 },
        { 0.5, pi * pi / 12.0 - 0.5 * std::log (2.0) * std::log (2.0) },
        { 0.5, 0.5822405264650125059 },
        { 2.0, pi * pi / 4.0 },
        { 1.0 / phi, pi * pi / 10.0 - lnPhi * lnPhi },
        { 1.0 / (phi * phi), pi * pi / 15.0 - lnPhi * lnPhi },
        { -1.0 / phi, -pi * pi / 15.0 + 0.5 * lnPhi * lnPhi },
        { -phi, -pi * pi / 10.0 - lnPhi * lnPhi },
        { -50, -9.2769951853326218401 },
        { -3, -1.9393754207667089531 },
        { -1.5, -1.1473806603755707541 },
        { -0.7, -0.60515840233770525031 },
        { -0.2, -0.19080013777753562916 },
        { 0.1, 0.10261779109939113696 },
        { 0.3, 0.32612951007547605633 },
        { 0.6, 0.7275863077163333556 },
        { 0.9, 1.299714723004958782 },
        { 0.999, 1.6370226052761177366 },
        { 1.3, 2.2408878398536461076 },
        { 1.9, 2.4647233024895913122 },
        { 2.5, 2.4207908065659338439 },
        { 10, 0.53630128735786273655 },
        { 1000, -20.569673613567511826 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ADAAWaveshapers::dilogarithm (c.x), c.expected, 1.0e-14 * std::max (1.0, std::abs (c.expected))) << c.x;
}

// F1' = f, F2' = F1, and the derivatives are those of f, by central
// differences; the far points reach the tanh shape's overflow-free forms.
TEST (ADAAWaveshapers, AntiderivativesAndDerivativesAgreeByDifferences)
{
    for (const auto& s : shapes)
    {
        const auto shape = s.make();
        const std::function<double (double)> f = [&] (double x)
        { return shape->nonlinearity (x); };
        const std::function<double (double)> F1 = [&] (double x)
        { return shape->firstAntiderivative (x); };
        const std::function<double (double)> F2 = [&] (double x)
        { return shape->secondAntiderivative (x); };
        const std::function<double (double)> df = [&] (double x)
        { return shape->firstDerivative (x); };

        for (const auto x : { -2.0, -0.5, 0.3, 1.7, -30.0, 25.0, -400.0, 800.0 })
        {
            SCOPED_TRACE (std::string (s.name) + " at " + std::to_string (x));
            const auto h = std::abs (x) > 10 ? 1.0e-3 : 1.0e-5;
            const auto tolerance = [&] (double value)
            { return 1.0e-7 * std::max (1.0, std::abs (value)); };

            EXPECT_NEAR (slope (F1, x, h), f (x), tolerance (F1 (x)));
            EXPECT_NEAR (slope (F2, x, h), F1 (x), tolerance (F2 (x)));
            EXPECT_NEAR (slope (f, x, h), shape->firstDerivative (x), 1.0e-7);
            EXPECT_NEAR (slope (df, x, h), shape->secondDerivative (x), 1.0e-7);
        }
    }
}

TEST (ADAAWaveshapers, HardClipJoinsSmoothlyAtItsKnee)
{
    ADAAHardClipWaveshaper clip;
    const auto justBelow = std::nextafter (1.0, 0.0), justAbove = std::nextafter (1.0, 2.0);

    for (const auto sign : { 1.0, -1.0 })
    {
        EXPECT_NEAR (clip.firstAntiderivative (sign * justBelow), 0.5, 1.0e-15);
        EXPECT_NEAR (clip.firstAntiderivative (sign * justAbove), 0.5, 1.0e-15);
        EXPECT_NEAR (clip.secondAntiderivative (sign * justBelow), sign / 6.0, 1.0e-15);
        EXPECT_NEAR (clip.secondAntiderivative (sign * justAbove), sign / 6.0, 1.0e-15);
    }

    EXPECT_EQ (clip.firstDerivative (1.0), 1.0);
    EXPECT_EQ (clip.firstDerivative (1.0001), 0.0);
    EXPECT_EQ (clip.firstDerivative (-1.0001), 0.0);
}

// After a reset the previous input is 0 and its F1 is cached: the first
// first-order output is the difference quotient from F1(0).
TEST (ADAAWaveshapers, ResetStartsFromZero)
{
    for (const auto& s : shapes)
    {
        SCOPED_TRACE (s.name);
        const auto shape = s.make();
        shape->setOrder (1);
        shape->processSample (3.0); // something to forget
        shape->resetState();

        const auto x = 0.5;
        EXPECT_NEAR (shape->processSample (x), (shape->firstAntiderivative (x) - s.firstAntiderivativeAtZero) / x, 1.0e-15);

        shape->resetState();
        EXPECT_NEAR (shape->processSample (0.0), 0.0, 1.0e-15);
    }
}

// Where successive inputs (nearly) coincide the difference quotients give way to
// their limits; those must be the limits of the general formulas, which the
// mean of the outputs with the last input moved by +-h approaches to O(h^2).
TEST (ADAAWaveshapers, NearlyEqualInputsGiveTheLimitOfTheGeneralFormula)
{
    constexpr double a = -0.7, b = 1.9, h = 1.0e-3;

    const struct
    {
        const char* name;
        int order;
        std::vector<double> inputs; // the last one's output is compared
    } cases[] = {
        { "x[n] = x[n-1]", 1, { a, b, b } },
        { "x[n] = x[n-1]", 2, { a, b, b } },
        { "x[n] = x[n-2]", 2, { a, b, a } },
        { "constant", 2, { a, a, a } },
    };

    const auto lastOutput = [] (ADAAWaveshapers& shape, int order, std::vector<double> inputs, double moveLast)
    {
        shape.setOrder (order);
        shape.resetState();
        inputs.back() += moveLast;
        double y = 0;
        for (const auto x : inputs)
            y = shape.processSample (x);
        return y;
    };

    for (const auto& s : shapes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (s.name) + ", " + c.name + ", order " + std::to_string (c.order));
            const auto shape = s.make();
            const auto limit = 0.5 * (lastOutput (*shape, c.order, c.inputs, h) + lastOutput (*shape, c.order, c.inputs, -h));
            EXPECT_NEAR (lastOutput (*shape, c.order, c.inputs, 0.0), limit, 1.0e-5);
        }
}

// A 2.5 kHz and a 6 kHz sine at 48 kHz, driven to 10: first order at least 7 dB
// less aliasing than the plain shaper, second order less again; the same with
// Hermite tables in place of the closed forms.
TEST (ADAAWaveshapers, AntiderivativesReduceAliasing)
{
    const struct
    {
        const char* name;
        int bin; // of 65536 at 48 kHz
    } tones[] = { { "2.5 kHz", 3413 }, { "6 kHz", 8191 } };

    for (const auto tabulated : { false, true })
        for (const auto& s : shapes)
            for (const auto& tone : tones)
            {
                SCOPED_TRACE (std::string (s.name) + " " + tone.name + (tabulated ? " tables" : ""));
                const auto shape = s.make();
                if (tabulated)
                    shape->initLookupTable (ADAAWaveshapers::hermiteTable, 1 << 14, -12.0f, 12.0f);

                const auto plain = aliasingDb (*shape, 0, tone.bin, 10.0);
                const auto first = aliasingDb (*shape, 1, tone.bin, 10.0);
                const auto second = aliasingDb (*shape, 2, tone.bin, 10.0);

                std::printf ("%-9s %-7s %-6s plain %6.1f dB, first order %6.1f dB (%5.1f), second order %6.1f dB (%5.1f)\n", s.name, tone.name, tabulated ? "tables" : "direct", plain, first, plain - first, second, plain - second);

                EXPECT_LE (first, plain - 7.0);
                EXPECT_LT (second, first);
            }
}

TEST (ADAAWaveshapers, HugeInputsGiveFiniteOutput)
{
    const double inputs[] = { 1.0e6, -1.0e6, -1.0e6, 1.0e6, 0.0, -1.0e6, -400.0, -355.5, 1.0e6, 1.0e6 };

    for (const auto& s : shapes)
        for (int order = 0; order <= 2; ++order)
        {
            SCOPED_TRACE (std::string (s.name) + " order " + std::to_string (order));
            const auto shape = s.make();
            shape->setOrder (order);
            shape->resetState();

            for (const auto x : inputs)
            {
                ASSERT_TRUE (std::isfinite (shape->firstAntiderivative (x))) << x;
                ASSERT_TRUE (std::isfinite (shape->secondAntiderivative (x))) << x;
                const auto y = shape->processSample (x);
                ASSERT_TRUE (std::isfinite (y)) << x;
                ASSERT_LE (std::abs (y), pi / 2 + 1.0e-9) << x; // every shape is bounded by pi/2
            }
        }
}

// Each table kind against the closed forms over its range; bounds from the
// interpolation's error term at this spacing (h = 1/64).
TEST (ADAAWaveshapers, LookupTablesFollowTheClosedForms)
{
    const struct
    {
        int kind;
        double tolerance;
    } kinds[] = { { ADAAWaveshapers::linearTable, 5.0e-5 }, // h^2/8 |g''|
                  { ADAAWaveshapers::cubicTable, 5.0e-7 }, // h^4 terms of Catmull-Rom, h^3 where g''' jumps
                  { ADAAWaveshapers::hermiteTable, 1.0e-9 }, // h^4/384 |g''''|
                  { ADAAWaveshapers::splineTable, 1.0e-8 } };

    for (const auto& s : shapes)
        for (const auto& k : kinds)
        {
            SCOPED_TRACE (std::string (s.name) + " kind " + std::to_string (k.kind));
            const auto shape = s.make();
            shape->initLookupTable (k.kind, 1025, -8.0f, 8.0f); // rounded up to 1040 points

            double worst[3] = {};
            for (double x = -8.0; x <= 8.0; x += 0.001237)
            {
                worst[0] = std::max (worst[0], std::abs (shape->evaluateNonlinearity (x) - shape->nonlinearity (x)));
                worst[1] = std::max (worst[1], std::abs (shape->evaluateFirstAntiderivative (x) - shape->firstAntiderivative (x)));
                worst[2] = std::max (worst[2], std::abs (shape->evaluateSecondAntiderivative (x) - shape->secondAntiderivative (x)));
            }

            // The clip's kinks fall between grid points: there f and F1 follow
            // only to first and second order.
            const bool kinked = std::string (s.name) == "hard clip";
            EXPECT_LT (worst[0], kinked ? 0.02 : k.tolerance * 10.0);
            EXPECT_LT (worst[1], kinked ? std::max (k.tolerance, 1.0e-4) : k.tolerance);
            EXPECT_LT (worst[2], kinked ? std::max (k.tolerance, 1.0e-5) : k.tolerance);

            // Outside the range the closed forms answer.
            EXPECT_EQ (shape->evaluateSecondAntiderivative (9.5), shape->secondAntiderivative (9.5));
        }
}

// Changing the order mid-stream brings the caches along: no click. The delay
// changes with the order (0, 1/2, 1 sample), so one step may reach twice the
// largest step of a run that never switches; stale caches would jump by far more.
TEST (ADAAWaveshapers, OrderChangeMidStreamIsSmooth)
{
    const auto largestStep = [] (ADAAWaveshapers& shape, int from, int to)
    {
        shape.setOrder (from);
        shape.resetState();

        double previous = 0, worst = 0;
        for (int n = 0; n < 400; ++n)
        {
            if (n == 212) // away from the zero crossings, where F1(0) would pass for any cache
                shape.setOrder (to);
            const auto y = shape.processSample (0.8 * std::sin (2.0 * pi * n / 100.0));
            if (n > 2)
                worst = std::max (worst, std::abs (y - previous));
            previous = y;
        }
        return worst;
    };

    for (const auto& s : shapes)
        for (const auto& [from, to] : { std::pair { 0, 2 }, std::pair { 2, 1 }, std::pair { 1, 2 }, std::pair { 2, 0 } })
        {
            SCOPED_TRACE (std::string (s.name) + " " + std::to_string (from) + " -> " + std::to_string (to));
            const auto shape = s.make();
            const auto steady = largestStep (*shape, to, to);
            EXPECT_LT (largestStep (*shape, from, to), 2.05 * steady);
        }
}
