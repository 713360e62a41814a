/*
 * Draws shapes into transparent ARGB images, softens them by blurring the raw channel bytes, and
 * hands them back or composites them into a context. The running-sum box filter is the core of
 * blur, which blurredShape calls after filling a path; drawBlurred adds cropping and placement
 * around that. discShadow builds two blurred ellipses of its own, merges them and fades the
 * result. Pixels stay premultiplied throughout, so colour and alpha can be filtered alike.
 */
#include "ImageEffects.h"

#include <cmath>
#include <vector>

namespace
{
/** One running-sum box pass over n samples spaced by `stride`. */
void boxPass (float* data, int n, int stride, int radius, std::vector<float>& scratch)
{
    // Results go to scratch first because the running sum still needs the unmodified samples
    // behind the current position. Reusing the caller's vector saves an allocation for every row
    // and column.
    scratch.assign ((size_t) n, 0.0f);
    const auto window = (float) (2 * radius + 1);
    float sum = 0.0f;

    // Samples beyond either end count as zero, so a shape touching the image edge fades there.
    const auto sample = [&] (int i)
    { return i < 0 || i >= n ? 0.0f : data[(size_t) i * (size_t) stride]; };

    // Primes the sum with the window around sample 0.
    for (int i = -radius; i <= radius; ++i)
        sum += sample (i);

    for (int i = 0; i < n; ++i)
    {
        scratch[(size_t) i] = sum / window;
        // Slides the window one step: with radius 2, moving from i = 5 to 6 adds sample 8 and
        // drops sample 3. The cost per sample does not depend on the radius.
        sum += sample (i + radius + 1) - sample (i - radius);
    }

    for (int i = 0; i < n; ++i)
        data[(size_t) i * (size_t) stride] = scratch[(size_t) i];
}
} // namespace

// The image must have four bytes per pixel, as the loops below index channels 0 to 3 directly.
void ImageEffects::blur (juce::Image& image, float sigma)
{
    // Tiny sigmas leave the image untouched; the radius below is at least 1, so going on would
    // visibly soften it.
    if (sigma <= 0.3f)
        return;

    const auto w = image.getWidth(), h = image.getHeight();
    // Three boxes of width 2r + 1 give a variance of (r^2 + r) per pass.
    const auto radius = juce::jmax (1, (int) std::lround (std::sqrt (sigma * sigma / 3.0f * 4.0f + 1.0f) * 0.5f - 0.5f));

    // One channel at a time is held as floats, so nothing is rounded between passes.
    std::vector<float> channel ((size_t) (w * h));
    std::vector<float> scratch;
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int c = 0; c < 4; ++c)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                channel[(size_t) (y * w + x)] = (float) data.getPixelPointer (x, y)[c];

        for (int pass = 0; pass < 3; ++pass)
        {
            // Rows use stride 1; columns start at x and step by w, so the same pass serves both
            // directions.
            for (int y = 0; y < h; ++y)
                boxPass (channel.data() + (size_t) (y * w), w, 1, radius, scratch);
            for (int x = 0; x < w; ++x)
                boxPass (channel.data() + x, h, w, radius, scratch);
        }

        // The clamp matters because the running sum can drift slightly outside 0 to 255, and the
        // cast to a byte would wrap.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data.getPixelPointer (x, y)[c] = (juce::uint8) juce::jlimit (0, 255, (int) std::lround (channel[(size_t) (y * w + x)]));
    }

    // Rounding must never leave a colour above its alpha.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            const auto a = p->getAlpha();
            p->setARGB (a, juce::jmin (a, p->getRed()), juce::jmin (a, p->getGreen()), juce::jmin (a, p->getBlue()));
        }
}

juce::Image ImageEffects::blurredShape (const juce::Path& path, int width, int height, juce::Colour colour, float sigma)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // The inner scope ends the Graphics context before blur touches the pixels.
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillPath (path);
    }
    blur (image, sigma);
    return image;
}

void ImageEffects::drawBlurred (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float sigma, juce::Point<int> offset)
{
    // The margin leaves room for the blur to spread: sigma 4 adds 14 pixels on each side.
    const auto area = path.getBounds().expanded (3.0f * sigma + 2.0f).getSmallestIntegerContainer();
    if (area.isEmpty())
        return;

    auto shifted = path;
    // Moves the area's corner to the small image's origin; drawing at the area's position
    // afterwards undoes this shift.
    shifted.applyTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
    const auto image = blurredShape (shifted, area.getWidth(), area.getHeight(), colour, sigma);
    // Images take the context's opacity: the colour carries the strength here.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImageAt (image, area.getX() + offset.x, area.getY() + offset.y);
}

juce::Image ImageEffects::discShadow (int size, float radius, float safeRadius)
{
    const auto centre = 0.5f * (float) size;
    juce::Image shadow (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (shadow);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // The ellipse is offset right and further down: radius 100 moves it 7 and 11 pixels.
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre ({ centre + 0.07f * radius, centre + 0.11f * radius }));
    }
    blur (shadow, 0.085f * radius + 0.6f);

    // A tight dark contact line where the body meets the surface.
    juce::Image contact (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (contact);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillEllipse (juce::Rectangle<float> (2.04f * radius, 2.04f * radius).withCentre ({ centre + 0.015f * radius, centre + 0.035f * radius }));
    }
    blur (contact, 0.02f * radius + 0.7f);
    {
        // Merged before the fade below, so both layers vanish together at the safe radius.
        juce::Graphics g (shadow);
        g.drawImageAt (contact, 0, 0);
    }

    juce::Image::BitmapData data (shadow, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto dx = (float) x + 0.5f - centre, dy = (float) y + 0.5f - centre;
            const auto r = std::sqrt (dx * dx + dy * dy);
            // Full strength inside, zero from one pixel short of the safe radius: with safeRadius
            // 50 the fade runs from 1 at r = 45 to 0 at r = 49.
            const auto fade = juce::jlimit (0.0f, 1.0f, (safeRadius - 1.0f - r) / (0.08f * safeRadius));
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            // Premultiplied black has zero colour at any alpha, so scaling alpha is enough.
            p->setARGB ((juce::uint8) std::lround ((float) p->getAlpha() * fade), 0, 0, 0);
        }

    return shadow;
}
