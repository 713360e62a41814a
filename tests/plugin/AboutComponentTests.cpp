/*
 * Checks the about panel from its arithmetic to its pixels, texts and click notice. The layout and
 * text tests call static functions and need no component. The painting tests draw the panel into
 * an image and compare regions of it with the three colours below. The click test calls mouseDown
 * directly, then runs the message loop until the listener has counted the change.
 */
#include "plugin/editor/AboutComponent.h"
#include "plugin/editor/StillhavenLookAndFeel.h"

#include "support/ImageCoverage.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouseEvent.h"

#include <gtest/gtest.h>

namespace
{
/** The panel inside a parent with the editor's dark look, as the editor holds it. */
struct AboutPanel
{
    explicit AboutPanel (int width = 1000, int height = 510)
    {
        parent.setLookAndFeel (&look);
        parent.setSize (width, height);
        parent.addAndMakeVisible (about);
        about.setBounds (parent.getLocalBounds());
    }

    ~AboutPanel() { parent.setLookAndFeel (nullptr); }

    juce::Image draw()
    {
        // The image starts out transparent, so the veil's pixels keep their own alpha instead of
        // blending with a background.
        juce::Image image (juce::Image::ARGB, about.getWidth(), about.getHeight(), true);
        juce::Graphics g (image);
        about.paintEntireComponent (g, false);
        return image;
    }

    StillhavenLookAndFeel look;
    juce::Component parent;
    AboutComponent about;
};

// Veil and card share the grey 0x14 and differ only in alpha (0x80 against 0xff), so alpha alone
// tells them apart.
const juce::Colour veil { 0x80141414 }, card { 0xff141414 }, strip { 0xff1a1a1a };

bool rowsShowOnly (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! pixelIs (image, x, y, colour))
                return false;

    return true;
}
} // namespace

TEST (AboutComponent, LayoutAtTheProductsSize)
{
    // The 500 x 350 card is centred: (1000 - 500) / 2 = 250 and (510 - 350) / 2 = 80. The strip
    // takes its bottom 70 rows, from 80 + 350 - 70 = 360, and both text boxes are inset 20 pixels
    // from the card's sides.
    const auto layout = AboutComponent::getLayout (1000, 510);
    EXPECT_EQ (layout.card, juce::Rectangle<int> (250, 80, 500, 350));
    EXPECT_EQ (layout.strip, juce::Rectangle<int> (250, 360, 500, 70));
    EXPECT_EQ (layout.title, juce::Rectangle<int> (250, 100, 500, 60));
    EXPECT_EQ (layout.text, juce::Rectangle<int> (270, 170, 460, 180));
    EXPECT_EQ (layout.version, juce::Rectangle<int> (270, 380, 460, 30));

    // Degenerate panels shrink to nothing rather than to negative sizes.
    for (auto size : { juce::Point<int> (400, 510), { 1000, 100 }, { 0, 0 } })
    {
        const auto l = AboutComponent::getLayout (size.x, size.y);

        for (auto r : { l.card, l.strip, l.title, l.text, l.version })
        {
            EXPECT_GE (r.getWidth(), 0) << size.toString();
            EXPECT_GE (r.getHeight(), 0) << size.toString();
        }
    }
}

TEST (AboutComponent, PaintsVeilCardAndStrip)
{
    AboutPanel panel;
    const auto image = panel.draw();

    EXPECT_TRUE (pixelIs (image, 5, 5, veil));
    // These four probes sit one pixel outside the card's edges, as it covers x 250 to 749 and y 80
    // to 429.
    EXPECT_TRUE (pixelIs (image, 249, 300, veil));
    EXPECT_TRUE (pixelIs (image, 750, 300, veil));
    EXPECT_TRUE (pixelIs (image, 500, 79, veil));
    EXPECT_TRUE (pixelIs (image, 500, 430, veil));

    EXPECT_TRUE (pixelIs (image, 250, 80, card));
    EXPECT_TRUE (pixelIs (image, 255, 355, card));
    EXPECT_TRUE (pixelIs (image, 250, 360, strip));
    EXPECT_TRUE (pixelIs (image, 749, 429, strip));

    // The texts stay inside their boxes: the margins of the card are bare.
    EXPECT_TRUE (rowsShowOnly (image, { 250, 80, 500, 20 }, card));
    EXPECT_TRUE (rowsShowOnly (image, { 250, 350, 500, 10 }, card));
    EXPECT_TRUE (rowsShowOnly (image, { 250, 160, 20, 200 }, card));
    EXPECT_TRUE (rowsShowOnly (image, { 730, 160, 20, 200 }, card));
    EXPECT_TRUE (rowsShowOnly (image, { 250, 360, 500, 20 }, strip));
    EXPECT_TRUE (rowsShowOnly (image, { 250, 410, 500, 20 }, strip));

    // The 300 x 70 lettering is scaled down to its 60-pixel band, never
    // stretched: about 257 x 60, centred at (371, 100).
    EXPECT_TRUE (rowsShowOnly (image, { 250, 100, 121, 60 }, card));
    // The scale is 60 / 70, so the width becomes 257.1 and starts at 250 + (500 - 257.1) / 2 =
    // 371.4; rounded outwards, the bare right margin begins at 371 + 258 = 629.
    EXPECT_TRUE (rowsShowOnly (image, { 629, 100, 121, 60 }, card));
    EXPECT_TRUE (rowsShowOnly (image, { 250, 160, 500, 10 }, card));
    EXPECT_FALSE (rowsShowOnly (image, { 371, 100, 258, 60 }, card));

    // Something is written in both boxes, in white.
    const auto hasWhite = [&] (juce::Rectangle<int> area)
    {
        // One bright pixel is enough: the greys behind the texts reach a brightness of only 0x1a /
        // 255, about 0.1.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                    return true;

        return false;
    };

    EXPECT_TRUE (hasWhite ({ 270, 170, 460, 180 }));
    EXPECT_TRUE (hasWhite ({ 270, 380, 460, 30 }));
}

TEST (AboutComponent, NarrowPanelShowsOnlyTheVeil)
{
    // 480 pixels cannot hold the 500-pixel card, so the panel has to leave out card, strip and
    // texts together.
    AboutPanel panel (480, 510);
    EXPECT_TRUE (rowsShowOnly (panel.draw(), { 0, 0, 480, 510 }, veil));
}

TEST (AboutComponent, TextsNameTheProductItsMakerAndVersion)
{
    const auto version = AboutComponent::getVersionText();
    EXPECT_EQ (juce::StringArray::fromLines (version).size(), 2);
    EXPECT_TRUE (version.startsWith ("Marivel Marivel version 1.0.1\n"));
    EXPECT_TRUE (version.fromFirstOccurrenceOf ("\n", false, false).contains ("Corvanel"));

    const auto text = AboutComponent::getPresentationText();
    // fromTokens keeps empty tokens, so the blank line between the paragraphs comes out as an
    // entry of its own.
    const auto paragraphs = juce::StringArray::fromTokens (text, "\n", {});
    ASSERT_EQ (paragraphs.size(), 3); // the two paragraphs around one blank line
    EXPECT_TRUE (paragraphs[0].contains ("Marivel Marivel") && paragraphs[0].contains ("Corvanel"));
    EXPECT_TRUE (paragraphs[1].isEmpty());
    EXPECT_NEAR (paragraphs[2].length(), 365, 10);
}

TEST (AboutComponent, AnyClickAsksToClose)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;

    AboutPanel panel;
    panel.about.addChangeListener (&listener);

    for (auto where : { juce::Point<float> (500, 250), { 5, 5 }, { 999, 509 } })
    {
        // Counting from the value before this click makes each pass wait for its own notification,
        // not an earlier one.
        const auto before = listener.calls;
        panel.about.mouseDown (makeMouseDownEvent (panel.about, where));
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return listener.calls == before + 1; }))
            << where.toString();
    }

    panel.about.removeChangeListener (&listener);
}
