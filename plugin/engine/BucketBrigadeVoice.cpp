/*
 * Wraps the bucket-brigade delay as a one-channel voice that is set by delay time rather than by
 * clock. Writing silences non-finite input, optionally compresses it, adds noise and stores it in
 * the inherited memory; reading advances the clock and shapes what the memory returns. prepare()
 * sizes the memory for the actual rate, so it must run before audio.
 */
#include "plugin/engine/BucketBrigadeVoice.h"

#include <cmath>

int BucketBrigadeVoice::capacityFor (double seconds, double rate) noexcept
{
    // Half a second at 44100 Hz gives 22050 + 2 = 22052 samples; a negative time gives 2.
    return (int) std::lround (juce::jmax (0.0, seconds * rate)) + 2;
}

BucketBrigadeVoice::BucketBrigadeVoice (double maxSecondsToUse, double maxSampleRateToUse)
    : BucketBrigadeDelay (capacityFor (maxSecondsToUse, maxSampleRateToUse)),
      maxSeconds (maxSecondsToUse),
      maxSampleRate (maxSampleRateToUse)
{
    noiseLevel.setTargetValue (0.0f);
    filter1.setType (juce::varo::TPTStateVariableFilter::lowPass);
    filter2.setType (juce::varo::TPTStateVariableFilter::highPass);

    enableFilters (true);
    setSampleHoldAmount (0.5f);
    enableOutputShelf (true);
    setFilterFactor (1.1f);
    // Gives the smoother a 1 Hz cutoff, so a new delay time glides slowly.
    setClockSmoothingMs (1000.0f);
}

void BucketBrigadeVoice::prepare (double newSampleRate, int maximumBlockSize)
{
    voiceSampleRate = newSampleRate;
    voiceNumChannels = 1;

    // The memory holds the same time at every rate instead of a fixed sample count.
    setCapacity (capacityFor (maxSeconds, newSampleRate));
    // Follows setCapacity(), which may put in a new memory that still has to be prepared.
    BucketBrigadeDelay::prepare (newSampleRate, maximumBlockSize, 1);

    filter1.prepare (newSampleRate, maximumBlockSize, 1);
    filter2.prepare (newSampleRate, maximumBlockSize, 1);
    updateOutputFilters();
    compressor.prepare (newSampleRate, maximumBlockSize, 1);
    expander.prepare (newSampleRate, maximumBlockSize, 1);

    // Sets the clock before reset(), which puts the clock smoother at the target delay, so
    // playback starts without a glide.
    setDelaySeconds (delaySeconds);
    reset();
}

void BucketBrigadeVoice::reset()
{
    BucketBrigadeDelay::reset();
    filter1.reset();
    filter2.reset();
    compressor.reset();
    expander.reset();

    if (voiceSampleRate > 0.0)
        noiseLevel.reset (voiceSampleRate, 0.05, 1);
}

void BucketBrigadeVoice::updateOutputFilters() noexcept
{
    // Fixed cutoffs stay below Nyquist at low rates (14 kHz at 22.05 kHz would not).
    const auto highest = (float) (0.49 * voiceSampleRate);
    // The stored cutoff is not lowered, so a later prepare() at a higher rate gets it back in
    // full.
    filter1.setCutoffFrequency (juce::jmin (filter1Cutoff, highest));
    filter2.setCutoffFrequency (juce::jmin (filter2Cutoff, highest));
}

void BucketBrigadeVoice::setDelaySeconds (double seconds) noexcept
{
    if (! (std::isfinite (seconds) && seconds > 0.0))
        return;

    delaySeconds = seconds;
    // Solves delay = stages / (2 * clock): 1024 stages at 0.5 s need 1024 Hz.
    setClock ((double) voiceStages / (2.0 * seconds));
}

void BucketBrigadeVoice::setFilter1Cutoff (double hz) noexcept
{
    filter1Enabled = true;

    if (std::isfinite (hz) && hz > 0.0)
        filter1Cutoff = (float) hz;

    updateOutputFilters();
}

void BucketBrigadeVoice::setFilter2Cutoff (double hz) noexcept
{
    filter2Enabled = true;

    if (std::isfinite (hz) && hz > 0.0)
        filter2Cutoff = (float) hz;

    updateOutputFilters();
}

void BucketBrigadeVoice::setStages (int newStages) noexcept
{
    BucketBrigadeDelay::setStages (newStages);
    // Must equal the base class's count, since setDelaySeconds() derives the clock from this one
    // and the base turns it back into a delay with its own.
    voiceStages = juce::jmax (1, newStages);
}

float BucketBrigadeVoice::readSample() noexcept
{
    return processVoiceOutput (BucketBrigadeDelay::readSample());
}

void BucketBrigadeVoice::readBlock (float* out, int numSamples) noexcept
{
    readMemoryBlock (out, numSamples);

    for (int i = 0; i < numSamples; ++i)
        out[i] = processMemoryOutput (out[i]);
}

void BucketBrigadeVoice::writeSample (float x) noexcept
{
    // A non-finite sample would stay in the memory for the whole delay.
    if (! std::isfinite (x) || ! inputEnabled)
        x = 0.0f;

    // Runs before the noise is added, so the compressor does not act on the noise.
    if (companderEnabled)
        x = compressor.compress (x);

    const auto level = noiseLevel.getNextValue (0);
    const auto u = noiseGenerator.nextFloat();
    BucketBrigadeDelay::writeSample (x + (2.0f * u - 1.0f) * level);
}
