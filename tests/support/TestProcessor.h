#pragma once

#include "varo/processors/CustomAudioParameterBool.h"
#include "varo/processors/CustomAudioParameterChoice.h"
#include "varo/processors/CustomAudioParameterDoubleLog.h"
#include "varo/processors/CustomAudioParameterFloat.h"
#include "varo/processors/SuperAudioProcessor.h"

/** A small product-independent processor on the library framework: a few
    host parameters of each class (one of them the bypass) and two
    settings-only parameters. Like a product, it reads the settings file when
    it is built and writes it when it is destroyed. */
class TestProcessor : public juce::varo::SuperAudioProcessor
{
public:
    explicit TestProcessor (bool useSettingsFile = false);
    ~TestProcessor() override;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    void updateProcessing() override {}

    // GAIN: -60..60 dB, "OFF" at the minimum, default 0, initial 0.
    juce::varo::CustomAudioParameterFloat* gain = nullptr;
    // MIX: 0..100 %, default 50, initial 100.
    juce::varo::CustomAudioParameterFloat* mix = nullptr;
    // FREQUENCY: 10..1000 Hz logarithmic, default 100, initial 200.
    juce::varo::CustomAudioParameterDoubleLog* frequency = nullptr;
    // ENABLE: default on, initial on.
    juce::varo::CustomAudioParameterBool* enable = nullptr;
    // COLOUR: Yellow, Green, Blue, Purple; default index 2, initial index 1.
    juce::varo::CustomAudioParameterChoice* colour = nullptr;
    // BYPASS: the host bypass, default off, initial off.
    juce::varo::CustomAudioParameterBool* bypass = nullptr;

    // Settings only. SIZE: Small, Medium, Large, default and initial index 1.
    juce::varo::CustomAudioParameterChoice* size = nullptr;
    // MODE: default and initial off.
    juce::varo::CustomAudioParameterBool* mode = nullptr;

    /** The host parameters in host index order. */
    juce::Array<juce::varo::CustomAudioParameterGeneral*> hostParameters() const;

private:
    const bool usesSettingsFile;
};
