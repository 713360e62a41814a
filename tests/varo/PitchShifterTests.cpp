#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

#include "varo/dsp/PhaseVocoderPitchShifter.h"

namespace
{
constexpr double sampleRate = 48000.0;

std::vector<float> sine (double frequency, float amplitude, int length)
{
    std::vector<float> signal ((size_t) length);
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * frequency * i / sampleRate);
    return signal;
}

std::vector<float> process (PhaseVocoderPitchShifter& shifter, const std::vector<float>& input)
{
    std::vector<float> output (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        shifter.processSample (&input[i], &output[i]);
    return output;
}

/** Frequency of the strongest component of signal[start .. start + 2^16), from a
    Hann-windowed transform (JUCE's own, not ours) with a parabola through the
    log magnitudes of the peak bin and its neighbours.
*/
double peakFrequency (const std::vector<float>& signal, size_t start)
{
    constexpr int order = 16, n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * n), 0.0f);

    for (int i = 0; i < n; ++i)
        data[(size_t) i] = signal[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / n));

    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    int peak = 1;
    for (int k = 1; k < n / 2 - 1; ++k)
        if (data[(size_t) k] > data[(size_t) peak])
            peak = k;

    const double a = std::log (data[(size_t) peak - 1]), b = std::log (data[(size_t) peak]), c = std::log (data[(size_t) peak + 1]);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (peak + offset) * sampleRate / n;
}

double rms (const std::vector<float>& signal, size_t start, size_t length)
{
    double sum = 0.0;
    for (size_t i = start; i < start + length; ++i)
        sum += (double) signal[i] * signal[i];
    return std::sqrt (sum / (double) length);
}

void prepare (PhaseVocoderPitchShifter& shifter, int size, float ratio, int overlap, float gain)
{
    shifter.setFFTSize (size);
    shifter.setParameters (ratio, overlap, sampleRate, 0.0f, 0.0f, gain);
    shifter.reset();
}
} // namespace

TEST (PhaseVocoderPitchShifter, ShiftsASineToTheRatioTimesItsFrequency)
{
    // At ratio 1 the expected phase advances cancel out; only a shift shows
    // whether they are right for the overlap, so other overlaps and sizes too.
    struct Case
    {
        int size, overlap;
        float ratio;
        double expectedHz;
    };
    const Case cases[] = {
        { 2048, 8, 2.0f, 880.0 }, // an octave up
        { 2048, 8, std::pow (2.0f, 10.0f / 12.0f), 783.99 }, // +10 semitones
        { 2048, 8, 0.5f, 220.0 }, // an octave down
        { 1024, 4, 2.0f, 880.0 },
        { 4096, 16, 1.5f, 660.0 },
        { 2048, 2, 0.75f, 330.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("size " + std::to_string (c.size) + " overlap " + std::to_string (c.overlap) + " ratio " + std::to_string (c.ratio));
        PhaseVocoderPitchShifter shifter;
        prepare (shifter, c.size, c.ratio, c.overlap, 2.0f / (float) c.overlap);

        const auto output = process (shifter, sine (440.0, 0.5f, 48000 + (1 << 16)));
        EXPECT_NEAR (peakFrequency (output, 48000), c.expectedHz, 1.0);
    }
}

TEST (PhaseVocoderPitchShifter, LevelAtUnityRatioFollowsTheSynthesisGain)
{
    // At ratio 1 each frame resynthesises its own spectrum at twice the analysed
    // magnitude; Hann analysis times Hann synthesis windows overlap-add to
    // 3/8 x overlap (overlap 4 or more), so the level is 2 x gain x 3/8 x overlap.
    struct Case
    {
        int size, overlap;
        float gain;
    };
    const Case cases[] = { { 2048, 8, 0.25f }, { 2048, 4, 0.5f }, { 1024, 8, 0.1f }, { 512, 16, 0.125f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("size " + std::to_string (c.size) + " overlap " + std::to_string (c.overlap));
        PhaseVocoderPitchShifter shifter;
        prepare (shifter, c.size, 1.0f, c.overlap, c.gain);

        const float amplitude = 0.25f;
        const auto output = process (shifter, sine (440.0, amplitude, 48000));
        const double expectedRms = 2.0 * c.gain * 0.375 * c.overlap * amplitude / std::sqrt (2.0);

        EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (output, 24000, 24000) / expectedRms), 0.0, 0.05);
    }
}

TEST (PhaseVocoderPitchShifter, GainChangeRebuildsTheSynthesisWindow)
{
    PhaseVocoderPitchShifter shifter;
    prepare (shifter, 2048, 1.0f, 8, 0.25f);
    shifter.setParameters (1.0f, 8, sampleRate, 0.0f, 0.0f, 0.125f);

    const auto output = process (shifter, sine (440.0, 0.5f, 48000));
    EXPECT_NEAR (rms (output, 24000, 24000), 0.75 * 0.5 / std::sqrt (2.0), 0.01);
}

TEST (PhaseVocoderPitchShifter, ImpulseComesOutAfterTheReportedLatency)
{
    struct Case
    {
        int size, overlap;
    };
    const Case cases[] = { { 2048, 8 }, { 1024, 4 }, { 256, 8 }, { 64, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("size " + std::to_string (c.size) + " overlap " + std::to_string (c.overlap));
        PhaseVocoderPitchShifter shifter;
        prepare (shifter, c.size, 1.0f, c.overlap, 2.0f / (float) c.overlap);

        std::vector<float> input (20000, 0.0f);
        const size_t impulseAt = 5037;
        input[impulseAt] = 1.0f;
        const auto output = process (shifter, input);

        size_t peak = 0;
        for (size_t i = 0; i < output.size(); ++i)
            if (std::abs (output[i]) > std::abs (output[peak]))
                peak = i;

        EXPECT_EQ ((int) (peak - impulseAt), shifter.getLatencyInSamples());
        EXPECT_EQ (shifter.getLatencyInSamples(), c.size);
    }
}

TEST (PhaseVocoderPitchShifter, SizeAndOverlapAreRoundedToPowersOfTwo)
{
    PhaseVocoderPitchShifter shifter;
    EXPECT_EQ (shifter.getFFTSize(), 1024);

    struct SizeCase
    {
        int request, expected;
    };
    for (const auto& c : { SizeCase { 100, 128 }, SizeCase { 10, 64 }, SizeCase { 10000, 8192 }, SizeCase { 2048, 2048 } })
    {
        shifter.setFFTSize (c.request);
        EXPECT_EQ (shifter.getFFTSize(), c.expected) << "request " << c.request;
    }

    struct OverlapCase
    {
        int request, expectedOverlap, expectedHop;
    };
    // The last two would leave a hop below one sample: the overlap stops at the size.
    for (const auto& c : { OverlapCase { 3, 4, 512 }, OverlapCase { 0, 1, 2048 }, OverlapCase { 8, 8, 256 }, OverlapCase { 4096, 2048, 1 }, OverlapCase { 100000, 2048, 1 } })
    {
        shifter.setParameters (1.0f, c.request, sampleRate, 0.0f, 0.0f, 0.25f);
        EXPECT_EQ (shifter.getOverlap(), c.expectedOverlap) << "request " << c.request;
        EXPECT_EQ (shifter.getHopSize(), c.expectedHop) << "request " << c.request;
    }
}

TEST (PhaseVocoderPitchShifter, SameSizeAgainKeepsTheSignal)
{
    PhaseVocoderPitchShifter a, b;
    prepare (a, 2048, 2.0f, 8, 0.25f);
    prepare (b, 2048, 2.0f, 8, 0.25f);

    const auto input = sine (440.0, 0.5f, 10000);
    process (a, input);
    process (b, input);
    b.setFFTSize (2000); // rounds to the same size: no reset

    const auto outputA = process (a, input), outputB = process (b, input);
    for (size_t i = 0; i < outputA.size(); ++i)
        ASSERT_EQ (outputA[i], outputB[i]) << "sample " << i;
}

TEST (PhaseVocoderPitchShifter, ResetForgetsEverythingHeard)
{
    // After a reset the shifter must sound exactly like a new one. The second
    // round is shorter than a hop, so it writes only the input FIFO and no frame
    // runs before the next reset; the overlap then rises, so the next frame
    // reads input FIFO entries the old hop had written.
    PhaseVocoderPitchShifter used, fresh;
    prepare (used, 2048, 2.0f, 2, 0.25f);
    prepare (fresh, 2048, 2.0f, 8, 0.25f);

    for (int length : { 7000, 200 })
    {
        process (used, sine (1300.0, 0.5f, length));
        used.reset();
    }

    used.setParameters (2.0f, 8, sampleRate, 0.0f, 0.0f, 0.25f);

    const auto input = sine (440.0, 0.5f, 10000);
    const auto outputUsed = process (used, input), outputFresh = process (fresh, input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (outputUsed[i], outputFresh[i]) << "sample " << i;
}

TEST (PhaseVocoderPitchShifter, HostileSettingsStayInBoundsAndFinite)
{
    struct Case
    {
        const char* what;
        int size;
        float ratio;
        int overlap;
    };
    const Case cases[] = {
        { "ratio 0", 2048, 0.0f, 8 },
        { "negative ratio", 2048, -2.0f, 8 },
        { "not a number", 2048, std::nanf (""), 8 },
        { "huge ratio", 2048, 1.0e9f, 8 },
        { "overlap above the size", 64, 1.5f, 128 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PhaseVocoderPitchShifter shifter;
        prepare (shifter, c.size, c.ratio, c.overlap, 0.25f);

        const auto output = process (shifter, sine (440.0, 0.5f, 20000));
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_TRUE (std::isfinite (output[i])) << "sample " << i;
    }

    // Before the first setParameters of a new size, and across an overlap change
    // without a reset, processing stays inside the FIFOs.
    PhaseVocoderPitchShifter shifter;
    prepare (shifter, 2048, 1.0f, 4, 0.5f);
    process (shifter, sine (440.0, 0.5f, 3000));
    shifter.setParameters (1.0f, 8, sampleRate, 0.0f, 0.0f, 0.25f);
    process (shifter, sine (440.0, 0.5f, 3000));
    shifter.setFFTSize (256);
    const auto silent = process (shifter, sine (440.0, 0.5f, 3000));
    for (auto x : silent)
        ASSERT_EQ (x, 0.0f);
}
