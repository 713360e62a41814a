/*
 * Holds the pitch settings and hands them to one phase-vocoder shifter as a ratio, an overlap and
 * a gain. Each setter stores its value and marks the set dirty; the next process() call or
 * prepare() then pushes everything through updateParameters(). A new FFT size or overlap also
 * reconfigures and resets the shifter at once, so the audio inside it is dropped.
 */
#include "plugin/engine/PitchShifterController.h"

#include <cmath>

void PitchShifterController::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // A shifter that already exists got its size from setFFTSize(), so only a new one needs it
    // here.
    if (shifters.size() != 1)
    {
        shifters.clear();
        shifters.add (new PhaseVocoderPitchShifter())->setFFTSize (fftSize);
    }

    updateParameters();
    reset();
    enabled = true;
}

void PitchShifterController::reset()
{
    for (auto* shifter : shifters)
        shifter->reset();
}

void PitchShifterController::updateParameters()
{
    dirty = false;

    // 12 semitones give a ratio of 2 and -12 give 0.5. An overlap of 8 starts from a gain of 0.25.
    const auto ratio = std::pow (2.0f, semitones / 12.0f);
    auto gain = 2.0f / (float) overlap;

    // Small frames lose level in the overlap-add; these trims restore it.
    if (fftSize == 256)
        gain /= std::pow (10.0f, 0.225f);
    else if (fftSize == 128)
        gain /= std::pow (10.0f, 0.405f);
    else if (fftSize == 64)
        gain /= std::pow (10.0f, 0.645f);

    for (auto* shifter : shifters)
        shifter->setParameters (ratio, overlap, sampleRate, randomAmount1, randomAmount2, gain);

    lastOverlap = overlap;
    lastFFTSize = fftSize;
    lastRatio = ratio;
    lastRandomAmount1 = randomAmount1;
    lastRandomAmount2 = randomAmount2;
    lastGain = gain;
}

void PitchShifterController::setSemitones (float newSemitones) noexcept
{
    // NaN would reach the ratio; keep the last valid value instead.
    if (std::isfinite (newSemitones))
        semitones = juce::jlimit (-24.0f, 24.0f, newSemitones);

    dirty = true;
}

void PitchShifterController::setRandomAmount (float amount) noexcept
{
    if (std::isfinite (amount))
        randomAmount1 = juce::jlimit (0.0f, 1.0f, amount);

    dirty = true;
}

void PitchShifterController::setFFTSize (int newFFTSize)
{
    if (newFFTSize == fftSize)
        return;

    fftSize = newFFTSize;

    for (auto* shifter : shifters)
    {
        shifter->setFFTSize (fftSize);
        shifter->reset();
    }

    dirty = true;
}

void PitchShifterController::setOverlap (int newOverlap)
{
    if (newOverlap == overlap)
        return;

    // At least 1, since updateParameters() divides by it.
    overlap = juce::jmax (1, newOverlap);

    for (auto* shifter : shifters)
    {
        shifter->setFFTSize (fftSize);
        shifter->reset();
    }

    dirty = true;
}

// Reports 0 until prepare() has created the shifter.
int PitchShifterController::getLatencyInSamples() const noexcept
{
    return shifters.isEmpty() ? 0 : shifters.getUnchecked (0)->getLatencyInSamples();
}
