#include "plugin/engine/BucketBrigadeDelay.h"

#include <cmath>

BucketBrigadeDelay::BucketBrigadeDelay (int newCapacity)
    : memory (std::make_unique<Memory> (juce::jmax (0, newCapacity))), capacity (juce::jmax (0, newCapacity)), currentDelaySeconds (1, 0.0)
{
    initialiseFilters();
}

BucketBrigadeDelay::~BucketBrigadeDelay() = default;

void BucketBrigadeDelay::initialiseFilters()
{
    outputShelf.setType (9);
    outputShelf.setFrequency (3.0f);
    outputShelf.setQ (0.1f);
    outputShelf.setGain (std::pow (10.0f, -0.3f));

    // Four two-pole sections with the pole angles of an eighth-order Butterworth.
    for (int i = 0; i < 4; ++i)
    {
        filters[i].setType (juce::varo::TPTStateVariableFilter::lowPass);
        filters[i].setQ ((float) (1.0 / (2.0 * std::cos ((2 * i + 1) * juce::MathConstants<double>::pi / 16.0))));
    }

    auto record = std::make_unique<SampleHold>();
    record->holdLength = 1;
    record->fraction = 0.0f;
    record->counters.assign ((size_t) juce::jmax (1, numChannels), 0);
    record->heldValues.assign ((size_t) juce::jmax (1, numChannels), 0.0f);
    sampleHold = std::move (record);

    clockSmoother.setType (juce::varo::OnePoleFilterD::lowPass);
    clockSmoother.setCutoffFrequency (10.0);
    clockSmoother.update();
}

void BucketBrigadeDelay::setCapacity (int newCapacity)
{
    newCapacity = juce::jmax (0, newCapacity);

    if (newCapacity != capacity)
    {
        memory = std::make_unique<Memory> (newCapacity);
        capacity = newCapacity;
    }
}

void BucketBrigadeDelay::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = juce::jmax (1, newNumChannels);

    memory->prepare (sampleRate, maximumBlockSize, numChannels);

    // 3 Hz at 44.1 kHz, scaled with the rate like the rest of the chip.
    outputShelf.setFrequency ((float) (3.0 * sampleRate / 44100.0));
    outputShelf.prepare (sampleRate, numChannels);

    currentDelaySeconds.assign ((size_t) numChannels, 0.0);

    for (auto& filter : filters)
        filter.prepare (sampleRate, maximumBlockSize, numChannels);

    sampleHold->counters.assign ((size_t) numChannels, 0);
    sampleHold->heldValues.assign ((size_t) numChannels, 0.0f);

    clockSmoother.prepare (sampleRate, numChannels);
    clockSmoother.update();

    lastCutoff = -1.0f;
    cutoffClock = -1.0;
    holdLengthClock = -1.0;
    reset();
}

void BucketBrigadeDelay::reset()
{
    if (sampleRate < 0.0 || numChannels <= 0)
        return;

    memory->reset();
    outputShelf.reset (0.0f);
    std::fill (sampleHold->counters.begin(), sampleHold->counters.end(), 0);
    std::fill (sampleHold->heldValues.begin(), sampleHold->heldValues.end(), 0.0f);

    const auto delaySeconds = getCurrentDelaySeconds();
    std::fill (currentDelaySeconds.begin(), currentDelaySeconds.end(), delaySeconds);

    for (auto& filter : filters)
        filter.reset();

    clockSmoother.reset (delaySeconds);
}

double BucketBrigadeDelay::getCurrentDelaySeconds() const noexcept
{
    return (double) stages / (2.0 * clock);
}

int BucketBrigadeDelay::computeHoldLength (double rate, double clockHz) noexcept
{
    if (! (clockHz > 0.0) || ! (rate > clockHz))
        return 1;

    // floor() of the ratio, with a relative allowance of a few ulps so that a clock
    // that is an integer fraction of the rate up to rounding (44100 / 3 as a
    // double) holds exactly that many samples and not one less.
    const auto hold = std::floor (rate / clockHz * (1.0 + 1.0e-9));

    return (int) juce::jlimit (1.0, 100.0, hold);
}

float BucketBrigadeDelay::computeCutoff (double rate, double clockHz, float factor) noexcept
{
    const auto highest = 0.49 * rate;

    if (! (factor > 0.0f))
        return (float) highest;

    const auto fc = 0.5 * (double) factor * clockHz;

    if (fc < 20.0)
        return (float) juce::jmin (20.0, highest);

    return (float) juce::jmin (fc, highest);
}

int BucketBrigadeDelay::getHoldLength() const noexcept
{
    return sampleHold != nullptr ? sampleHold->holdLength : 1;
}

void BucketBrigadeDelay::updateClock() noexcept
{
    auto delaySeconds = getCurrentDelaySeconds();
    currentDelaySeconds[0] = delaySeconds;

    // A smoother whose state is its input would return that input and keep its
    // state (the step is (x - x) * G), so the step is skipped.
    if (clockSmoothingEnabled && clockSmoother.getState (0) != delaySeconds)
        delaySeconds = clockSmoother.processSample (0, delaySeconds);

    // The same delay would set the same taps and coefficients again.
    const auto delaySamples = (float) juce::jmax (delaySeconds * sampleRate, 1.0);

    if (delaySamples != memory->getDelay())
        memory->Memory::setDelay (delaySamples);

    // The cutoff and the grain follow the target clock at once; only the delay
    // glides. Both depend on the clock alone (and the cutoff on the filter
    // factor), the rate being fixed between prepares.
    if (clock != cutoffClock || filterFactor != cutoffFactor)
    {
        cutoffClock = clock;
        cutoffFactor = filterFactor;
        const auto cutoff = computeCutoff (sampleRate, clock, filterFactor);

        if (cutoff != lastCutoff)
        {
            lastCutoff = cutoff;

            for (auto& filter : filters)
                filter.setCutoffFrequency (cutoff);
        }
    }

    if (clock != holdLengthClock)
    {
        holdLengthClock = clock;
        sampleHold->holdLength = computeHoldLength (sampleRate, clock);
    }
}

float BucketBrigadeDelay::readSample() noexcept
{
    updateClock();

    // Always built as exactly a Memory: the qualified call binds statically.
    return processMemoryOutput (memory->Memory::popSample (0, -1.0f, true));
}

int BucketBrigadeDelay::getReadAheadLimit() const noexcept
{
    const auto target = getCurrentDelaySeconds();
    auto shortest = target, longest = target;

    if (clockSmoothingEnabled)
    {
        // With its input constant the smoother moves from its state straight to
        // the target while its cutoff is at most a quarter of the rate; above, it
        // may overshoot, but never by more than it is away now.
        const auto state = clockSmoother.getState (0);

        if (clockSmoother.getCutoffFrequency() <= 0.25 * clockSmoother.getSampleRate())
        {
            shortest = juce::jmin (state, target);
            longest = juce::jmax (state, target);
        }
        else
        {
            const auto distance = std::abs (state - target);
            shortest = target - distance;
            longest = target + distance;
        }
    }

    shortest = juce::jmax (shortest * sampleRate, 1.0);
    longest = juce::jmax (longest * sampleRate, 1.0);

    // Near the end of the memory the taps wrap round to the newest samples.
    if (! (longest + 8.0 < (double) capacity))
        return 1;

    // The four taps start one below the whole delay; one more sample of margin
    // covers rounding.
    return (int) juce::jlimit (1.0, (double) capacity, std::floor (shortest) - 2.0);
}

void BucketBrigadeDelay::readMemoryBlock (float* out, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // A smoother at its target leaves every clock step without effect: the memory
    // then reads the run at one delay. Asked before the first step, since a
    // quick smoother's state can land on the target while its output is short.
    const auto atTarget = ! clockSmoothingEnabled || clockSmoother.getState (0) == getCurrentDelaySeconds();

    // The clock changes only between blocks, so a new cutoff or hold length takes
    // effect at the first sample either way.
    updateClock();
    out[0] = memory->Memory::popSample (0, -1.0f, true);

    if (atTarget)
    {
        memory->Memory::popBlock (0, out + 1, numSamples - 1);
        return;
    }

    for (int i = 1; i < numSamples; ++i)
    {
        updateClock();
        out[i] = memory->Memory::popSample (0, -1.0f, true);
    }
}

void BucketBrigadeDelay::readBlock (float* out, int numSamples) noexcept
{
    readMemoryBlock (out, numSamples);

    // The stages in one loop: each filter's recursion waits only on itself, so
    // consecutive samples overlap in the pipeline.
    for (int i = 0; i < numSamples; ++i)
        out[i] = processMemoryOutput (out[i]);
}

void BucketBrigadeDelay::writeSample (float x) noexcept
{
    memory->Memory::pushSample (0, x);
}

void BucketBrigadeDelay::setClockSmoothingMs (float milliseconds) noexcept
{
    clockSmoothingEnabled = true;
    clockSmoother.setCutoffFrequency (1000.0 / juce::jmax (1.0e-3, (double) milliseconds));
    clockSmoother.update();
}

void BucketBrigadeDelay::setClock (double newClockHz) noexcept
{
    if (std::isfinite (newClockHz) && newClockHz > 0.0)
        clock = newClockHz;
}

void BucketBrigadeDelay::setStages (int newStages) noexcept
{
    stages = juce::jmax (1, newStages);
}
