/*
 * Checks the volume meter by painting it into an image and reading pixels back. A ProductMeter
 * holds a configured meter: show or showDb feeds it one block of constant level and updates it at
 * once, then draw paints the current state into a fresh image. The tests measure painted columns
 * and probe single pixels for bar geometry, both decibel scales, clip boxes and peak text. The
 * last two cover a meter too short for bars and one that was not prepared.
 */
#include "plugin/editor/MarivelMarivelVolumeMeter.h"

#include "support/ImageCoverage.h"
#include "support/SyntheticMouseEvent.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour inputLevelColour { 0xbf00cffe };
const juce::Colour productClipColour { 0xbfff0000 };
// Same alpha byte as in both colours above, so a change of alpha there has to be made here too.
constexpr juce::uint8 barAlpha = 0xbf;

// The two bars of a 50 x 490 product meter.
constexpr int barX[] = { 4, 27 };
// Gives columns 4 to 22 and 27 to 45, with 4 clear columns at each side and 4 between the bars.
constexpr int barWidth = 19;
constexpr int barTop = 16;
constexpr int barBottom = 486;
// 486 - 16 rows, kept as a float because shares of it can end inside a row: a quarter is 117.5.
constexpr float barLength = 470.0f;

/** A meter set up as the product editor sets up its input meter. */
struct ProductMeter
{
    // The bar constants above hold for the default size only.
    explicit ProductMeter (int width = 50, int height = 490)
    {
        meter.levelColour = inputLevelColour;
        meter.clipColour = productClipColour;
        // With a fully transparent background, a pixel that is not transparent must come from a
        // bar, a clip box or the peak text.
        meter.backgroundColour = juce::Colour (0x00000000);
        meter.vertical = true;
        meter.reductionMode = false;
        meter.showPeakText = false;
        meter.setBounds (0, 0, width, height);
        meter.prepare (44100.0);
        meter.setRefreshRate (62.5);
    }

    // Feeds 64 equal samples per channel and then calls updateFromFifo directly, so the new level
    // is in place on return and a test can draw without waiting for a timer.
    void show (float left, float right)
    {
        juce::AudioBuffer<float> block (2, 64);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), left, 64);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), right, 64);
        meter.pushSamples (juce::dsp::AudioBlock<float> (block));
        meter.updateFromFifo();
    }

    // The -300 dB floor replaces JUCE's default of -100 dB, so -120 dB still becomes a gain of
    // 0.000001 while -300 dB becomes exactly 0.
    void showDb (float left, float right)
    {
        show (juce::Decibels::decibelsToGain (left, -300.0f), juce::Decibels::decibelsToGain (right, -300.0f));
    }

    juce::Image draw()
    {
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        meter.paint (g);
        return image;
    }

    MarivelMarivelVolumeMeter meter;
};
} // namespace

TEST (MarivelMarivelVolumeMeter, BarsSitAtTheProductGeometry)
{
    ProductMeter m;
    m.show (0.99999f, 0.99999f); // a hair below full scale: a full bar without a clip
    const auto image = m.draw();

    for (auto x : barX)
    {
        // 0.99999 is about 0.00009 dB below full scale, which shortens the bar by only some 0.002
        // pixels and so stays within the tolerance.
        for (int column = x; column < x + barWidth; ++column)
            ASSERT_NEAR (paintedLengthDown (image, column, 0, 490, barAlpha), barLength, 0.01f) << column;

        EXPECT_TRUE (pixelIs (image, x, barTop, inputLevelColour));
        EXPECT_TRUE (pixelIs (image, x + barWidth - 1, barBottom - 1, inputLevelColour));
        EXPECT_TRUE (regionIsTransparent (image, { x, 0, barWidth, barTop }));
        EXPECT_TRUE (regionIsTransparent (image, { x, barBottom, barWidth, 490 - barBottom }));
    }

    // Margins and the gap between the bars stay clear.
    EXPECT_TRUE (regionIsTransparent (image, { 0, 0, 4, 490 }));
    EXPECT_TRUE (regionIsTransparent (image, { 23, 0, 4, 490 }));
    EXPECT_TRUE (regionIsTransparent (image, { 46, 0, 4, 490 }));
}

TEST (MarivelMarivelVolumeMeter, LevelsFillTheirShareOfTheBar)
{
    struct Case
    {
        float db;
        float share;
    };

    // Quarters from the -80 dB floor to -48, -18, -6 and 0 dB.
    const Case cases[] = {
        { -300.0f, 0.0f }, // silence
        { -80.0f, 0.0f },
        { -64.0f, 0.125f },
        { -48.0f, 0.25f },
        { -33.0f, 0.375f },
        { -18.0f, 0.5f },
        { -12.0f, 0.625f },
        { -6.0f, 0.75f },
        { -3.0f, 0.875f },
        { 0.0f, 1.0f },
        { 6.0f, 1.0f },
    };

    // A new meter for each case keeps a held peak or clip from reaching the next one.
    for (const auto& c : cases)
    {
        ProductMeter m;
        m.showDb (c.db, c.db);
        const auto image = m.draw();

        for (auto x : barX)
        {
            // Column x + 9 is the middle of the bar. Lengths include part rows: -33 dB lies
            // halfway from -48 to -18, so 0.375 * 470 = 176.25. Measuring from barTop leaves out
            // the clip boxes.
            EXPECT_NEAR (paintedLengthDown (image, x + 9, barTop, barBottom, barAlpha), c.share * barLength, 0.05f) << c.db << " dB";

            // Bars grow from the bottom.
            if (c.share > 0.0f)
            {
                EXPECT_TRUE (pixelIs (image, x + 9, barBottom - 1, inputLevelColour)) << c.db << " dB";
            }
        }
    }
}

TEST (MarivelMarivelVolumeMeter, SilentChannelDrawsNoBar)
{
    ProductMeter m;
    m.show (0.5f, 0.0f);
    const auto image = m.draw();

    EXPECT_GT (paintedLengthDown (image, barX[0] + 9, 0, 490, barAlpha), 0.0f);
    EXPECT_TRUE (regionIsTransparent (image, { barX[1], 0, barWidth, 490 }));
}

TEST (MarivelMarivelVolumeMeter, ClipBoxesShowUntilTheMeterIsClicked)
{
    ProductMeter m;
    // Only the left channel reaches full scale, yet both boxes are expected below, as the clip
    // state belongs to the whole meter.
    m.show (1.0f, 0.25f);
    ASSERT_TRUE (m.meter.isClipped());

    auto image = m.draw();

    for (auto x : barX)
    {
        // Clip boxes (x, 4, 19, 8); the bar keeps its own colour.
        for (int y = 4; y < 12; ++y)
            for (int column = x; column < x + barWidth; ++column)
                ASSERT_TRUE (pixelIs (image, column, y, productClipColour)) << column << ", " << y;

        EXPECT_TRUE (regionIsTransparent (image, { x, 0, barWidth, 4 }));
        EXPECT_TRUE (regionIsTransparent (image, { x, 12, barWidth, 4 }));
        EXPECT_TRUE (pixelIs (image, x + 9, barBottom - 1, inputLevelColour));
    }

    // Still there once the audio falls back.
    m.show (0.1f, 0.1f);
    image = m.draw();
    EXPECT_TRUE (pixelIs (image, 10, 8, productClipColour));

    // A click must drop the held clip. The level is still 0.1, so only the area above the bars is
    // expected to be clear.
    m.meter.mouseDown (makeMouseDownEvent (m.meter));
    image = m.draw();
    EXPECT_TRUE (regionIsTransparent (image, { 0, 0, 50, barTop }));
}

TEST (MarivelMarivelVolumeMeter, ReductionModeHangsFromTheTopOnItsOwnScale)
{
    struct Case
    {
        float db;
        float share;
    };

    // Quarters from the -30 dB floor to -18, -8, -3 and 0 dB.
    const Case cases[] = { { -30.0f, 0.0f }, { -24.0f, 0.125f }, { -18.0f, 0.25f }, { -8.0f, 0.5f }, { -3.0f, 0.75f }, { 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        ProductMeter m;
        // The same input now gives another length: -18 dB fills a quarter here but half the bar in
        // level mode.
        m.meter.reductionMode = true;
        m.showDb (c.db, c.db);
        const auto image = m.draw();

        EXPECT_NEAR (paintedLengthDown (image, 13, barTop, barBottom, barAlpha), c.share * barLength, 0.05f) << c.db << " dB";

        if (c.share > 0.0f)
        {
            // The bar's part row is at its lower end in this mode, so the top row is the one with
            // the full colour.
            EXPECT_TRUE (pixelIs (image, 13, barTop, inputLevelColour)) << c.db << " dB";
        }
    }
}

TEST (MarivelMarivelVolumeMeter, PeakTextTakesTheTopStrip)
{
    struct Case
    {
        float holdDb;
        bool reduction;
        bool textExpected;
    };

    // Reduction mode hides the text but must still keep the strip free: a bar hanging from row 16
    // would paint rows 16 to 19 and fail the check.
    const Case cases[] = { { -6.0f, false, true }, { -120.0f, false, false }, { -6.0f, true, false } };

    for (const auto& c : cases)
    {
        ProductMeter m;
        m.meter.showPeakText = true;
        m.meter.reductionMode = c.reduction;
        m.showDb (c.holdDb, c.holdDb);
        const auto image = m.draw();

        EXPECT_EQ (! regionIsTransparent (image, { 0, 0, 50, 20 }), c.textExpected) << c.holdDb;
    }

    // Without a top margin the bars run from 20 + 12 down to 486.
    ProductMeter m;
    m.meter.showPeakText = true;
    m.show (1.0f, 1.0f);
    const auto image = m.draw();
    EXPECT_TRUE (pixelIs (image, 10, 20, productClipColour));
    // The clip box keeps its 8 rows but moves below the text strip, to rows 20 to 27. Measuring
    // from 28 leaves it out, and 486 - 32 gives the 454.
    EXPECT_TRUE (pixelIs (image, 10, 27, productClipColour));
    EXPECT_NEAR (paintedLengthDown (image, 10, 28, 490, barAlpha), 454.0f, 0.01f);
    EXPECT_TRUE (pixelIs (image, 10, 32, inputLevelColour));
}

TEST (MarivelMarivelVolumeMeter, TooShortForBarsDrawsNothing)
{
    // With the bottom margin of 4, the bars would have to end at row 6, above their start at 16.
    // Full scale input must not bring up the clip boxes either.
    ProductMeter m (50, 10);
    m.show (1.0f, 1.0f);
    EXPECT_TRUE (regionIsTransparent (m.draw(), { 0, 0, 50, 10 }));
}

TEST (MarivelMarivelVolumeMeter, UnpreparedMeterDrawsOnlyTheBackground)
{
    MarivelMarivelVolumeMeter meter;
    meter.backgroundColour = juce::Colours::black;
    meter.setBounds (0, 0, 50, 490);

    juce::Image image (juce::Image::ARGB, 50, 490, true);
    juce::Graphics g (image);
    meter.paint (g);

    // Steps of 7 rows and 3 columns still land in both bars and in the rows where clip boxes would
    // be.
    for (int y = 0; y < 490; y += 7)
        for (int x = 0; x < 50; x += 3)
            ASSERT_TRUE (pixelIs (image, x, y, juce::Colours::black, 0)) << x << ", " << y;
}
