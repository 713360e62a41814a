#pragma once

#include "varo/dsp/VolumeMeter.h"

/** The product's level meter: the library meter with the product's drawing.
    The bars always keep the level colour; a clip shows as a small box in the
    clip colour above each bar. Drawn for the vertical layout only.
*/
class MarivelMarivelVolumeMeter : public juce::varo::VolumeMeter
{
public:
    MarivelMarivelVolumeMeter() = default;

    /** Message thread; reads the level atomics and changes nothing. */
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarivelMarivelVolumeMeter)
};
