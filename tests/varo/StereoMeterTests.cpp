/*
 * Drives a stereo level meter one display frame at a time and checks both the numbers it reports
 * and the colours it paints. A frame pushes audio into two channels, has the meter process it,
 * moves a hand-set clock on by a sixtieth of a second and then renders to an image. Levels in the
 * getters are linear gains, while the expected bar edges are worked out in decibels and turned
 * into pixel rows. Since time moves only when a test moves it, falls and hold times can be
 * compared with exact figures.
 */
#include "varo/visualisation/StereoMeterComponent.h"

#include "support/ImageCoverage.h"
#include "support/SyntheticMouseEvent.h"
#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using juce::varo::StereoMeterComponent;

namespace
{
constexpr double rate = 48000.0;
constexpr double frameMs = 1000.0 / 60.0;
// One display frame of audio: 48000 / 60 = 800 samples.
constexpr int frameSamples = 800;

/** A two-channel meter, 100 x 200 pixels: readout strip 16 rows, bars from
    row 20, 176 rows high, -60 to 0 dB.
*/
struct MeterFixture
{
    // The 0.01 ms default attack lets a bar reach its peak within a single frame, so tests can
    // check levels after one call to frame(). A width of 100 gives two columns with centres near x
    // = 25 and x = 75, the positions probed below.
    explicit MeterFixture (float attackMs = 0.01f, float releaseMs = 1500.0f, int width = 100)
    {
        auto s = meter.getSettings();
        s.attackMs = attackMs;
        s.releaseMs = releaseMs;
        meter.setSettings (s);
        prepareVisualiser (meter, width, 200, rate);
    }

    /** One display frame: a frame of audio in both channels, processing, a paint. */
    juce::Image frame (const juce::AudioBuffer<float>& audio)
    {
        auto copy = audio;

        for (int ch = 0; ch < 2; ++ch)
        {
            // A mono buffer feeds both channels, because the channel index is capped at the last
            // one present. The buffer needs at least one channel, or the index would become -1.
            auto block = blockOf (copy).getSingleChannelBlock ((size_t) juce::jmin (ch, copy.getNumChannels() - 1));
            meter.pushSamples (block, ch, 1.0f);
        }

        meter.processPending();
        // The clock moves before the paint, so the paint sees the old time plus one frame. Tests
        // that compute the time of a paint rely on this order.
        meter.nowMs += frameMs;
        return renderComponent (meter);
    }

    /** Longer than the 960-sample window, so a frame of it leaves nothing else in view. */
    juce::AudioBuffer<float> silence() const
    {
        juce::AudioBuffer<float> b (1, 1000);
        b.clear();
        return b;
    }

    // A steady signal of 1600 samples, longer than the 960-sample window, so the window holds
    // nothing but this value.
    static juce::AudioBuffer<float> constant (float value)
    {
        juce::AudioBuffer<float> b (1, 2 * frameSamples);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), value, b.getNumSamples());
        return b;
    }

    static constexpr int barTop = 20, barHeight = 176;

    // Maps decibels to a pixel row, with 0 dB at row 20 and -60 dB at row 196. For -6.02 dB the
    // distance from the top is 0.1003 x 176 = 17.7, rounded to 18, which gives row 38.
    static int rowOf (float db) { return barTop + juce::roundToInt ((1.0f - (db + 60.0f) / 60.0f) * (float) barHeight); }

    ManualClock<StereoMeterComponent> meter;
};
} // namespace

TEST (StereoMeterLevels, SilenceShowsNoBarAndAClearedHoldReadsMinus300)
{
    MeterFixture f;
    const auto look = f.meter.getMeterLook();
    const auto image = f.frame (f.silence());

    EXPECT_EQ (f.meter.getDisplayLevel (0), 0.0f);
    EXPECT_EQ (f.meter.getDisplayHold (1), 0.0f); // the readout's -300.0 dB

    for (int y = MeterFixture::barTop; y < MeterFixture::barTop + MeterFixture::barHeight; y += 5)
        ASSERT_TRUE (pixelIs (image, 25, y, look.backgroundColour)) << y;
}

TEST (StereoMeterLevels, PeakAndRmsBarsStopAtTheSineLevels)
{
    MeterFixture f;
    const auto look = f.meter.getMeterLook();
    // A 1000 Hz sine has 48 samples per cycle at this rate, so the 960-sample window spans 20
    // whole cycles and its RMS is the amplitude divided by the square root of two.
    const auto image = f.frame (makeSine (1000.0, 0.5f, frameSamples * 2, rate));

    EXPECT_FLOAT_EQ (f.meter.getWindowMaximum (0), 0.5f);
    EXPECT_NEAR (f.meter.getWindowRms (1), 0.5f / std::sqrt (2.0f), 1.0e-3f);
    EXPECT_FLOAT_EQ (f.meter.getPeakHold (0), 0.5f);

    // A gain of 0.5 is -6.02 dB and its sine's RMS is -9.03 dB, giving rows 38 and 46. The probes
    // sit two rows above and one row below each edge, which leaves room for rounding of the edge
    // itself.
    const auto peakRow = MeterFixture::rowOf (-6.02f), rmsRow = MeterFixture::rowOf (-9.03f);

    for (auto x : { 25, 75 })
    {
        EXPECT_TRUE (pixelIs (image, x, peakRow - 2, look.backgroundColour)) << x;
        EXPECT_TRUE (pixelIs (image, x, peakRow + 1, look.levelColour)) << x;
        EXPECT_TRUE (pixelIs (image, x, rmsRow - 2, look.levelColour)) << x;
        EXPECT_TRUE (pixelIs (image, x, rmsRow + 1, look.rmsColour)) << x;
        EXPECT_TRUE (pixelIs (image, x, MeterFixture::barTop + MeterFixture::barHeight - 1, look.rmsColour)) << x;
    }
}

TEST (StereoMeterLevels, TwoColumnsSplitAnOddWidth)
{
    // 101 pixels: columns 51 wide at x 0 and 50, bars 39 wide at x 6 and 56.
    MeterFixture f (0.01f, 1500.0f, 101);
    auto settings = f.meter.getMeterSettings();
    settings.showRms = false;
    f.meter.setMeterSettings (settings);
    const auto look = f.meter.getMeterLook();
    const auto image = f.frame (f.silence());

    // Each edge is probed on both sides: a 39-pixel bar from x = 6 ends at 44, and one from 56
    // ends at 94. Row 100 lies well inside the bar's height.
    for (auto [x, inside] : { std::pair<int, bool> { 5, false }, { 6, true }, { 44, true }, { 45, false }, { 55, false }, { 56, true }, { 94, true }, { 95, false } })
        EXPECT_EQ (pixelIs (image, x, 100, look.backgroundColour), inside) << x;
}

TEST (StereoMeterOver, LightsAtTheTopAndStaysLitForItsHoldTime)
{
    MeterFixture f;
    const auto look = f.meter.getMeterLook();
    const auto litAt = f.meter.nowMs + frameMs; // the time of the frame's paint
    auto image = f.frame (makeSine (1000.0, 1.0f, frameSamples * 2, rate));
    ASSERT_TRUE (f.meter.isOverActive());
    EXPECT_TRUE (pixelIs (image, 25, MeterFixture::barTop + 1, look.levelOverColour));

    // The level falls at once; the indicator waits two seconds, and the bar
    // keeps its over colour meanwhile.
    image = f.frame (f.silence());
    EXPECT_LT (f.meter.getDisplayLevel (0), 1.0f);
    // One silent frame lowers the level by well under 2 dB, so this row is still covered by the
    // bar. Even the faster 1000 ms release used further down loses only about 0.9 dB a frame.
    EXPECT_TRUE (pixelIs (image, 25, MeterFixture::rowOf (-2.0f), look.levelOverColour));

    // The condition looks at the time of the next paint, not the current time, so the last frame
    // in the loop is painted less than 1990 ms after the indicator lit.
    while (f.meter.nowMs + frameMs < litAt + 1990.0)
    {
        image = f.frame (f.silence());
        ASSERT_TRUE (f.meter.isOverActive()) << f.meter.nowMs;
        ASSERT_LT (f.meter.getDisplayLevel (0), 1.0f);
    }

    // One frame is taken off because frame() adds it back before painting, which puts the paint
    // exactly 2001 ms after litAt.
    f.meter.nowMs = litAt + 2001.0 - frameMs;
    image = f.frame (f.silence());
    EXPECT_FALSE (f.meter.isOverActive());
}

TEST (StereoMeterMinimum, SilenceForAWholeWindowShowsAFullBar)
{
    MeterFixture f;
    auto settings = f.meter.getMeterSettings();
    settings.minimumMode = true;
    f.meter.setMeterSettings (settings);
    f.meter.prepareDisplay();
    const auto look = f.meter.getMeterLook();

    // A steady -6 dB fills from the top down to its level only.
    auto image = f.frame (MeterFixture::constant (0.5f));
    EXPECT_FLOAT_EQ (f.meter.getWindowMinimum (0), 0.5f);
    EXPECT_TRUE (pixelIs (image, 25, MeterFixture::barTop + 1, look.levelOverColour));
    EXPECT_TRUE (pixelIs (image, 25, MeterFixture::barTop + 100, look.backgroundColour));

    image = f.frame (f.silence());
    EXPECT_EQ (f.meter.getWindowMinimum (0), 0.0f);
    EXPECT_EQ (f.meter.getDisplayLevel (0), 0.0f);
    EXPECT_TRUE (pixelIs (image, 25, MeterFixture::barTop + 1, look.levelOverColour));
    EXPECT_TRUE (pixelIs (image, 75, MeterFixture::barTop + MeterFixture::barHeight - 1, look.levelOverColour));
    EXPECT_EQ (f.meter.getMinimumHold (0), 0.0f);
}

TEST (StereoMeterBallistics, ReleaseTimesAreClampedForEachSmoother)
{
    struct Case
    {
        float releaseMs, levelMs, rmsMs;
    };

    // The level release is limited to 10 to 500000 ms and the RMS release to 10 to 50000 ms. The
    // middle case shows that a value within both ranges passes unchanged.
    const Case cases[] = { { 5.0f, 10.0f, 10.0f }, { 1500.0f, 1500.0f, 1500.0f }, { 600000.0f, 500000.0f, 50000.0f } };

    for (const auto& c : cases)
    {
        MeterFixture f (10.0f, c.releaseMs);
        EXPECT_EQ (f.meter.getLevelBallistics().releaseMs, c.levelMs) << c.releaseMs;
        EXPECT_EQ (f.meter.getRmsBallistics().releaseMs, c.rmsMs) << c.releaseMs;
        EXPECT_TRUE (f.meter.getRmsBallistics().sqrtOutput);
    }
}

TEST (StereoMeterBallistics, LevelsFallWithTimeNotWithPaints)
{
    MeterFixture f (0.01f, 1000.0f);
    f.frame (makeSine (1000.0, 1.0f, frameSamples * 2, rate));
    ASSERT_FLOAT_EQ (f.meter.getDisplayLevel (0), 1.0f);

    // This factor equals exp (-2 pi / 60), the share of the level left after one frame. Two silent
    // frames leave 0.811 of full scale.
    constexpr float c = 0.9005769f; // 1000 ms at 60 updates a second
    f.frame (f.silence());
    f.frame (f.silence());
    const auto afterTwo = f.meter.getDisplayLevel (0);
    EXPECT_NEAR (afterTwo, c * c, 1.0e-5f);

    // Repainting without moving the clock must not lower the level, however often the host asks
    // for a paint.
    for (int i = 0; i < 5; ++i)
        renderComponent (f.meter);

    EXPECT_NEAR (f.meter.getDisplayLevel (0), afterTwo, 1.0e-6f);

    // Two skipped frames plus the one added by frame() make three frame times in a single step.
    // With the two earlier frames that is five, so the level should be 0.9005769 to the fifth
    // power, about 0.592.
    f.meter.nowMs += 2.0 * frameMs;
    f.frame (f.silence());
    EXPECT_NEAR (f.meter.getDisplayLevel (0), c * c * c * c * c, 1.0e-5f);
}

TEST (StereoMeterHolds, HoldsOnlyGrowUntilAClickClearsThem)
{
    MeterFixture f;
    f.frame (makeSine (1000.0, 0.8f, frameSamples, rate));
    f.frame (makeSine (1000.0, 0.2f, frameSamples, rate));
    EXPECT_FLOAT_EQ (f.meter.getPeakHold (0), 0.8f);
    EXPECT_FLOAT_EQ (f.meter.getDisplayHold (1), 0.8f);
    EXPECT_EQ (f.meter.getMinimumHold (1), 0.0f); // the sine passes through 0

    f.meter.mouseDown (makeMouseDownEvent (f.meter));

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (f.meter.getPeakHold (ch), 0.0f) << ch;
        // The cleared minimum starts above full scale, so that an ordinary window's minimum is
        // lower and can replace it.
        EXPECT_EQ (f.meter.getMinimumHold (ch), 10.0f) << ch;
    }
}
