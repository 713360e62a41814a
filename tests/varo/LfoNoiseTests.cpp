#include <gtest/gtest.h>

#include "varo/dsp/LFO.h"
#include "varo/dsp/PinkNoiseInjector.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace juce::varo;

//==============================================================================
TEST (LFO, WaveformValuesAcrossThePeriodForEveryShapeAndSkew)
{
    // 100 Hz at 48 kHz: a period of exactly 480 samples, so phase fraction
    // phi is reached at sample 480 phi.
    struct Case
    {
        int shape;
        float skew;
        double phaseFraction;
        double expected;
    };

    const Case cases[] = {
        // negative cosine: -1 at the start, +1 at the skew point
        { 0, 0.5f, 0.0, -1.0 },
        { 0, 0.5f, 0.25, 0.0 },
        { 0, 0.5f, 0.5, 1.0 },
        { 0, 0.5f, 0.75, 0.0 },
        { 0, 0.5f, 0.125, -std::sqrt (0.5) },
        { 0, 0.6f, 0.3, 0.0 },
        { 0, 0.6f, 0.6, 1.0 },
        { 0, 0.6f, 0.8, 0.0 },
        // triangle: rises over the skew share, falls over the rest
        { 1, 0.5f, 0.0, -1.0 },
        { 1, 0.5f, 0.25, 0.0 },
        { 1, 0.5f, 0.5, 1.0 },
        { 1, 0.5f, 0.625, 0.5 },
        { 1, 0.75f, 0.375, 0.0 },
        { 1, 0.75f, 0.75, 1.0 },
        { 1, 0.75f, 0.875, 0.0 },
        { 1, 0.25f, 0.125, 0.0 },
        { 1, 0.25f, 0.625, 0.0 },
        // sawtooth: -1 to +1 in two straight pieces meeting at 0 at the skew point
        { 2, 0.5f, 0.0, -1.0 },
        { 2, 0.5f, 0.25, -0.5 },
        { 2, 0.5f, 0.75, 0.5 },
        { 2, 0.8f, 0.4, -0.5 },
        { 2, 0.8f, 0.9, 0.5 },
        // square: +1 for the skew share, -1 for the rest
        { 3, 0.5f, 0.0, 1.0 },
        { 3, 0.5f, 0.49, 1.0 },
        { 3, 0.5f, 0.51, -1.0 },
        { 3, 0.25f, 0.2, 1.0 },
        { 3, 0.25f, 0.3, -1.0 },
        // no such shape: silence
        { 4, 0.5f, 0.3, 0.0 },
        { -1, 0.5f, 0.7, 0.0 },
    };

    for (const auto& c : cases)
    {
        LFO lfo;
        lfo.prepare (48000.0, 1);
        lfo.setFrequency (100.0f);
        lfo.setShape (c.shape);
        lfo.setSkew (c.skew);
        lfo.reset (0.0);

        const auto at = (int) std::lround (480.0 * c.phaseFraction);
        float value = 0;
        for (int n = 0; n <= at; ++n)
            value = lfo.getNextSample();

        EXPECT_NEAR (value, c.expected, 1.0e-5) << "shape " << c.shape << " skew " << c.skew << " phase " << c.phaseFraction;
    }
}

TEST (LFO, FrequencyIsTheNumberOfCyclesPerSecond)
{
    struct Case
    {
        int shape;
        float skew;
        double sampleRate;
        float frequency;
    };

    const Case cases[] = {
        { 0, 0.5f, 44100.0, 1.0f },
        { 0, 0.6f, 44100.0, 60.0f },
        { 1, 0.75f, 48000.0, 440.0f },
        { 2, 0.3f, 96000.0, 7.5f },
        { 3, 0.5f, 5512.5, 0.25f },
        { 3, 0.1f, 44100.0, 1234.5f },
    };

    for (const auto& c : cases)
    {
        LFO lfo;
        lfo.prepare (c.sampleRate, 2);
        lfo.setFrequency (c.frequency);
        lfo.setShape (c.shape);
        lfo.setSkew (c.skew);
        lfo.reset (0.0);

        // Every shape crosses zero upwards once per period; count them over 8 s.
        const auto seconds = 8.0;
        const auto numSamples = (int) (seconds * c.sampleRate);
        int crossings = 0;
        auto previous = lfo.getNextSample();
        for (int n = 1; n < numSamples; ++n)
        {
            const auto value = lfo.getNextSample();
            if (previous < 0.0f && value >= 0.0f)
                ++crossings;
            previous = value;
        }

        EXPECT_NEAR (crossings, c.frequency * seconds, 1.0) << "shape " << c.shape << " at " << c.frequency << " Hz";
    }
}

TEST (LFO, FrequenciesBeyondTheSampleRateWrapAndNeverStall)
{
    // Above the sample rate the phase wraps: fs + 100 Hz sounds like 100 Hz.
    LFO reference, aliased;
    for (auto* lfo : { &reference, &aliased })
    {
        lfo->prepare (48000.0, 1);
        lfo->setShape (LFO::triangle);
        lfo->reset (0.0);
    }
    reference.setFrequency (100.0f);
    aliased.setFrequency (48100.0f);

    for (int n = 0; n < 4800; ++n)
        ASSERT_NEAR (aliased.getNextSample(), reference.getNextSample(), 1.0e-4f) << n;

    for (float frequency : { 1.0e12f, -250.0f, -1.0e9f })
    {
        LFO lfo;
        lfo.setShape (LFO::sawtooth);
        lfo.setFrequency (frequency);
        lfo.reset (0.0);

        for (int n = 0; n < 1000; ++n)
        {
            const auto value = lfo.getNextSample();
            ASSERT_TRUE (value >= -1.0f && value <= 1.0f) << frequency << " Hz at " << n << ": " << value;
        }
    }
}

TEST (LFO, ResetClampsThePhase)
{
    struct Case
    {
        double phase;
        float firstSawtoothValue;
    };

    // The sawtooth reads the phase directly: theta / pi - 1.
    for (auto c : { Case { 7.0, 1.0f }, Case { -1.0, -1.0f }, Case { juce::MathConstants<double>::pi, 0.0f } })
    {
        LFO lfo;
        lfo.prepare (44100.0, 1);
        lfo.setShape (LFO::sawtooth);
        lfo.setFrequency (441.0f);
        lfo.reset (c.phase);

        EXPECT_NEAR (lfo.getNextSample(), c.firstSawtoothValue, 1.0e-6f) << "phase " << c.phase;
    }

    // From 2 pi the phase wraps to one increment after the first sample.
    LFO lfo;
    lfo.prepare (44100.0, 1);
    lfo.setShape (LFO::sawtooth);
    lfo.setFrequency (441.0f);
    lfo.reset (7.0);
    lfo.getNextSample();
    EXPECT_NEAR (lfo.getNextSample(), -1.0f + 2.0f / 100.0f, 1.0e-5f);
}

TEST (LFO, SkippedSamplesLeaveThePhaseWhereComputedOnesDo)
{
    struct Case
    {
        int shape;
        float frequencyHz, skew;
        double startPhase;
        int steps;
    };

    // Odd frequencies and step counts so the phase wraps at awkward places.
    const Case cases[] = {
        { LFO::negativeCosine, 0.37f, 0.5f, 2.0, 1 },
        { LFO::negativeCosine, 5.3f, 0.2f, 1.0, 44101 },
        { LFO::triangle, 13.7f, 0.8f, 6.0, 9973 },
        { LFO::sawtooth, 1234.5f, 0.5f, 3.0, 777 },
        { LFO::square, 60000.0f, 0.35f, 0.5, 3001 },
    };

    for (const auto& c : cases)
    {
        // Amplitude 1 with no glide running, so the next sample shows the phase.
        LFO computed, skipped;
        for (auto* lfo : { &computed, &skipped })
        {
            lfo->prepare (48000.0, 2);
            lfo->setShape (c.shape);
            lfo->setSkew (c.skew);
            lfo->setFrequency (c.frequencyHz);
            lfo->reset (c.startPhase);
        }

        for (int i = 0; i < c.steps; ++i)
        {
            computed.getNextSample();
            skipped.skipSample();
        }

        for (int i = 0; i < 3; ++i)
        {
            const auto a = computed.getNextSample();
            const auto b = skipped.getNextSample();
            ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0)
                << "shape " << c.shape << ", " << c.frequencyHz << " Hz, sample " << i << ": " << a << " vs " << b;
        }
    }
}

TEST (LFO, AmplitudeJumpsBeforeResetAndGlidesOverFiftyMillisecondsAfter)
{
    LFO lfo;
    lfo.prepare (44100.0, 2);
    lfo.setShape (LFO::square); // +1 for the first half period: the amplitude itself
    lfo.setFrequency (1.0f);

    lfo.setAmplitude (0.25f);
    EXPECT_FLOAT_EQ (lfo.getNextSample(), 0.25f);

    lfo.reset (0.0);
    lfo.setAmplitude (0.75f);

    for (int n = 1; n <= 3000; ++n)
    {
        // Within a quarter step: the ramp sums its steps in single precision.
        const auto expected = n >= 2205 ? 0.75 : 0.25 + 0.5 * n / 2205.0;
        ASSERT_NEAR (lfo.getNextSample(), expected, 0.25 * 0.5 / 2205.0) << n;
    }
}

//==============================================================================
namespace
{
std::vector<float> pinkSequence (PinkNoiseInjector& noise, int length)
{
    std::vector<float> values ((size_t) length);
    for (auto& v : values)
        v = noise.nextPinkSample();
    return values;
}
} // namespace

TEST (PinkNoise, FirstValuesFromTheDefaultSeed)
{
    // By hand from LCG(x) = 196314165 x + 907633515 mod 2^32 and state 22222:
    // LCG(22222) = 4009202705 (row 0: -1116268), LCG^2 = 2593574640 (white: -6646066);
    // second call: row 1 = -272901, white 7061836. Scale 1 / (25 x 2^23).
    PinkNoiseInjector noise;
    EXPECT_FLOAT_EQ (noise.nextPinkSample(), (float) ((-1116268.0 - 6646066.0) / (25.0 * 8388608.0)));
    EXPECT_FLOAT_EQ (noise.nextPinkSample(), (float) ((-1116268.0 - 272901.0 + 7061836.0) / (25.0 * 8388608.0)));
}

TEST (PinkNoise, SequenceIsDeterminedBySeedAndOwnedByTheInstance)
{
    PinkNoiseInjector a, b, c;
    a.setSeed (1234);
    b.setSeed (1234);
    c.setSeed (1235);

    // Interleaved use: a shared generator would hand a and b different values.
    std::vector<float> fromA, fromB;
    for (int n = 0; n < 5000; ++n)
    {
        fromA.push_back (a.nextPinkSample());
        fromB.push_back (b.nextPinkSample());
    }
    EXPECT_EQ (fromA, fromB);
    EXPECT_NE (pinkSequence (c, 5000), fromA);

    // A seed restarts the whole generator, however far it ran.
    a.setSeed (1234);
    EXPECT_EQ (pinkSequence (a, 5000), fromA);

    PinkNoiseInjector fresh, reseeded;
    pinkSequence (reseeded, 777);
    reseeded.setSeed (PinkNoiseInjector::defaultSeed);
    EXPECT_EQ (pinkSequence (reseeded, 3000), pinkSequence (fresh, 3000));
}

TEST (PinkNoise, LevelAndRange)
{
    // 25 independent values uniform over 24 bits, scaled by 1 / (25 x 2^23):
    // RMS 1 / (5 sqrt 3) = 0.1155 (-18.75 dBFS), every value in [-1, 1).
    // The slowest rows change only every few million samples, so the first 2^24
    // calls let every row take a value; even so the six slowest hold only a few
    // values in the measured 2^22 samples, and their 6/25 of the power may come
    // out anywhere from none to three times its share: -1.2 to +1.7 dB.
    const auto expectedRmsDb = 20.0 * std::log10 (1.0 / (5.0 * std::sqrt (3.0)));

    for (juce::uint32 seed : { 22222u, 1u, 987654321u })
    {
        PinkNoiseInjector noise;
        noise.setSeed (seed);
        for (int n = 0; n < (1 << 24); ++n)
            noise.nextPinkSample();

        double sumOfSquares = 0;
        const int numSamples = 1 << 22;
        for (int n = 0; n < numSamples; ++n)
        {
            const auto v = noise.nextPinkSample();
            ASSERT_TRUE (v >= -1.0f && v < 1.0f) << v;
            sumOfSquares += (double) v * v;
        }

        const auto rmsDb = 20.0 * std::log10 (std::sqrt (sumOfSquares / numSamples));
        EXPECT_GT (rmsDb, expectedRmsDb - 1.2) << "seed " << seed;
        EXPECT_LT (rmsDb, expectedRmsDb + 1.7) << "seed " << seed;
    }
}

TEST (PinkNoise, SpectrumFallsThreeDecibelsPerOctave)
{
    constexpr double sampleRate = 44100.0;
    constexpr int order = 14, size = 1 << order, numFrames = 256;

    PinkNoiseInjector noise;
    juce::dsp::FFT fft (order);
    std::vector<float> window ((size_t) size), frame ((size_t) size * 2);
    std::vector<double> power ((size_t) size / 2 + 1, 0.0);

    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));

    // Averaged Hann-windowed periodograms (Welch, no overlap).
    for (int f = 0; f < numFrames; ++f)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = noise.nextPinkSample() * window[(size_t) i];

        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += (double) frame[k] * frame[k];
    }

    // Mean power density in half-octave bands from 100 Hz to 10 kHz, against log2 of the centre.
    std::vector<double> octaves, levels;
    for (double low = 100.0; low * std::sqrt (2.0) <= 10000.0 * 1.0001; low *= std::sqrt (2.0))
    {
        const auto high = low * std::sqrt (2.0);
        const auto k0 = (size_t) std::ceil (low * size / sampleRate), k1 = (size_t) std::floor (high * size / sampleRate);
        double sum = 0;
        for (auto k = k0; k <= k1; ++k)
            sum += power[k];

        octaves.push_back (std::log2 (std::sqrt (low * high)));
        levels.push_back (10.0 * std::log10 (sum / (double) (k1 - k0 + 1)));
    }

    // Least-squares line through the band levels.
    const auto n = (double) octaves.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < octaves.size(); ++i)
    {
        sx += octaves[i];
        sy += levels[i];
        sxx += octaves[i] * octaves[i];
        sxy += octaves[i] * levels[i];
    }
    const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const auto intercept = (sy - slope * sx) / n;

    EXPECT_NEAR (slope, -10.0 * std::log10 (2.0), 0.3) << "dB per octave";

    for (size_t i = 0; i < octaves.size(); ++i)
        EXPECT_NEAR (levels[i], intercept + slope * octaves[i], 1.0)
            << "band at " << std::pow (2.0, octaves[i]) << " Hz off the fitted line";
}

TEST (PinkNoiseInjector, AddsItsOwnNoiseToEachChannelWithTheGain)
{
    constexpr int length = 300;
    PinkNoiseInjector injector, twin;
    injector.prepare (44100.0, 2);
    injector.setGain (0.5f);
    injector.reset();

    juce::AudioBuffer<float> buffer (3, length);
    juce::dsp::AudioBlock<float> block (buffer);
    block.fill (0.125f);
    injector.process (block);

    // Channel 0 takes the first values of the sequence, channel 1 the next ones;
    // a channel without a gain ramp is left alone.
    const auto values = pinkSequence (twin, 2 * length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (ch, i), 0.125f + 0.5f * values[(size_t) (ch * length + i)]) << ch << " " << i;

    for (int i = 0; i < length; ++i)
        ASSERT_EQ (buffer.getSample (2, i), 0.125f);
}

TEST (PinkNoiseInjector, GainGlidesOverFiftyMillisecondsAndZeroAddsNothing)
{
    PinkNoiseInjector injector, twin;
    injector.prepare (48000.0, 1);
    injector.setGain (1.0f);
    injector.reset();
    injector.setGain (0.0f);

    juce::AudioBuffer<float> buffer (1, 3000);
    juce::dsp::AudioBlock<float> block (buffer);
    block.clear();
    injector.process (block);

    const auto values = pinkSequence (twin, 3000);
    for (int i = 0; i < 3000; ++i)
    {
        const auto n = i + 1;
        const auto gain = n >= 2400 ? 0.0f : 1.0f - (float) n / 2400.0f;
        ASSERT_NEAR (buffer.getSample (0, i), values[(size_t) i] * gain, 1.0e-5f) << i;
    }

    block.fill (0.3f);
    injector.process (block);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.3f);
}
