#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A premultiplied RGBA picture in floating point, for what is easier to shade
    per pixel than to draw with paths (sky, enclosure, knob bodies), and for
    quantising once with dither so that dark gradients do not band. */
class FloatCanvas
{
public:
    struct Pixel
    {
        float r = 0, g = 0, b = 0, a = 0;
    };

    FloatCanvas (int width, int height);

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    Pixel& at (int x, int y) noexcept { return pixels[(size_t) (y * width + x)]; }
    const Pixel& at (int x, int y) const noexcept { return pixels[(size_t) (y * width + x)]; }

    /** Straight colour c (0..1 channels) with coverage a, over what is there. */
    void blend (int x, int y, float r, float g, float b, float a) noexcept;

    /** Adds light: a round Gaussian spot of peak intensity `gain` in the
        colour, radius sigma, clipped to the canvas. */
    void addGlow (float cx, float cy, float sigma, juce::Colour colour, float gain);

    /** Composites an 8-bit premultiplied image over this one at (x, y). */
    void drawImage (const juce::Image& image, int x, int y, float opacity = 1.0f);

    /** Quantises to an 8-bit image (ARGB or RGB) with a fixed triangular dither
        that depends on the pixel's position only; salt 0 rounds without
        dither (small pictures compress better without it). */
    juce::Image toImage (juce::Image::PixelFormat format, std::uint32_t ditherSalt) const;

    static FloatCanvas fromImage (const juce::Image& image);

private:
    int width, height;
    std::vector<Pixel> pixels;
};
