#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
namespace varo
{

    /** Draws text word-wrapped inside area with the context's current font and
        colour (both left as they were).

        Of the Justification bits only these count: horizontallyJustified
        (spread every line but the last and those ended by a line break),
        horizontallyCentred, right (else left); bottom, top (else centred
        vertically). A word wider than the area is split where it would cross
        the right edge. Lines are font-height apart; a line whose top lies
        below the area is left out, one that starts inside is drawn whole.

        Message thread (paint calls); lays the text out afresh, allocating, on
        each call.
    */
    void drawMultiLineTextJustified (Graphics& g, const String& text, Rectangle<int> area, int justificationFlags);

    /** The glyphs that drawMultiLineTextJustified draws for this font (empty
        for an empty text or area). */
    GlyphArrangement layOutMultiLineTextJustified (const Font& font, const String& text, Rectangle<int> area, int justificationFlags);

} // namespace varo
} // namespace juce
