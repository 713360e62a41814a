#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The switch strips: a jewel pilot lamp in a chrome bezel, one frame per
    state. An unlit lamp is smoky glass; a lit one glows in its colour. */
class LampStripPainter
{
public:
    static constexpr int frameSize = 64;

    /** FEED: frame 0 off, frame 1 on. */
    static juce::Image paintFeedStrip();

    /** ENGINE: orange, green, blue, purple, all lit. */
    static juce::Image paintEngineStrip();

    static const std::vector<juce::Colour>& engineColours();
    static juce::Colour feedColour();

private:
    static juce::Image paintFrames (const std::vector<std::pair<juce::Colour, bool>>& states);
};
