/*
 * Maps a tone position, a corner frequency and a decibel range onto the type, frequency and gain
 * of the inherited filter. Each setter stores its value and then runs update(), which derives the
 * whole response again from the stored fields, so the setters may be called in any order.
 */
#include "plugin/engine/ToneFilter.h"

#include <cmath>

ToneFilter::ToneFilter()
{
    MultiModeSVF::setQ (0.70710677f);
    MultiModeSVF::setType (tilt);
    MultiModeSVF::setFrequency (800.0f);
    MultiModeSVF::setGain (1.0f);
}

void ToneFilter::prepare (double newSampleRate)
{
    // Stored before update(), which limits the frequency to 0.49 of this rate.
    toneSampleRate = newSampleRate;
    numChannels = 1;
    MultiModeSVF::prepare (newSampleRate, 1);
    update();
    reset();
}

void ToneFilter::reset()
{
    MultiModeSVF::reset (0.0f);
}

void ToneFilter::update()
{
    // Kept below Nyquist so the filter stays stable at any rate.
    MultiModeSVF::setFrequency ((float) juce::jmin (toneFrequency, 0.49 * toneSampleRate));

    float dB;

    if (shelfMode)
    {
        if (tone >= 0.5f)
        {
            MultiModeSVF::setType (highShelf);
            dB = rangeDb * (2.0f * tone - 1.0f);
        }
        else
        {
            MultiModeSVF::setType (lowShelf);
            dB = rangeDb * (1.0f - 2.0f * tone);
        }
    }
    else
    {
        MultiModeSVF::setType (tilt);
        dB = rangeDb * (2.0f * tone - 1.0f);
    }

    // With the 12 dB range, tone 0.75 gives 12 * 0.5 = 6 dB, a gain of about 2; in shelf mode tone
    // 0.25 gives the same 6 dB on the low shelf.
    MultiModeSVF::setGain (dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f));
}

void ToneFilter::setTone (float newTone)
{
    if (std::isfinite (newTone))
        tone = juce::jlimit (0.0f, 1.0f, newTone);

    update();
}

void ToneFilter::setFrequency (double newFrequencyHz)
{
    if (std::isfinite (newFrequencyHz) && newFrequencyHz > 0.0)
        toneFrequency = newFrequencyHz;

    update();
}

void ToneFilter::setRangeDb (float newRangeDb)
{
    if (std::isfinite (newRangeDb))
        rangeDb = newRangeDb;

    update();
}

void ToneFilter::setTiltMode (bool shouldUseTilt)
{
    shelfMode = ! shouldUseTilt;
    update();
}
