/*
 * Decodes the pictures linked into the binary and measures their pixels against the sizes, formats
 * and positions that the editor's layout uses. A resource name goes through `resource()` to raw
 * bytes and through `decode()` to an image; strips then go through `frameOf()`, which cuts out one
 * square cell. Geometry such as the sweep, the safe radius, the seats and the click areas comes
 * from `ArtworkLayout`, so a change there can fail these tests with the pictures untouched. The
 * tests share only constant tables and can run in any order.
 */
#include <BinaryData.h>

#include "tools/artwork/ArtworkLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct PictureFormat
{
    // The identifier that `BinaryData::getNamedResource` looks up, not a path.
    const char* resource;
    // The whole image, so a strip's height covers all its frames: 128 frames of 256 pixels make
    // 32768.
    int width, height;
    // Checked twice, against the colour type stored in the PNG and against the decoded image.
    bool alpha;
    // 1 marks a still picture. Anything higher turns on the stacking check and keeps the row out
    // of the test for clear margins.
    int frames;
};

// Sizes, pixel formats and frame counts the editor relies on.
const PictureFormat pictureFormats[] = {
    { "Background_png", 1920, 980, false, 1 },
    { "BackgroundPedal_png", 1920, 980, true, 1 },
    { "Knob256x256128_png", 256, 32768, true, 128 },
    { "Knob160x160128_png", 160, 20480, true, 128 },
    { "Knob128x128128_png", 128, 16384, true, 128 },
    { "SmallKnob364x64128_png", 64, 8192, true, 128 },
    { "switchs_metal64_png", 64, 128, true, 2 },
    { "switchs_colour_metal64_png", 64, 256, true, 4 },
    { "Logo_png", 229, 32, true, 1 },
    { "LogoOrbelTF26_png", 74, 40, false, 1 },
    { "LogoMarivelMarivel_png", 300, 70, true, 1 },
};

// A view of bytes compiled into the program: nothing here owns or frees them. An unknown name
// leaves `data` null.
struct Resource
{
    const char* data = nullptr;
    int size = 0;
};

Resource resource (const char* name)
{
    Resource r;
    r.data = BinaryData::getNamedResource (name, r.size);
    return r;
}

juce::Image decode (const char* name)
{
    const auto r = resource (name);
    // An unknown name and bytes that cannot be decoded both end as an invalid image, so callers
    // need only one check.
    return r.data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
}

juce::Image frameOf (const juce::Image& strip, int frame)
{
    const auto side = strip.getWidth();
    // Cells are as wide as the strip and stacked downwards: frame 3 of a strip 64 wide starts at y
    // = 192.
    return strip.getClippedImage ({ 0, frame * side, side, side });
}

/** Where a knob frame's pointer points, in degrees clockwise from twelve
    o'clock: the centroid of its aqua paint, weighted by how aqua each pixel
    is, so that anti-aliased edges move it smoothly. */
float pointerDegrees (const juce::Image& frame)
{
    const auto c = 0.5f * (float) frame.getWidth();
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto p = frame.getPixelAt (x, y);
            // Grey and white weigh 0 because red equals the other channels; opaque pure aqua
            // weighs 1. Alpha is multiplied in because `getPixelAt` returns the colour without
            // premultiplication.
            const auto w = (float) juce::jmax (0, juce::jmin (p.getGreen(), p.getBlue()) - p.getRed()) / 255.0f * p.getFloatAlpha();
            // Faint tints are dropped, since many of them across the knob's face could outweigh
            // the small pointer.
            if (w < 0.15f)
                continue;
            sx += w * ((float) x + 0.5f - c);
            sy += w * ((float) y + 0.5f - c);
            n += w;
        }
    // Image y grows downwards, so negating it puts zero at the top and makes clockwise positive:
    // paint straight to the right gives 90. The sums need no division by n, as only their ratio
    // sets the angle. Less than two full pixels' worth of aqua counts as no pointer and gives NaN.
    return n < 2 ? std::nanf ("") : (float) juce::radiansToDegrees (std::atan2 (sx, -sy));
}

// The weights add up to 1, so the result runs from 0 for black to 255 for white; alpha is ignored.
float luma (juce::Colour c) { return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue(); }

int pngColourType (const char* name)
{
    // IHDR follows the 8-byte signature: length, type, width, height, depth, then colour type.
    const auto r = resource (name);
    // 8 + 4 + 4 + 4 + 4 + 1 = 25 bytes come before the colour type. The -1 for short or absent
    // data matches neither expected type.
    return r.size > 25 ? (int) (juce::uint8) r.data[25] : -1;
}
} // namespace

//==============================================================================
TEST (EmbeddedPictures, DecodeWithTheirSizeFormatAndFrames)
{
    for (const auto& f : pictureFormats)
    {
        SCOPED_TRACE (f.resource);
        const auto image = decode (f.resource);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), f.width);
        EXPECT_EQ (image.getHeight(), f.height);
        // 2 = RGB, 6 = RGBA, 8 bits a channel.
        EXPECT_EQ (pngColourType (f.resource), f.alpha ? 6 : 2);
        EXPECT_EQ (image.hasAlphaChannel(), f.alpha);
        // Frames stack into square cells with nothing left over.
        if (f.frames > 1)
        {
            // Four frames of 64 pixels need a height of 256. The height was compared with the
            // image above, so checking the table row is enough.
            EXPECT_EQ (f.height, f.frames * f.width);
        }
    }
}

TEST (EmbeddedPictures, TransparentPicturesHoldSomethingAndLeaveMarginsClear)
{
    for (const auto& f : pictureFormats)
    {
        // Strips are left to the safe radius test, which looks at every cell rather than at the
        // image as a whole.
        if (! f.alpha || f.frames > 1)
            continue;
        SCOPED_TRACE (f.resource);
        const auto image = decode (f.resource);
        int opaque = 0, clear = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y).getAlpha();
                opaque += a > 200 ? 1 : 0;
                clear += a == 0 ? 1 : 0;
            }
        // More than 2% must be nearly opaque and more than 10% fully clear. For the 229 x 32 logo
        // that is over 146 and over 732 of its 7328 pixels.
        EXPECT_GT (opaque, image.getWidth() * image.getHeight() / 50);
        EXPECT_GT (clear, image.getWidth() * image.getHeight() / 10);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }
}

TEST (EmbeddedPictures, KnobPointersTurnSmoothlyThroughTheSweep)
{
    // 128 frames have 127 gaps between them, so the first and last frames land on the two ends of
    // the sweep.
    constexpr float step = ArtworkLayout::sweepDegrees / 127.0f;

    for (const auto* name : { "Knob256x256128_png", "Knob160x160128_png", "Knob128x128128_png", "SmallKnob364x64128_png" })
    {
        SCOPED_TRACE (name);
        const auto strip = decode (name);
        ASSERT_TRUE (strip.isValid());

        auto previous = pointerDegrees (frameOf (strip, 0));
        EXPECT_NEAR (previous, -0.5f * ArtworkLayout::sweepDegrees, 2.0f);

        for (int frame = 1; frame < 128; ++frame)
        {
            const auto degrees = pointerDegrees (frameOf (strip, frame));
            // Stops here because a NaN would be carried into `previous` and spoil the next
            // comparison too.
            ASSERT_FALSE (std::isnan (degrees)) << "frame " << frame;
            // Plain subtraction works only while the angles stay clear of the jump from 180 to
            // -180 at the bottom of the knob.
            EXPECT_NEAR (degrees - previous, step, 0.35f * step) << "frame " << frame;
            previous = degrees;
        }

        // Small errors allowed at each step could add up over 127 steps, so the far end is checked
        // on its own.
        EXPECT_NEAR (previous, 0.5f * ArtworkLayout::sweepDegrees, 2.0f);
    }
}

TEST (EmbeddedPictures, StripFramesAreTransparentOutsideTheSafeRadius)
{
    for (const auto* name : { "Knob256x256128_png", "Knob160x160128_png", "Knob128x128128_png", "SmallKnob364x64128_png", "switchs_metal64_png", "switchs_colour_metal64_png" })
    {
        SCOPED_TRACE (name);
        const auto strip = decode (name);
        const auto side = strip.getWidth();
        const auto centre = 0.5f * (float) side;
        const auto safe = ArtworkLayout::safeFraction * centre;
        int strays = 0, inside = 0;

        for (int frame = 0; frame < strip.getHeight() / side; ++frame)
        {
            const auto image = frameOf (strip, frame);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const auto r = std::hypot ((float) x + 0.5f - centre, (float) y + 0.5f - centre);
                    const auto a = image.getPixelAt (x, y).getAlpha();
                    strays += r > safe && a != 0 ? 1 : 0;
                    inside += r < 0.5f * safe && a == 255 ? 1 : 0;
                }
        }

        EXPECT_EQ (strays, 0);
        // And the knob itself is there, opaque, in every frame.
        EXPECT_GT (inside, (strip.getHeight() / side) * (int) (0.7f * 3.14159f * 0.25f * safe * safe));
    }
}

TEST (EmbeddedPictures, LampsReadAtAGlance)
{
    const auto feed = decode ("switchs_metal64_png");
    // Frame 0 is the unlit lamp and frame 1 the lit one; adding 64 reaches the same spot one cell
    // lower.
    const auto off = feed.getPixelAt (32, 34), on = feed.getPixelAt (32, 64 + 34);
    EXPECT_LT (luma (off), 60.0f);
    EXPECT_GT (luma (on), 170.0f);

    // The four engine colours, each lit, told apart by hue alone.
    const auto engine = decode ("switchs_colour_metal64_png");
    const struct
    {
        const char* colour;
        float hueLow, hueHigh;
    } lamps[] = { { "orange", 15, 45 }, { "green", 110, 160 }, { "blue", 195, 230 }, { "purple", 255, 295 } };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (lamps[i].colour);
        // The mean colour of the glass, round the hot white core.
        float r = 0, g = 0, b = 0, n = 0;
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x)
            {
                const auto d = std::hypot ((float) x - 31.5f, (float) y - 31.5f);
                // 31.5 is the middle of a 64-pixel cell in pixel indices. The ring from 7 to 13
                // around it fits inside the 16 to 47 loop, so n cannot be zero.
                if (d < 7.0f || d > 13.0f)
                    continue;
                const auto p = engine.getPixelAt (x, i * 64 + y);
                r += p.getFloatRed();
                g += p.getFloatGreen();
                b += p.getFloatBlue();
                n += 1;
            }
        const auto mean = juce::Colour::fromFloatRGBA (r / n, g / n, b / n, 1.0f);
        // Hue means little in a near-grey colour, so saturation has to hold for the hue limits
        // below to say anything.
        EXPECT_GT (mean.getSaturation(), 0.45f);
        EXPECT_GT (mean.getBrightness(), 0.7f);
        EXPECT_GE (mean.getHue() * 360.0f, lamps[i].hueLow);
        EXPECT_LE (mean.getHue() * 360.0f, lamps[i].hueHigh);
    }
}

TEST (EmbeddedPictures, PedalLayerEqualsTheBackgroundWhereOpaque)
{
    const auto background = decode ("Background_png");
    const auto pedal = decode ("BackgroundPedal_png");
    ASSERT_TRUE (background.isValid() && pedal.isValid());

    int opaque = 0, clear = 0, different = 0;
    for (int y = 0; y < pedal.getHeight(); ++y)
        for (int x = 0; x < pedal.getWidth(); ++x)
        {
            const auto p = pedal.getPixelAt (x, y);
            if (p.getAlpha() == 0)
                ++clear;
            // Partly transparent edge pixels are left out, because blending and premultiplied
            // rounding keep them from matching exactly.
            if (p.getAlpha() != 255)
                continue;
            ++opaque;
            different += p.getARGB() != background.getPixelAt (x, y).getARGB() ? 1 : 0;
        }

    // Drawing the pedal layer unmoved over the background must leave these pixels as they were, so
    // the two pictures have to be changed together.
    EXPECT_EQ (different, 0);
    // A pedal with the sky around it, not a blank or full-frame layer.
    EXPECT_GT (opaque, pedal.getWidth() * pedal.getHeight() / 3);
    EXPECT_GT (clear, pedal.getWidth() * pedal.getHeight() / 5);

    // Every knob and lamp sits on the pedal.
    for (const auto& seat : ArtworkLayout::knobSeats)
    {
        const auto c = ArtworkLayout::toPicture (seat.centre).toInt();
        EXPECT_EQ (pedal.getPixelAt (c.x, c.y).getAlpha(), 255) << seat.identifier;
    }
}

TEST (EmbeddedPictures, ADrawingSitsUnderEveryClickSpot)
{
    const auto background = decode ("Background_png");
    const auto pedal = decode ("BackgroundPedal_png");
    ASSERT_TRUE (background.isValid());

    using namespace ArtworkLayout;
    // Pointers rather than copies, because the check at the end of the loop tells the cat apart by
    // address.
    for (const auto* spot : { &titleSpot, &starSpot, &catSpot, &submarineSpot, &rocketSpot, &jellyfishSpot, &constellationSpot, &bubbleSpot })
    {
        SCOPED_TRACE (spot->what);
        const auto area = toPicture (spot->area()).toNearestInt();
        int bright = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                bright += luma (background.getPixelAt (x, y)) > 120.0f ? 1 : 0;

        // Stars in the sky stay well below this; a drawing does not.
        EXPECT_GT ((float) bright / (float) (area.getWidth() * area.getHeight()), 0.02f);

        // The pedal's drawings shake with the pedal; the cat sits in the sky.
        const auto onPedal = pedal.getPixelAt (area.getCentreX(), area.getCentreY()).getAlpha() == 255;
        EXPECT_EQ (onPedal, spot != &catSpot);
    }
}
