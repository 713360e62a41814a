/*
 * Reduces a button's state to a frame number, 0 or 1, and leaves the picture work to the shared
 * strip functions. The constructor fetches the image and derives the frame size once;
 * drawToggleButton() and drawButtonBackground() pick the frame, and drawFrame() passes it on with
 * that stored geometry.
 */
#include "varo/gui/StripButtonLookAndFeel.h"

#include "varo/gui/StripFrame.h"

namespace juce
{
namespace varo
{
    StripButtonLookAndFeel::StripButtonLookAndFeel (const void* imageData,
                                                    int dataSize,
                                                    float scale,
                                                    bool verticalStrip,
                                                    bool inverted)
        : stripImage (juce::ImageCache::getFromMemory (imageData, dataSize)),
          scaleFactor (scale),
          isVerticalStrip (verticalStrip),
          invert (inverted)
    {
        // A vertical strip of 40 x 80 pixels gives two frames of 40 x 40. An invalid image gives 0
        // x 0, which drawStripFrame() takes as nothing to draw.
        const auto frameSize = stripFrameSize (stripImage, 2, isVerticalStrip);
        frameWidth = frameSize.x;
        frameHeight = frameSize.y;
    }

    StripButtonLookAndFeel::~StripButtonLookAndFeel() = default;

    void StripButtonLookAndFeel::drawToggleButton (juce::Graphics& g,
                                                   juce::ToggleButton& button,
                                                   bool,
                                                   bool shouldDrawButtonAsDown)
    {
        // Being held down wins over invert: an inverted button that is toggled on rests at frame 0
        // and still shows frame 1 while pressed.
        const auto on = button.getToggleState() != invert || shouldDrawButtonAsDown;
        drawFrame (g, button, on ? 1 : 0);
    }

    void StripButtonLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                                       juce::Button& button,
                                                       const juce::Colour&,
                                                       bool,
                                                       bool)
    {
        // The pressed state plays no part here; the frame follows the toggle state alone.
        drawFrame (g, button, button.getToggleState() != invert ? 1 : 0);
    }

    void StripButtonLookAndFeel::drawFrame (juce::Graphics& g, juce::Button& button, int frame) const
    {
        drawStripFrame (g, stripImage, button.getLocalBounds(), frame, frameWidth, frameHeight, scaleFactor, isVerticalStrip);
    }
} // namespace varo
} // namespace juce
