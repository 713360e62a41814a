#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
namespace varo
{
    /** Draws one frame of a film strip, scaled by scaleFactor (size rounded to
        whole pixels) and centred in area, with the context's resampling
        quality. Frames are frameWidth x frameHeight, stacked top to bottom in
        a vertical strip and left to right otherwise. Shared by the knob and
        button strip looks.
    */
    void drawStripFrame (juce::Graphics& g,
                         const juce::Image& strip,
                         juce::Rectangle<int> area,
                         int frame,
                         int frameWidth,
                         int frameHeight,
                         float scaleFactor,
                         bool verticalStrip);

    /** The size of one of numFrames frames of strip, laid out as drawStripFrame
        reads them; (0, 0) for an invalid image. */
    juce::Point<int> stripFrameSize (const juce::Image& strip, int numFrames, bool verticalStrip);
} // namespace varo
} // namespace juce
