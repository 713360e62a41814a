/*
 * Holds a picture as premultiplied floats and converts it to and from 8-bit JUCE images. Shading
 * accumulates through blend, addGlow and drawImage without rounding, and toImage quantises once at
 * the end. Colour channels may rise above 1 or above their alpha in between; toImage brings them
 * back into range.
 */
#include "FloatCanvas.h"

#include "ArtworkRandom.h"

#include <cmath>

FloatCanvas::FloatCanvas (int w, int h) : width (w), height (h), pixels ((size_t) (w * h)) {}

void FloatCanvas::blend (int x, int y, float r, float g, float b, float a) noexcept
{
    if (x < 0 || y < 0 || x >= width || y >= height || a <= 0.0f)
        return;

    auto& p = at (x, y);
    // The source is multiplied by its coverage here, so callers pass straight colour.
    // Half-covering white over opaque black gives 0.5 in each channel and alpha 0.5 + 1 * 0.5 = 1.
    // Coverage above 1 would make keep negative.
    const auto keep = 1.0f - a;
    p.r = r * a + p.r * keep;
    p.g = g * a + p.g * keep;
    p.b = b * a + p.b * keep;
    p.a = a + p.a * keep;
}

void FloatCanvas::addGlow (float cx, float cy, float sigma, juce::Colour colour, float gain)
{
    // Beyond 3.5 sigma the Gaussian is below exp (-6.125), about 0.0022 of the peak, so the loop
    // stops there. A sigma of 10 reaches 35 pixels each way. Sigma must not be zero, as it is a
    // divisor below.
    const auto reach = sigma * 3.5f;
    const auto x0 = juce::jmax (0, (int) std::floor (cx - reach));
    const auto x1 = juce::jmin (width - 1, (int) std::ceil (cx + reach));
    const auto y0 = juce::jmax (0, (int) std::floor (cy - reach));
    const auto y1 = juce::jmin (height - 1, (int) std::ceil (cy + reach));
    const auto k = -0.5f / (sigma * sigma);
    const auto r = colour.getFloatRed() * gain, g = colour.getFloatGreen() * gain, b = colour.getFloatBlue() * gain;

    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const auto dx = (float) x + 0.5f - cx, dy = (float) y + 0.5f - cy;
            const auto w = std::exp ((dx * dx + dy * dy) * k);
            auto& p = at (x, y);
            // Alpha is left alone: this is light added to what is there, not a layer. On an empty
            // pixel the glow therefore vanishes in toImage, where colour is capped by alpha.
            p.r += r * w;
            p.g += g * w;
            p.b += b * w;
        }
}

void FloatCanvas::drawImage (const juce::Image& image, int ox, int oy, float opacity)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    constexpr float unit = 1.0f / 255.0f;

    for (int y = 0; y < data.height; ++y)
    {
        const auto ty = y + oy;
        if (ty < 0 || ty >= height)
            continue;

        for (int x = 0; x < data.width; ++x)
        {
            const auto tx = x + ox;
            if (tx < 0 || tx >= width)
                continue;

            const auto c = data.getPixelColour (x, y); // straight colour
            const auto a = c.getFloatAlpha() * opacity;
            if (a <= 0.0f)
                continue;

            auto& p = at (tx, ty);
            const auto keep = 1.0f - a;
            // getPixelColour has undone the premultiplication, so the colour is multiplied again,
            // now by alpha and opacity together.
            p.r = (float) c.getRed() * unit * a + p.r * keep;
            p.g = (float) c.getGreen() * unit * a + p.g * keep;
            p.b = (float) c.getBlue() * unit * a + p.b * keep;
            p.a = a + p.a * keep;
        }
    }
}

juce::Image FloatCanvas::toImage (juce::Image::PixelFormat format, std::uint32_t ditherSalt) const
{
    juce::Image image (format, width, height, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    const auto quantise = [] (float v, float noise)
    {
        return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (v * 255.0f + 0.5f + noise));
    };

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Two uniform values minus 1 give noise between -1 and 1 that peaks at 0. A level of
            // 10.3 with noise 0.5 becomes floor (11.3) = 11, with noise -0.4 floor (10.4) = 10.
            // The three channels share the noise, so greys stay grey.
            const auto& p = at (x, y);
            // Triangular dither of one step; none where the pixel is empty.
            const auto n = p.a > 0.0f && ditherSalt != 0 ? ArtworkRandom::hash (x, y, ditherSalt) + ArtworkRandom::hash (x, y, ditherSalt + 7u) - 1.0f : 0.0f;
            const auto a = format == juce::Image::RGB ? (juce::uint8) 255 : quantise (p.a, 0.0f);
            auto r = quantise (p.r, n), g = quantise (p.g, n), b = quantise (p.b, n);

            // Premultiplied storage: a colour can never exceed its alpha.
            r = juce::jmin (r, a);
            // For example, alpha 0.2 is stored as 51, so a glow that raised green to 0.5, or 128,
            // is cut to 51.
            g = juce::jmin (g, a);
            b = juce::jmin (b, a);

            auto* d = data.getPixelPointer (x, y);
            if (format == juce::Image::RGB)
                reinterpret_cast<juce::PixelRGB*> (d)->setARGB (255, r, g, b);
            else
                reinterpret_cast<juce::PixelARGB*> (d)->setARGB (a, r, g, b);
        }

    return image;
}

FloatCanvas FloatCanvas::fromImage (const juce::Image& image)
{
    FloatCanvas canvas (image.getWidth(), image.getHeight());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    constexpr float unit = 1.0f / 255.0f;

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            auto& p = canvas.at (x, y);
            p.a = c.getFloatAlpha();
            p.r = (float) c.getRed() * unit * p.a;
            p.g = (float) c.getGreen() * unit * p.a;
            p.b = (float) c.getBlue() * unit * p.a;
        }

    return canvas;
}
