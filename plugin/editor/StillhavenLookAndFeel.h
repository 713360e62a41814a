#pragma once

#include "varo/gui/CustomLookAndFeel_V4.h"

/** The product's dark look: near-black windows, buttons, combo boxes and
    menus, menus filled edge to edge without an outline, and a combo-box popup
    that always opens at its first item with nothing pre-selected (the preset
    list starts with "default preset").

    Message thread only.
*/
class StillhavenLookAndFeel : public juce::varo::CustomLookAndFeel_V4
{
public:
    StillhavenLookAndFeel();

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    /** Multiplies the font heights. */
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StillhavenLookAndFeel)
};
