/*
 * Checks how a titled section draws its caption and how it shows or hides a group of components.
 * The drawing tests render to an image and search it for pixels that differ from the background or
 * match the caption colour, so they depend on position and colour and not on exact letter shapes.
 * The group test follows visibility from the section to members that need not be its children and
 * may be removed or destroyed before it.
 */
#include "varo/gui/SuperPluginLayoutComponent.h"

#include "support/ImageCoverage.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <memory>

using juce::varo::SuperPluginLayoutComponent;

namespace
{
// Opaque and far from black, so the caption stands out both as ink on the background and by its
// own colour.
const juce::Colour captionColour (0xffff8020);

/** The box around every pixel that differs from the background. */
juce::Rectangle<int> inkedBounds (const juce::Image& image, juce::Colour background)
{
    // Stays empty when no pixel differs, which the tests read as nothing drawn.
    juce::Rectangle<int> bounds;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! pixelIs (image, x, y, background, 8))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}

struct CaptionedSection
{
    CaptionedSection()
    {
        look.setColour (juce::Label::textColourId, captionColour);
        section.setLookAndFeel (&look);
    }

    // A component keeps just a pointer to its LookAndFeel, so it is detached before the look goes
    // away.
    ~CaptionedSection() { section.setLookAndFeel (nullptr); }

    juce::Image draw (int width, int height)
    {
        section.setSize (width, height);
        // At scale 1 an image pixel equals a component unit, so the ink's bounds compare directly
        // with widths and band heights.
        return renderComponent (section, 1.0f, juce::Colours::black);
    }

    // Declared before the section, so it is built first and destroyed last.
    juce::LookAndFeel_V4 look;
    SuperPluginLayoutComponent section { "Shimmer", 20, juce::Font (15.0f, juce::Font::bold) };
};
} // namespace

TEST (SuperPluginLayoutComponent, CaptionSitsCentredAtTheTopOfItsBand)
{
    struct Case
    {
        int width, height, titleHeight;
    };

    const Case cases[] = {
        { 200, 100, 20 },
        { 201, 100, 20 }, // odd width
        { 120, 300, 40 }, // a band taller than the text: the text stays at its top
        { 200, 12, 20 }, // a band taller than the component: the component's height
        { 40, 60, 20 }, // narrower than the caption: squeezed, still inside
    };

    for (const auto& c : cases)
    {
        CaptionedSection s;
        s.section.setTitleHeight (c.titleHeight);
        const auto image = s.draw (c.width, c.height);
        const auto ink = inkedBounds (image, juce::Colours::black);
        // The band cannot reach below the component: a height of 12 with a title height of 20
        // leaves 12 rows.
        const auto band = juce::jmin (c.titleHeight, c.height);
        const auto where = juce::String (c.width) + " x " + juce::String (c.height) + ", band " + juce::String (c.titleHeight);

        ASSERT_FALSE (ink.isEmpty()) << where;
        EXPECT_GE (ink.getY(), 0) << where;
        EXPECT_LE (ink.getBottom(), band) << where;
        EXPECT_LE (ink.getY(), 6) << where; // at the top, whatever the band
        // Compares the gap on the left with the gap on the right. Ink from 70 to 131 in a width of
        // 200 leaves 70 and 69, a difference of 1; the tolerance of 2 covers rounding and uneven
        // letter edges.
        EXPECT_LE (std::abs (ink.getX() - (c.width - ink.getRight())), 2) << where; // centred
    }
}

TEST (SuperPluginLayoutComponent, CaptionUsesTheLookAndFeelsLabelColourAndAnEmptyTitleDrawsNothing)
{
    CaptionedSection s;
    auto image = s.draw (200, 60);
    int captionPixels = 0;

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            captionPixels += pixelIs (image, x, y, captionColour, 2) ? 1 : 0;

    // Smoothed letter edges blend with the black and do not match the colour, so a modest number
    // of solid pixels is enough.
    EXPECT_GT (captionPixels, 20);

    s.section.setTitle ({});
    image = s.draw (200, 60);
    EXPECT_TRUE (inkedBounds (image, juce::Colours::black).isEmpty());
}

TEST (SuperPluginLayoutComponent, ShowsAndHidesItsGroupWithoutOwningIt)
{
    juce::Component editor, child, elsewhere;
    // Held by pointer so that it can be destroyed while the section still lists it.
    auto departed = std::make_unique<juce::Component>();

    {
        SuperPluginLayoutComponent section ("Drone");
        editor.addChildComponent (section);
        // Members need not be its children.
        editor.addChildComponent (child);
        section.addComponent (child);
        section.addComponent (elsewhere);
        section.addComponent (*departed);
        section.addComponent (child); // once only
        // Counts child, elsewhere and departed; adding child a second time changes nothing.
        EXPECT_EQ (section.getNumComponents(), 3);

        departed.reset(); // a member that went first is skipped

        section.setVisible (true);
        EXPECT_TRUE (section.isVisible());
        EXPECT_TRUE (child.isVisible());
        EXPECT_TRUE (elsewhere.isVisible());

        section.setVisible (false);
        EXPECT_FALSE (section.isVisible());
        EXPECT_FALSE (child.isVisible());
        EXPECT_FALSE (elsewhere.isVisible());

        // Showing it the way a parent does goes through the same rule.
        editor.addAndMakeVisible (section);
        EXPECT_TRUE (child.isVisible());

        section.removeComponent (elsewhere);
        section.setVisible (false);
        // A removed member keeps the visibility it had at that moment and no longer follows the
        // section.
        EXPECT_TRUE (elsewhere.isVisible());
        EXPECT_FALSE (child.isVisible());
    }

    // The section has gone; its members live on.
    child.setVisible (true);
    elsewhere.setBounds (0, 0, 10, 10);
    // The section came before child in the editor; destroying it took it out of the parent, which
    // moves child from index 1 to 0.
    EXPECT_EQ (editor.getIndexOfChildComponent (&child), 0);
}

TEST (SuperPluginLayoutComponent, RendersASectionWithItsCaption)
{
    juce::LookAndFeel_V4 look;
    juce::Component editor;
    editor.setLookAndFeel (&look);
    editor.setSize (260, 150);

    SuperPluginLayoutComponent section ("Shimmer", 24, juce::Font (16.0f, juce::Font::bold));
    juce::Slider amount (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    juce::Slider delay (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    amount.setRange (0.0, 100.0, 1.0);
    amount.setValue (35.0);
    delay.setRange (0.0, 100.0, 1.0);
    delay.setValue (70.0);

    editor.addAndMakeVisible (section);
    editor.addAndMakeVisible (amount);
    editor.addAndMakeVisible (delay);
    section.addComponent (amount);
    section.addComponent (delay);
    section.setBounds (10, 10, 240, 130);
    // The sliders are siblings of the section, so these are editor coordinates. The caption band
    // covers y 10 to 34 and the sliders start at 40, clear of it.
    amount.setBounds (20, 40, 100, 95);
    delay.setBounds (140, 40, 100, 95);

    const auto image = renderComponent (editor, 2.0f, look.findColour (juce::ResizableWindow::backgroundColourId));
    editor.setLookAndFeel (nullptr);

    EXPECT_TRUE (saveSnapshot (image, "layout-component"));
}
