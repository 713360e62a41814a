/*
 * Lays the whole text out as one long line, then cuts it into rows and moves each row's glyphs to
 * its place in the area. Rows are measured in the coordinates of the long line, which stay valid
 * because a row is moved only once its end is known. Rows below the area are then dropped and the
 * rest is shifted as a block for vertical alignment. Drawing repeats this layout with the current
 * font.
 */
#include "varo/gui/JustifiedText.h"

namespace juce
{
namespace varo
{

    namespace
    {
        bool isLineBreak (juce_wchar c) noexcept { return c == '\r' || c == '\n'; }

        // Shares the missing width between the white space inside [start, end),
        // trailing blanks excluded, so the last visible glyph ends at left + width.
        void spreadLine (GlyphArrangement& glyphs, int start, int end, float left, float width)
        {
            while (end > start && glyphs.getGlyph (end - 1).isWhitespace())
                --end;

            if (end - start < 2)
                return;

            int gaps = 0;

            for (int i = start; i < end - 1; ++i)
                if (glyphs.getGlyph (i).isWhitespace())
                    ++gaps;

            if (gaps == 0)
                return;

            // With left 0, width 100, the last visible glyph ending at 88 and 3 gaps, each gap
            // grows by 4.
            const auto extra = (left + width - glyphs.getGlyph (end - 1).getRight()) / (float) gaps;
            float shift = 0.0f;

            // The shift grows after each blank, so the words of that row move by 0, 4, 8 and 12,
            // and the last one ends at 100.
            for (int i = start; i < end; ++i)
            {
                glyphs.getGlyph (i).moveBy (shift, 0.0f);

                if (i < end - 1 && glyphs.getGlyph (i).isWhitespace())
                    shift += extra;
            }
        }
    } // namespace

    GlyphArrangement layOutMultiLineTextJustified (const Font& font, const String& text, Rectangle<int> area, int justificationFlags)
    {
        GlyphArrangement glyphs;

        if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0)
            return glyphs;

        const auto width = (float) area.getWidth();
        // Adding the ascent puts the top of the first row, not its baseline, at the top of the
        // area.
        const auto firstBaseline = (float) area.getY() + font.getAscent();

        glyphs.addLineOfText (font, text, (float) area.getX(), firstBaseline);

        const auto numGlyphs = glyphs.getNumGlyphs();
        auto baseline = firstBaseline;
        int start = 0;

        while (start < numGlyphs)
        {
            const auto lineLeft = glyphs.getGlyph (start).getLeft();
            auto end = numGlyphs;
            auto endedByBreak = false;
            int breakAfter = -1;

            // The first glyph is tested only for being a line break. It is accepted even if wider
            // than the area, so every row takes at least one glyph and the outer loop ends.
            for (int i = isLineBreak (glyphs.getGlyph (start).getCharacter()) ? start : start + 1; i < numGlyphs; ++i)
            {
                const auto& glyph = glyphs.getGlyph (i);
                const auto c = glyph.getCharacter();

                if (isLineBreak (c))
                {
                    end = i + 1;

                    // A carriage return followed by a line feed counts as one break, not as an
                    // extra empty row.
                    if (c == '\r' && end < numGlyphs && glyphs.getGlyph (end).getCharacter() == '\n')
                        ++end;

                    endedByBreak = true;
                    break;
                }

                // Blanks are never tested against the right edge, so those ending a row may hang
                // over it instead of starting the next one.
                if (glyph.isWhitespace())
                {
                    breakAfter = i + 1;
                }
                else if (glyph.getRight() - 0.0001f >= lineLeft + width)
                {
                    // In "aaa bbb", if the glyph at index 5 crosses the edge, the row ends after
                    // the blank, at 4, and "bbb" moves down whole. Without a blank the word is cut
                    // at the crossing glyph. The small tolerance lets a glyph ending exactly on
                    // the edge stay.
                    end = breakAfter > start ? breakAfter : jmax (start + 1, i);
                    break;
                }
            }

            float lineWidth = 0.0f;

            // Searches back for the last visible glyph so that trailing blanks do not push centred
            // or right-aligned text off. A row of blanks alone keeps width 0.
            for (int i = end; --i >= start;)
            {
                if (! glyphs.getGlyph (i).isWhitespace())
                {
                    lineWidth = glyphs.getGlyph (i).getRight() - lineLeft;
                    break;
                }
            }

            float offset = 0.0f;

            if ((justificationFlags & Justification::horizontallyJustified) != 0)
            {
                // Must run before the row is moved, since it works from lineLeft in the long
                // line's coordinates.
                if (end < numGlyphs && ! endedByBreak)
                    spreadLine (glyphs, start, end, lineLeft, width);
            }
            else if ((justificationFlags & Justification::horizontallyCentred) != 0)
            {
                // A row 60 wide in an area of 100 starts 20 in; right-aligned, 40 in.
                offset = (width - lineWidth) * 0.5f;
            }
            else if ((justificationFlags & Justification::right) != 0)
            {
                offset = width - lineWidth;
            }

            // Subtracting lineLeft and firstBaseline cancels the row's position in the long line.
            glyphs.moveRangeOfGlyphs (start, end - start, (float) area.getX() + offset - lineLeft, baseline - firstBaseline);
            baseline += font.getHeight();
            start = end;
        }

        const auto areaBottom = (float) area.getBottom();
        auto kept = numGlyphs;

        // Rows only go downwards, so checking from the end stops at the first row that still
        // starts inside.
        while (kept > 0 && glyphs.getGlyph (kept - 1).getTop() > areaBottom)
            --kept;

        glyphs.removeRangeOfGlyphs (kept, -1);

        if (kept == 0)
            return glyphs;

        // Negative if the last kept row sticks out below: a bottom at 62 in an area ending at 50
        // gives -12, and bottom alignment then lifts the block by 12.
        const auto room = areaBottom - glyphs.getGlyph (kept - 1).getBottom();

        if ((justificationFlags & Justification::bottom) != 0)
            glyphs.moveRangeOfGlyphs (0, kept, 0.0f, room);
        else if ((justificationFlags & Justification::top) == 0)
            glyphs.moveRangeOfGlyphs (0, kept, 0.0f, room * 0.5f);

        return glyphs;
    }

    void drawMultiLineTextJustified (Graphics& g, const String& text, Rectangle<int> area, int justificationFlags)
    {
        // Text outside the clip costs only this test.
        if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0 || ! g.clipRegionIntersects (area))
            return;

        layOutMultiLineTextJustified (g.getCurrentFont(), text, area, justificationFlags).draw (g);
    }

} // namespace varo
} // namespace juce
