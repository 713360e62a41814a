#pragma once

#include "varo/dsp/DelayLine.h"
#include "varo/dsp/MultiModeIIR.h"
#include "varo/dsp/OnePoleFilterD.h"
#include "varo/dsp/TPTStateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

#include <memory>
#include <vector>

/** Model of an analogue bucket-brigade delay chip: N capacitor stages clocked
    at f_clock delay by N / (2 f_clock) seconds. A new delay time is a new
    clock, which bends the pitch of what is in the line (the delay glides
    through a one-pole smoother), and the clock also sets the anti-alias band
    limit and the sample-and-hold grain. The chain is: memory, low-pass,
    sample-and-hold, three more low-pass sections (together an eighth-order
    Butterworth), output shelf, soft clipper.

    Per sample, channel 0: readSample() (which advances the clock first), then
    writeSample(). With reads before writes a delay of d samples returns what
    was written d samples earlier.

    The constructor and prepare() allocate; initialiseFilters() replaces the
    sample-and-hold record and allocates too. Setters, reset(), readSample()
    and writeSample() are audio-thread safe.
*/
class BucketBrigadeDelay
{
public:
    /** capacity: the longest delay of the memory in samples. */
    explicit BucketBrigadeDelay (int capacity);
    ~BucketBrigadeDelay();

    /** Output shelf, the four filter sections, a fresh sample-and-hold record and
        the clock smoother, all at their chip defaults.
    */
    void initialiseFilters();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset();

    /** Delay, cutoff and hold length from the clock; the first step of every read. */
    void updateClock() noexcept;

    float readSample() noexcept;
    void writeSample (float x) noexcept;

    /** numSamples reads, as that many readSample() calls give them. */
    void readBlock (float* out, int numSamples) noexcept;

    /** The memory's part of numSamples reads (the clock advances for each);
        processMemoryOutput() on each of them, in order, completes the reads.
    */
    void readMemoryBlock (float* out, int numSamples) noexcept;

    /** The chip's stages after the memory, for one sample read from it. */
    float processMemoryOutput (float memoryOutput) noexcept
    {
        auto a = memoryOutput;

        if (filtersEnabled)
        {
            a = filters[0].processSample (0, a);

            auto& counter = sampleHold->counters[0];
            auto& held = sampleHold->heldValues[0];

            if (++counter >= sampleHold->holdLength)
            {
                counter = 0;
                held = a;
            }

            a += (held - a) * sampleHoldAmount;

            for (int i = 1; i < 4; ++i)
                a = filters[i].processSample (0, a);
        }

        if (outputShelfEnabled)
            a = outputShelf.processSample (0, a);

        return std::atan (a * clipInputScale) * clipOutputScale;
    }

    /** How many reads may run ahead of the writes of their samples (all reads of a
        run, then its writes) and still read what alternating calls would: the
        delay the clock glides through meanwhile keeps every tap on older
        samples. At least 1. Valid until a setter changes the clock or stages.
    */
    int getReadAheadLimit() const noexcept;

    /** Enables the clock smoother with a cutoff of 1000 / ms Hz. */
    void setClockSmoothingMs (float milliseconds) noexcept;
    /** Clock in Hz; values that are not positive and finite are ignored. */
    void setClock (double newClockHz) noexcept;
    void setStages (int newStages) noexcept;
    void setFilterFactor (float newFactor) noexcept { filterFactor = newFactor; }
    void setSampleHoldAmount (float amount) noexcept { sampleHoldAmount = amount; }
    void enableFilters (bool shouldEnable) noexcept { filtersEnabled = shouldEnable; }
    void enableOutputShelf (bool shouldEnable) noexcept { outputShelfEnabled = shouldEnable; }

    double getClock() const noexcept { return clock; }
    int getStages() const noexcept { return stages; }
    int getHoldLength() const noexcept;
    float getFilterCutoff() const noexcept { return lastCutoff; }
    /** The target delay stages / (2 x clock), before smoothing. */
    double getCurrentDelaySeconds() const noexcept;
    /** The memory's delay in samples after smoothing, as last set by updateClock(). */
    float getDelayInSamples() const noexcept { return memory->getDelay(); }
    int getCapacity() const noexcept { return capacity; }

    /** floor(sampleRate / clock) limited to [1, 100]; integer ratios give that integer
        even when the clock carries rounding.
    */
    static int computeHoldLength (double sampleRate, double clockHz) noexcept;

    /** Cutoff of the band-limiting filters for a clock. */
    static float computeCutoff (double sampleRate, double clockHz, float filterFactor) noexcept;

protected:
    /** Replaces the memory when the capacity changes (allocates: prepare only). */
    void setCapacity (int newCapacity);

    using Memory = juce::varo::DelayLine<float, juce::varo::DelayLineInterpolationTypes::Lagrange3rd>;

    double sampleRate = 44100.0;
    int numChannels = 2;
    int stages = 512;
    double clock = 1.0;
    float filterFactor = 1.35f;
    bool filtersEnabled = true;
    float sampleHoldAmount = 1.0f;
    bool outputShelfEnabled = true;
    bool clockSmoothingEnabled = true;
    std::unique_ptr<Memory> memory;
    int capacity = 0;
    juce::varo::TPTStateVariableFilter filters[4];
    juce::varo::MultiModeIIR outputShelf;

    struct SampleHold
    {
        int holdLength = 1;
        float fraction = 0.0f;
        std::vector<int> counters;
        std::vector<float> heldValues;
    };

    std::unique_ptr<SampleHold> sampleHold;
    juce::varo::OnePoleFilterD clockSmoother;
    std::vector<double> currentDelaySeconds;
    float clipInputScale = juce::MathConstants<float>::halfPi;
    float clipOutputScale = 2.0f / juce::MathConstants<float>::pi;

private:
    float lastCutoff = -1.0f;
    double holdLengthClock = -1.0; // the clock the present hold length was worked out for
    double cutoffClock = -1.0; // and the clock and factor of the present cutoff
    float cutoffFactor = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BucketBrigadeDelay)
};
