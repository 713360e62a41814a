#pragma once

#include <juce_graphics/juce_graphics.h>

/** Soft light and shade for the artwork: JUCE draws crisp shapes; these turn
    them into shadows and glows. */
namespace ImageEffects
{
/** Blurs an ARGB image in place (three box passes, close to a Gaussian of the
    given standard deviation). Premultiplied channels blur correctly. */
void blur (juce::Image& image, float sigma);

/** A transparent image of the given size holding `path` filled in `colour` and
    blurred: draw it with an offset for a drop shadow, or as it is for a glow. */
juce::Image blurredShape (const juce::Path& path, int width, int height, juce::Colour colour, float sigma);

/** Fills `path` in `colour`, blurred, shifted by whole pixels: a drop shadow or
    a glow, worked out only over the path's own neighbourhood. */
void drawBlurred (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float sigma, juce::Point<int> offset = {});

/** The soft shadow a round body of `radius` casts down and to the right under
    the shared light, centred in a square image, faded out before
    `safeRadius`. */
juce::Image discShadow (int size, float radius, float safeRadius);
} // namespace ImageEffects
