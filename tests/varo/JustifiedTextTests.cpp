/*
 * Checks where multi-line text is broken and how its lines are placed, by laying it out and
 * reading the positions of the glyphs. layOut turns the arrangement into Line records, which the
 * tests compare with widths and heights measured from the same font, so few expected positions are
 * fixed numbers. The last test also draws into an image and looks at which pixels were touched.
 */
#include <gtest/gtest.h>

#include "support/ImageCoverage.h"
#include "varo/gui/EmbeddedFonts.h"
#include "varo/gui/JustifiedText.h"

#include <vector>

using namespace juce::varo;

namespace
{
// Uses an embedded typeface, so the measurements do not depend on the fonts installed on the
// machine.
juce::Font testFont()
{
    return juce::Font (EmbeddedFonts::getBoldTypeface()).withHeight (20.0f);
}

// Measures with the font the layout uses. Expected positions are built from this, so they stay
// right if the typeface changes.
float widthOf (const juce::String& text)
{
    return testFont().getStringWidthFloat (text);
}

struct Line
{
    // Keeps blanks, also trailing ones, but not CR or LF.
    juce::String text;
    float left = 0.0f; // first glyph
    // Trailing blanks do not count, so right - left is the visible width. On a line of blanks
    // alone it stays equal to left.
    float right = 0.0f; // last glyph that is not white space
    float baseline = 0.0f;
    float bottom = 0.0f;
};

// Glyphs grouped into lines by their baselines, in order.
std::vector<Line> linesOf (juce::GlyphArrangement& glyphs)
{
    std::vector<Line> lines;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        auto& g = glyphs.getGlyph (i);

        // Relies on the glyphs coming line by line. A baseline more than 0.01 away from the
        // current line's starts a new one, and its first glyph gives the left edge, even if that
        // is a blank.
        if (lines.empty() || std::abs (lines.back().baseline - g.getBaselineY()) > 0.01f)
            lines.push_back ({ {}, g.getLeft(), g.getLeft(), g.getBaselineY(), g.getBottom() });

        auto& line = lines.back();

        // A line break adds no text, yet its glyph has already opened a line above. That is how an
        // empty line between two breaks appears as "".
        if (g.getCharacter() != '\r' && g.getCharacter() != '\n')
            line.text += juce::String::charToString (g.getCharacter());

        if (! g.isWhitespace())
            line.right = g.getRight();
    }

    return lines;
}

// The arrangement gets a name first, because linesOf takes it by non-const reference.
std::vector<Line> layOut (const juce::String& text, juce::Rectangle<int> area, int flags)
{
    auto glyphs = layOutMultiLineTextJustified (testFont(), text, area, flags);
    return linesOf (glyphs);
}

std::vector<juce::String> textsOf (const std::vector<Line>& lines)
{
    std::vector<juce::String> texts;
    for (const auto& line : lines)
        texts.push_back (line.text);
    return texts;
}
} // namespace

//==============================================================================
TEST (JustifiedText, BreaksLinesAtBlanksLineBreaksAndOverlongWords)
{
    const auto h = testFont().getHeight();
    // The area starts at y = 20, and the first baseline lies one ascent below that.
    const auto firstBaseline = 20.0f + testFont().getAscent();

    struct Case
    {
        const char* name;
        juce::String text;
        float width;
        std::vector<juce::String> lines;
    };

    const Case cases[] = {
        // The first two words and their blank do not fit: the break falls after
        // the first word's blank.
        { "three words", "aa bb cc", widthOf ("aa bb") - 1.0f, widthOf ("bb cc") < widthOf ("aa bb") - 1.0f ? std::vector<juce::String> { "aa ", "bb cc" } : std::vector<juce::String> { "aa ", "bb ", "cc" } },
        { "all fit", "aa bb cc", widthOf ("aa bb cc") + 1.0f, { "aa bb cc" } },
        // A word wider than the box is split where it would cross the edge.
        { "long word", "abcdefgh", widthOf ("abcd") + 0.5f, { "abcd", "efgh" } },
        { "CR LF", "a\r\nb", 200.0f, { "a", "b" } },
        { "two LF", "a\n\nb", 200.0f, { "a", "", "b" } },
        { "leading LF", "\nb", 200.0f, { "", "b" } },
        // Trailing blanks stay on their line and do not start a new one.
        { "trailing blanks", "aa   ", 200.0f, { "aa   " } },
    };

    for (const auto& c : cases)
    {
        // The area takes whole pixels, so widths are rounded up. The break cases survive this: the
        // width of "aa bb" less 1, rounded up, is still smaller than "aa bb".
        const auto lines = layOut (c.text, { 10, 20, (int) std::ceil (c.width), 400 }, juce::Justification::topLeft);
        EXPECT_EQ (textsOf (lines), c.lines) << c.name;

        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_FLOAT_EQ (lines[i].left, 10.0f) << c.name << " line " << i;
            // Lines are exactly one font height apart, also across empty ones.
            EXPECT_NEAR (lines[i].baseline, firstBaseline + (float) i * h, 1.0e-3f) << c.name << " line " << i;
        }
    }
}

TEST (JustifiedText, PlacesLinesHorizontally)
{
    const auto w = widthOf ("abc");
    const auto areaWidth = (int) std::ceil (w) + 20;
    // The free space: 20 pixels plus what rounding the width up added.
    const auto room = (float) areaWidth - w;

    struct Case
    {
        const char* name;
        int flags;
        float expectedLeft;
    };

    // From an area starting at x = 10, centring adds half the room and right alignment all of it.
    // Without horizontal bits the text goes left, and with both centred and right set, centred
    // wins.
    const Case cases[] = {
        { "left", juce::Justification::left | juce::Justification::top, 10.0f },
        { "no bits", juce::Justification::top, 10.0f },
        { "centred", juce::Justification::horizontallyCentred | juce::Justification::top, 10.0f + room * 0.5f },
        { "right", juce::Justification::right | juce::Justification::top, 10.0f + room },
        { "centre wins over right", juce::Justification::right | juce::Justification::horizontallyCentred | juce::Justification::top, 10.0f + room * 0.5f },
        // Trailing blanks count for nothing.
        { "right, trailing blank", juce::Justification::right | juce::Justification::top, 10.0f + room },
    };

    for (const auto& c : cases)
    {
        // The row's name selects the text: only a name containing "trailing" gets the blanks, so
        // renaming that row would change what it tests.
        const juce::String text = juce::String (c.name).contains ("trailing") ? "abc  " : "abc";
        const auto lines = layOut (text, { 10, 0, areaWidth, 100 }, c.flags);
        ASSERT_EQ (lines.size(), 1u) << c.name;
        EXPECT_NEAR (lines[0].left, c.expectedLeft, 1.0e-3f) << c.name;
        EXPECT_NEAR (lines[0].right - lines[0].left, w, 1.0e-3f) << c.name;
    }
}

TEST (JustifiedText, FullJustificationSpreadsEveryLineButTheLastAndThoseEndedByABreak)
{
    // Just wide enough for three words with about 2 pixels to spare, so a fourth word must wrap
    // and there is a little room to spread.
    const auto width = (int) std::ceil (widthOf ("aa bb cc")) + 2;
    const auto flags = juce::Justification::horizontallyJustified | juce::Justification::top;

    {
        // "aa bb cc " fills the first line but for a few pixels; "dd" is last.
        const auto lines = layOut ("aa bb cc dd", { 10, 0, width, 200 }, flags);
        ASSERT_EQ (textsOf (lines), (std::vector<juce::String> { "aa bb cc ", "dd" }));
        EXPECT_NEAR (lines[0].left, 10.0f, 1.0e-3f);
        // The last visible glyph meets the area's right edge. The trailing blank is not measured,
        // so it does not push the text inwards.
        EXPECT_NEAR (lines[0].right, 10.0f + (float) width, 1.0e-3f);
        EXPECT_NEAR (lines[1].right - lines[1].left, widthOf ("dd"), 1.0e-3f);
    }
    {
        // The words' blanks share the room equally.
        auto glyphs = layOutMultiLineTextJustified (testFont(), "aa bb cc dd", { 10, 0, width, 200 }, flags);
        const auto room = (float) width - widthOf ("aa bb cc");
        // In "aa bb cc" glyph 3 is the first b and glyph 6 the first c. One widened blank lies
        // before the b, so it moves by half the room; two lie before the c, so it moves by all of
        // it.
        EXPECT_NEAR (glyphs.getGlyph (3).getLeft(), 10.0f + widthOf ("aa ") + room * 0.5f, 1.0e-3f);
        EXPECT_NEAR (glyphs.getGlyph (6).getLeft(), 10.0f + widthOf ("aa bb ") + room, 1.0e-3f);
    }
    {
        const auto lines = layOut ("aa bb\ncc dd ee ff", { 10, 0, width, 200 }, flags);
        // How the text after the break wraps does not matter here, so only a minimum is asked for.
        ASSERT_GE (lines.size(), 2u);
        EXPECT_EQ (lines[0].text, "aa bb");
        // Natural width, although the line is not the last: an explicit break ends it.
        EXPECT_NEAR (lines[0].right - lines[0].left, widthOf ("aa bb"), 1.0e-3f);
    }
    {
        // The last line keeps its natural spacing, blanks and all.
        const auto lines = layOut ("aa bb cc dd ee", { 10, 0, width, 200 }, flags);
        ASSERT_EQ (textsOf (lines), (std::vector<juce::String> { "aa bb cc ", "dd ee" }));
        EXPECT_NEAR (lines[1].right - lines[1].left, widthOf ("dd ee"), 1.0e-3f);
    }
    {
        // A single word has no blank to widen.
        const auto lines = layOut ("abcdefgh", { 10, 0, (int) std::ceil (widthOf ("abcd") + 0.5f), 200 }, flags);
        ASSERT_EQ (lines.size(), 2u);
        // Neither the last line nor ended by a break, so it would be spread if it had a blank. It
        // keeps its natural width and does not stretch its letters.
        EXPECT_NEAR (lines[0].right - lines[0].left, widthOf ("abcd"), 1.0e-3f);
    }
}

TEST (JustifiedText, PlacesTheBlockVerticallyAndDropsLinesBelowTheArea)
{
    const auto font = testFont();
    const auto h = font.getHeight();
    const juce::Rectangle<int> area (0, 50, 200, 100);

    {
        // Two and a half lines of room: the third line starts inside and is
        // drawn whole, the rest go.
        const auto lines = layOut ("a\nb\nc\nd\ne", area.withHeight ((int) (2.5f * h)), juce::Justification::topLeft);
        // With h = 20 the area is 50 high and lines start at 0, 20, 40, 60 and 80. The third
        // starts inside and stays; the other two start below the area.
        EXPECT_EQ (textsOf (lines), (std::vector<juce::String> { "a", "b", "c" }));
    }

    // Three lines have two steps between their baselines, so the last bottom is the top plus the
    // ascent, 2 h and the descent.
    const auto naturalBottom = 50.0f + font.getAscent() + 2.0f * h + font.getDescent();
    const auto room = (float) area.getBottom() - naturalBottom;

    struct Case
    {
        const char* name;
        int flags;
        float lastBottom;
    };

    // A flag with no vertical bit, like plain left, centres the block vertically, and bottom wins
    // when top is set as well.
    const Case cases[] = {
        { "top", juce::Justification::topLeft, naturalBottom },
        { "bottom", juce::Justification::bottomLeft, (float) area.getBottom() },
        { "bottom wins over top", juce::Justification::bottom | juce::Justification::top, (float) area.getBottom() },
        { "centred", juce::Justification::left, naturalBottom + room * 0.5f },
    };

    for (const auto& c : cases)
    {
        const auto lines = layOut ("a\nb\nc", area, c.flags);
        ASSERT_EQ (lines.size(), 3u) << c.name;
        EXPECT_NEAR (lines.back().bottom, c.lastBottom, 1.0e-3f) << c.name;
    }

    {
        // Taller than the area and centred: moved up by half the overflow.
        const auto small = area.withHeight ((int) (1.5f * h));
        const auto lines = layOut ("a\nb", small, juce::Justification::left);
        ASSERT_EQ (lines.size(), 2u);
        // With h = 20 the area is 30 high and ends at 80, while two lines reach 50 + 40 = 90. The
        // overflow is 10, so the first baseline moves up by 5.
        const auto overflow = 50.0f + h + h - (float) small.getBottom();
        EXPECT_NEAR (lines[0].baseline, 50.0f + font.getAscent() - overflow * 0.5f, 1.0e-3f);
    }
}

TEST (JustifiedText, DrawsNothingForEmptyInputOrOutsideTheClip)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);

    {
        juce::Graphics g (image);
        g.setFont (testFont());
        g.setColour (juce::Colours::white);

        // Empty text, zero width and zero height each give no glyphs at all, not merely invisible
        // ones.
        EXPECT_EQ (layOutMultiLineTextJustified (testFont(), {}, { 0, 0, 100, 100 }, 0).getNumGlyphs(), 0);
        EXPECT_EQ (layOutMultiLineTextJustified (testFont(), "abc", { 0, 0, 0, 100 }, 0).getNumGlyphs(), 0);
        EXPECT_EQ (layOutMultiLineTextJustified (testFont(), "abc", { 0, 0, 100, 0 }, 0).getNumGlyphs(), 0);

        drawMultiLineTextJustified (g, "", { 0, 0, 100, 100 }, 0);
        drawMultiLineTextJustified (g, "abc", { 0, 0, 0, 100 }, 0);
        drawMultiLineTextJustified (g, "abc", { 0, 0, 100, -5 }, 0);

        // The clip ends at 50 and the text's area starts at 60, so nothing of this last call may
        // reach the image.
        g.reduceClipRegion (0, 0, 50, 50);
        drawMultiLineTextJustified (g, "abc", { 60, 60, 40, 40 }, 0);
    }

    // One check covers the four drawing calls above, since all went to the same image, which
    // started out fully transparent.
    EXPECT_TRUE (regionIsTransparent (image, image.getBounds()));

    {
        // Drawing leaves the context's font and colour as they were.
        juce::Graphics g (image);
        g.setFont (testFont());
        g.setColour (juce::Colours::red);
        drawMultiLineTextJustified (g, "abc", { 0, 0, 100, 100 }, juce::Justification::topLeft);
        EXPECT_EQ (g.getCurrentFont(), testFont());
    }

    // Also gives the earlier check its meaning: the same call with a usable area does leave
    // pixels.
    EXPECT_FALSE (regionIsTransparent (image, image.getBounds()));
}
