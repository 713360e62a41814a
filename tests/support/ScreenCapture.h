#pragma once

#include <juce_graphics/juce_graphics.h>

/** What the X display shows in area (screen pixels), as an RGB image; an
    invalid image where there is no X display (other platforms included).
    Foreign windows (a hosted plug-in's view) are captured too, which a
    component snapshot cannot do. */
juce::Image captureScreen (juce::Rectangle<int> area);
