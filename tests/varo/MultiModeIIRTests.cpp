/*
 * Judges the filter by what comes out of it: gains and phases measured with sines, and outputs
 * compared sample by sample. Filters usually come from makeFilter, which applies the settings and
 * then prepares. measureAt wraps such a filter as a callback for measure::sineResponse, while
 * filterNoise feeds it repeatable noise for exact comparisons. Expected values come from the
 * closed formulas in prototype, from known points of a curve or from a second filter that has to
 * act alike. A filter keeps its states between calls, so two filters whose outputs are compared
 * both start fresh.
 */
#include "support/Measure.h"
#include "varo/dsp/MultiModeIIR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

using juce::varo::MultiModeIIR;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The designs are bilinear transforms prewarped at the set frequency, so the
// filter answers at f like its analogue prototype at s = j tan(pi f/fs) / tan(pi f0/fs).
std::complex<double> prototype (int type, double f, double f0, double fs, double Q, double gain)
{
    // The ratio of tangents is 1 at f = f0 whatever fs is, so there s = j. f has to stay below fs
    // / 2, where the tangent has its pole; the case that comes closest is 3000 Hz * 6 = 18000 Hz
    // at 44100 Hz.
    const std::complex<double> s (0.0, std::tan (pi * f / fs) / std::tan (pi * f0 / fs));
    const auto D = s * s + s / Q + 1.0;
    const auto A = std::sqrt (gain); // shelves and peak: A^2 = gain at the boosted end
    const auto rootA = std::sqrt (A);

    // gain enters only the peak, shelf and tilt formulas, and Q has no part in the three
    // first-order ones, so those table entries don't change the expected value there.
    switch (type)
    {
        case MultiModeIIR::firstOrderLowPass:
            return 1.0 / (1.0 + s);
        case MultiModeIIR::firstOrderHighPass:
            return s / (1.0 + s);
        case MultiModeIIR::firstOrderAllPass:
            return (1.0 - s) / (1.0 + s);
        case MultiModeIIR::lowPass:
            return 1.0 / D;
        case MultiModeIIR::bandPass:
            return (s / Q) / D;
        case MultiModeIIR::highPass:
            return s * s / D;
        case MultiModeIIR::allPass:
            return (s * s - s / Q + 1.0) / D;
        case MultiModeIIR::notch:
            return (s * s + 1.0) / D;
        // At s = j the terms s * s + 1 cancel, which leaves (A / Q) * (A * Q) = A * A, the full
        // gain. Far from f0 on either side the ratio returns to 1.
        case MultiModeIIR::peak:
            return (s * s + s * A / Q + 1.0) / (s * s + s / (A * Q) + 1.0);
        // At s = 0 this is A * A, the gain, and for large s it tends to 1. At s = j both quotient
        // terms have the same magnitude, which leaves A: a gain of 4 gives 2 at the set frequency.
        case MultiModeIIR::lowShelf:
            return A * (s * s + rootA / Q * s + A) / (A * s * s + rootA / Q * s + 1.0);
        case MultiModeIIR::highShelf:
            return A * (A * s * s + rootA / Q * s + 1.0) / (s * s + rootA / Q * s + A);
        // Uses gain itself on the outer terms, so the ends are 1 / gain and gain. At s = j the two
        // real parts differ only in sign and the magnitude is 1.
        case MultiModeIIR::tilt:
            return (gain * s * s + A / Q * s + 1.0) / (s * s + A / Q * s + gain);
        // An unknown type is expected to be silent, as UnknownTypesAreSilent also checks.
        default:
            return 0.0;
    }
}

// All settings are made before prepare, so the tests also rely on an unprepared filter keeping
// them until the sample rate is known.
std::shared_ptr<MultiModeIIR> makeFilter (int type, float frequency, float Q, float gain, double fs, int channels = 1)
{
    auto filter = std::make_shared<MultiModeIIR>();
    filter->setType (type);
    filter->setFrequency (frequency);
    filter->setQ (Q);
    filter->setGain (gain);
    filter->prepare (fs, channels);
    return filter;
}

// The lambda holds its own shared_ptr, so the filter lives as long as the callback does, and calls
// in a row continue from the same states.
measure::BlockProcess blockProcess (std::shared_ptr<MultiModeIIR> filter)
{
    return [filter] (float* samples, int numSamples)
    {
        // AudioBlock only refers to the samples and the filter writes its result over them. The
        // block has one channel, so channel 0 is the one measured.
        float* channels[] = { samples };
        filter->process (juce::dsp::AudioBlock<float> (channels, 1, (size_t) numSamples));
    };
}

// The settling time becomes a sample count, 0.25 s at 44100 Hz being 11025 samples. It has to
// outlast the filter's own transient, which grows with low frequencies and extreme Q, or the
// transient would leak into the measured gain.
std::complex<double> measureAt (std::shared_ptr<MultiModeIIR> filter, double f, double fs, double settleSeconds = 0.25)
{
    return measure::sineResponse (blockProcess (filter), f, fs, (int) (settleSeconds * fs), measure::samplesForCycles (f, fs));
}
} // namespace

TEST (MultiModeIIR, EachTypeMatchesItsAnalogueFormulaInMagnitudeAndPhase)
{
    struct Case
    {
        int type;
        float frequency, Q, gain;
        double fs;
    };

    const Case cases[] = {
        { MultiModeIIR::firstOrderLowPass, 1000.0f, 0.7f, 1.0f, 44100.0 },
        { MultiModeIIR::firstOrderHighPass, 200.0f, 0.7f, 1.0f, 48000.0 },
        { MultiModeIIR::firstOrderAllPass, 3000.0f, 0.7f, 1.0f, 44100.0 },
        { MultiModeIIR::lowPass, 1000.0f, 0.70710677f, 1.0f, 44100.0 },
        { MultiModeIIR::lowPass, 5000.0f, 4.0f, 1.0f, 96000.0 },
        { MultiModeIIR::bandPass, 2000.0f, 2.0f, 1.0f, 48000.0 },
        { MultiModeIIR::highPass, 38.0f, 0.5f, 1.0f, 48000.0 },
        { MultiModeIIR::highPass, 1000.0f, 0.70710677f, 1.0f, 22050.0 },
        { MultiModeIIR::allPass, 1000.0f, 0.70710677f, 1.0f, 44100.0 },
        { MultiModeIIR::notch, 1000.0f, 1.0f, 1.0f, 44100.0 },
        { MultiModeIIR::peak, 1500.0f, 1.5f, 4.0f, 48000.0 },
        { MultiModeIIR::peak, 400.0f, 0.7f, 0.3f, 44100.0 },
        { MultiModeIIR::lowShelf, 300.0f, 0.70710677f, 3.0f, 44100.0 },
        { MultiModeIIR::highShelf, 1500.0f, 0.70710677f, 1.5848932f, 48000.0 }, // +4 dB
        { MultiModeIIR::highShelf, 6000.0f, 1.2f, 0.25f, 192000.0 },
        { MultiModeIIR::tilt, 800.0f, 0.70710677f, 2.0f, 44100.0 },
    };

    for (const auto& c : cases)
    {
        // The ratios lie on both sides of the set frequency and include it. Each one gets a new
        // filter, so no state is left over from the sine before.
        for (const auto ratio : { 0.125, 0.5, 0.9, 1.0, 1.1, 2.0, 6.0 })
        {
            const auto f = c.frequency * ratio;
            const auto filter = makeFilter (c.type, c.frequency, c.Q, c.gain, c.fs);
            const auto expected = prototype (c.type, f, c.frequency, c.fs, c.Q, c.gain);
            const auto measured = measureAt (filter, f, c.fs);

            // The notch at ratio 1 has an expected value of 0, where the level in dB is minus
            // infinity and the phase has no meaning. There only the size of the output is checked.
            if (std::abs (expected) < 1.0e-3)
            {
                EXPECT_LT (std::abs (measured), 1.0e-3) << "type " << c.type << " at " << f << " Hz";
                continue;
            }

            EXPECT_NEAR (measure::magnitudeDb (measured), 20.0 * std::log10 (std::abs (expected)), 0.02)
                << "type " << c.type << " at " << f << " Hz";
            // Phases wrap at pi, so the plain difference can be near 2 pi for two nearly equal
            // angles. With 3.140 and -3.140 it is 6.280, which remainder turns into about -0.003,
            // within the tolerance.
            EXPECT_NEAR (std::remainder (std::arg (measured) - std::arg (expected), 2.0 * pi), 0.0, 0.005)
                << "phase, type " << c.type << " at " << f << " Hz";
        }
    }
}

// Checks magnitudes at points with a known value, including 0 Hz and Nyquist, which the ratios of
// the formula test don't reach.
TEST (MultiModeIIR, GainLandmarks)
{
    struct Case
    {
        int type;
        float frequency, Q, gain;
        // The settling time is set for each case because the 3 Hz shelf with Q 0.1 is slow. By the
        // low-shelf formula its slowest pole has a time constant of about 0.44 s: 5 s spans some
        // 11 of them, while 0.25 s would end in the middle of the transient.
        double fs, measuredAt, expectedGain, tolerance, settleSeconds;
    };

    // Half of 44100 Hz, so it may only be used in rows with that sample rate.
    const double nyquist = 22050.0;

    const Case cases[] = {
        // the bucket-brigade output shelf: 3 Hz, Q 0.1, gain 10^-0.3; at these rates
        // 1 + a1 + a2 falls below float resolution, so the design must keep it
        { MultiModeIIR::lowShelf, 3.0f, 0.1f, 0.50118723f, 44100.0, 0.0, 0.50118723, 0.001, 5.0 },
        { MultiModeIIR::lowShelf, 3.0f, 0.1f, 0.50118723f, 48000.0, 0.0, 0.50118723, 0.001, 5.0 },
        { MultiModeIIR::lowShelf, 3.0f, 0.1f, 0.50118723f, 96000.0, 0.0, 0.50118723, 0.001, 5.0 },
        { MultiModeIIR::lowShelf, 3.0f, 0.1f, 0.50118723f, 192000.0, 0.0, 0.50118723, 0.001, 5.0 },
        { MultiModeIIR::lowShelf, 3.0f, 0.1f, 0.50118723f, 44100.0, 1000.0, 1.0, 0.001, 5.0 },
        // tilt of gain 2: 1/2 at DC, 2 at Nyquist, 1 at its frequency
        { MultiModeIIR::tilt, 1000.0f, 0.70710677f, 2.0f, 44100.0, 0.0, 0.5, 0.001, 0.25 },
        { MultiModeIIR::tilt, 1000.0f, 0.70710677f, 2.0f, 44100.0, nyquist, 2.0, 0.002, 0.25 },
        { MultiModeIIR::tilt, 1000.0f, 0.70710677f, 2.0f, 44100.0, 1000.0, 1.0, 0.002, 0.25 },
        // shelves reach the gain at the shelved end, 1 at the other, its root at the frequency
        { MultiModeIIR::lowShelf, 500.0f, 0.70710677f, 4.0f, 44100.0, 0.0, 4.0, 0.004, 0.25 },
        { MultiModeIIR::lowShelf, 500.0f, 0.70710677f, 4.0f, 44100.0, 500.0, 2.0, 0.004, 0.25 },
        { MultiModeIIR::lowShelf, 500.0f, 0.70710677f, 4.0f, 44100.0, nyquist, 1.0, 0.001, 0.25 },
        { MultiModeIIR::highShelf, 1500.0f, 0.70710677f, 4.0f, 44100.0, 0.0, 1.0, 0.001, 0.25 },
        { MultiModeIIR::highShelf, 1500.0f, 0.70710677f, 4.0f, 44100.0, 1500.0, 2.0, 0.004, 0.25 },
        { MultiModeIIR::highShelf, 1500.0f, 0.70710677f, 4.0f, 44100.0, nyquist, 4.0, 0.004, 0.25 },
        { MultiModeIIR::peak, 1000.0f, 2.0f, 4.0f, 44100.0, 1000.0, 4.0, 0.004, 0.25 },
        { MultiModeIIR::peak, 1000.0f, 2.0f, 4.0f, 44100.0, 0.0, 1.0, 0.001, 0.25 },
        { MultiModeIIR::peak, 1000.0f, 2.0f, 4.0f, 44100.0, nyquist, 1.0, 0.001, 0.25 },
        // Butterworth low-pass: -3 dB at the corner, flat below, 0 at Nyquist
        { MultiModeIIR::lowPass, 1000.0f, 0.70710677f, 1.0f, 44100.0, 1000.0, 0.70710678, 0.001, 0.25 },
        { MultiModeIIR::lowPass, 1000.0f, 0.70710677f, 1.0f, 44100.0, 100.0, 1.0, 0.001, 0.25 },
        { MultiModeIIR::lowPass, 1000.0f, 0.70710677f, 1.0f, 44100.0, nyquist, 0.0, 1.0e-4, 0.25 },
        { MultiModeIIR::notch, 1000.0f, 0.70710677f, 1.0f, 44100.0, 1000.0, 0.0, 1.0e-3, 0.25 },
    };

    for (const auto& c : cases)
    {
        const auto filter = makeFilter (c.type, c.frequency, c.Q, c.gain, c.fs);
        EXPECT_NEAR (std::abs (measureAt (filter, c.measuredAt, c.fs, c.settleSeconds)), c.expectedGain, c.tolerance)
            << "type " << c.type << ", " << c.frequency << " Hz, measured at " << c.measuredAt << " Hz";
    }
}

namespace
{
// The fixed seed gives each call the same input, from -1 up to but not including 1. Two fresh
// filters with equal coefficients therefore return equal vectors, which can be compared with ==.
std::vector<float> filterNoise (MultiModeIIR& filter, int numSamples)
{
    juce::Random random (42);
    std::vector<float> y ((size_t) numSamples);

    for (auto& v : y)
        v = filter.processSample (0, random.nextFloat() * 2.0f - 1.0f);

    return y;
}
} // namespace

TEST (MultiModeIIR, FrequenciesBelowTwoHertzAreRaisedToTwoOnlyByThePeakShelvesAndTilt)
{
    // a frequency that is not a number is below any other
    for (const auto lowFrequency : { 0.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        for (const auto type : { 3, 5, 8, 9, 10, 11 })
        {
            const auto low = makeFilter (type, lowFrequency, 0.7f, 2.0f, 44100.0);
            const auto two = makeFilter (type, 2.0f, 0.7f, 2.0f, 44100.0);
            const auto same = filterNoise (*low, 2000) == filterNoise (*two, 2000);

            // Relies on the numbering of the types: those from peak upwards must match the 2 Hz
            // filter exactly, those below must differ. As NaN never equals itself, a match also
            // shows that the NaN frequency didn't reach the output.
            EXPECT_EQ (same, type >= MultiModeIIR::peak) << "type " << type << " at " << lowFrequency << " Hz";
        }
    }
}

// The constant input charges the states, then zeros are fed after the type change, so whatever
// still comes out can only stem from the states.
TEST (MultiModeIIR, ChangingTheOrderClearsTheStatesAndKeepingItDoesNot)
{
    struct Case
    {
        int from, to;
        bool expectSilence;
    };

    const Case cases[] = {
        { MultiModeIIR::lowPass, MultiModeIIR::firstOrderLowPass, true },
        { MultiModeIIR::firstOrderHighPass, MultiModeIIR::peak, true },
        { MultiModeIIR::lowPass, MultiModeIIR::highPass, false },
        { MultiModeIIR::firstOrderLowPass, MultiModeIIR::firstOrderAllPass, false },
    };

    for (const auto& c : cases)
    {
        const auto filter = makeFilter (c.from, 500.0f, 0.7f, 2.0f, 44100.0);

        for (int i = 0; i < 200; ++i)
            filter->processSample (0, 1.0f);

        filter->setType (c.to);
        double energy = 0.0;

        // Absolute values are summed so that a ringing output can't cancel itself out. Cleared
        // states have to give exactly 0.
        for (int i = 0; i < 200; ++i)
            energy += std::abs (filter->processSample (0, 0.0f));

        if (c.expectSilence)
            EXPECT_EQ (energy, 0.0) << c.from << " -> " << c.to;
        else
            EXPECT_GT (energy, 1.0e-3) << c.from << " -> " << c.to;
    }
}

TEST (MultiModeIIR, AnUnpreparedFilterOutputsNothingAndLeavesBlocksAlone)
{
    MultiModeIIR filter;
    filter.setType (MultiModeIIR::peak);
    filter.setGain (4.0f);

    for (const auto x : { 1.0f, -0.5f, 3.0f })
        EXPECT_EQ (filter.processSample (0, x), 0.0f);

    // The two paths differ before prepare: single samples come back as 0, but a block keeps its
    // contents.
    std::vector<float> samples { 0.1f, 0.2f, 0.3f };
    float* channels[] = { samples.data() };
    filter.process (juce::dsp::AudioBlock<float> (channels, 1, samples.size()));
    EXPECT_EQ (samples, (std::vector<float> { 0.1f, 0.2f, 0.3f }));
}

TEST (MultiModeIIR, UnknownTypesAreSilent)
{
    for (const auto type : { 12, 40, -1 })
    {
        const auto filter = makeFilter (type, 1000.0f, 0.7f, 1.0f, 44100.0);

        for (const auto& v : filterNoise (*filter, 500))
            ASSERT_EQ (v, 0.0f) << "type " << type;

        // Starts from ones so that a block left untouched would fail. A prepared filter of unknown
        // type has to overwrite it with zeros.
        std::vector<float> samples (64, 1.0f);
        float* channels[] = { samples.data() };
        filter->process (juce::dsp::AudioBlock<float> (channels, 1, samples.size()));

        for (const auto v : samples)
            ASSERT_EQ (v, 0.0f) << "type " << type;
    }
}

// Covers both orders with different noise on each channel, so states shared between channels would
// show up as a mismatch.
TEST (MultiModeIIR, BlockAndSampleProcessingAgreeOnEveryChannel)
{
    for (const auto type : { MultiModeIIR::firstOrderHighPass, MultiModeIIR::bandPass, MultiModeIIR::lowShelf })
    {
        const auto bySample = makeFilter (type, 700.0f, 1.3f, 2.5f, 48000.0, 3);
        const auto byBlock = makeFilter (type, 700.0f, 1.3f, 2.5f, 48000.0, 3);

        juce::Random random (9);
        std::vector<std::vector<float>> data (3, std::vector<float> (1000));

        for (auto& channel : data)
            for (auto& v : channel)
                v = random.nextFloat() - 0.5f;

        // Copied before byBlock overwrites data in place, so both filters get the same input.
        auto expected = data;

        for (size_t i = 0; i < 1000; ++i)
            for (int ch = 0; ch < 3; ++ch)
                expected[(size_t) ch][i] = bySample->processSample (ch, expected[(size_t) ch][i]);

        float* channels[] = { data[0].data(), data[1].data(), data[2].data() };
        juce::dsp::AudioBlock<float> block (channels, 3, 1000);
        // The split into 300 and 700 samples checks that the states carry over from one block to
        // the next. Equality is exact, so both paths have to do the same arithmetic.
        byBlock->process (block.getSubBlock (0, 300));
        byBlock->process (block.getSubBlock (300, 700));

        for (int ch = 0; ch < 3; ++ch)
            for (size_t i = 0; i < 1000; ++i)
                ASSERT_EQ (data[(size_t) ch][i], expected[(size_t) ch][i]) << "type " << type << ", channel " << ch << ", sample " << i;
    }
}

TEST (MultiModeIIR, ManualCoefficientsStayUntilReleased)
{
    const auto filter = makeFilter (MultiModeIIR::lowPass, 200.0f, 0.70710677f, 1.0f, 44100.0);
    filter->setCoefficients (MultiModeIIR::Coefficients::makeHighPass (44100.0, 1000.0f, 0.70710677f));
    filter->setFrequency (5000.0f); // ignored while manual

    // These two points tell the manual high-pass from the low-pass at 5000 Hz, which would give
    // almost 1 at 1000 Hz and about 0.18 at 10000 Hz.
    EXPECT_NEAR (std::abs (measureAt (filter, 1000.0, 44100.0)), 0.70710678, 0.001);
    EXPECT_NEAR (std::abs (measureAt (filter, 10000.0, 44100.0)), 1.0, 0.01);

    // Release goes back to the low-pass design with the frequency set in the meantime: 0.707 at
    // 5000 Hz. With the old 200 Hz the gain there would be close to 0.
    filter->setUseManualCoefficients (false);
    EXPECT_NEAR (std::abs (measureAt (filter, 5000.0, 44100.0)), 0.70710678, 0.001);
}

// The leading denominator term is the fourth of six values or the third of four. Everything is
// divided by it and it isn't stored, so a starts with the next term: 1 / 2 = 0.5 and 0.5 / 2 =
// 0.25. The quotients are exact in binary, which allows EXPECT_EQ.
TEST (MultiModeIIR, CoefficientSetsNormaliseByTheLeadingDenominatorTerm)
{
    const MultiModeIIR::Coefficients second (2.0f, 4.0f, 6.0f, 2.0f, 1.0f, 0.5f);
    EXPECT_EQ (second.getOrder(), 2);
    EXPECT_EQ (second.b, (std::array<double, 3> { { 1.0, 2.0, 3.0 } }));
    EXPECT_EQ (second.a, (std::array<double, 2> { { 0.5, 0.25 } }));

    const MultiModeIIR::Coefficients first (3.0f, 1.5f, 3.0f, -1.5f);
    EXPECT_EQ (first.getOrder(), 1);
    EXPECT_EQ (first.b[0], 1.0f);
    EXPECT_EQ (first.b[1], 0.5f);
    EXPECT_EQ (first.a[0], -0.5f);

    EXPECT_EQ (MultiModeIIR::Coefficients().getOrder(), 0);
}
