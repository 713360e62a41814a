/*
 * Draws toggle buttons, labels and the N-position switch in place of JUCE's V4 versions. Button
 * and switch proportions are worked out from the component's height at each paint, with nothing
 * kept between calls. Labels go to the base class or to drawLabelJustified(), depending on
 * useJustifiedLabelText.
 */
#include "varo/gui/CustomLookAndFeel_V4.h"

#include "varo/gui/Label.h"
#include "varo/gui/SwitchNComponent.h"

namespace juce
{
namespace varo
{

    void CustomLookAndFeel_V4::drawToggleButton (Graphics& g, ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        // The cap is reached at a height of 20: a 16 pixel button gets a 12 point font and a 14.4
        // box, a 24 pixel one gets 15 and 18.
        const auto fontSize = jmin (0.75f * (float) button.getHeight(), 15.0f);
        const auto side = 1.2f * fontSize;
        const auto hasCaption = button.getButtonText().isNotEmpty();
        const auto x = hasCaption ? 4.0f : ((float) button.getWidth() - side) * 0.5f;
        const auto y = ((float) button.getHeight() - side) * 0.5f;

        drawTickBox (g, button, x, y, side, side, button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

        if (! hasCaption)
            return;

        g.setColour (button.findColour (ToggleButton::textColourId));
        g.setFont (Font (fontSize));

        // Has to follow setColour(), which would replace the opacity.
        if (! button.isEnabled())
            g.setOpacity (0.5f);

        auto textArea = button.getLocalBounds();
        // With a box side of 18 this takes 28 pixels: the box spans 4 to 22, leaving a gap of 6.
        textArea.removeFromLeft (jmin (textArea.getWidth(), roundToInt (side) + 10));
        textArea.removeFromRight (jmin (textArea.getWidth(), 2));

        g.drawFittedText (button.getButtonText(), textArea, Justification::centredLeft, 10, 0.0f);
    }

    void CustomLookAndFeel_V4::drawLabel (Graphics& g, juce::Label& label)
    {
        if (! useJustifiedLabelText)
        {
            LookAndFeel_V4::drawLabel (g, label);
            return;
        }

        drawLabelJustified (g, label, getLabelFont (label), getLabelBorderSize (label));
    }

    Slider::SliderLayout CustomLookAndFeel_V4::getSliderLayout (Slider& slider)
    {
        return LookAndFeel_V4::getSliderLayout (slider);
    }

    void CustomLookAndFeel_V4::drawSwitchNComponent (Graphics& g, SwitchNComponent& switchComponent)
    {
        const auto numItems = switchComponent.getNumItems();

        if (numItems <= 0)
            return;

        // Integer division: 3 items in 100 pixels get rows of 33, and the last pixel stays empty.
        // The early return above keeps the divisor from being 0.
        const auto h = switchComponent.getHeight() / numItems;
        const auto selected = switchComponent.getIndex();
        const auto hovered = switchComponent.getHoveredIndex();
        const auto thumb = switchComponent.findColour (Slider::thumbColourId);

        for (int i = 0; i < numItems; ++i)
        {
            g.setColour (switchComponent.findColour (ComboBox::outlineColourId));
            // Rows under 6 px tall get empty boxes rather than negative ones.
            g.drawRect (Rectangle<float> (0.0f, (float) (1 + i * h), (float) h, (float) jmax (0, h - 2)), 1.0f);

            // Two pixels inside the outline on each side: for h = 20 the first outline spans 0 to
            // 20 by 1 to 19, the fill 2 to 18 by 3 to 17.
            const Rectangle<int> fill (2, 3 + i * h, jmax (0, h - 4), jmax (0, h - 6));

            if (i == selected)
            {
                g.setColour (thumb);
                g.fillRect (fill);
            }
            else if (i == hovered)
            {
                // The cast picks the 0 to 255 overload, where 13 is about 5% opacity.
                g.setColour (thumb.withAlpha ((uint8) 13));
                g.fillRect (fill);
            }
        }

        g.setColour (switchComponent.findColour (Label::textColourId));
        g.setFont (Font ((float) jmin (h, 14)));

        for (int i = 0; i < numItems; ++i)
            g.drawFittedText (switchComponent.getItemText (i),
                              Rectangle<int> (h + 5, i * h, switchComponent.getWidth() - h - 5, h),
                              Justification::centredLeft,
                              1,
                              0.0f);
    }

} // namespace varo
} // namespace juce
