#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

/** Painted length along a pixel column (or row) of an image cleared to
    transparent: the summed alpha over [from, to) divided by the alpha of a
    fully covered pixel, so anti-aliased edges count by their coverage.
*/
inline float paintedLengthDown (const juce::Image& image, int x, int from, int to, juce::uint8 fullAlpha)
{
    float sum = 0.0f;

    for (int y = from; y < to; ++y)
        sum += (float) image.getPixelAt (x, y).getAlpha();

    return sum / (float) fullAlpha;
}

inline float paintedLengthAcross (const juce::Image& image, int y, int from, int to, juce::uint8 fullAlpha)
{
    float sum = 0.0f;

    for (int x = from; x < to; ++x)
        sum += (float) image.getPixelAt (x, y).getAlpha();

    return sum / (float) fullAlpha;
}

/** True when the pixel shows `colour`, allowing for the rounding of
    premultiplied storage.
*/
inline bool pixelIs (const juce::Image& image, int x, int y, juce::Colour colour, int tolerance = 2)
{
    const auto p = image.getPixelAt (x, y);
    return std::abs ((int) p.getAlpha() - (int) colour.getAlpha()) <= tolerance
           && std::abs ((int) p.getRed() - (int) colour.getRed()) <= tolerance
           && std::abs ((int) p.getGreen() - (int) colour.getGreen()) <= tolerance
           && std::abs ((int) p.getBlue() - (int) colour.getBlue()) <= tolerance;
}

inline bool regionIsTransparent (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}
