/*
 * Smears audio by running each sample through a series of delay stages whose last output returns,
 * scaled by feedback, with the next sample. Setters for the base delay and stage count only mark
 * the layout dirty; process() recomputes it before choosing a path. Settled stages take
 * processInRuns(), while a single gliding one sends the whole block through
 * processSampleBySample(). Both paths share the stage memories and feedbackState, so blocks can
 * switch between them, and their arithmetic must stay identical. prepare() must come first, since
 * process() returns at once while numChannels is -1.
 */
#include "plugin/engine/AllpassDiffuser.h"

#include <cmath>

namespace
{
int stageCapacityFor (double sampleRate)
{
    return (int) std::ceil (AllpassDiffuser::maximumStageDelaySeconds * sampleRate) + 1;
}
} // namespace

AllpassDiffuser::AllpassDiffuser()
    : stageCoefficients ((size_t) maximumStages, 0.5f), feedbackState (2, 0.0f)
{
    for (int i = 0; i < maximumStages; ++i)
        stages.add (new Stage (stageCapacityFor (sampleRate)))->setSlewTime (10.0);
}

int AllpassDiffuser::getStageCapacity() const noexcept
{
    return stages.isEmpty() ? 0 : stages.getUnchecked (0)->getCapacity();
}

size_t AllpassDiffuser::getMemoryBytes() const noexcept
{
    return (size_t) maximumStages * (size_t) juce::jmax (0, numChannels) * (size_t) getStageCapacity() * sizeof (float);
}

void AllpassDiffuser::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    numChannels = 2;

    // Sized for what this rate can ask, instead of for the highest rate there is.
    const auto capacity = stageCapacityFor (sampleRate);

    if (getStageCapacity() != capacity + 2)
    {
        // The new stages have neither the delays nor the frozen flag of the old ones, so both are
        // set again below.
        stages.clear();

        for (int i = 0; i < maximumStages; ++i)
            stages.add (new Stage (capacity))->setSlewTime (10.0);
    }

    updateStages();

    for (auto* stage : stages)
        stage->setFrozen (frozen);

    feedbackState.assign ((size_t) numChannels, 0.0f);
    runScratch.assign ((size_t) (maximumStages * 2 * runLength), 0.0f);

    // prepare() clears every buffer, so all stages start silent.
    for (auto* stage : stages)
        stage->prepare (sampleRate, maximumBlockSize, numChannels);

    stagesToClear = 0;
    reset();
}

void AllpassDiffuser::reset()
{
    for (int i = 0; i < stagesToClear; ++i)
        stages.getUnchecked (i)->reset();

    stagesToClear = 0;
    std::fill (feedbackState.begin(), feedbackState.end(), 0.0f);
}

void AllpassDiffuser::updateStages() noexcept
{
    dirty = false;

    const auto count = juce::jlimit (1, maximumStages, stageCount);
    const auto base = (double) baseDelaySeconds;

    // The spread formula divides by count - 1, so a single stage takes the base delay directly.
    if (count == 1)
    {
        stageCoefficients[0] = coefficient;
        stages.getUnchecked (0)->setDelay ((float) (sampleRate * base));
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        // The exponent runs from -1 to 1, so delays span half to twice the base. Four stages at
        // 0.3 s get 0.15, 0.238, 0.378 and 0.6 s; at 0.7 s the last would be 1.4 s and is limited
        // to 1 s, the longest a stage is sized for.
        const auto spreadDelay = juce::jlimit (0.001, 1.0, base * std::pow (2.0, 2.0 * i / (count - 1) - 1.0));
        // A spread of 0 leaves every stage at the base delay and 1 gives the full layout.
        const auto seconds = base + (double) spread * (spreadDelay - base);
        stageCoefficients[(size_t) i] = coefficient;
        stages.getUnchecked (i)->setDelay ((float) (sampleRate * seconds));
    }
}

void AllpassDiffuser::setFrozen (float shouldFreeze) noexcept
{
    frozen = shouldFreeze != 0.0f;

    for (auto* stage : stages)
        stage->setFrozen (frozen);
}

void AllpassDiffuser::setFeedback (float newFeedback) noexcept
{
    // A NaN would pass into feedbackState and come back with every later sample, so the old value
    // is kept.
    if (std::isfinite (newFeedback))
        feedback = newFeedback;
}

void AllpassDiffuser::setBaseDelaySeconds (float seconds) noexcept
{
    if (std::isfinite (seconds))
        baseDelaySeconds = juce::jlimit (0.0f, (float) maximumStageDelaySeconds, seconds);

    dirty = true;
}

void AllpassDiffuser::setStageCount (int count) noexcept
{
    stageCount = juce::jlimit (1, maximumStages, count);
    dirty = true;
}

void AllpassDiffuser::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (numChannels <= 0)
        return;

    if (dirty)
        updateStages();

    const auto count = juce::jlimit (1, maximumStages, stageCount);
    // Keeps the highest count run since the last clear: after 12 stages and then 4, reset() still
    // empties 12.
    stagesToClear = juce::jmax (stagesToClear, count);

    const auto channels = juce::jmin ((int) block.getNumChannels(), numChannels, 2);

    // Checked after updateStages(), whose setDelay() calls may start a glide.
    for (int s = 0; s < count; ++s)
        if (! stages.getUnchecked (s)->isSettled())
            return processSampleBySample (block, count, channels);

    if (channels == 2)
        processInRuns<2> (block, count);
    else if (channels == 1)
        processInRuns<1> (block, count);
}

template <size_t numLanes>
void AllpassDiffuser::processInRuns (juce::dsp::AudioBlock<float>& block, int count) noexcept
{
    const auto numSamples = (int) block.getNumSamples();

    // A stage's reads of a run come before its writes; the run may be as long as
    // every stage's delay lets the reads stay behind the writes.
    auto limit = runLength;

    for (int s = 0; s < count; ++s)
        limit = juce::jmin (limit, stages.getUnchecked (s)->getPopAheadLimit());

    float* samples[2] = {};
    float state[2] = {};

    for (size_t ch = 0; ch < numLanes; ++ch)
    {
        samples[ch] = block.getChannelPointer (ch);
        state[ch] = feedbackState[ch];
    }

    // Rows of runLength samples, two per stage: stage 3, channel 1 starts at 7 * 256 = 1792.
    const auto run = [this] (int s, int ch)
    { return runScratch.data() + (size_t) ((s * 2 + ch) * runLength); };

    for (int start = 0; start < numSamples;)
    {
        // With a limit of 256, a 600-sample block runs as 256, 256 and 88.
        const auto length = juce::jmin (limit, numSamples - start);

        for (int s = 0; s < count; ++s)
            for (size_t ch = 0; ch < numLanes; ++ch)
                stages.getUnchecked (s)->popBlock ((int) ch, run (s, ch), length);

        // The channels side by side, each with its own arithmetic; the delayed
        // samples are replaced by what the stage writes.
        for (int i = 0; i < length; ++i)
        {
            float a[numLanes];

            for (size_t ch = 0; ch < numLanes; ++ch)
            {
                auto x = samples[ch][start + i];

                // A non-finite input would circulate through the feedback and the stage memories,
                // so it counts as silence.
                if (! std::isfinite (x))
                    x = 0.0f;

                a[ch] = state[ch] * feedback + x;
            }

            for (int s = 0; s < count; ++s)
            {
                const auto g = stageCoefficients[(size_t) s];

                for (size_t ch = 0; ch < numLanes; ++ch)
                {
                    auto& slot = run (s, ch)[i];
                    const auto d = slot;
                    // The write needs a[ch] before the next line replaces it. With g = 0.5, an
                    // input of 1 and an empty delay, 0.75 is stored and -0.5 passes on.
                    slot = a[ch] + g * (d - g * a[ch]);
                    a[ch] = d - g * a[ch];

                    // Clamped after the slot is written, so the memory keeps the unclamped value
                    // while the next stage, or the feedback after the last one, gets the limited
                    // one.
                    if (clipStages)
                        a[ch] = juce::jlimit (-1.0f, 1.0f, a[ch]);
                }
            }

            for (size_t ch = 0; ch < numLanes; ++ch)
            {
                samples[ch][start + i] = a[ch];
                state[ch] = a[ch];
            }
        }

        for (int s = 0; s < count; ++s)
            for (size_t ch = 0; ch < numLanes; ++ch)
                stages.getUnchecked (s)->pushBlock ((int) ch, run (s, ch), length);

        start += length;
    }

    for (size_t ch = 0; ch < numLanes; ++ch)
        feedbackState[ch] = state[ch];
}

void AllpassDiffuser::processSampleBySample (juce::dsp::AudioBlock<float>& block, int count, int channels) noexcept
{
    const auto numSamples = (int) block.getNumSamples();

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = block.getChannelPointer ((size_t) ch);
        auto& state = feedbackState[(size_t) ch];

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = samples[i];

            if (! std::isfinite (x))
                x = 0.0f;

            auto a = state * feedback + x;

            for (int s = 0; s < count; ++s)
            {
                auto* stage = stages.getUnchecked (s);
                const auto g = stageCoefficients[(size_t) s];
                // The pop comes before the push, as in the run path, where all stages are read
                // before any is written.
                const auto d = stage->popSample (ch, -1.0f, true);
                stage->pushSample (ch, a + g * (d - g * a));
                a = d - g * a;

                if (clipStages)
                    a = juce::jlimit (-1.0f, 1.0f, a);
            }

            samples[i] = a;
            state = a;
        }
    }
}
