#pragma once

#include "ArtworkSet.h"

/** Pictures for judging the artwork by eye, not embedded: the picture band
    as the editor shows it (the background resampled into the window, the side
    columns darkened, every knob and lamp strip drawn at its seat with a caption
    where the editor writes one), and a contact sheet of each strip's frames. */
class ArtworkPreview
{
public:
    explicit ArtworkPreview (const std::vector<ArtworkSet::Picture>& pictures, const ArtworkFont& font);

    /** The band at `zoom` times the window size; knobs turned to `position`
        (0..1, each knob offset a little so several frames show). */
    juce::Image paintWindow (float zoom, float position) const;

    juce::Image paintContactSheet (const juce::String& stripName, int frames) const;

    /** Writes the window at 1x and 1.5x and every contact sheet. */
    juce::String writeAll (const juce::File& folder) const;

private:
    juce::Image find (const juce::String& name) const;

    const std::vector<ArtworkSet::Picture>& pictures;
    const ArtworkFont& font;
};
