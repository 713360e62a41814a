#include "varo/visualisation/GoniometerComponent.h"

#include "support/ImageCoverage.h"
#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using juce::varo::GoniometerComponent;

namespace
{
constexpr double rate = 48000.0;
constexpr double frameMs = 1000.0 / 60.0;

const juce::Colour background (0xff000000), trace (0xffff0000), outline (0xff404040), marker (0xff00ffff);

bool isTrace (juce::Colour c) { return c.getRed() > 100 && c.getGreen() < 80 && c.getBlue() < 80; }

/** 300 x 300 pixels: scope area (10, 10, 250, 250), square side 230 at
    (20, 20), centre (135, 135); balance strip below from y 275, correlation
    strip right from x 275.
*/
struct ScopeFixture
{
    explicit ScopeFixture (float releaseMs = 10.0f)
    {
        auto s = scope.getSettings();
        s.attackMs = 0.001f;
        s.releaseMs = releaseMs;
        scope.setSettings (s);
        scope.setColours (background, trace, outline, marker);
        scope.setFade (1.0f);
        prepareVisualiser (scope, 300, 300, rate);
    }

    juce::AudioBuffer<float> stereo (const std::function<std::pair<float, float> (double)>& signal, int n = 1024)
    {
        juce::AudioBuffer<float> b (2, n);

        for (int i = 0; i < n; ++i)
        {
            // Off zero at the start: a pair of exact zeros has an angle of its own.
            const auto [l, r] = signal (juce::MathConstants<double>::twoPi * 1000.0 * i / rate + 0.1);
            b.setSample (0, i, l);
            b.setSample (1, i, r);
        }

        return b;
    }

    juce::Image frame (juce::AudioBuffer<float> audio)
    {
        scope.pushSamples (blockOf (audio), 0, 1.0f);
        scope.nowMs += frameMs;
        scope.processPending();
        return renderComponent (scope);
    }

    ManualClock<GoniometerComponent> scope;
};
} // namespace

TEST (GoniometerTrace, EachStereoImageDrawsItsLineAndMeters)
{
    struct Case
    {
        const char* name;
        std::function<std::pair<float, float> (double)> signal;
        std::function<bool (int dx, int dy)> onLine; // offsets from the centre
        float correlation, balance;
        int reach; // the loudest point reaches half the square's side, 115 pixels
    };

    const Case cases[] = {
        { "mono: vertical", [] (double p)
          { return std::pair<float, float> ((float) std::sin (p), (float) std::sin (p)); },
          [] (int dx, int)
          { return std::abs (dx) <= 2; },
          1.0f,
          0.0f,
          115 },
        { "out of phase: horizontal", [] (double p)
          { return std::pair<float, float> ((float) std::sin (p), (float) -std::sin (p)); },
          [] (int, int dy)
          { return std::abs (dy) <= 2; },
          -1.0f,
          0.0f,
          115 },
        { "left alone: upper left to lower right", [] (double p)
          { return std::pair<float, float> ((float) std::sin (p), 0.0f); },
          [] (int dx, int dy)
          { return std::abs (dx - dy) <= 3; },
          0.0f,
          1.0f,
          81 }, // 115 along the diagonal
    };

    for (const auto& c : cases)
    {
        ScopeFixture f;
        const auto image = f.frame (f.stereo (c.signal));

        EXPECT_NEAR (f.scope.getCorrelation(), c.correlation, 1.0e-3f) << c.name;
        EXPECT_NEAR (f.scope.getBalance(), c.balance, 1.0e-3f) << c.name;

        int traced = 0, off = 0, reach = 0;

        for (int y = 20; y < 250; ++y)
        {
            for (int x = 20; x < 250; ++x)
            {
                if (! isTrace (image.getPixelAt (x, y)))
                    continue;

                ++traced;
                off += c.onLine (x - 135, y - 135) ? 0 : 1;
                reach = juce::jmax (reach, juce::jmax (std::abs (x - 135), std::abs (y - 135)));
            }
        }

        EXPECT_GT (traced, 200) << c.name;
        EXPECT_EQ (off, 0) << c.name;
        EXPECT_NEAR (reach, c.reach, 2) << c.name;
    }
}

TEST (GoniometerMeters, MarkersShowTheMeterReadings)
{
    ScopeFixture f;
    // Left alone: balance +1 at the strip's left end; correlation 0 in the middle.
    const auto image = f.frame (f.stereo ([] (double p)
                                          { return std::pair<float, float> ((float) std::sin (p), 0.0f); }));

    const auto markerAt = [&] (int x, int y)
    { return pixelIs (image, x, y, marker, 8); };

    EXPECT_TRUE (markerAt (16, 282));
    EXPECT_FALSE (markerAt (135, 282));
    EXPECT_TRUE (markerAt (282, 135));
    EXPECT_FALSE (markerAt (282, 20));
}

TEST (GoniometerMeters, SilenceFeedsZeroToBothMeters)
{
    ScopeFixture f;
    f.frame (f.stereo ([] (double p)
                       { return std::pair<float, float> ((float) std::sin (p), 0.2f * (float) std::sin (p)); }));
    ASSERT_GT (f.scope.getBalance(), 0.5f);
    ASSERT_GT (f.scope.getCorrelation(), 0.9f);

    // Below 0.001 counts as silence, whatever the shape.
    f.frame (f.stereo ([] (double p)
                       { return std::pair<float, float> (0.0005f * (float) std::sin (p), 0.0f); }));
    EXPECT_NEAR (f.scope.getBalance(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (f.scope.getCorrelation(), 0.0f, 1.0e-3f);
}

TEST (GoniometerMeters, MetersMoveWithTimeNotWithUpdates)
{
    ScopeFixture f (1000.0f);
    const auto mono = f.stereo ([] (double p)
                                { return std::pair<float, float> ((float) std::sin (p), (float) std::sin (p)); });
    const auto opposite = f.stereo ([] (double p)
                                    { return std::pair<float, float> ((float) std::sin (p), (float) -std::sin (p)); });
    f.frame (mono);
    ASSERT_NEAR (f.scope.getCorrelation(), 1.0f, 1.0e-4f);

    constexpr float c = 0.9005769f; // 1000 ms at 60 updates a second
    f.frame (opposite);
    EXPECT_NEAR (f.scope.getCorrelation(), -1.0f + 2.0f * c, 1.0e-4f);

    // More processing without time passing leaves the meters where they are.
    auto block = opposite;
    f.scope.pushSamples (blockOf (block), 0, 1.0f);
    f.scope.processPending();
    EXPECT_NEAR (f.scope.getCorrelation(), -1.0f + 2.0f * c, 1.0e-4f);
}

TEST (GoniometerTrace, TheAfterglowFadesWithTimeNotWithPaints)
{
    ScopeFixture f;
    f.scope.setFade (0.5f);
    const auto image = f.frame (f.stereo ([] (double p)
                                          { return std::pair<float, float> ((float) std::sin (p), (float) std::sin (p)); }));
    ASSERT_TRUE (pixelIs (image, 135, 60, trace));

    // Repaints at the same moment: no new points, and no dimming either.
    renderComponent (f.scope);
    EXPECT_TRUE (pixelIs (renderComponent (f.scope), 135, 60, trace));

    f.scope.nowMs += frameMs;
    EXPECT_TRUE (pixelIs (renderComponent (f.scope), 135, 60, juce::Colour (0xff800000), 2));
}

TEST (GoniometerInput, OnlyStereoBlocksAreQueued)
{
    ScopeFixture f;

    for (auto channels : { 1, 3 })
    {
        juce::AudioBuffer<float> block (channels, 100);
        block.clear();
        f.scope.pushSamples (blockOf (block), 0, 1.0f);
        EXPECT_EQ (f.scope.getNumInputSamplesReady(), 0) << channels;
    }
}

TEST (GoniometerInput, DecimationKeepsOneSampleInDAcrossBlocks)
{
    struct Case
    {
        int decimation, blockSize, blocks, queued;
    };

    const Case cases[] = {
        { 4, 10, 1, 3 }, // samples 0, 4, 8; the phase ends at 2
        { 4, 10, 2, 5 }, // then samples 2 and 6 of the second block
        { 1, 10, 2, 20 }, // no decimation
        { 3, 5000, 1, 1667 }, // a block ten times the prepared size
        { 2, 16000, 1, 8000 }, // and one past the minimum piece many times over
    };

    for (const auto& c : cases)
    {
        ScopeFixture f;
        f.scope.setDecimation (c.decimation);
        f.scope.prepareInput (rate, 500, true);

        juce::AudioBuffer<float> block (2, c.blockSize);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.5f, c.blockSize);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), -0.5f, c.blockSize);

        for (int b = 0; b < c.blocks; ++b)
            f.scope.pushSamples (blockOf (block), 0, 1.0f);

        EXPECT_EQ (f.scope.getNumInputSamplesReady(), c.queued) << c.decimation << " x " << c.blockSize;
    }
}

TEST (GoniometerInput, DecimationFilterIsASecondOrderButterworthBelowTheNewNyquist)
{
    /** The left samples waiting in the input queue. */
    struct Queue : GoniometerComponent
    {
        std::vector<float> waitingLeft()
        {
            int start1, size1, start2, size2;
            inputFifo.prepareToRead (inputFifo.getNumReady(), start1, size1, start2, size2);
            const auto* left = inputFifoBuffer.getReadPointer (0);
            std::vector<float> samples (left + start1, left + start1 + size1);
            samples.insert (samples.end(), left + start2, left + start2 + size2);
            return samples;
        }
    };

    // The bilinear transform of the analogue Butterworth response, cut off at
    // 0.499 x rate / decimation: |H| = 1 / sqrt (1 + (tan (pi f / fs) / tan (pi fc / fs))^4).
    const auto butterworth = [] (double f, double fc)
    {
        const auto ratio = std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * fc / rate);
        return 1.0 / std::sqrt (1.0 + std::pow (ratio, 4.0));
    };

    struct Case
    {
        int decimation;
        double frequency;
    };

    // In the pass band, on the way down, and above the new Nyquist (aliased);
    // none lands near 0 Hz or the new Nyquist, where few samples a period skew the RMS.
    const Case cases[] = { { 4, 1000.0 }, { 4, 4500.0 }, { 4, 15000.0 }, { 2, 6000.0 }, { 2, 20000.0 } };

    for (const auto& c : cases)
    {
        Queue scope;
        scope.setDecimation (c.decimation);
        scope.prepareInput (rate, 480, true);

        auto sine = makeSine (c.frequency, 0.5f, 9600, rate, 2);

        for (int start = 0; start < 9600; start += 480)
            scope.pushSamples (blockOf (sine).getSubBlock ((size_t) start, 480), 0, 1.0f);

        // The RMS of the kept samples after the filter has settled.
        const auto kept = scope.waitingLeft();
        ASSERT_EQ ((int) kept.size(), 9600 / c.decimation);
        double sum = 0.0;

        for (size_t i = 200; i < kept.size(); ++i)
            sum += (double) kept[i] * (double) kept[i];

        const auto amplitude = std::sqrt (2.0 * sum / (double) (kept.size() - 200)) / 0.5;
        const auto expected = butterworth (c.frequency, 0.499 * rate / c.decimation);
        EXPECT_NEAR (amplitude, expected, 0.01 * expected + 1.0e-4) << c.decimation << ", " << c.frequency << " Hz";
    }
}
