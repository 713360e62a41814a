#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one typeface the artwork letters with, read from the file the build
    installs rather than looked up among the system's fonts, so that every
    machine draws the same glyphs. */
class ArtworkFont
{
public:
    static constexpr const char* defaultPath = "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf";

    /** Throws std::runtime_error when the file is missing or unreadable. */
    explicit ArtworkFont (const juce::File& fontFile);

    juce::Font withHeight (float height) const;

    /** Outline of a line of text, its baseline starting at (x, y). */
    juce::Path outline (const juce::String& text, float height, float x, float y, float extraKerning = 0.0f) const;

    /** Outline of a line of text centred on (cx, baselineY). */
    juce::Path centredOutline (const juce::String& text, float height, float cx, float baselineY, float extraKerning = 0.0f) const;

private:
    juce::MemoryBlock data;
    juce::Typeface::Ptr typeface;
};
