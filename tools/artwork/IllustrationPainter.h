#pragma once

#include <juce_graphics/juce_graphics.h>

/** The small drawings that sit under the hidden click spots, printed on the
    pedal in luminous inks (and, for the cat, in the sky beside it). Each is
    laid out in window pixels and drawn into the 1920 x 980 picture. */
class IllustrationPainter
{
public:
    explicit IllustrationPainter (juce::Graphics& pictureGraphics);

    void drawJellyfish();
    void drawSubmarine();
    void drawRocket();
    void drawStar();
    void drawConstellation();
    void drawBubble();
    void drawCatOnMoon();

    /** A window-pixel path in picture pixels. */
    static juce::Path toPicture (juce::Path windowPath);
    /** A window-pixel stroke, widened in window pixels, in picture pixels. */
    static juce::Path stroke (const juce::Path& windowPath, float windowWidth, bool rounded = true);
    /** A four-pointed star with concave sides, in window pixels. */
    static juce::Path sparkle (juce::Point<float> centre, float radius, float waist = 0.2f);
    /** The lit part of a circle that another circle covers, in window pixels. */
    static juce::Path crescent (juce::Point<float> outerCentre, float outerRadius, juce::Point<float> innerCentre, float innerRadius);

private:
    void glow (const juce::Path& picturePath, juce::Colour colour, float windowSigma);
    void fill (const juce::Path& picturePath, juce::Colour colour);
    void fill (const juce::Path& picturePath, const juce::ColourGradient& windowGradient);

    juce::Graphics& g;
};
