#include "MarivelMarivelAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
float dBToGain (float dB, float floorDb)
{
    return dB > floorDb ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

constexpr float sqrtHalf = 0.70710677f;
} // namespace

MarivelMarivelAudioProcessor::MarivelMarivelAudioProcessor()
{
    const auto wrapper = (int) wrapperType;
    auto standard = getStandardCallback();

    auto engine = [this]
    {
        engineParametersChanged.exchange (true);
        presetModified.exchange (true);
    };

    auto full = [this]
    {
        parametersChanged.exchange (true);
        engineParametersChanged.exchange (true);
        presetModified.exchange (true);
    };

    using namespace juce::varo;

    auto add = [this] (auto* parameter)
    {
        addParameter (parameter);
        return parameter;
    };

    inputParameter = add (new CustomAudioParameterFloat ("INPUT", "Input", "INPUT", -80.0f, 80.0f, 0.0f, 0.0f, standard, "dB", wrapper));
    outputParameter = add (new CustomAudioParameterFloat ("OUTPUT", "Output", "OUTPUT", -60.0f, 60.0f, 0.0f, 0.0f, standard, "dB", wrapper));
    feedParameter = add (new CustomAudioParameterBool ("FEED", "Feed Input", "FEED", true, true, standard, "OFF", "ON", wrapper));
    inputParameter->setTextForMinimum ("OFF");
    outputParameter->setTextForMinimum ("OFF");
    decayParameter = add (new CustomAudioParameterFloat ("DECAY", "Decay", "DECAY", 0.0f, 100.0f, 50.0f, 50.0f, engine, "%", wrapper));
    toneParameter = add (new CustomAudioParameterFloat ("TONE", "Tone", "TONE", -100.0f, 100.0f, 0.0f, 0.0f, engine, "%", wrapper));
    mixParameter = add (new CustomAudioParameterFloat ("MIX", "Mix", "MIX", 0.0f, 100.0f, 50.0f, 100.0f, standard, "%", wrapper));
    exciterParameter = add (new CustomAudioParameterFloat ("EXCIT", "Exciter", "EXCITER", -100.0f, 100.0f, 0.0f, 0.0f, standard, "%", wrapper));
    chaosParameter = add (new CustomAudioParameterFloat ("CHAOS", "Chaos", "CHAOS", 0.0f, 100.0f, 0.0f, 0.0f, full, "%", wrapper));
    shimmerAmountParameter = add (new CustomAudioParameterFloat ("SHIMAMT", "Shimmer Amount", "SHIMMER", 0.0f, 100.0f, 50.0f, 10.0f, engine, "%", wrapper));
    shimmerDelayParameter = add (new CustomAudioParameterFloat ("SHIMDLY", "Shimmer Delay", "DELAY", 200.0f, 3000.0f, 1800.0f, 1800.0f, engine, "ms", wrapper));
    shimmerPitchParameter = add (new CustomAudioParameterFloat ("SHIMP", "Shimmer Pitch", "PITCH", -12.0f, 12.0f, 0.0f, 10.0f, engine, "st.", wrapper));
    lowCutParameter = add (new CustomAudioParameterDoubleLog ("LC", "Low-Cut", "LOW CUT", 10.0, 1000.0, 50.0, 50.0, standard, "Hz", wrapper));
    highCutParameter = add (new CustomAudioParameterDoubleLog ("HC", "High-Cut", "HIGH CUT", 0.1, 22.0, 14.0, 14.0, standard, "kHz", wrapper));
    engineParameter = add (new CustomAudioParameterChoice ("ENGINE", "Engine", "ENGINE", { "Yellow", "Green", "Blue", "Purple" }, 2, 2, full, wrapper));
    droneFrequencyParameter = add (new CustomAudioParameterDoubleLog ("DRONEF", "Frequency", 32.7, 110.0, 60.0, 60.0, standard, "Hz", wrapper));
    droneSmoothTimeParameter = add (new CustomAudioParameterDoubleLog ("DRONES", "Smooth Time", 10.0, 30000.0, 1000.0, 1000.0, standard, "ms", wrapper));
    bypassParameter = add (new CustomAudioParameterBool ("BYPASS", "Bypass", false, false, standard, "OFF", "ON", wrapper));

    zoomParameter = new CustomAudioParameterChoice ("ZOOM", "Zoom factor", { "60 %", "75 %", "80 %", "90 %", "100 %", "110 %", "125 %", "150 %" }, 4, 4, {}, wrapper);
    addSettingsParameter (zoomParameter);
    resetParameter = new CustomAudioParameterBool ("RESET", "Reset Delay Lines", false, false, {}, "OFF", "ON", wrapper);
    addSettingsParameter (resetParameter);

    initialiseDsp();

    pingRandom.setSeedRandomly();
    engineParametersChanged.exchange (false);
    clearRequested.exchange (false);
    prepared = false;
    overlayPage = 0;
    tutorialPage = 0;

    loadSettingsFile (getSettingsFile());
}

MarivelMarivelAudioProcessor::~MarivelMarivelAudioProcessor()
{
    saveSettingsFile (getSettingsFile());
}

bool MarivelMarivelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorEditor* MarivelMarivelAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void MarivelMarivelAudioProcessor::initialiseDsp()
{
}

void MarivelMarivelAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    prepared = false;
    maximumBlockSize = juce::jmax (1, maximumBlockSize);
    preparedBlockSize = maximumBlockSize;
    droneBuffer.setSize (2, maximumBlockSize, false, false, true);

    inputMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);

    updateProcessing();
    updateEngineParameters();
    reset();
    clearState();

    prepared = true;
}

void MarivelMarivelAudioProcessor::reset()
{
    pingRequested.exchange (false);

    if (resetParameter->get())
        clearState();

    const auto sampleRate = getSampleRate();

    if (sampleRate > 0.0)
    {
        inputGain.reset (sampleRate, 0.05);
        feedGain.reset (sampleRate, 0.05);
        outputGain.reset (sampleRate, 0.05);
    }
}

void MarivelMarivelAudioProcessor::clearState()
{
    inputMeter.reset (true, false, 0.0f);
    outputMeter.reset (true, false, 0.0f);
}

void MarivelMarivelAudioProcessor::updateProcessing()
{
    inputGain.setTargetValue (dBToGain (inputParameter->get(), -80.0f));
    outputGain.setTargetValue (dBToGain (outputParameter->get(), -60.0f));
    feedGain.setTargetValue (feedParameter->get() ? 1.0f : 0.0f);
}

void MarivelMarivelAudioProcessor::updateEngineParameters()
{
}

void MarivelMarivelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! prepared)
        return;

    if (parametersChanged.exchange (false))
        updateProcessing();
    if (engineParametersChanged.exchange (false))
        updateEngineParameters();
    if (clearRequested.exchange (false))
        clearState();

    juce::ScopedNoDenormals noDenormals;

    // The chain holds at most two channels (the accepted layouts).
    const auto numChannels = (size_t) juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels(), buffer.getNumChannels(), 2);
    const auto numSamples = (size_t) buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    // Some hosts (and JUCE's VST3 wrapper) pass blocks longer than announced;
    // the dry and drone buffers only hold the prepared length.
    juce::dsp::AudioBlock<float> whole (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    for (size_t start = 0; start < numSamples; start += (size_t) preparedBlockSize)
        processChunk (whole.getSubBlock (start, juce::jmin ((size_t) preparedBlockSize, numSamples - start)));
}

void MarivelMarivelAudioProcessor::processChunk (juce::dsp::AudioBlock<float> block)
{
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    inputGain.applyGain (block);
    inputMeter.pushSamples (block);
    outputGain.applyGain (block);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clip (block.getChannelPointer ((size_t) c), block.getChannelPointer ((size_t) c), -2.0f, 2.0f, numSamples);

    outputMeter.pushSamples (block);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarivelMarivelAudioProcessor();
}
