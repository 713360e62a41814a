/*
 * Cuts one of several equal frames out of a film strip image and draws it centred in an area.
 * stripFrameSize() does the division, and its result goes into drawStripFrame() as the size of the
 * source rectangle. Both must be given the same orientation, or the wrong part of the strip is
 * read.
 */
#include "varo/gui/StripFrame.h"

namespace juce
{
namespace varo
{
    void drawStripFrame (juce::Graphics& g,
                         const juce::Image& strip,
                         juce::Rectangle<int> area,
                         int frame,
                         int frameWidth,
                         int frameHeight,
                         float scaleFactor,
                         bool verticalStrip)
    {
        if (! strip.isValid() || frameWidth <= 0 || frameHeight <= 0)
            return;

        const auto w = juce::roundToInt ((float) frameWidth * scaleFactor);
        const auto h = juce::roundToInt ((float) frameHeight * scaleFactor);

        if (w <= 0 || h <= 0)
            return;

        // A scaled frame larger than the area gives a negative difference and spills over on both
        // sides: 60 pixels in 50 start 5 to the left.
        const auto left = area.getX() + (area.getWidth() - w) / 2;
        const auto top = area.getY() + (area.getHeight() - h) / 2;
        // The caller keeps frame within the strip. Frame 3 of a vertical strip with frames 40 high
        // starts at row 120.
        const auto sourceX = verticalStrip ? 0 : frame * frameWidth;
        const auto sourceY = verticalStrip ? frame * frameHeight : 0;

        g.drawImage (strip, left, top, w, h, sourceX, sourceY, frameWidth, frameHeight, false);
    }

    juce::Point<int> stripFrameSize (const juce::Image& strip, int numFrames, bool verticalStrip)
    {
        if (! strip.isValid())
            return {};

        // numFrames must be at least 1. A height of 100 in 3 frames gives 33, and the last row is
        // never drawn.
        return verticalStrip ? juce::Point<int> (strip.getWidth(), strip.getHeight() / numFrames)
                             : juce::Point<int> (strip.getWidth() / numFrames, strip.getHeight());
    }
} // namespace varo
} // namespace juce
