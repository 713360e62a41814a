#pragma once

#include "varo/dsp/MultiModeSVF.h"

/** Tone control on the gliding state-variable filter: a tilt around the
    frequency (tone 0.5 flat, 1 gives +rangeDb at the top and -rangeDb at the
    bottom), or in shelf mode a low shelf (tone below 0.5) or high shelf
    (above) that boosts by up to rangeDb. Changes glide over 0.05 s.

    prepare() allocates; the setters, update(), reset() and processSample()
    are audio-thread safe.
*/
class ToneFilter : public juce::varo::MultiModeSVF
{
public:
    ToneFilter();

    void prepare (double newSampleRate);
    /** Response type and gain from tone, range and mode. */
    void update();
    float processSample (float x) noexcept { return MultiModeSVF::processSample (0, x); }
    void reset();

    void setTone (float newTone);
    void setFrequency (double newFrequencyHz);
    void setRangeDb (float newRangeDb);
    /** Tilt (true) or shelves (false). */
    void setTiltMode (bool shouldUseTilt);

    float getTone() const noexcept { return tone; }
    float getRangeDb() const noexcept { return rangeDb; }
    bool isShelfMode() const noexcept { return shelfMode; }

private:
    double toneSampleRate = 44100.0;
    int numChannels = 0;
    float tone = 0.5f;
    double toneFrequency = 800.0;
    float rangeDb = 12.0f;
    bool shelfMode = false;
};
