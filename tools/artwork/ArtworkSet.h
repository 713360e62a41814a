#pragma once

#include "ArtworkFont.h"

#include <functional>
#include <vector>

/** Every picture the product embeds, by its resource file name. */
class ArtworkSet
{
public:
    struct Picture
    {
        juce::String name;
        juce::Image image;
    };

    explicit ArtworkSet (const ArtworkFont& font);

    /** The names in the order they are painted. */
    static juce::StringArray names();

    /** Paints one picture by name; an unknown name gives an invalid image. */
    juce::Image paint (const juce::String& name) const;

    std::vector<Picture> paintAll() const;

    /** PNG bytes: RGB for opaque images, RGBA otherwise. */
    static juce::MemoryBlock encode (const juce::Image& image);

    /** Writes every picture into `folder`, each through a temporary file so that
        a failed run never leaves a half-written picture over a good one.
        Returns an error message, or an empty string. */
    juce::String writeAll (const juce::File& folder) const;

private:
    const ArtworkFont& font;
};
