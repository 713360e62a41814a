/*
 * Loads a font file into memory, makes a typeface from it and turns lines of text into vector
 * paths. Construction either throws or leaves a non-null typeface, so the other methods use it
 * unchecked.
 */
#include "ArtworkFont.h"

#include <stdexcept>

ArtworkFont::ArtworkFont (const juce::File& fontFile)
{
    // An empty file can load successfully, so the size is tested as well.
    if (! fontFile.loadFileAsData (data) || data.getSize() == 0)
        throw std::runtime_error ("cannot read the font " + fontFile.getFullPathName().toStdString());

    typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    if (typeface == nullptr)
        throw std::runtime_error ("not a usable font: " + fontFile.getFullPathName().toStdString());
}

juce::Font ArtworkFont::withHeight (float height) const
{
    return juce::Font (typeface).withHeight (height);
}

juce::Path ArtworkFont::outline (const juce::String& text, float height, float x, float y, float extraKerning) const
{
    auto font = withHeight (height);
    font.setExtraKerningFactor (extraKerning);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, y);

    juce::Path path;
    glyphs.createPath (path);
    return path;
}

juce::Path ArtworkFont::centredOutline (const juce::String& text, float height, float cx, float baselineY, float extraKerning) const
{
    auto path = outline (text, height, 0.0f, baselineY, extraKerning);
    // Centre the ink, not the advance: the last letter's spacing would pull it left.
    const auto bounds = path.getBounds();
    // Only x moves, so the baseline stays at baselineY. With cx at 100 and ink from 2 to 42, the
    // centre is 22 and the shift 78, which puts the ink at 80 to 120.
    path.applyTransform (juce::AffineTransform::translation (cx - bounds.getCentreX(), 0.0f));
    return path;
}
