#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
namespace varo
{
    /** Draws two-state buttons from a film strip of two frames, frame 0 off and
        frame 1 on, centred in the button and scaled by scaleFactor; no caption
        and no tick box are drawn.

        A toggle button shows frame 1 while its state differs from `inverted`
        or while it is held down; any other button (a text button) shows
        frame 1 while its toggle state differs from `inverted`.

        The picture comes from JUCE's image cache like StripSliderLookAndFeel's:
        its data must stay at its address. Message thread only; any call may
        allocate. Keep it alive until the buttons that use it have gone.
    */
    class StripButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        StripButtonLookAndFeel (const void* imageData,
                                int dataSize,
                                float scaleFactor,
                                bool verticalStrip = true,
                                bool inverted = false);

        ~StripButtonLookAndFeel() override;

        void drawToggleButton (juce::Graphics& g,
                               juce::ToggleButton& button,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

        void drawButtonBackground (juce::Graphics& g,
                                   juce::Button& button,
                                   const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted,
                                   bool shouldDrawButtonAsDown) override;

        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

        void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}

        int getFrameWidth() const noexcept { return frameWidth; }
        int getFrameHeight() const noexcept { return frameHeight; }

    private:
        void drawFrame (juce::Graphics& g, juce::Button& button, int frame) const;

        juce::Image stripImage;
        int frameWidth = 0;
        int frameHeight = 0;
        float scaleFactor = 1.0f;
        bool isVerticalStrip = true;
        bool invert = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripButtonLookAndFeel)
    };
} // namespace varo
} // namespace juce
