#pragma once

#include "ArtworkFont.h"

/** The two 1920 x 980 pictures: the pedal alone (transparent around it) and
    the whole scene, the pedal on a night sky with its cables and the cat on
    the moon. Wherever the pedal layer is opaque the scene shows exactly its
    pixels, because the scene is composed by drawing that very layer on top. */
class ScenePainter
{
public:
    explicit ScenePainter (const ArtworkFont& font);

    juce::Image paintPedalLayer() const;

    /** RGB. */
    juce::Image paintBackground() const;
    juce::Image paintBackground (const juce::Image& pedalLayer) const;

private:
    juce::Image paintSky() const;
    void paintSceneProps (juce::Graphics& g) const;
    void paintEnclosure (juce::Image& pedal) const;
    void paintPrint (juce::Image& pedal) const;
    void paintHardware (juce::Graphics& g) const;

    const ArtworkFont& font;
};
