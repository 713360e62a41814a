/*
 * Renders GUI components off screen and checks that the picture can be saved and is not blank.
 * Components are laid out first, then painted in one go by createComponentSnapshot at scale 2, and
 * the image goes to saveSnapshot and to a colour count. The count catches an empty or nearly empty
 * picture but says nothing about placement or wording. Look-and-feel objects must outlive the
 * components that use them, so they are created first.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "support/TestEditor.h"
#include "varo/gui/EmbeddedFonts.h"
#include "varo/gui/FontAwesomeLookAndFeel.h"
#include "varo/gui/JustifiedText.h"

#include <set>

using namespace juce::varo;

namespace
{
// Looks at every second pixel both ways, about a quarter of the image, and counts exact ARGB
// values. Smoothed glyph edges therefore add many shades, while a flat fill gives one.
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}
} // namespace

TEST (GuiSnapshots, TestEditorDrawsEveryWidget)
{
    EditorTestProcessor p;
    TestEditor e (p);
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 2.0f);
    EXPECT_TRUE (saveSnapshot (image, "test-editor"));

    // Widgets, labels and texts, not a plain background.
    EXPECT_GT (distinctColours (image), 50);
}

TEST (GuiSnapshots, SwitchLabelIconsAndJustifiedText)
{
    CustomLookAndFeel_V4 look;
    FontAwesomeLookAndFeel icons;

    juce::Component panel;
    // The panel keeps a reference, not a copy. Children without a look-and-feel of their own find
    // this one through their parent.
    panel.setLookAndFeel (&look);
    panel.setSize (520, 300);

    SwitchNComponent s ({ "Plate", "Hall", "Room", "Spring" });
    s.setIndex (2, juce::dontSendNotification);
    panel.addAndMakeVisible (s);
    s.setBounds (10, 10, 140, 100);

    juce::Label plain ({}, "Justified label text, wrapped over several lines and spread to both edges of the box.");
    plain.setJustificationType (juce::Justification::horizontallyJustified | juce::Justification::top);
    plain.setFont (juce::Font (EmbeddedFonts::getBoldTypeface()).withHeight (14.0f));
    panel.addAndMakeVisible (plain);
    plain.setBounds (170, 10, 160, 100);
    // Nothing is painted until the snapshot, so the flag may be set after the label has been
    // added.
    look.useJustifiedLabelText = true;

    Label own ({}, "Library label: centred lines, word-wrapped in its own font.");
    own.setJustificationType (juce::Justification::centred);
    own.setFont (juce::Font (EmbeddedFonts::getBoldTypeface()).withHeight (13.0f));
    own.setColour (juce::Label::outlineColourId, juce::Colours::grey);
    panel.addAndMakeVisible (own);
    own.setBounds (350, 10, 160, 100);

    juce::TextButton cog (juce::String::charToString ((juce::juce_wchar) 0xf013));
    juce::TextButton floppy (juce::String::charToString ((juce::juce_wchar) 0xf0c7));
    for (auto* b : { &cog, &floppy })
    {
        // Overrides the look inherited from the panel for these two buttons, whose private-use
        // characters need an icon font.
        b->setLookAndFeel (&icons);
        panel.addAndMakeVisible (b);
    }
    cog.setBounds (10, 130, 40, 40);
    floppy.setBounds (60, 130, 40, 40);

    juce::ToggleButton toggle ("Toggle caption"), boxOnly;
    toggle.setToggleState (true, juce::dontSendNotification);
    panel.addAndMakeVisible (toggle);
    panel.addAndMakeVisible (boxOnly);
    toggle.setBounds (120, 130, 150, 30);
    boxOnly.setBounds (280, 130, 30, 30);

    struct Justified : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setFont (juce::Font (EmbeddedFonts::getBoldTypeface()).withHeight (13.0f));
            const juce::String text ("A longer paragraph set with the justified layout: every line but the last is spread to the full width.\nA line break keeps its line natural.");
            const int justifications[] = { juce::Justification::horizontallyJustified | juce::Justification::top,
                                           juce::Justification::horizontallyCentred | juce::Justification::bottom,
                                           juce::Justification::right };
            for (int i = 0; i < 3; ++i)
            {
                // Columns start 170 apart and are 160 wide: the third runs from 340 to 500, the
                // full width given to the component.
                const juce::Rectangle<int> area (i * 170, 0, 160, getHeight());
                g.setColour (juce::Colours::darkgrey);
                g.drawRect (area);
                g.setColour (juce::Colours::white);
                drawMultiLineTextJustified (g, text, area.reduced (4), justifications[i]);
            }
        }
    } justified;
    panel.addAndMakeVisible (justified);
    justified.setBounds (10, 180, 500, 110);

    struct Background : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId)); }
    } background;
    panel.addAndMakeVisible (background);
    background.setBounds (panel.getLocalBounds());
    // Added last, the opaque background would otherwise paint over its siblings.
    background.toBack();

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 2.0f);
    EXPECT_TRUE (saveSnapshot (image, "library-widgets"));
    EXPECT_GT (distinctColours (image), 50);

    // Clears the references while everything still exists, so no component refers to a
    // look-and-feel when that is destroyed.
    for (auto* b : { &cog, &floppy })
        b->setLookAndFeel (nullptr);
    panel.setLookAndFeel (nullptr);
}
