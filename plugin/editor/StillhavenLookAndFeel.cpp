/*
 * Sets the dark greys once at construction and answers JUCE's callbacks for menu and combo-box
 * drawing, with scale read afresh on each font request.
 */
#include "StillhavenLookAndFeel.h"

StillhavenLookAndFeel::StillhavenLookAndFeel()
{
    // Lifts black to a grey, then divides it by 2.1: 0.2 gives about 20 of 255 and 0.05 about 5,
    // so a highlighted menu row is darker than its menu.
    const auto shade = [] (float lift)
    { return juce::Colours::black.brighter (lift).darker (1.1f); };

    setColour (juce::ResizableWindow::backgroundColourId, shade (0.2f));
    setColour (juce::ComboBox::backgroundColourId, shade (0.2f));
    setColour (juce::TextButton::buttonColourId, shade (0.2f));
    setColour (juce::TextButton::buttonOnColourId, shade (0.4f));
    setColour (juce::ComboBox::outlineColourId, shade (0.8f));
    setColour (juce::PopupMenu::backgroundColourId, shade (0.2f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, shade (0.05f));
}

void StillhavenLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

juce::Font StillhavenLookAndFeel::getPopupMenuFont()
{
    return juce::Font (16.0f * scale);
}

juce::Font StillhavenLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // A box 20 high gets a 12 point-high font; from about 27 up the menu size caps it, so scale
    // moves only the cap.
    return juce::Font (juce::jmin ((float) box.getHeight() * 0.6f, 16.0f * scale));
}

juce::PopupMenu::Options StillhavenLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (1)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (0)
        .withStandardItemHeight (0);
}
