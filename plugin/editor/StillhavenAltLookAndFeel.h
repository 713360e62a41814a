#pragma once

#include "varo/gui/CustomLookAndFeel_V4.h"

/** Rotary sliders as black-and-white line drawings: a scalloped knob whose
    pointer and rim turn with the value, or a hexagonal nut with a lever that
    reads down, centre or up (the lower, middle and upper thirds of the range)
    and a small emblem to the right of the nut. Everything else is the base
    look's.

    The two drawing colours are fixed at construction: black lines on white
    fills, or the reverse with invertedColours. The nut's grey ring stays grey.

    Message thread only.
*/
class StillhavenAltLookAndFeel : public juce::varo::CustomLookAndFeel_V4
{
public:
    StillhavenAltLookAndFeel (bool nutStyle, bool invertedColours);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    const bool nutStyle;
    const bool invertedColours;

private:
    void drawKnob (juce::Graphics& g, int d, float X, float Y, float D, float angle) const;
    void drawNut (juce::Graphics& g, int x, int y, int width, int height, int d, float X, float Y, float D, float sliderPos) const;

    juce::Colour mainColour() const { return invertedColours ? juce::Colours::white : juce::Colours::black; }
    juce::Colour secondColour() const { return invertedColours ? juce::Colours::black : juce::Colours::white; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StillhavenAltLookAndFeel)
};
