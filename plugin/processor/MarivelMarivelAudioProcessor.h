#pragma once

#include "plugin/editor/MarivelMarivelVolumeMeter.h"
#include "plugin/engine/AllpassDiffuser.h"
#include "plugin/engine/ShimmerReverb.h"
#include "plugin/engine/TransientShaper.h"
#include "varo/dsp/DryWetMixer.h"
#include "varo/dsp/LFO.h"
#include "varo/dsp/MultiModeSVF.h"
#include "varo/dsp/MultiplicativeSmoothedValues.h"
#include "varo/dsp/OnePoleFilter.h"
#include "varo/dsp/PinkNoiseInjector.h"
#include "varo/dsp/TPTStateVariableFilter.h"
#include "varo/processors/CustomAudioParameterBool.h"
#include "varo/processors/CustomAudioParameterChoice.h"
#include "varo/processors/CustomAudioParameterDoubleLog.h"
#include "varo/processors/CustomAudioParameterFloat.h"
#include "varo/processors/SuperAudioProcessor.h"

#include <atomic>
#include <limits>

/** The product's plug-in processor: the 19 parameters, the DSP chain and the
    two level meters, and the flags by which parameter callbacks and the editor
    reach the audio thread.

    Threads: construction, destruction, prepareToPlay and the editor-facing
    members run on the message thread; processBlock and everything it calls on
    the audio thread. Only processBlock-side code consumes the flags; everybody
    else raises them with an exchange to true. prepareToPlay is the only call
    here that allocates.
*/
class MarivelMarivelAudioProcessor : public juce::varo::SuperAudioProcessor
{
public:
    MarivelMarivelAudioProcessor();
    ~MarivelMarivelAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void reset() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** The tank self-oscillates and the exciter sounds from silence, so the
        output never dies away by itself: hosts must not stop calling us when
        the input goes quiet. */
    double getTailLengthSeconds() const override { return std::numeric_limits<double>::infinity(); }

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** Pushes every non-engine parameter into the DSP targets (audio thread). */
    void updateProcessing() override;

    /** Pushes the engine parameters into the shimmer engine (audio thread). */
    void updateEngineParameters();

    /** Clears every tail and filter state; the drone, noise, mixers and gains
        run on (audio thread, or the host's thread while not processing). */
    void clearState();

    juce::varo::CustomAudioParameterFloat* inputParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* outputParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* mixParameter = nullptr;
    juce::varo::CustomAudioParameterBool* bypassParameter = nullptr;
    juce::varo::CustomAudioParameterDoubleLog* lowCutParameter = nullptr;
    juce::varo::CustomAudioParameterDoubleLog* highCutParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* decayParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* toneParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* shimmerAmountParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* shimmerDelayParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* shimmerPitchParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* exciterParameter = nullptr;
    juce::varo::CustomAudioParameterFloat* chaosParameter = nullptr;
    juce::varo::CustomAudioParameterBool* feedParameter = nullptr;
    juce::varo::CustomAudioParameterChoice* engineParameter = nullptr;
    juce::varo::CustomAudioParameterDoubleLog* droneFrequencyParameter = nullptr;
    juce::varo::CustomAudioParameterDoubleLog* droneSmoothTimeParameter = nullptr;
    juce::varo::CustomAudioParameterChoice* zoomParameter = nullptr;
    juce::varo::CustomAudioParameterBool* resetParameter = nullptr;

    MarivelMarivelVolumeMeter inputMeter, outputMeter;

    /** Raised by the editor's click spots: one set of impulses on the next block. */
    std::atomic<bool> pingRequested { false };

    /** Editor state that outlives the editor (message thread only). */
    std::atomic<int> tutorialPage { 0 };
    std::atomic<int> overlayPage { 0 };

    std::atomic<bool> engineParametersChanged { false };

    /** Panic: the next block starts from silence. */
    std::atomic<bool> clearRequested { false };

private:
    void initialiseDsp();
    void processChunk (juce::dsp::AudioBlock<float> block);

    juce::Random pingRandom;

    juce::varo::MultiplicativeSmoothedValues inputGain, outputGain, feedGain;
    juce::varo::DryWetMixer mixMixer, chaosMixer, bypassMixer;
    TransientShaper transientShaper;
    AllpassDiffuser allpassDiffuser;
    ShimmerReverb shimmerReverb;
    juce::varo::TPTStateVariableFilter lowCutFilter, highCutFilter;
    juce::varo::OnePoleFilter lowCutOnePole, droneFrequencySmoother;
    int droneSubSampleCounter = 0;
    int droneSubSampleFactor = 8;
    juce::varo::MultiModeSVF lowShelf, highShelf;
    juce::varo::PinkNoiseInjector noiseInjector;
    juce::varo::LFO droneOscillator, droneVibrato;
    float droneVibratoDepth = 0.0f;
    juce::AudioBuffer<float> droneBuffer;

    /** The block size the chain was prepared for; longer host blocks are
        processed in pieces of this size. */
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarivelMarivelAudioProcessor)
};
