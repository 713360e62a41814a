/*
 * Checks look-and-feel classes that draw sliders and buttons from a film strip, one picture
 * holding many frames side by side or stacked. Synthetic strips are encoded as PNG in memory,
 * handed over as raw bytes, and the widget is painted into a transparent image without a window.
 * Most strips carry the frame number in the red channel, so a single pixel tells which frame was
 * chosen, and the painted area tells where it was put. The encoded bytes must stay at a fixed
 * address throughout, and widgets are detached from a look before it is destroyed.
 */
#include "varo/gui/StripButtonLookAndFeel.h"
#include "varo/gui/StripSliderLookAndFeel.h"

#include "support/ImageCoverage.h"
#include "support/Snapshot.h"

#include "support/JuceAssertionReporter.h"

#include <gtest/gtest.h>

#include <optional>

#include <cmath>
#include <deque>
#include <string>

using juce::varo::StripButtonLookAndFeel;
using juce::varo::StripSliderLookAndFeel;

namespace
{
/** The image cache keys pictures by data address, so every encoded strip
    stays at its own address for the whole run. */
const std::string& keepEncoded (const juce::Image& image)
{
    // Adding to the end of a deque leaves references to its existing elements valid, so the
    // returned strings can be held by reference. Nothing is removed, because a freed address could
    // be reused for another strip and the cache would then return the wrong picture.
    static std::deque<std::string> kept;
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    kept.emplace_back (static_cast<const char*> (out.getData()), out.getDataSize());
    return kept.back();
}

/** Frame i filled with red = i, so a drawn pixel names its frame. Rows (or
    columns) beyond the frames are white. */
juce::Image makeNumberedStrip (int frameWidth, int frameHeight, int frames, bool vertical, int leftOver = 0)
{
    // The surplus is added along the strip's running direction only: four 10 x 10 frames stacked
    // with 3 left over give a 10 x 43 picture.
    const auto width = vertical ? frameWidth : frameWidth * frames + leftOver;
    const auto height = vertical ? frameHeight * frames + leftOver : frameHeight;
    juce::Image strip (juce::Image::ARGB, width, height, true);
    juce::Graphics g (strip);
    g.fillAll (juce::Colours::white);

    for (int i = 0; i < frames; ++i)
    {
        // The number has to fit in eight bits, so a strip can number at most 256 frames. The
        // colour is opaque, which lets paintedBounds() tell drawn pixels from untouched ones, and
        // PNG is lossless, so the number survives encoding.
        g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) 40, (juce::uint8) 200));
        g.fillRect (vertical ? juce::Rectangle<int> (0, i * frameHeight, frameWidth, frameHeight)
                             : juce::Rectangle<int> (i * frameWidth, 0, frameWidth, frameHeight));
    }

    return strip;
}

// Joins a look and a slider that uses it, and paints the slider off-screen at a given range and
// value.
struct StripKnob
{
    StripKnob (const std::string& data, int frames, float scale, bool vertical, int width, int height)
        : look (data.data(), (int) data.size(), frames, scale, vertical)
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        // Without a text box the whole of the slider's bounds is left to the knob, so expected
        // positions follow from the slider's size alone.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setLookAndFeel (&look);
        slider.setBounds (0, 0, width, height);
    }

    ~StripKnob() { slider.setLookAndFeel (nullptr); }

    juce::Image render (double minimum, double maximum, double value)
    {
        // The range comes first because a slider limits a new value to its current range: 7.5
        // would be cut short before the range reaches 10. An interval of 0 leaves values
        // unsnapped, which the cases close to a rounding boundary need.
        slider.setRange (minimum, maximum, 0.0);
        slider.setValue (value, juce::dontSendNotification);
        // The image starts fully transparent, so a pixel with non-zero alpha must have been
        // painted.
        juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
        juce::Graphics g (image);
        slider.paintEntireComponent (g, false);
        return image;
    }

    // Reads the frame number from the middle pixel. The frame is drawn centred, so this works for
    // frames much smaller than the slider: an 8 x 6 frame in 40 x 30 covers x 16 to 23 and y 12 to
    // 17, and the pixel read is (20, 15).
    int frameShown (double minimum, double maximum, double value)
    {
        const auto image = render (minimum, maximum, value);
        return image.getPixelAt (slider.getWidth() / 2, slider.getHeight() / 2).getRed();
    }

    // Declared before the slider so that it is destroyed after it. The destructor has already
    // detached the two by then.
    StripSliderLookAndFeel look;
    juce::Slider slider;
};

struct FrameCase
{
    double minimum, maximum, value;
    int frame;
};

// Returns the smallest rectangle around the pixels with non-zero alpha. The first such pixel
// starts the box and later ones extend it; an image with nothing painted gives an empty rectangle.
juce::Rectangle<int> paintedBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}
} // namespace

TEST (StripSliderLookAndFeel, PositionPicksTheNearestFrame)
{
    static const auto& vertical101 = keepEncoded (makeNumberedStrip (8, 6, 101, true));
    static const auto& horizontal4 = keepEncoded (makeNumberedStrip (6, 8, 4, false));
    static const auto& single = keepEncoded (makeNumberedStrip (8, 8, 1, true));

    struct StripCase
    {
        const char* name;
        const std::string& data;
        int frames;
        bool vertical;
        std::vector<FrameCase> cases;
    };

    // The position is scaled by the frame count minus one and rounded: with 101 frames, 0.004
    // gives 0.4 and frame 0, while 0.006 gives 0.6 and frame 1. A range such as -1 to 2, which
    // starts below 0 and ends above 1, uses the value modulo 1 instead, so -0.25 becomes 0.75 and
    // frame 75. With four frames, 1.75 becomes 0.75 x 3 = 2.25 and frame 2.
    const StripCase strips[] = {
        { "vertical, 101 frames",
          vertical101,
          101,
          true,
          {
              { 0.0, 1.0, 0.0, 0 },
              { 0.0, 1.0, 1.0, 100 },
              { 0.0, 1.0, 0.5, 50 },
              { 0.0, 1.0, 0.004, 0 },
              { 0.0, 1.0, 0.006, 1 },
              { 0.0, 1.0, 0.333, 33 },
              { 0.0, 1.0, 0.999, 100 },
              { 0.0, 10.0, 7.5, 75 }, // starts at 0: proportional
              { -5.0, 0.5, -2.25, 50 }, // ends below 1: proportional
              { -1.0, 2.0, 1.25, 25 }, // endless: the value modulo 1
              { -1.0, 2.0, -0.25, 75 },
              { -1.0, 2.0, 1.0, 0 },
              { -1.0, 2.0, 0.0, 0 },
              { -1.0, 2.0, 0.5, 50 },
              { -1.0, 2.0, 1.999, 100 },
          } },
        { "horizontal, 4 frames",
          horizontal4,
          4,
          false,
          {
              { 0.0, 1.0, 0.0, 0 },
              { 0.0, 1.0, 1.0 / 3.0, 1 },
              { 0.0, 1.0, 2.0 / 3.0, 2 },
              { 0.0, 1.0, 1.0, 3 },
              { 0.0, 3.0, 2.0, 2 },
              { -1.0, 2.0, 1.75, 2 },
          } },
        { "1 frame",
          single,
          1,
          true,
          {
              { 0.0, 1.0, 0.0, 0 },
              { 0.0, 1.0, 1.0, 0 },
              { -1.0, 2.0, 1.75, 0 },
          } },
    };

    for (const auto& strip : strips)
    {
        // One knob serves all cases of a strip, so each case also shows that nothing of the
        // previous range or value lingers.
        StripKnob knob (strip.data, strip.frames, 1.0f, strip.vertical, 40, 30);

        for (const auto& c : strip.cases)
            EXPECT_EQ (knob.frameShown (c.minimum, c.maximum, c.value), c.frame)
                << strip.name << ": range " << c.minimum << ".." << c.maximum << ", value " << c.value;
    }
}

TEST (StripSliderLookAndFeel, FrameSizeFollowsTheStripAndTheCount)
{
    struct Case
    {
        const char* name;
        juce::Image strip;
        int frames;
        bool vertical;
        int frameWidth, frameHeight;
    };

    // The frame size along the strip is a whole-number division: 43 pixels over 4 frames give 10,
    // and the remaining 3 are ignored. A count of 0 is treated as 1, so the whole 16 x 16 picture
    // is the frame.
    const Case cases[] = {
        { "vertical", makeNumberedStrip (64, 32, 4, true), 4, true, 64, 32 },
        { "vertical with 3 rows over", makeNumberedStrip (10, 10, 4, true, 3), 4, true, 10, 10 },
        { "horizontal", makeNumberedStrip (32, 64, 4, false), 4, false, 32, 64 },
        { "horizontal with 3 columns over", makeNumberedStrip (10, 10, 4, false, 3), 4, false, 10, 10 },
        { "no frames counts as one", makeNumberedStrip (16, 16, 1, true), 0, true, 16, 16 },
    };

    for (const auto& c : cases)
    {
        const auto& data = keepEncoded (c.strip);
        // A count below one is a programming error the look survives.
        std::optional<JuceAssertionReporter::Expected> misuse;

        if (c.frames < 1)
            misuse.emplace();

        const StripSliderLookAndFeel look (data.data(), (int) data.size(), c.frames, 1.0f, c.vertical);
        // The expectation covers the constructor call alone and ends before the getters run.
        misuse.reset();
        EXPECT_EQ (look.getFrameWidth(), c.frameWidth) << c.name;
        EXPECT_EQ (look.getFrameHeight(), c.frameHeight) << c.name;
    }
}

TEST (StripSliderLookAndFeel, LeftOverRowsAreNeverDrawn)
{
    static const auto& data = keepEncoded (makeNumberedStrip (10, 10, 4, true, 3));
    StripKnob knob (data, 4, 1.0f, true, 10, 10);
    // The maximum picks frame 3, rows 30 to 39 of a 43-row strip, right next to the white surplus.
    // The slider has the size of a frame, so a single white row slipping in would fail the
    // comparison.
    const auto last = knob.render (0.0, 1.0, 1.0);

    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_TRUE (pixelIs (last, x, y, juce::Colour ((juce::uint8) 3, (juce::uint8) 40, (juce::uint8) 200))) << x << ", " << y;
}

TEST (StripSliderLookAndFeel, ScaledFrameIsCentredInTheSlider)
{
    static const auto& data = keepEncoded (makeNumberedStrip (128, 128, 3, true));

    struct Case
    {
        float scale;
        int width, height;
        juce::Rectangle<int> drawn;
    };

    // The scaled size is rounded first, then centred: 128 x 0.5 = 64, and (200 - 64) / 2 = 68.
    // With 83 pixels the offsets are 58.5 and 33.5, and the half pixel is dropped, giving 58 and
    // 33.
    const Case cases[] = {
        { 0.5f, 200, 150, { 68, 43, 64, 64 } },
        { 0.65f, 200, 150, { 58, 33, 83, 83 } }, // 83.2 rounds to 83
        { 1.0f, 128, 128, { 0, 0, 128, 128 } },
        { 1.0f, 100, 100, { 0, 0, 100, 100 } }, // larger than the slider: clipped, centred (-14)
    };

    for (const auto& c : cases)
    {
        StripKnob knob (data, 3, c.scale, true, c.width, c.height);
        EXPECT_EQ (paintedBounds (knob.render (0.0, 1.0, 0.5)), c.drawn) << "scale " << c.scale << " in " << c.width << " x " << c.height;
    }
}

TEST (StripSliderLookAndFeel, UndecodableDataDrawsNothing)
{
    static const std::string garbage = "not a picture at all, just some bytes";
    StripKnob knob (garbage, 16, 1.0f, true, 40, 40);

    // Data that cannot be decoded leaves a frame size of zero, and painting with it must leave the
    // image untouched rather than fail.
    EXPECT_EQ (knob.look.getFrameWidth(), 0);
    EXPECT_EQ (knob.look.getFrameHeight(), 0);
    EXPECT_TRUE (regionIsTransparent (knob.render (0.0, 1.0, 0.5), { 0, 0, 40, 40 }));
}

TEST (StripSliderLookAndFeel, InstancesOnTheSameDataShareOneDecodedPicture)
{
    static const auto& data = keepEncoded (makeNumberedStrip (8, 8, 8, true));
    const StripSliderLookAndFeel a (data.data(), (int) data.size(), 8, 1.0f);
    const StripSliderLookAndFeel b (data.data(), (int) data.size(), 8, 0.5f);

    // Checked first, since two invalid images would both return a null pixel pointer and pass the
    // comparison below. The two looks differ in scale, so the shared picture must be the unscaled
    // one.
    ASSERT_TRUE (a.getStripImage().isValid());
    EXPECT_EQ (a.getStripImage().getPixelData(), b.getStripImage().getPixelData());
}

TEST (StripButtonLookAndFeel, ToggleStateInversionAndPressPickTheFrame)
{
    static const auto& vertical = keepEncoded (makeNumberedStrip (20, 10, 2, true));
    static const auto& horizontal = keepEncoded (makeNumberedStrip (10, 20, 2, false));

    struct Case
    {
        bool toggleButton;
        bool on, inverted, down;
        int frame;
    };

    // Inversion swaps the toggle state first; on a toggle button a press then forces frame 1. That
    // is why on, inverted and down gives 1 there, while the same state on a text button gives 0.
    const Case cases[] = {
        // A toggle button also shows "on" while held down.
        { true, false, false, false, 0 },
        { true, true, false, false, 1 },
        { true, false, false, true, 1 },
        { true, false, true, false, 1 },
        { true, true, true, false, 0 },
        { true, true, true, true, 1 },
        // Other buttons follow the toggle state alone.
        { false, false, false, false, 0 },
        { false, true, false, false, 1 },
        { false, false, false, true, 0 },
        { false, false, true, false, 1 },
        { false, true, true, true, 0 },
    };

    for (const auto* data : { &vertical, &horizontal })
    {
        // The strips are told apart by address, which works because the loop runs over pointers to
        // the two static strings.
        const auto isVertical = data == &vertical;

        for (const auto& c : cases)
        {
            StripButtonLookAndFeel look (data->data(), (int) data->size(), 1.0f, isVertical, c.inverted);
            juce::ToggleButton toggle ("caption");
            juce::TextButton text ("caption");
            juce::Button& button = c.toggleButton ? static_cast<juce::Button&> (toggle) : text;

            button.setLookAndFeel (&look);
            button.setBounds (0, 0, 30, 30);
            button.setToggleState (c.on, juce::dontSendNotification);
            button.setState (c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);

            juce::Image image (juce::Image::ARGB, 30, 30, true);
            {
                // The inner scope ends the Graphics object before the pixels are read, so that all
                // drawing has reached the image.
                juce::Graphics g (image);
                button.paintEntireComponent (g, false);
            }
            button.setLookAndFeel (nullptr);

            const auto label = juce::String (c.toggleButton ? "toggle" : "text") + (c.on ? " on" : " off")
                               + (c.inverted ? ", inverted" : "") + (c.down ? ", down" : "") + (isVertical ? "" : ", horizontal strip");

            EXPECT_EQ (image.getPixelAt (15, 15).getRed(), c.frame) << label;
            // The frame alone, centred: no caption, no tick box around it.
            EXPECT_EQ (paintedBounds (image), isVertical ? juce::Rectangle<int> (5, 10, 20, 10) : juce::Rectangle<int> (10, 5, 10, 20)) << label;
        }
    }
}

TEST (StripSliderLookAndFeel, RendersAKnobRow)
{
    // A synthetic 64-frame knob: a disc with a pointer sweeping 300 degrees.
    constexpr int frames = 64, size = 64;
    // Frames are stacked into a picture of 64 x 4096 pixels. The cells start transparent and stay
    // so outside the disc, so the row's background shows around each knob.
    juce::Image strip (juce::Image::ARGB, size, size * frames, true);
    {
        juce::Graphics g (strip);

        for (int i = 0; i < frames; ++i)
        {
            const juce::Rectangle<float> cell (0.0f, (float) (i * size), (float) size, (float) size);
            const auto disc = cell.reduced (6.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a6470), disc.getTopLeft(), juce::Colour (0xff23272c), disc.getBottomRight(), false));
            g.fillEllipse (disc);
            g.setColour (juce::Colour (0xff0e1013));
            g.drawEllipse (disc, 2.0f);

            // Dividing by frames - 1 makes the last frame reach the end of the sweep: frame 0 is
            // at -150 degrees and frame 63 at +150.
            const auto angle = juce::degreesToRadians (-150.0f + 300.0f * (float) i / (float) (frames - 1));
            const auto centre = cell.getCentre();
            // Zero degrees points straight up, because y grows downwards and the cosine is
            // negated. At -150 degrees the offset is (-0.5, 0.87), so the pointer starts at the
            // lower left.
            const auto tip = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (disc.getWidth() * 0.42f);
            g.setColour (juce::Colour (0xfff2c14e));
            g.drawLine ({ centre + (tip - centre) * 0.35f, tip }, 4.0f);
        }
    }

    static const auto& data = keepEncoded (strip);
    StripSliderLookAndFeel look (data.data(), (int) data.size(), frames, 0.75f);

    juce::Component row;
    row.setSize (6 * 70, 70);
    // The array owns the sliders and the row only shows them. Being declared after the row, the
    // array is destroyed first, and the sliders leave their parent while it still exists.
    juce::OwnedArray<juce::Slider> knobs;

    for (int i = 0; i < 6; ++i)
    {
        auto* knob = knobs.add (new juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox));
        knob->setLookAndFeel (&look);
        knob->setRange (0.0, 1.0);
        // The values run from 0 to 1 in steps of 0.2, which spreads the six knobs over the strip:
        // 0.2 x 63 = 12.6 picks frame 13, and the last knob shows frame 63.
        knob->setValue (i / 5.0, juce::dontSendNotification);
        knob->setBounds (i * 70, 0, 70, 70);
        row.addAndMakeVisible (knob);
    }

    const auto image = renderComponent (row);

    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);

    // Each 48-pixel knob sits in the middle of its 70-pixel cell.
    const juce::Colour background (0xff202428);

    // A frame of 64 x 0.75 = 48 pixels in a 70-pixel cell starts at 11, so offset 10 is the last
    // pixel outside it. Offset 35 is the knob's middle, where the disc is painted.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE (pixelIs (image, i * 70 + 35, 35, background)) << i;
        EXPECT_TRUE (pixelIs (image, i * 70 + 10, 35, background)) << i;
        EXPECT_TRUE (pixelIs (image, i * 70 + 35, 10, background)) << i;
    }

    EXPECT_TRUE (saveSnapshot (image, "strip-knob-row"));
}
