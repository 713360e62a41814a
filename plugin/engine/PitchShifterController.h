#pragma once

#include "varo/dsp/PhaseVocoderPitchShifter.h"

#include <juce_core/juce_core.h>

/** Owns the phase-vocoder pitch shifter of the shimmer path and turns
    semitones, FFT size and overlap into its parameters.

    prepare(), setFFTSize() and setOverlap() may allocate (a new shifter or a
    new FFT size): call them off the audio thread. setSemitones(),
    setRandomAmount(), updateParameters(), reset() and process() are
    audio-thread safe.
*/
class PitchShifterController
{
public:
    PitchShifterController() = default;

    /** Keeps exactly one shifter (creating it only when there is not exactly one),
        refreshes its parameters, clears it and enables processing.
    */
    void prepare (double newSampleRate);

    /** Clears every shifter's signal buffers. */
    void reset();

    /** Pushes ratio, overlap, rate, random amounts and gain into every shifter. */
    void updateParameters();

    /** One sample through the first shifter; 0 while not enabled. */
    float process (float x) noexcept;

    void setSemitones (float newSemitones) noexcept;
    void setRandomAmount (float amount) noexcept;
    void setFFTSize (int newFFTSize);
    void setOverlap (int newOverlap);

    bool isEnabled() const noexcept { return enabled; }
    float getSemitones() const noexcept { return semitones; }
    int getFFTSize() const noexcept { return fftSize; }
    int getOverlap() const noexcept { return overlap; }
    float getRatio() const noexcept { return lastRatio; }
    float getGain() const noexcept { return lastGain; }
    int getLatencyInSamples() const noexcept;

private:
    double sampleRate = 0.0;
    bool enabled = false;
    bool dirty = false;
    int overlap = 4;
    int fftSize = 1024;
    float semitones = 0.0f;
    float randomAmount1 = 0.0f, randomAmount2 = 0.0f;
    juce::OwnedArray<PhaseVocoderPitchShifter> shifters;

    int lastOverlap = 0, lastFFTSize = 0;
    float lastRatio = 1.0f, lastRandomAmount1 = 0.0f, lastRandomAmount2 = 0.0f, lastGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterController)
};

// In the header: the engine calls it per sample.
inline float PitchShifterController::process (float x) noexcept
{
    if (! enabled || shifters.isEmpty())
        return 0.0f;

    if (dirty)
        updateParameters();

    float y = 0.0f;
    shifters.getUnchecked (0)->processSample (&x, &y);
    return y;
}
