#pragma once

#include "ArtworkLayout.h"

/** The knob film strips: machined silver caps on a knurled dark skirt with an
    aqua pointer, lit from the upper left like the pedal, each casting a soft
    shadow down and to the right. Frame i shows the pointer at
    -135 + 270 * i / (frames - 1) degrees from twelve o'clock, clockwise. */
class KnobStripPainter
{
public:
    static constexpr int numFrames = 128;

    /** All frames stacked top to bottom; transparent beyond the safe radius. */
    static juce::Image paintStrip (ArtworkLayout::Strip strip);

    /** One frame with the pointer at `degrees` from twelve o'clock, clockwise. */
    static juce::Image paintFrame (ArtworkLayout::Strip strip, float degrees);

    static float frameDegrees (int frame) { return -0.5f * ArtworkLayout::sweepDegrees + ArtworkLayout::sweepDegrees * (float) frame / (float) (numFrames - 1); }
};
