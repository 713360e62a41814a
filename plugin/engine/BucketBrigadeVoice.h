#pragma once

#include "plugin/engine/BucketBrigadeDelay.h"
#include "plugin/engine/CompanderEnvelope.h"
#include "varo/dsp/LinearSmoothedValues.h"

/** A bucket-brigade delay set up as a voice of the shimmer path: the chip
    model plus an output low-pass and high-pass, an optional compander around
    the memory, an input gate and injected clock noise. One channel.

    The memory holds maxSeconds at the prepared sample rate, so the longest
    delay is the same time at every rate.

    The constructor and prepare() allocate. Setters, reset(), readSample() and
    writeSample() are audio-thread safe.
*/
class BucketBrigadeVoice : public BucketBrigadeDelay
{
public:
    BucketBrigadeVoice (double maxSeconds, double maxSampleRate);

    void prepare (double sampleRate, int maximumBlockSize);
    void reset();

    /** Advances the clock and returns the delayed sample, clamped to [-1, 1]. */
    float readSample() noexcept;
    void writeSample (float x) noexcept;

    /** numSamples reads, as that many readSample() calls give them. */
    void readBlock (float* out, int numSamples) noexcept;

    /** The chip's and the voice's stages after the memory, for one sample read
        from it (see readMemoryBlock()).
    */
    float processMemoryOutput (float memoryOutput) noexcept
    {
        return processVoiceOutput (BucketBrigadeDelay::processMemoryOutput (memoryOutput));
    }

    /** Clock = stages / (2 x seconds); the delay glides there through the smoother. */
    void setDelaySeconds (double seconds) noexcept;
    void setFilter1Cutoff (double hz) noexcept;
    void setFilter2Cutoff (double hz) noexcept;
    void setNoiseLevel (float level) noexcept { noiseLevel.setTargetValue (level); }
    void disableCompander() noexcept { companderEnabled = false; }
    void setInputEnabled (bool shouldEnable) noexcept { inputEnabled = shouldEnable; }
    /** Sets both the chip's and the voice's stage count. */
    void setStages (int newStages) noexcept;

    double getDelaySeconds() const noexcept { return delaySeconds; }
    double getMaxSeconds() const noexcept { return maxSeconds; }
    float getFilter1Cutoff() const noexcept { return filter1Cutoff; }
    float getFilter2Cutoff() const noexcept { return filter2Cutoff; }

private:
    float processVoiceOutput (float y) noexcept
    {
        if (filter1Enabled)
            y = filter1.processSample (0, y);

        if (filter2Enabled)
            y = filter2.processSample (0, y);

        if (companderEnabled)
            y = expander.expand (y);

        // Written so that a NaN comes out as silence.
        return y > -1.0f ? (y < 1.0f ? y : 1.0f) : (y <= -1.0f ? -1.0f : 0.0f);
    }

    static int capacityFor (double seconds, double rate) noexcept;
    void updateOutputFilters() noexcept;

    juce::Random noiseGenerator;
    juce::varo::LinearSmoothedValues noiseLevel;
    CompanderEnvelope compressor { 0.02, 0.05, 0.05 };
    CompanderEnvelope expander { 0.02, 0.05, 0.001 };
    juce::varo::TPTStateVariableFilter filter1, filter2;
    double voiceSampleRate = 44100.0;
    int voiceNumChannels = 1;
    double maxSeconds, maxSampleRate;
    double delaySeconds = 0.3;
    bool filter1Enabled = true, filter2Enabled = true;
    bool inputEnabled = true;
    int voiceStages = 512;
    bool companderEnabled = true;
    float filter1Cutoff = 1000.0f, filter2Cutoff = 1000.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BucketBrigadeVoice)
};
