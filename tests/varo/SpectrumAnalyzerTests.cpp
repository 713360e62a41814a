#include "varo/visualisation/SpectrumAnalyzerComponent.h"

#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using juce::varo::SpectrumAnalyzerComponent;
using juce::varo::VisualisationSettings;

namespace
{
constexpr double rate = 48000.0;
constexpr double frameMs = 1000.0 / 60.0;

/** An analyser that draws bars and lets the test read and replace frames. */
struct Analyzer : ManualClock<SpectrumAnalyzerComponent>
{
    Analyzer (int points, float minHz, float maxHz, double inputLength, float releaseMs = 10.0f)
        : ManualClock<SpectrumAnalyzerComponent> (1, points, minHz, maxHz)
    {
        auto s = getSettings();
        s.inputLength = inputLength;
        s.attackMs = 0.001f;
        s.releaseMs = releaseMs;
        setSettings (s);

        SpectrumSettings look;
        look.minDb = -100.0f;
        look.maxDb = 0.0f;
        look.fillColour = juce::Colours::white;
        look.lineColour = juce::Colours::transparentBlack;
        setSpectrumSettings (look);
    }

    void drawSpectrum (juce::Graphics& g) override { drawBars (g); }

    void injectFrame (const std::vector<float>& levels)
    {
        auto& fifo = *processingFifos[0];
        const auto r = fifo.prepareToWrite ((int) levels.size());
        writeRegions (processingBuffer, 0, r, levels.data());
        fifo.finishedWrite (r.getTotal());
    }

    std::vector<float> newestFrame()
    {
        std::vector<float> f ((size_t) (fftSize / 2 + 1));
        readNewestWindow (*processingFifos[0], processingBuffer, 0, f.data());
        return f;
    }

    /** One display update a frame after the last. */
    void update()
    {
        nowMs += frameMs;
        updateSpectrum();
    }

    int ringLength() const { return processingBuffer.getNumSamples(); }
    int smoothers() const { return juce::jmin (numSmoothers, pointBallistics.size()); }
};

std::vector<float> flatFrame (int bins, float level) { return std::vector<float> ((size_t) bins, level); }
} // namespace

TEST (SpectrumAnalysis, InputWindowSetsTheTransformFrameAndRing)
{
    struct Case
    {
        double inputLength;
        int fftSize;
    };

    const Case cases[] = { { 1000.0, 1024 }, { 4096.0, 4096 }, { 4097.0, 8192 }, { 1.0, 2 } };

    for (const auto& c : cases)
    {
        Analyzer a (16, 20.0f, 20000.0f, c.inputLength);
        prepareVisualiser (a, 100, 100, rate);

        EXPECT_EQ (a.getFftSize(), c.fftSize) << c.inputLength;
        EXPECT_EQ (a.ringLength(), 8 * (c.fftSize / 2 + 1)) << c.inputLength;
    }
}

TEST (SpectrumAnalysis, FramesReadTheSineAmplitudeInDbAndSilenceAtMinus160)
{
    struct Case
    {
        float amplitude;
        double expectedDb;
    };

    // 3000 Hz is bin 64 of a 1024-point transform at 48 kHz.
    const Case cases[] = { { 1.0f, 0.0 }, { 0.5f, -6.02 }, { 0.01f, -40.0 } };

    for (const auto& c : cases)
    {
        Analyzer a (16, 20.0f, 20000.0f, 1024.0);
        prepareVisualiser (a, 100, 100, rate);
        auto sine = makeSine (3000.0, c.amplitude, 2048, rate);
        a.pushSamples (blockOf (sine), 0, 1.0f);
        a.processPending();

        const auto frame = a.newestFrame();
        EXPECT_NEAR (frame[64], c.expectedDb, 0.05) << c.amplitude;
        // A Hann window's neighbours lie 6 dB down.
        EXPECT_NEAR (frame[63], c.expectedDb - 6.02, 0.1) << c.amplitude;
        EXPECT_LT (frame[80], c.expectedDb - 60.0) << c.amplitude;
    }

    Analyzer silent (16, 20.0f, 20000.0f, 1024.0);
    prepareVisualiser (silent, 100, 100, rate);
    juce::AudioBuffer<float> zeros (1, 2048);
    zeros.clear();
    silent.pushSamples (blockOf (zeros), 0, 1.0f);
    silent.processPending();

    for (auto level : silent.newestFrame())
        ASSERT_EQ (level, -160.0f);
}

TEST (SpectrumPoints, PointsSpreadLogarithmicallyOverTheRange)
{
    Analyzer a (4, 20.0f, 20000.0f, 1024.0);
    prepareVisualiser (a, 100, 100, rate);
    a.update();

    const float expected[] = { 20.0f, 200.0f, 2000.0f, 20000.0f };

    for (int j = 0; j < 4; ++j)
    {
        EXPECT_NEAR (a.getPointFrequency (j), expected[j], expected[j] * 1.0e-5f) << j;
        EXPECT_FLOAT_EQ (a.getPointPosition (j), (float) j / 3.0f) << j;
    }
}

TEST (SpectrumPoints, EachPointReadsItsBandFromTheFrame)
{
    // Bins of a 1024-point transform at 48 kHz are 46.875 Hz apart; 513 in a frame.
    constexpr double binHz = rate / 1024.0;

    struct Case
    {
        const char* name;
        double firstPointBin;
        double ratio;
        std::vector<std::pair<int, float>> bins; // the rest of the frame is -100
        float expected;
    };

    const Case cases[] = {
        // Point 1 at bin 200 with a band of bins 101 to 398: the loudest wins.
        { "loudest bin of a wide band", 50.0, 4.0, { { 150, -20.0f }, { 250, -3.0f }, { 390, -9.0f } }, -3.0f },
        // Point 1 at bin 100.4, its band reaches down into bin 99: the value
        // comes from between bins 100 and 101, not from past bin 100.
        { "between two bins of a plateau", 100.4 / 1.01, 1.01, { { 99, 0.0f }, { 100, 0.0f }, { 101, 0.0f }, { 102, 0.0f } }, 0.0f },
        { "part way up a linear slope", 100.6 / 1.01, 1.01, { { 99, -20.0f }, { 100, -10.0f }, { 101, 0.0f }, { 102, 10.0f } }, -4.0f },
        // Point 1 lies above Nyquist: it reads the last bin, nothing past it.
        { "above Nyquist", 400.0, 2.0, { { 512, -7.0f }, { 511, -50.0f } }, -7.0f },
    };

    for (const auto& c : cases)
    {
        const auto minHz = (float) (c.firstPointBin * binHz);
        Analyzer a (2, minHz, (float) (minHz * c.ratio), 1024.0);
        prepareVisualiser (a, 100, 100, rate);

        auto frame = flatFrame (513, -100.0f);

        for (auto [bin, level] : c.bins)
            frame[(size_t) bin] = level;

        a.injectFrame (frame);
        a.update();
        EXPECT_NEAR (a.getLevel (0, 1), c.expected, 0.01f) << c.name;
    }
}

TEST (SpectrumBallistics, LevelsFallWithTimeNotWithPaints)
{
    Analyzer a (8, 100.0f, 10000.0f, 1024.0, 1000.0f);
    prepareVisualiser (a, 100, 100, rate);

    // exp (-2 pi 1000 / (60 x 1000)) per frame.
    constexpr float c = 0.9005769f;

    a.injectFrame (flatFrame (513, 0.0f));
    a.update();
    ASSERT_NEAR (a.getLevel (0, 3), 0.0f, 1.0e-4f); // an immediate rise

    a.injectFrame (flatFrame (513, -160.0f));
    a.update();
    EXPECT_NEAR (a.getLevel (0, 3), -160.0f + 160.0f * c, 1.0e-3f);

    // Repaints without time passing change nothing.
    for (int i = 0; i < 5; ++i)
        renderComponent (a);

    EXPECT_NEAR (a.getLevel (0, 3), -160.0f + 160.0f * c, 1.0e-3f);

    // Two frames' time in one update falls as far as two updates.
    a.nowMs += frameMs;
    a.update();
    EXPECT_NEAR (a.getLevel (0, 3), -160.0f + 160.0f * c * c * c, 1.0e-3f);
}

TEST (SpectrumSmoothers, EveryPointHasItsOwnSmoother)
{
    Analyzer a (16, 20.0f, 20000.0f, 4096.0);
    prepareVisualiser (a, 100, 100, rate);
    a.setNumPoints (700);
    EXPECT_GE (a.smoothers(), 700);

    a.injectFrame (flatFrame (2049, -12.0f));
    a.update();

    for (int j = 0; j < 700; ++j)
        ASSERT_NEAR (a.getLevel (0, j), -12.0f, 1.0e-3f) << j;
}

TEST (SpectrumBars, AFullScaleSineRaisesItsOwnBarToTheTop)
{
    // Point j sits at bin 4 x 2^(j / 4); 750 Hz is point 8, bin 16.
    Analyzer a (24, 187.5f, 187.5f * std::pow (2.0f, 23.0f / 4.0f), 1024.0);
    prepareVisualiser (a, 239, 100, rate);

    auto sine = makeSine (750.0, 1.0f, 2048, rate);
    a.pushSamples (blockOf (sine), 0, 1.0f);
    a.processPending();
    const auto image = renderComponent (a);

    // 24 bars across 240 pixels: bar j covers x = 10 j to 10 j + 8.
    const auto height = [&] (int bar)
    {
        int filled = 0;

        for (int y = 0; y < 100; ++y)
            filled += image.getPixelAt (10 * bar + 4, y).getAlpha() > 128 ? 1 : 0;

        return filled;
    };

    EXPECT_GE (height (8), 99);

    for (int bar = 0; bar < 24; ++bar)
        EXPECT_TRUE (bar == 8 || height (bar) < height (8) - 5) << bar;
}

TEST (SpectrumBars, LevelsAreClampedAndSilenceDrawsNothing)
{
    struct Case
    {
        float level;
        int filledRows;
    };

    // -100 to +100 dB over 100 rows: 60 dB leaves the top 20 rows empty.
    const Case cases[] = { { 80.0f, 80 }, { 60.0f, 80 }, { 0.0f, 50 }, { -160.0f, 0 } };

    for (const auto& c : cases)
    {
        Analyzer a (8, 100.0f, 10000.0f, 1024.0);
        prepareVisualiser (a, 79, 100, rate);
        auto look = a.getSpectrumSettings();
        look.maxDb = 100.0f;
        a.setSpectrumSettings (look);

        a.injectFrame (flatFrame (513, c.level));
        a.nowMs += frameMs;
        const auto image = renderComponent (a);

        int filled = 0;

        for (int y = 0; y < 100; ++y)
            filled += image.getPixelAt (44, y).getAlpha() > 128 ? 1 : 0;

        EXPECT_EQ (filled, c.filledRows) << c.level << " dB";
    }
}
