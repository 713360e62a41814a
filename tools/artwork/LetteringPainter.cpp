/*
 * Turns outlines from the artwork font into finished lettering: the title in two layouts, the
 * maker's logo and the badge. Each picture fits its words to a box in its own pixels and then
 * fills them in order from back to front, so a later fill covers an earlier one. The two title
 * layouts share one word style, which has a bright form and a fainter echo. The three paint
 * methods return a new image, while the stacked title draws into the caller's graphics context.
 */
#include "LetteringPainter.h"

#include "IllustrationPainter.h"
#include "ImageEffects.h"
#include "Palette.h"

namespace
{
/** Scales a path uniformly to fit `area`, centred. */
juce::Path fitted (juce::Path path, juce::Rectangle<float> area)
{
    path.applyTransform (path.getTransformToScaleToFit (area, true, juce::Justification::centred));
    return path;
}

// A four-pointed star with concave sides, a little fuller than the picture's.
juce::Path sparkle (juce::Point<float> c, float radius)
{
    return IllustrationPainter::sparkle (c, radius, 0.22f);
}
} // namespace

// The header keeps the font as a reference, so the font passed in must outlive this painter.
LetteringPainter::LetteringPainter (const ArtworkFont& f) : font (f) {}

void LetteringPainter::drawWord (juce::Graphics& g, const juce::Path& word, bool echo) const
{
    const auto b = word.getBounds();
    // The glow grows with the word, at 16% of its height: a word 50 high gets 8. The floor of 1
    // keeps a glow on very small lettering.
    const auto glowSigma = juce::jmax (1.0f, b.getHeight() * 0.16f);

    if (echo)
    {
        // The echo: cooler, fainter, a shimmer running from aqua to lavender.
        ImageEffects::drawBlurred (g, word, Palette::lavender.withAlpha (0.35f), glowSigma);
        g.setGradientFill (juce::ColourGradient (Palette::aqua.withAlpha (0.62f), b.getX(), b.getY(), Palette::lavender.withAlpha (0.5f), b.getRight(), b.getBottom(), false));
        g.fillPath (word);
        return;
    }

    ImageEffects::drawBlurred (g, word, Palette::aqua.withAlpha (0.38f), glowSigma);
    // Both end points share one x, so the silver runs straight down the word, light at the top and
    // greyer at the foot.
    juce::ColourGradient silver (juce::Colour (0xfff6f8ff), b.getX(), b.getY(), juce::Colour (0xffb9c3dc), b.getX(), b.getBottom(), false);
    silver.addColour (0.55, juce::Colour (0xffe4e9f7));
    g.setGradientFill (silver);
    g.fillPath (word);
}

void LetteringPainter::drawStackedTitle (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Each word gets half the height but doesn't fill it. In an area 100 high the first word's box
    // runs from 0 to 43 and the second's from 54 to 91, so the echo is smaller and a gap stays
    // between them.
    const auto lineHeight = area.getHeight() * 0.5f;
    auto first = fitted (font.outline ("MARIVEL", 100.0f, 0.0f, 0.0f, 0.16f), area.withHeight (lineHeight * 0.86f));
    auto second = fitted (font.outline ("MARIVEL", 100.0f, 0.0f, 0.0f, 0.30f), area.withTrimmedTop (lineHeight * 1.08f).withHeight (lineHeight * 0.74f));

    // The echo goes down first, so where the glows meet the bright word lies on top.
    drawWord (g, second, true);
    drawWord (g, first, false);

    const auto fb = first.getBounds();
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    // Everything about the star is a share of the first word's height, so it scales with the
    // title. Its centre is 0.32 of that height past the word and its radius 0.28, which leaves a
    // sliver of 0.04 between them.
    const auto star = sparkle ({ fb.getRight() + fb.getHeight() * 0.32f, fb.getY() + fb.getHeight() * 0.05f }, fb.getHeight() * 0.28f);
    ImageEffects::drawBlurred (g, star, Palette::aqua.withAlpha (0.6f), fb.getHeight() * 0.12f);
    g.fillPath (star);
}

juce::Image LetteringPainter::paintTitle() const
{
    juce::Image image (juce::Image::ARGB, 300, 70, true);
    juce::Graphics g (image);

    // The margins leave room for the glow and the star. The lettering ends at x = 282 at the
    // furthest, and the star reaches 5 + 6 pixels more, to 293 of 300.
    const juce::Rectangle<float> area { 14.0f, 16.0f, 268.0f, 36.0f };
    auto first = font.outline ("MARIVEL", 100.0f, 0.0f, 0.0f, 0.14f);
    auto second = font.outline ("MARIVEL", 100.0f, 0.0f, 0.0f, 0.14f);
    // The gap is measured before scaling, as a share of the word. The pair is 2.16 words wide, so
    // in a box of 268 each word gets at most about 124 pixels.
    const auto wordWidth = first.getBounds().getWidth();
    const auto gap = wordWidth * 0.16f;
    second.applyTransform (juce::AffineTransform::translation (wordWidth + gap, 0.0f));
    juce::Path both (first);
    both.addPath (second);
    // One transform, taken from both words together, is applied to each. Fitting them separately
    // would centre both in the same box, one on top of the other.
    const auto fit = both.getTransformToScaleToFit (area, true, juce::Justification::centred);
    first.applyTransform (fit);
    second.applyTransform (fit);

    drawWord (g, second, true);
    drawWord (g, first, false);

    const auto sb = second.getBounds();
    const auto star = sparkle ({ sb.getRight() + 5.0f, sb.getY() - 1.0f }, 6.0f);
    ImageEffects::drawBlurred (g, star, Palette::lavender.withAlpha (0.7f), 1.6f);
    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.fillPath (star);
    return image;
}

juce::Image LetteringPainter::paintMakerLogo() const
{
    juce::Image image (juce::Image::ARGB, 229, 32, true);
    juce::Graphics g (image);

    // The mark: a crescent holding a small star, in a thin ring.
    const juce::Point<float> c { 16.0f, 16.0f };
    g.setColour (Palette::mist.withAlpha (0.85f));
    g.drawEllipse (juce::Rectangle<float> (27.0f, 27.0f).withCentre (c), 1.3f);
    juce::Path crescent;
    crescent.addEllipse (juce::Rectangle<float> (19.0f, 19.0f).withCentre (c));
    // The crescent gets a layer of its own because the cut below multiplies alpha, which would
    // also eat into the ring already drawn on the logo.
    juce::Image mark (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics m (mark);
        m.setGradientFill (juce::ColourGradient (Palette::aqua, 8.0f, 8.0f, Palette::lavender, 24.0f, 26.0f, false));
        m.fillPath (crescent);
        // Cut the bite out of the disc, with a soft edge.
        juce::Image::BitmapData data (mark, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                // The bite is centred at (20.5, 13.5), up and to the right of the disc; the added
                // 0.5 measures from the middle of each pixel.
                const auto dx = (float) x + 0.5f - (c.x + 4.5f), dy = (float) y + 0.5f - (c.y - 2.5f);
                // Nothing is kept within 7.5 pixels of the bite's centre and everything from 8.5
                // outward, so the one-pixel ramp between them smooths the edge.
                const auto keep = juce::jlimit (0.0f, 1.0f, std::sqrt (dx * dx + dy * dy) - 8.0f + 0.5f);
                auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
                p->multiplyAlpha (keep);
            }
    }
    // Images are drawn with the opacity of the current fill, and the ring left that at 0.85.
    g.setOpacity (1.0f);
    g.drawImageAt (mark, 0, 0);
    g.setColour (juce::Colours::white);
    g.fillPath (sparkle (c.translated (3.5f, -1.5f), 3.6f));

    auto name = fitted (font.outline ("CORVANEL", 100.0f, 0.0f, 0.0f, 0.34f), { 40.0f, 9.0f, 186.0f, 14.0f });
    // Fitting centres the name in its box; this slides it back so that its left edge is always at
    // x = 40, beside the mark.
    name.applyTransform (juce::AffineTransform::translation (40.0f - name.getBounds().getX(), 0.0f));
    g.setColour (Palette::mist);
    g.fillPath (name);
    return image;
}

juce::Image LetteringPainter::paintBadge() const
{
    juce::Image image (juce::Image::RGB, 74, 40, true);
    juce::Graphics g (image);
    g.fillAll (Palette::bar);

    const juce::Rectangle<float> plate { 3.0f, 3.0f, 68.0f, 34.0f };
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c2246), plate.getX(), plate.getY(), juce::Colour (0xff120f24), plate.getX(), plate.getBottom(), false));
    g.fillRoundedRectangle (plate, 6.0f);
    g.setGradientFill (juce::ColourGradient (Palette::gold, plate.getX(), plate.getY(), Palette::gold.darker (0.6f), plate.getRight(), plate.getBottom(), false));
    g.drawRoundedRectangle (plate.reduced (0.5f), 6.0f, 1.2f);

    // An orbit around the year, broken where it passes behind the figures.
    const juce::Rectangle<float> orbit { 9.0f, 16.0f, 56.0f, 17.0f };
    g.setColour (Palette::lavender.withAlpha (0.7f));
    juce::Path ring;
    // The arc makes a full turn, tilted by a quarter of a radian. It is stroked before the
    // lettering, so the year's figures cover the parts they cross.
    ring.addCentredArc (orbit.getCentreX(), orbit.getCentreY(), orbit.getWidth() * 0.5f, orbit.getHeight() * 0.5f, -0.25f, 0.0f, juce::MathConstants<float>::twoPi, true);
    g.strokePath (ring, juce::PathStrokeType (1.0f));

    const auto top = fitted (font.outline ("ORBEL", 100.0f, 0.0f, 0.0f, 0.3f), { 8.0f, 7.0f, 58.0f, 7.0f });
    g.setColour (Palette::gold);
    g.fillPath (top);

    const auto year = fitted (font.outline ("TF26", 100.0f, 0.0f, 0.0f, 0.08f), { 8.0f, 17.0f, 58.0f, 15.0f });
    g.setColour (juce::Colour (0xfff4f1ff));
    g.fillPath (year);
    g.setColour (Palette::gold);
    g.fillPath (sparkle ({ 64.5f, 31.0f }, 3.0f));
    return image;
}
