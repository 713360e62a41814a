#pragma once

#include "ArtworkFont.h"

/** The product's lettering and the two small marks: the title (an echo of
    its own name, the second word fainter, as a reverb answers), the maker's
    logo and the contest badge. */
class LetteringPainter
{
public:
    explicit LetteringPainter (const ArtworkFont& font);

    /** 300 x 70, transparent: the title on one line, for the About panel. */
    juce::Image paintTitle() const;

    /** 229 x 32, transparent: the maker's mark and name, for the bottom bar. */
    juce::Image paintMakerLogo() const;

    /** 74 x 40, opaque on the bar's colour: the contest badge. */
    juce::Image paintBadge() const;

    /** The title on two lines filling `area`, for the pedal's face. */
    void drawStackedTitle (juce::Graphics& g, juce::Rectangle<float> area) const;

private:
    void drawWord (juce::Graphics& g, const juce::Path& word, bool echo) const;

    const ArtworkFont& font;
};
