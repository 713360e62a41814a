#pragma once

#include "varo/gui/CustomLookAndFeelGeneral.h"

namespace juce
{
namespace varo
{

    /** The library's drawing style: JUCE's LookAndFeel_V4 with its own toggle
        buttons (a larger tick box, centred when there is no caption), labels
        that can use the justified multi-line layout, and the N-position switch.

        Message thread only (paint and layout calls); any call may allocate.
    */
    class CustomLookAndFeel_V4 : public LookAndFeel_V4,
                                 public CustomLookAndFeelGeneral
    {
    public:
        CustomLookAndFeel_V4() = default;

        void drawToggleButton (Graphics& g, ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        /** With useJustifiedLabelText false the result is JUCE's standard label. */
        void drawLabel (Graphics& g, juce::Label& label) override;

        /** JUCE's standard slider layout; here so that a derived look changes it in one place. */
        Slider::SliderLayout getSliderLayout (Slider& slider) override;

        /** One row per item: an outlined box (filled when selected, faintly
            when hovered) and the item text beside it. */
        void drawSwitchNComponent (Graphics& g, SwitchNComponent& switchComponent) override;

        /** Labels word-wrap their text and honour every justification flag
            (see drawMultiLineTextJustified) instead of squeezing it to fit. */
        bool useJustifiedLabelText = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_V4)
    };

} // namespace varo
} // namespace juce
