#include "plugin/editor/CImageResizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::Image filled (juce::Image::PixelFormat format, int w, int h, juce::Colour colour)
{
    juce::Image image (format, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::Image checkerboard (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image image (format, w, h, false);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, ((x + y) & 1) != 0 ? juce::Colours::white : juce::Colours::black);

    return image;
}

/** Largest distance of any colour channel from `level`. */
int largestDeviation (const juce::Image& image, int level)
{
    int worst = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            worst = juce::jmax (worst, std::abs (p.getRed() - level), std::abs (p.getGreen() - level), std::abs (p.getBlue() - level));
        }

    return worst;
}

const avir::CImageResizer resizer;
} // namespace

TEST (ImageResizer, GivesTheRequestedSizeInTheSourceFormat)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        int sw, sh, dw, dh;
    };

    const Case cases[] = {
        { juce::Image::RGB, 1920, 980, 860, 510 },
        { juce::Image::ARGB, 1920, 980, 860, 510 },
        { juce::Image::SingleChannel, 64, 32, 13, 7 },
        { juce::Image::ARGB, 10, 10, 37, 23 },
        { juce::Image::RGB, 5, 5, 1, 1 },
        { juce::Image::RGB, 1, 1, 4, 3 },
    };

    for (const auto& c : cases)
    {
        const auto result = resizer.resizeImage (filled (c.format, c.sw, c.sh, juce::Colours::orange), c.dw, c.dh);
        ASSERT_TRUE (result.isValid());
        EXPECT_EQ (result.getWidth(), c.dw);
        EXPECT_EQ (result.getHeight(), c.dh);
        EXPECT_EQ (result.getFormat(), c.format);
    }
}

TEST (ImageResizer, RefusesDegenerateRequests)
{
    const auto source = filled (juce::Image::RGB, 8, 8, juce::Colours::red);
    EXPECT_FALSE (resizer.resizeImage (juce::Image(), 4, 4).isValid());
    EXPECT_FALSE (resizer.resizeImage (source, 0, 4).isValid());
    EXPECT_FALSE (resizer.resizeImage (source, 4, -1).isValid());
}

TEST (ImageResizer, AConstantImageStaysExactlyConstant)
{
    const std::pair<juce::Image::PixelFormat, juce::Colour> cases[] = {
        { juce::Image::RGB, juce::Colour (0xff3c7ad1) },
        { juce::Image::ARGB, juce::Colour (0xff3c7ad1) },
        { juce::Image::ARGB, juce::Colour (0x80ff4020) },
    };

    for (const auto& [format, colour] : cases)
    {
        const auto source = filled (format, 1920, 980, colour);
        const auto expected = source.getPixelAt (0, 0);
        const auto result = resizer.resizeImage (source, 860, 510);

        for (int y = 0; y < result.getHeight(); ++y)
            for (int x = 0; x < result.getWidth(); ++x)
                ASSERT_EQ (result.getPixelAt (x, y).getARGB(), expected.getARGB()) << x << ", " << y;
    }
}

TEST (ImageResizer, AOnePixelCheckerboardBecomesFlatGrey)
{
    // Shrinking by 2.23 puts the checkerboard's frequency far into the stop
    // band: a proper low-pass leaves mid grey; bilinear sampling (what JUCE's
    // renderer does at its highest quality) picks up whole black and white pixels.
    const auto source = checkerboard (juce::Image::RGB, 1920, 980);
    const auto ours = resizer.resizeImage (source, 860, 510);
    EXPECT_LE (largestDeviation (ours, 128), 2);

    const auto bilinear = source.rescaled (860, 510, juce::Graphics::highResamplingQuality);
    EXPECT_GE (largestDeviation (bilinear, 128), 60) << "the reference should alias, or this test proves nothing";
}

TEST (ImageResizer, KeepsTheGeometryOfARamp)
{
    // A horizontal ramp must come out as the same ramp at the same place: the
    // destination pixel x covers source pixels around (x + 0.5) * 1920 / 860 - 0.5.
    juce::Image source (juce::Image::RGB, 1920, 4, false);

    for (int x = 0; x < 1920; ++x)
    {
        const auto v = (juce::uint8) (x * 256 / 1920);

        for (int y = 0; y < 4; ++y)
            source.setPixelAt (x, y, juce::Colour (v, v, v));
    }

    const auto result = resizer.resizeImage (source, 860, 2);

    for (int x = 8; x < 852; ++x)
    {
        const auto centre = (x + 0.5) * 1920.0 / 860.0 - 0.5;
        const auto expected = (centre + 0.5) * 256.0 / 1920.0 - 0.5;
        EXPECT_NEAR (result.getPixelAt (x, 1).getRed(), expected, 1.0) << x;
    }
}

TEST (ImageResizer, PremultipliedAlphaStaysValid)
{
    // Hard edges between opaque white, opaque black and transparent make the
    // kernel's negative lobes overshoot. Where colour and alpha are equal
    // everywhere (white over transparent) they overshoot alike; black pixels
    // with full alpha around white ones push colour above alpha.
    juce::Image source (juce::Image::ARGB, 300, 200, true);
    juce::Random random (7);

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (const auto kind = random.nextInt (3); kind < 2)
                source.setPixelAt (x, y, kind == 0 ? juce::Colours::white : juce::Colours::black);

    for (const auto& size : { std::make_pair (97, 61), std::make_pair (611, 409) })
    {
        const auto result = resizer.resizeImage (source, size.first, size.second);
        const juce::Image::BitmapData data (result, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < result.getHeight(); ++y)
            for (int x = 0; x < result.getWidth(); ++x)
            {
                const auto* p = data.getPixelPointer (x, y);
                const auto alpha = p[juce::PixelARGB::indexA];
                ASSERT_LE (p[juce::PixelARGB::indexR], alpha);
                ASSERT_LE (p[juce::PixelARGB::indexG], alpha);
                ASSERT_LE (p[juce::PixelARGB::indexB], alpha);
            }
    }
}

TEST (ImageResizer, HardEdgesRingWithoutWrappingAround)
{
    // Black to white in one step: the kernel rings past both levels next to
    // the edge, which must saturate there, not wrap to the other end.
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        juce::Image source (format, 1920, 4, false);
        source.clear ({ 0, 0, 960, 4 }, juce::Colours::black);
        source.clear ({ 960, 0, 960, 4 }, juce::Colours::white);

        const auto result = resizer.resizeImage (source, 860, 2);

        for (int x = 0; x < 860; ++x)
        {
            const auto v = result.getPixelAt (x, 1).getRed();

            if (x < 429)
            {
                EXPECT_LE (v, 20) << x;
            }
            else if (x > 430)
            {
                EXPECT_GE (v, 235) << x;
            }
        }
    }
}

TEST (ImageResizer, KeepsDetailWellBelowTheNewPixelRate)
{
    // A sine of four destination pixels per period is half the new Nyquist
    // frequency: a sharp low-pass passes it nearly whole. A tent filter as
    // wide as the shrink loses about a fifth of it, which shows as a soft
    // picture.
    const auto period = 4.0 * 1920.0 / 860.0;
    juce::Image source (juce::Image::RGB, 1920, 4, false);

    for (int x = 0; x < 1920; ++x)
    {
        const auto v = (juce::uint8) juce::roundToInt (128.0 + 100.0 * std::sin (juce::MathConstants<double>::twoPi * x / period));

        for (int y = 0; y < 4; ++y)
            source.setPixelAt (x, y, juce::Colour (v, v, v));
    }

    const auto result = resizer.resizeImage (source, 860, 2);
    double s = 0.0, c = 0.0;
    int n = 0;

    // The amplitude at the destination's own sampling phases, away from the ends.
    for (int x = 16; x < 844; ++x, ++n)
    {
        const auto phase = juce::MathConstants<double>::twoPi * ((x + 0.5) * 1920.0 / 860.0 - 0.5) / period;
        const auto v = result.getPixelAt (x, 1).getRed() - 128.0;
        s += v * std::sin (phase);
        c += v * std::cos (phase);
    }

    const auto amplitude = 2.0 * std::sqrt (s * s + c * c) / n;
    EXPECT_GT (amplitude, 95.0);
    EXPECT_LT (amplitude, 105.0);
}
