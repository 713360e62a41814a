/*
 * Draws widgets through the look-and-feel classes into off-screen images and checks single pixels,
 * painted extents or equality with another rendering. The images start out transparent, so any
 * alpha above zero marks something painted. Toggle buttons go through a recorder instead, which
 * captures the tick box's geometry and leaves only the caption in the image. Icon buttons are
 * checked through their font and glyph outlines, without an image. Tests that attach a look to a
 * component detach it before they end, because the component does not own it.
 */
#include <gtest/gtest.h>

#include "support/ImageCoverage.h"
#include "support/SyntheticMouseEvent.h"
#include "varo/gui/CustomLookAndFeel_V4.h"
#include "varo/gui/EmbeddedFonts.h"
#include "varo/gui/FontAwesomeLookAndFeel.h"
#include "varo/gui/JustifiedText.h"
#include "varo/gui/SwitchNComponent.h"

using namespace juce::varo;

namespace
{
/** Records the tick box it is asked for and draws none, so that only the
    caption is painted. */
struct TickBoxRecorder : public CustomLookAndFeel_V4
{
    // Overrides the virtual method that the toggle button drawing calls, so the test sees what it
    // was given. Each call overwrites the last, so a check must follow its own render.
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool, bool enabled, bool, bool) override
    {
        box = { x, y, w, h };
        boxEnabled = enabled;
    }

    juce::Rectangle<float> box;
    // Starts true, so a false read later can only come from a recorded call.
    bool boxEnabled = true;
};

// The image has the component's size, so pixel indices are component coordinates and the size must
// be set beforehand. Only what the callback draws appears: child components are not painted.
juce::Image render (juce::Component& c, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Scans column by column, so the first hit has the smallest x. Returns -1 for a wholly transparent
// image.
int leftmostPaintedColumn (const juce::Image& image)
{
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return x;
    return -1;
}

// Glyph edges are anti-aliased and fainter than their insides, so the maximum is what shows the
// alpha the text was drawn with. An empty image gives 0.
int maxAlpha (const juce::Image& image)
{
    int m = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            m = juce::jmax (m, (int) image.getPixelAt (x, y).getAlpha());
    return m;
}

// Counts rows with any paint in them, not the distance from first to last: gaps between text lines
// are left out, and the break keeps a wide row from counting twice.
int paintedRows (const juce::Image& image)
{
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                ++rows;
                break;
            }
    return rows;
}

// Walks the first image's size and reads the same places in the second, so both must be equally
// large. Callers render one component twice.
bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

//==============================================================================
TEST (CustomLookAndFeel, ToggleButtonBoxAndCaptionPlacement)
{
    struct Case
    {
        int width, height;
        const char* caption;
        float fontSize;
    };

    // The font sizes fit three quarters of the height with a ceiling of 15: a height of 12 gives
    // 9, 20 gives exactly 15, and 40 would give 30 but stays at 15.
    const Case cases[] = {
        { 120, 40, "Caption", 15.0f },
        { 120, 12, "Caption", 9.0f },
        { 120, 20, "Caption", 15.0f },
        { 60, 40, "", 15.0f },
        { 61, 12, "", 9.0f },
    };

    for (const auto& c : cases)
    {
        TickBoxRecorder look;
        juce::ToggleButton button (c.caption);
        button.setLookAndFeel (&look);
        button.setSize (c.width, c.height);
        button.setColour (juce::ToggleButton::textColourId, juce::Colours::white);

        const auto image = render (button, [&] (juce::Graphics& g)
                                   { look.drawToggleButton (g, button, false, false); });
        // The box is 1.2 times the font size: 18 px for a 15 px font, 10.8 px for 9 px.
        const auto side = 1.2f * c.fontSize;
        // Without a caption the box is centred, so a width of 60 puts an 18 px box at x = 21. With
        // one it stays 4 px from the left.
        const auto expectedX = juce::String (c.caption).isEmpty() ? ((float) c.width - side) * 0.5f : 4.0f;

        EXPECT_FLOAT_EQ (look.box.getWidth(), side) << c.height;
        EXPECT_FLOAT_EQ (look.box.getHeight(), side) << c.height;
        EXPECT_FLOAT_EQ (look.box.getX(), expectedX) << c.height << " '" << c.caption << "'";
        EXPECT_FLOAT_EQ (look.box.getY(), ((float) c.height - side) * 0.5f) << c.height;

        if (juce::String (c.caption).isEmpty())
        {
            // The recorder paints no box, so any pixel here would be stray text.
            EXPECT_TRUE (regionIsTransparent (image, image.getBounds())) << c.height;
        }
        else
        {
            // The caption starts round (side) + 10 px in, give or take its first glyph's bearing.
            const auto start = leftmostPaintedColumn (image);
            // An 18 px box allows columns 28 to 31; one of 10.8 px rounds to 11 and allows 21 to
            // 24.
            EXPECT_GE (start, juce::roundToInt (side) + 10) << c.height;
            EXPECT_LE (start, juce::roundToInt (side) + 13) << c.height;
        }

        button.setLookAndFeel (nullptr);
    }
}

TEST (CustomLookAndFeel, DisabledToggleButtonsAndLabelsDrawAtHalfAlpha)
{
    TickBoxRecorder look;
    juce::Component parent;
    juce::ToggleButton button ("Caption");
    juce::Label label ({}, "Text");
    parent.addAndMakeVisible (button);
    parent.addAndMakeVisible (label);
    // Set on the parent only: the children find it by walking up the hierarchy.
    parent.setLookAndFeel (&look);
    button.setBounds (0, 0, 120, 30);
    label.setBounds (0, 0, 120, 30);
    button.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineColourId, juce::Colours::white);

    auto drawButton = [&] (juce::Graphics& g)
    { look.drawToggleButton (g, button, false, false); };
    auto drawLabel = [&] (juce::Graphics& g)
    { look.drawLabel (g, label); };

    for (auto justified : { false, true })
    {
        look.useJustifiedLabelText = justified;
        // The round before left the parent disabled.
        parent.setEnabled (true);
        const auto buttonOn = maxAlpha (render (button, drawButton));
        const auto labelOn = render (label, drawLabel);
        EXPECT_TRUE (look.boxEnabled);

        // Disabled through the parent, as the button and label see it.
        parent.setEnabled (false);
        const auto buttonOff = maxAlpha (render (button, drawButton));
        const auto labelOff = render (label, drawLabel);
        EXPECT_FALSE (look.boxEnabled);

        EXPECT_EQ (buttonOn, 255);
        // Half of 255 is 127.5; the tolerance absorbs rounding when the colour is scaled and
        // blended.
        EXPECT_NEAR (buttonOff, 128, 2);
        // Column 0 at half height lies on the left outline, clear of the text.
        EXPECT_EQ (labelOn.getPixelAt (0, 15).getAlpha(), 255) << justified; // outline
        EXPECT_NEAR (labelOff.getPixelAt (0, 15).getAlpha(), 128, 2) << justified;
        // The maximum spans outline and text together, so neither may stay at full alpha.
        EXPECT_NEAR (maxAlpha (labelOff), 128, 2) << justified;
    }

    parent.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, LabelsDrawAsJuceUnlessJustifiedTextIsOn)
{
    CustomLookAndFeel_V4 ours;
    juce::LookAndFeel_V4 juces;

    juce::Label label ({}, "A label text long enough to need two lines or a squeeze");
    label.setSize (120, 60);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::darkblue);
    label.setColour (juce::Label::outlineColourId, juce::Colours::orange);

    for (auto justification : { juce::Justification::centred, juce::Justification::topLeft, juce::Justification::bottomRight })
    {
        label.setJustificationType (justification);

        for (auto enabled : { true, false })
        {
            label.setEnabled (enabled);
            const auto a = render (label, [&] (juce::Graphics& g)
                                   { ours.drawLabel (g, label); });
            // The same label in the same state goes through JUCE's own look, which makes that the
            // reference for every pixel.
            const auto b = render (label, [&] (juce::Graphics& g)
                                   { juces.drawLabel (g, label); });
            EXPECT_TRUE (imagesEqual (a, b)) << (int) justification << (enabled ? " enabled" : " disabled");
        }
    }

    // Justified: word-wrapped over several lines at the font's own size
    // rather than squeezed into as many lines as fit.
    label.setEnabled (true);
    // Background and outline would paint every row; with both transparent, only text is counted
    // below.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setText ("one two three four five six seven", juce::dontSendNotification);
    label.setSize (60, 100);
    label.setJustificationType (juce::Justification::topLeft);
    ours.useJustifiedLabelText = true;

    const auto wrapped = render (label, [&] (juce::Graphics& g)
                                 { ours.drawLabel (g, label); });
    const auto font = ours.getLabelFont (label);
    // None of these words reaches below the baseline, so a line paints about one ascent of rows at
    // most. More than 2.5 ascents therefore takes at least three lines.
    EXPECT_GT ((float) paintedRows (wrapped), 2.5f * font.getAscent());
}

TEST (CustomLookAndFeel, ALabelBeingEditedDrawsOnlyBackgroundAndOutline)
{
    CustomLookAndFeel_V4 look;
    juce::Label label ({}, "Text");
    label.setSize (80, 30);
    label.setEditable (true);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    // Editing takes the keyboard focus, which only a window on the screen can.
    label.addToDesktop (0);
    label.setVisible (true);
    label.showEditor();
    // Stops here if no editor opened, since the label would then rightly draw its text and the
    // pixel checks would mean nothing.
    ASSERT_TRUE (label.isBeingEdited());

    for (auto justified : { false, true })
    {
        look.useJustifiedLabelText = justified;
        const auto image = render (label, [&] (juce::Graphics& g)
                                   { look.drawLabel (g, label); });

        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
            {
                // The outline is one pixel wide: columns 0 and 79, rows 0 and 29.
                const auto edge = x == 0 || y == 0 || x == 79 || y == 29;
                ASSERT_TRUE (pixelIs (image, x, y, edge ? juce::Colours::red : juce::Colours::black)) << x << ", " << y << (justified ? " justified" : "");
            }
    }

    // Closes the editor and discards its contents before the label goes away.
    label.hideEditor (true);
}

TEST (CustomLookAndFeel, SwitchRowsBoxesAndFills)
{
    CustomLookAndFeel_V4 look;
    SwitchNComponent s ({ "One", "Two", "Three" });
    s.setLookAndFeel (&look);
    // Three items share 60 px, which gives the 20 px rows that the coordinates below rely on.
    s.setSize (100, 60);
    s.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    s.setColour (juce::Slider::thumbColourId, juce::Colours::lime);
    // Hides the captions, so that the pixel checks see boxes and fills only.
    s.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    s.setIndex (1, juce::dontSendNotification);

    auto draw = [&]
    { return render (s, [&] (juce::Graphics& g)
                     { s.paint (g); }); };

    {
        const auto image = draw();

        // Outlines at y = 1, 21, 41, 18 px high, one box per 20 px row.
        for (int i = 0; i < 3; ++i)
        {
            // Probes the middle of each side, away from the corners: top, bottom, left, then
            // right.
            EXPECT_TRUE (pixelIs (image, 10, 1 + 20 * i, juce::Colours::red)) << i;
            EXPECT_TRUE (pixelIs (image, 10, 18 + 20 * i, juce::Colours::red)) << i;
            EXPECT_TRUE (pixelIs (image, 0, 10 + 20 * i, juce::Colours::red)) << i;
            EXPECT_TRUE (pixelIs (image, 19, 10 + 20 * i, juce::Colours::red)) << i;
            // The row just above each outline must stay clear, which keeps neighbouring boxes
            // apart.
            EXPECT_EQ (image.getPixelAt (10, 20 * i).getAlpha(), 0) << i;
        }

        // The selected row's fill: (2, 23, 16, 14); the others empty inside.
        EXPECT_TRUE (pixelIs (image, 2, 23, juce::Colours::lime));
        // The fill's last pixel: 2 + 16 - 1 = 17 and 23 + 14 - 1 = 36. The next one diagonally,
        // (18, 37), falls in the gap before the outline at column 19 and row 38.
        EXPECT_TRUE (pixelIs (image, 17, 36, juce::Colours::lime));
        EXPECT_EQ (image.getPixelAt (18, 37).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (10, 50).getAlpha(), 0);
    }

    // A hovered row gets a faint fill; hovering the selected one shows only the full fill.
    for (auto [hoverY, expectedAlphaRow0] : { std::pair<float, int> { 5.0f, 13 }, std::pair<float, int> { 25.0f, 0 } })
    {
        // A y of 5 falls in row 0 and 25 in row 1, the selected one. The second move also shows
        // that row 0 loses its faint fill once the mouse has left it.
        s.mouseMove (makeMouseMoveEvent (s, { 5.0f, hoverY }));
        const auto image = draw();
        EXPECT_NEAR (image.getPixelAt (10, 10).getAlpha(), expectedAlphaRow0, 1) << hoverY;
        EXPECT_TRUE (pixelIs (image, 10, 30, juce::Colours::lime)) << hoverY;
    }

    // Texts start at h + 5 = 25 (a glyph's anti-aliased edge may touch 24).
    s.setColour (juce::Label::textColourId, juce::Colours::white);
    // Outlines start at column 0 and the selected fill at column 2, so both must vanish or the
    // leftmost painted column would be theirs.
    s.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    s.setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    const auto text = draw();
    const auto start = leftmostPaintedColumn (text);
    EXPECT_GE (start, 24);
    EXPECT_LE (start, 28);

    // Exactly JUCE's fitted text in a plain 14 px font, row by row.
    const auto expected = render (s, [&] (juce::Graphics& g)
                                  {
                                      g.setColour (juce::Colours::white);
                                      g.setFont (juce::Font (14.0f));
                                      for (int i = 0; i < 3; ++i)
                                          g.drawFittedText (s.getItemText (i), { 25, 20 * i, 75, 20 }, juce::Justification::centredLeft, 1, 0.0f); });
    EXPECT_TRUE (imagesEqual (text, expected));

    // No items: nothing at all.
    SwitchNComponent empty;
    empty.setLookAndFeel (&look);
    empty.setSize (100, 60);
    EXPECT_TRUE (regionIsTransparent (render (empty, [&] (juce::Graphics& g)
                                              { empty.paint (g); }),
                                      { 0, 0, 100, 60 }));

    s.setLookAndFeel (nullptr);
    empty.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, IconButtonsUseTheSharedEmbeddedIconFont)
{
    // Two separate looks, to show that the typeface is shared between instances.
    FontAwesomeLookAndFeel a, b;
    juce::TextButton button;

    // The sizes fit 0.6 times the button height with a ceiling of 16: a height of 40 would give 24
    // but stays at 16.
    for (auto [height, expected] : { std::pair<int, float> { 20, 12.0f }, std::pair<int, float> { 40, 16.0f }, std::pair<int, float> { 10, 6.0f } })
        EXPECT_FLOAT_EQ (a.getTextButtonFont (button, height).getHeight(), expected) << height;

    const auto font = a.getTextButtonFont (button, 20);
    // Compares typeface pointers, so both looks must hold the very same object and not merely
    // fonts of equal name.
    EXPECT_EQ (font.getTypefacePtr(), b.getTextButtonFont (button, 20).getTypefacePtr());
    EXPECT_EQ (font.getTypefacePtr(), EmbeddedFonts::getIconTypeface());
    EXPECT_EQ (font.getTypefacePtr()->getName(), "FontAwesome");

    // The cog's code point draws a glyph.
    juce::GlyphArrangement glyphs;
    // This code point lies in Unicode's private use area, where the meaning of a character is up
    // to the font.
    glyphs.addLineOfText (font, juce::String::charToString ((juce::juce_wchar) 0xf013), 0.0f, 20.0f);
    juce::Path cog;
    // Taking the outline needs no image; a glyph without any shape would leave the path empty.
    glyphs.createPath (cog);
    EXPECT_FALSE (cog.isEmpty());

    EXPECT_EQ (EmbeddedFonts::getBoldTypeface()->getName(), "Noto Sans");
    EXPECT_EQ (EmbeddedFonts::getBoldTypeface()->getStyle(), "Bold");
}
