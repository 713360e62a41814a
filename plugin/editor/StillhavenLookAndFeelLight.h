#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A light look: JUCE's third-generation look with the dark look's menu and
    combo-box font sizes.

    Message thread only.
*/
class StillhavenLookAndFeelLight : public juce::LookAndFeel_V3
{
public:
    StillhavenLookAndFeelLight() = default;

    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** Multiplies the font heights. */
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StillhavenLookAndFeelLight)
};
