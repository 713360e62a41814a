#pragma once

#include "varo/dsp/DelayLineSlew.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** A chain of long allpass delays, (z^-D - g) / (1 - g z^-D) each, with a
    share of the chain's last output fed back to its input. 48 stages exist;
    the first stageCount run. Stage outputs may be clamped to [-1, 1].

    Each stage holds maximumStageDelaySeconds at the prepared rate (the longest
    delay the stage layout can ask for), and reset() clears only the stages
    that have run since the last clear, so a panic on the audio thread costs
    what the running stages hold rather than the whole bank.

    While every running stage sits at its delay (no glide), a block runs in
    pieces no longer than the shortest stage delay: each stage's delayed
    samples for a piece are read at once, the recursion runs both channels
    side by side, and each stage's writes follow at once. Every sample gets
    the arithmetic it would get one sample at a time.

    prepare() allocates; setters, reset(), setFrozen() and process() are
    audio-thread safe.
*/
class AllpassDiffuser
{
public:
    using Stage = juce::varo::DelayLineSlew<float, juce::varo::DelayLineInterpolationTypes::Lagrange3rd>;

    static constexpr int maximumStages = 48;
    static constexpr double maximumStageDelaySeconds = 1.0;

    AllpassDiffuser();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset();
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Stage delays and coefficients from base delay, spread and count. */
    void updateStages() noexcept;

    /** Any non-zero value freezes all 48 stages; 0 unfreezes them. */
    void setFrozen (float shouldFreeze) noexcept;

    void setFeedback (float newFeedback) noexcept;
    /** Clamped to [0, maximumStageDelaySeconds]; marks the stages for an update. */
    void setBaseDelaySeconds (float seconds) noexcept;
    /** Clamped to [1, 48]; marks the stages for an update. */
    void setStageCount (int count) noexcept;

    int getStageCount() const noexcept { return stageCount; }
    float getFeedback() const noexcept { return feedback; }
    float getBaseDelaySeconds() const noexcept { return baseDelaySeconds; }
    bool isFrozen() const noexcept { return frozen; }
    int getStageCapacity() const noexcept;
    /** Heap memory held by the stages' buffers, in bytes. */
    size_t getMemoryBytes() const noexcept;

private:
    /** Samples per run of the block-wise path. */
    static constexpr int runLength = 256;

    template <size_t numLanes>
    void processInRuns (juce::dsp::AudioBlock<float>& block, int count) noexcept;
    void processSampleBySample (juce::dsp::AudioBlock<float>& block, int count, int channels) noexcept;

    juce::OwnedArray<Stage> stages;
    std::vector<float> stageCoefficients;
    std::vector<float> feedbackState;
    float feedback = 0.0f;
    float baseDelaySeconds = 0.3f;
    float spread = 0.0f;
    float coefficient = 0.5f;
    int stageCount = 4;
    bool clipStages = true;
    double sampleRate = 44100.0;
    int numChannels = -1;
    bool dirty = false;
    bool frozen = false;
    int stagesToClear = 0; // stages that have run since the last clear
    std::vector<float> runScratch; // per stage and channel: a run's delayed, then written samples

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AllpassDiffuser)
};
