/*
 * Supplies menu and combo-box fonts, the latter 60 percent of box height, capped at menu size.
 */
#include "StillhavenLookAndFeelLight.h"

juce::Font StillhavenLookAndFeelLight::getPopupMenuFont()
{
    return juce::Font (16.0f * scale);
}

juce::Font StillhavenLookAndFeelLight::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin ((float) box.getHeight() * 0.6f, 16.0f * scale));
}
