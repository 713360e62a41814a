#pragma once

#include "plugin/engine/BucketBrigadeVoice.h"
#include "plugin/engine/PitchShifterController.h"
#include "plugin/engine/ToneFilter.h"
#include "varo/dsp/DelayLine.h"
#include "varo/dsp/DelayLineSlew.h"
#include "varo/dsp/LFO.h"
#include "varo/dsp/LinearSmoothedValues.h"
#include "varo/dsp/TPTStateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

/** Mono-in, stereo-out plate reverb (Dattorro's figure-of-eight tank) with a
    shimmer feedback path: the tank's output runs through a bucket-brigade
    delay, four allpasses, a pitch shifter, an optional soft saturation, a
    high-pass/low-pass pair and a gain, and comes back into the input, partly
    through a short resonator delay. At high decay and shimmer the loop
    self-oscillates into drones.

    All lengths and taps are given at 29800 Hz and scaled to the running rate;
    every line holds the same time at every rate, so the engine sounds the same
    from 22.05 to 192 kHz. The tank's recirculation passes a soft limit that is
    exactly transparent below tankLimitThreshold, so a loop gain above 1 (tone
    boost at full decay) settles into a bounded drone instead of overflowing.
    Non-finite input is taken as silence, and should anything non-finite still
    come out, the state is cleared at the end of that block.

    The engine is 100 % wet and writes its output in place.

    A block runs in runs of up to runLength samples, each stage over a whole
    run before the next: every loop of the engine passes a delay longer than a
    run (the shortest fixed line, the bucket-brigade delay), so a line read in
    one stage and written in a later one still reads only samples from before
    the run. Each sample gets the same arithmetic in the same order as one
    sample at a time; the output is the same bit for bit.

    Threads: the constructor and prepare() allocate and belong to the message
    thread (or the host's preparation call); reset(), every setter and process()
    are allocation- and lock-free and belong to the audio thread.
*/
class ShimmerReverb
{
public:
    ShimmerReverb();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset();
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    /** Scales lengths and taps to the sample rate; prepare() calls it. */
    void updateDelayLengths();

    void setModeFlags (int flags) noexcept { modeFlags = flags; }
    void setShortDelayAmount (float amount) noexcept;
    /** Freezes or releases the four input diffusers, the eight tank lines and the
        four shimmer allpasses; the resonator and the bucket-brigade delay run on.
    */
    void setFrozen (bool shouldFreeze) noexcept;
    void setShimmerHighPass (float hz) noexcept;
    void setShimmerLowPass (float hz) noexcept;
    void setPitchSemitones (float semitones) noexcept;
    void setShimmerDelayMs (float milliseconds) noexcept;
    void setShimmerDiffusion (float amount) noexcept;
    void setShimmerAmount (float amount) noexcept;
    void setModulationRate (float hz) noexcept;
    void setModulationDepth (float amount) noexcept;
    void setToneAmount (float tone) noexcept;
    void setBandwidth (float value) noexcept;
    void setInputDiffusion1 (float value) noexcept;
    void setInputDiffusion2 (float value) noexcept;
    void setDecayDiffusion1 (float value) noexcept;
    void setDecayDiffusion2 (float value) noexcept;
    void setDamping (float value) noexcept;
    void setDecay (float value) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    bool isFrozen() const noexcept { return frozen; }
    int getModeFlags() const noexcept { return modeFlags; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Index of a scaled length, in the order of the length table. */
    enum LengthIndex
    {
        inputDiffuser1 = 0,
        inputDiffuser2,
        inputDiffuser3,
        inputDiffuser4,
        leftModulatedAllpass,
        rightModulatedAllpass,
        leftDelay1,
        leftAllpass,
        leftDelay2,
        rightDelay1,
        rightAllpass,
        rightDelay2,
        numLengths
    };

    int getScaledLength (int index) const noexcept { return scaledLengths[(size_t) index]; }
    /** 0..6 left output taps, 7..13 right output taps. */
    int getScaledTap (int index) const noexcept { return outputTaps[(size_t) index]; }
    int getScaledShimmerAllpassLength (int index) const noexcept { return shimmerAllpassLengths[(size_t) index]; }

    /** Heap memory held by the engine's delay memories, in bytes. */
    size_t getMemoryBytes() const noexcept;

    static constexpr double referenceRate = 29800.0;

    /** Below this level the tank's soft limit returns its input unchanged. */
    static constexpr float tankLimitThreshold = 4.0f;
    /** The tank's recirculating signal never exceeds this magnitude. */
    static constexpr float tankLimitCeiling = 8.0f;

    /** The tank's soft limit: identity up to the threshold, then a rational knee
        with slope 1 at the threshold that approaches the ceiling.
    */
    static float limitTankSample (float x) noexcept;

private:
    using FixedLine = juce::varo::DelayLine<float, juce::varo::DelayLineInterpolationTypes::None>;
    using ModulatedLine = juce::varo::DelayLineSlew<float, juce::varo::DelayLineInterpolationTypes::Linear>;
    using ResonatorLine = juce::varo::DelayLineSlew<float, juce::varo::DelayLineInterpolationTypes::Lagrange3rd>;

    /** Samples per run of process(); each stage runs over a whole run. */
    static constexpr int runLength = 256;

    static void schroederAllpassRun (FixedLine& line, float g, float* v, float* scratch, int numSamples) noexcept;
    void processRun (float* left, float* right, int numSamples, bool& finite) noexcept;
    void updateRunLimit() noexcept;
    void buildLines (double rate);
    void clearState() noexcept;

    juce::varo::LFO modulationLfo;

    // Lines are rebuilt by prepare() whenever the rate asks for another capacity.
    std::array<std::unique_ptr<FixedLine>, 4> inputDiffusers;
    std::unique_ptr<FixedLine> leftDelay1Line, leftAllpassLine, leftDelay2Line;
    std::unique_ptr<FixedLine> rightDelay1Line, rightAllpassLine, rightDelay2Line;
    std::unique_ptr<ModulatedLine> leftModulatedLine, rightModulatedLine;

    std::array<int, numLengths> scaledLengths {};
    float inputDiffusion1 = 0.75f, inputDiffusion2 = 0.625f, decayDiffusion1 = 0.7f, decayDiffusion2 = 0.5f;
    float bandwidth = 0.96f, damping = 0.5f;
    juce::varo::LinearSmoothedValues decay;
    std::array<int, 14> outputTaps {};
    int modeFlags = 0;

    BucketBrigadeVoice bucketBrigade { 5.0, 192000.0 };
    std::array<std::unique_ptr<FixedLine>, 4> shimmerAllpasses;
    std::array<int, 4> shimmerAllpassLengths {};
    float shimmerG1 = 0.0f, shimmerG2 = 0.0f;
    float shortDelayAmount = 0.0f;
    juce::varo::LinearSmoothedValues shimmerAmount;
    PitchShifterController pitchShifter;
    juce::varo::LinearSmoothedValues makeUpGain;
    juce::varo::TPTStateVariableFilter shimmerLowPass, shimmerHighPass;
    std::unique_ptr<ResonatorLine> shortFeedbackDelay;
    float resonatorState = 0.0f;
    ToneFilter toneFilter;
    float bandwidthState = 0.0f, leftDampingState = 0.0f, rightDampingState = 0.0f;

    double sampleRate = 44100.0;
    int channelCount = 2;
    bool prepared = false;
    bool frozen = false;
    int maximumBlockSize = 512;
    float shimmerLowPassHz = 10000.0f, shimmerHighPassHz = 30.0f;
    float shortDelaySamples = 0.0f;
    float modulationRateHz = 1.0f, modulationDepth = 0.0f;

    // The longest run the fixed lines' delays and taps allow.
    int fixedRunLimit = 1;
    std::array<FixedLine*, 14> tappedLines {}; // the line of each output tap

    struct RunBuffers
    {
        std::array<float, runLength> modulation, shimmer, diffused, decay, leftDelay2, rightDelay2, left, right, yL, yR, scratch;
    };

    RunBuffers runBuffers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShimmerReverb)
};
