/*
 * Runs a reverb plug-in's signal chain: the input is levelled and shaped, joined by noise and a
 * drone, then filtered, diffused, sent through the shimmer reverb, equalised and mixed with the
 * dry signal. Parameter changes reach the chain through flags that processBlock() collects before
 * it touches audio; updateProcessing() then serves the stages around the reverb and
 * updateEngineParameters() the reverb itself. prepareToPlay() has to complete first, since
 * processBlock() returns at once until then. Blocks are cut to the prepared length before
 * processChunk() sees them.
 */
#include "MarivelMarivelAudioProcessor.h"

#include "plugin/editor/MarivelMarivelAudioProcessorEditor3.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
// A level at or below the floor gives exactly 0 instead of a tiny gain, so a control at its
// minimum really mutes. With a floor of -60, -60 dB gives 0 and -59 dB gives about 0.0011.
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

    // For parameters that only updateEngineParameters() reads, so moving them does not recompute
    // the filters and gains outside the reverb.
    auto engine = [this]
    {
        engineParametersChanged.exchange (true);
        presetModified.exchange (true);
    };

    // For CHAOS and ENGINE, which both update methods read; raising just one flag would leave half
    // of the chain on the old value.
    auto full = [this]
    {
        parametersChanged.exchange (true);
        engineParametersChanged.exchange (true);
        presetModified.exchange (true);
    };

    using namespace juce::varo;

    // Keeps the concrete type, so the returned pointer can be stored in its typed member without a
    // cast. The order of the calls below is the order in which the parameters are registered.
    auto add = [this] (auto* parameter)
    {
        addParameter (parameter);
        return parameter;
    };

    inputParameter = add (new CustomAudioParameterFloat ("INPUT", "Input", "INPUT", -80.0f, 80.0f, 0.0f, 0.0f, standard, "dB", wrapper));
    outputParameter = add (new CustomAudioParameterFloat ("OUTPUT", "Output", "OUTPUT", -60.0f, 60.0f, 0.0f, 0.0f, standard, "dB", wrapper));
    feedParameter = add (new CustomAudioParameterBool ("FEED", "Feed Input", "FEED", true, true, standard, "OFF", "ON", wrapper));
    // The minimum of both gains equals the floor that updateProcessing() passes to dBToGain(), so
    // the text matches a gain of 0.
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
    // This range is in kHz, unlike the low cut; updateProcessing() multiplies it by 1000.
    highCutParameter = add (new CustomAudioParameterDoubleLog ("HC", "High-Cut", "HIGH CUT", 0.1, 22.0, 14.0, 14.0, standard, "kHz", wrapper));
    engineParameter = add (new CustomAudioParameterChoice ("ENGINE", "Engine", "ENGINE", { "Yellow", "Green", "Blue", "Purple" }, 2, 2, full, wrapper));
    droneFrequencyParameter = add (new CustomAudioParameterDoubleLog ("DRONEF", "Frequency", 32.7, 110.0, 60.0, 60.0, standard, "Hz", wrapper));
    droneSmoothTimeParameter = add (new CustomAudioParameterDoubleLog ("DRONES", "Smooth Time", 10.0, 30000.0, 1000.0, 1000.0, standard, "ms", wrapper));
    bypassParameter = add (new CustomAudioParameterBool ("BYPASS", "Bypass", false, false, standard, "OFF", "ON", wrapper));

    // The two settings parameters get an empty callback: changing them raises no update flag.
    // RESET is looked up in reset() when that runs.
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

// The chain works in place on one set of channels, so input and output must match. A disabled main
// bus is turned down too, being neither mono nor stereo.
bool MarivelMarivelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorEditor* MarivelMarivelAudioProcessor::createEditor()
{
    return new MarivelMarivelAudioProcessorEditor3 (*this);
}

// Sets the filter types, the Q values and the tunings that do not follow a parameter. It runs
// once, from the constructor; prepareToPlay() does not repeat it, so a type set here has to last
// for the life of the object.
void MarivelMarivelAudioProcessor::initialiseDsp()
{
    mixMixer.setMixingRule (juce::varo::DryWetMixingRule::balanced);
    chaosMixer.setMixingRule (juce::varo::DryWetMixingRule::balanced);

    lowCutFilter.setType (juce::varo::TPTStateVariableFilter::highPass);
    lowCutFilter.setQ (sqrtHalf);
    lowCutOnePole.setType (juce::varo::OnePoleFilter::highPass);
    lowCutOnePole.update();
    highCutFilter.setType (juce::varo::TPTStateVariableFilter::lowPass);
    highCutFilter.setQ (sqrtHalf);
    droneFrequencySmoother.setType (juce::varo::OnePoleFilter::lowPass);
    droneFrequencySmoother.update();

    allpassDiffuser.setFeedback (0.35f);
    allpassDiffuser.setBaseDelaySeconds (0.5f);
    allpassDiffuser.setStageCount (6);

    shimmerReverb.setInputDiffusion1 (0.64f);
    shimmerReverb.setInputDiffusion2 (0.77f);
    shimmerReverb.setDecayDiffusion1 (0.8f);
    shimmerReverb.setDecayDiffusion2 (0.8f);

    droneOscillator.setFrequency (60.0f);
    droneOscillator.setSkew (0.6f);
    droneOscillator.setShape (juce::varo::LFO::negativeCosine);
    droneVibrato.setFrequency (1.0f);
    droneVibrato.setSkew (0.5f);
    droneVibrato.setShape (juce::varo::LFO::negativeCosine);
    droneVibrato.setAmplitude (1.0f);

    lowShelf.setType (juce::varo::MultiModeSVF::lowShelf);
    lowShelf.setQ (sqrtHalf);
    lowShelf.setFrequency (278.0f);
    highShelf.setType (juce::varo::MultiModeSVF::highShelf);
    highShelf.setQ (sqrtHalf);
    highShelf.setFrequency (3400.0f);

    // No other call here changes the sustain amount, so the shaper acts through its attack side
    // alone.
    transientShaper.setSustainAmount (0.0f);
}

void MarivelMarivelAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Lowered first and raised as the last step, so processBlock() leaves the buffer alone while
    // the stages are being resized.
    prepared = false;
    maximumBlockSize = juce::jmax (1, maximumBlockSize);
    preparedBlockSize = maximumBlockSize;

    mixMixer.prepare (sampleRate, maximumBlockSize);
    bypassMixer.prepare (sampleRate, maximumBlockSize);
    chaosMixer.prepare (sampleRate, maximumBlockSize);

    noiseInjector.prepare (sampleRate, 2);
    droneOscillator.prepare (sampleRate, 2);
    // The vibrato, like the frequency smoother below, is advanced once per droneSubSampleFactor
    // samples, so it is prepared for that lower rate; with the full rate its speed would be wrong
    // by the same factor.
    droneVibrato.prepare (sampleRate / droneSubSampleFactor, 2);
    // The contents need no clearing: processChunk() writes the samples it uses before it reads
    // them. It never resizes the buffer, so the length set here limits the chunk size.
    droneBuffer.setSize (2, maximumBlockSize, false, false, true);

    transientShaper.setSampleRate (sampleRate);
    allpassDiffuser.prepare (sampleRate, maximumBlockSize);

    lowCutFilter.prepare (sampleRate, maximumBlockSize, 2);
    lowCutOnePole.prepare (sampleRate, 2);
    highCutFilter.prepare (sampleRate, maximumBlockSize, 2);
    droneFrequencySmoother.prepare (sampleRate / droneSubSampleFactor, 1);
    lowShelf.prepare (sampleRate, 2);
    highShelf.prepare (sampleRate, 2);

    shimmerReverb.prepare (sampleRate, maximumBlockSize);

    inputMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);

    // Both updates run directly, without waiting for a flag, so the first block already has the
    // current parameters. They come before the resets because the shaper's reset snaps its ramps
    // to their targets; the other way round, it would glide in from old amounts.
    updateProcessing();
    updateEngineParameters();
    reset();
    clearState();

    prepared = true;
}

// Restarts the mixers, gains and exciter sources and drops a ping still waiting. The filters and
// the reverb keep their contents unless RESET is on, so a tail can outlast a host's reset call.
void MarivelMarivelAudioProcessor::reset()
{
    mixMixer.reset();
    chaosMixer.reset();
    bypassMixer.reset();

    pingRequested.exchange (false);
    noiseInjector.reset();
    droneOscillator.reset (0.0);
    droneVibrato.reset (0.0);
    // Starts the smoother at the current pitch; otherwise the drone would slide up to it, for
    // seconds at long smooth times.
    droneFrequencySmoother.reset ((float) droneFrequencyParameter->get());

    if (resetParameter->get())
        clearState();

    const auto sampleRate = getSampleRate();

    // The rate is 0 until the processor has been given one, and no ramp length can be worked out
    // from that.
    if (sampleRate > 0.0)
    {
        inputGain.reset (sampleRate, 0.05);
        feedGain.reset (sampleRate, 0.05);
        outputGain.reset (sampleRate, 0.05);
    }
}

// Empties the signal memories and meters but leaves the settings, the mixers and the drone's phase
// alone. Besides the preparation and reset(), processBlock() calls it when a clear was requested,
// so it also runs on the audio thread.
void MarivelMarivelAudioProcessor::clearState()
{
    transientShaper.reset();
    lowCutFilter.reset();
    highCutFilter.reset();
    lowCutOnePole.reset();
    lowShelf.reset (0.0f);
    highShelf.reset (0.0f);
    allpassDiffuser.reset();
    shimmerReverb.reset();
    inputMeter.reset (true, false, 0.0f);
    outputMeter.reset (true, false, 0.0f);
}

void MarivelMarivelAudioProcessor::updateProcessing()
{
    inputGain.setTargetValue (dBToGain (inputParameter->get(), -80.0f));
    outputGain.setTargetValue (dBToGain (outputParameter->get(), -60.0f));

    mixMixer.setMix (juce::jlimit (0.0f, 1.0f, mixParameter->getNormalisedValue()));
    // Bypass only turns this mix to the dry side. processChunk() still runs the whole chain, so
    // the reverb goes on while bypassed.
    bypassMixer.setMix (bypassParameter->get() ? 0.0f : 1.0f);
    feedGain.setTargetValue (feedParameter->get() ? 1.0f : 0.0f);

    lowCutFilter.setCutoffFrequency ((float) lowCutParameter->get());
    highCutFilter.setCutoffFrequency ((float) (1000.0 * highCutParameter->get()));
    // This second low cut comes after the reverb and sits an octave lower: a 50 Hz setting gives
    // 25 Hz here.
    lowCutOnePole.setCutoffFrequency ((float) (lowCutParameter->get() / 2.0));
    lowCutOnePole.update();

    // Turns a time into a cutoff: 1000 ms gives 1 Hz, 10 ms gives 100 Hz.
    droneFrequencySmoother.setCutoffFrequency ((float) (1000.0 / droneSmoothTimeParameter->get()));
    droneFrequencySmoother.update();

    const auto engineIndex = engineParameter->getIndex();
    // One colour value drives both shelves in opposite directions. Index 1 gives 0.6, so -9 dB on
    // the low shelf and +2.4 dB on the high one.
    const auto colour = engineIndex == 0 ? 0.45f : engineIndex == 1 ? 0.6f
                                               : engineIndex == 2   ? 0.25f
                                                                    : 0.35f;
    lowShelf.setGain (dBToGain (-15.0f * colour, -100.0f));
    highShelf.setGain (dBToGain (4.0f * colour, -100.0f));

    // A negative amount lowers the gain at onsets, so the last two engines soften attacks before
    // the reverb.
    transientShaper.setAttackAmount (engineIndex >= 2 ? -0.5f : 0.0f);

    const auto chaos = chaosParameter->getNormalisedValue();
    // The cube keeps the diffuser subtle over most of the travel: chaos at 0.5 mixes in only
    // 0.125.
    chaosMixer.setMix (juce::jlimit (0.0f, 1.0f, chaos * chaos * chaos));
    droneVibratoDepth = 0.01f * chaos;
    droneVibrato.setFrequency (0.05f + 0.05f * chaos);

    const auto excite = exciterParameter->getNormalisedValue();

    // One control feeds two sources, noise above the middle and the drone below, and each branch
    // silences the other. At exactly 0.5 the noise formula yields -80 dB, which the floor turns
    // into 0, so the middle is silent.
    if (excite >= 0.5f)
    {
        // Rises from -80 dB at 0.5 to +6 dB at 1.
        noiseInjector.setGain (dBToGain (172.0f * (excite - 0.5f) - 80.0f, -80.0f));
        droneOscillator.setAmplitude (0.0f);
    }
    else
    {
        // The mirrored slope is steeper: from -80 dB just below 0.5 to +12 dB at 0.
        droneOscillator.setAmplitude (dBToGain (-80.0f - 184.0f * (excite - 0.5f), -80.0f));
        noiseInjector.setGain (0.0f);
    }
}

void MarivelMarivelAudioProcessor::updateEngineParameters()
{
    const auto decay = decayParameter->getNormalisedValue();
    const auto tone = toneParameter->getNormalisedValue();
    const auto chaos = chaosParameter->getNormalisedValue();
    const auto engineIndex = engineParameter->getIndex();

    // The inverted square spreads out the long decays: a setting of 0.5 already gives 0.75, and 1
    // stays 1.
    shimmerReverb.setDecay (juce::jlimit (0.0f, 1.0f, 1.0f - (1.0f - decay) * (1.0f - decay)));
    // The tone control is split at its middle. Below it only the damping moves, above it the tone
    // amount and the high-pass: 0.25 gives a damping of 0.475 and a tone amount of 0.5, while 0.75
    // gives 0 and 0.75.
    shimmerReverb.setDamping (juce::jlimit (0.0f, 1.0f, 0.95f * juce::jmax (0.0f, 1.0f - 2.0f * tone)));
    shimmerReverb.setToneAmount (juce::jmax (tone, 0.5f));
    shimmerReverb.setShimmerAmount (0.95f * shimmerAmountParameter->getNormalisedValue());
    shimmerReverb.setShimmerDelayMs (shimmerDelayParameter->get());
    shimmerReverb.setPitchSemitones (shimmerPitchParameter->get());
    shimmerReverb.setShimmerLowPass (20000.0f);
    // Both branches meet at 30 Hz in the middle, so there is no jump; full tone reaches 60 Hz.
    shimmerReverb.setShimmerHighPass (tone < 0.5f ? 30.0f : 30.0f + 60.0f * (tone - 0.5f));

    shimmerReverb.setModeFlags (engineIndex);
    shimmerReverb.setBandwidth (engineIndex >= 2 ? 0.5f : 0.95f);

    shimmerReverb.setShimmerDiffusion (0.6f + 0.32f * chaos);
    shimmerReverb.setShortDelayAmount (chaos);

    // Set once from the exact maximum: unfreezing first and freezing again on
    // every update would cut a fade into the frozen loop each time a knob moves.
    shimmerReverb.setFrozen (chaos == 1.0f);

    shimmerReverb.setModulationRate (2.0f * chaos + 1.0f);
    shimmerReverb.setModulationDepth (0.05f + 0.1f * chaos);
}

void MarivelMarivelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! prepared)
        return;

    // Reading and clearing in one step means that a change arriving during the update raises the
    // flag again and is served in the next block instead of being lost.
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

    // Some hosts send blocks longer than they announced and JUCE's wrappers
    // pass them on unsplit; the dry and drone buffers hold the prepared length.
    juce::dsp::AudioBlock<float> whole (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    // With 512 samples prepared, a block of 1200 is handled as 512, 512 and 176. The stages keep
    // their state between the pieces.
    for (size_t start = 0; start < numSamples; start += (size_t) preparedBlockSize)
        processChunk (whole.getSubBlock (start, juce::jmin ((size_t) preparedBlockSize, numSamples - start)));
}

void MarivelMarivelAudioProcessor::processChunk (juce::dsp::AudioBlock<float> block)
{
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    // Taken before the input gain, so the bypassed signal is free of both the input and the output
    // gain.
    bypassMixer.pushDrySamples (block, 1.0f);
    inputGain.applyGain (block);
    inputMeter.pushSamples (block);
    // The dry signal for MIX is taken after the input gain but before the feed gain: switching
    // FEED off stops new sound from entering the reverb while the dry part stays audible.
    mixMixer.pushDrySamples (block, 1.0f);
    feedGain.applyGain (block);
    transientShaper.process (block);
    noiseInjector.process (block);

    auto* drone = droneBuffer.getWritePointer (0);
    const auto droneFrequency = (float) droneFrequencyParameter->get();

    // A silent drone (EXCIT at or above the middle) still keeps its phase and
    // frequency moving, so it comes in where it would have; only the waveform
    // is left out.
    const auto droneSilent = droneOscillator.isSilent();

    for (int i = 0; i < numSamples; ++i)
    {
        // The counter lives on between blocks, so the pitch updates stay evenly spaced whatever
        // the block length.
        if (droneSubSampleCounter == 0)
        {
            const auto f = droneFrequencySmoother.processSample (0, droneFrequency);
            const auto v = droneVibrato.getNextSample();
            // The depth is at most 0.01, so a vibrato value of 1 takes 60 Hz to 60.6 Hz.
            droneOscillator.setFrequency (f + f * v * droneVibratoDepth);
        }

        if (droneSilent)
        {
            droneOscillator.skipSample();
            drone[i] = 0.0f;
        }
        else
        {
            drone[i] = droneOscillator.getNextSample();
        }

        droneSubSampleCounter = (droneSubSampleCounter + 1) % droneSubSampleFactor;
    }

    // Copied before the ping is added, so the drone is the same in both channels while each
    // channel gets a ping of its own.
    for (int c = 1; c < numChannels; ++c)
        droneBuffer.copyFrom (c, 0, droneBuffer, 0, 0, numSamples);

    // Taking the request clears it, so only one chunk plays it even when a block is split.
    if (pingRequested.exchange (false))
    {
        const auto lowest = std::log10 (0.25f), highest = std::log10 (2.0f);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto length = pingRandom.nextInt (10) + 1;
            const auto u = pingRandom.nextFloat();
            // Drawn evenly on a logarithmic scale between 0.25 and 2; u = 0.5 gives about 0.71,
            // the geometric middle.
            const auto height = std::pow (10.0f, lowest + u * (highest - lowest));
            auto* pulse = droneBuffer.getWritePointer (c);

            // A pulse lasts 1 to 10 samples and is cut off at the end of a shorter chunk; the rest
            // is not carried over.
            for (int i = 0; i < juce::jmin (length, numSamples); ++i)
                pulse[i] += height;
        }
    }

    // Added after the feed gain and the shaper, so drone and ping reach the reverb with FEED off
    // and are not clamped to 1 by the shaper.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::add (block.getChannelPointer ((size_t) c), droneBuffer.getReadPointer (c), numSamples);

    lowCutFilter.process (block);

    // This mixer spans the diffuser alone; its dry side is the low-cut signal, which goes on to
    // the reverb when chaos is 0.
    chaosMixer.pushDrySamples (block, 1.0f);
    allpassDiffuser.process (block);
    chaosMixer.mixWetSamples (block);

    shimmerReverb.process (block);
    // Lowers the wet signal by about 12 dB. It has to come before mixMixer adds the dry part,
    // which would otherwise drop as well.
    block.multiplyBy (0.25f);

    highCutFilter.process (block);
    lowCutOnePole.process (block);
    lowShelf.process (block);
    highShelf.process (block);

    mixMixer.mixWetSamples (block);
    outputGain.applyGain (block);
    // Comes after the output gain, as its dry side has to replace the finished signal.
    bypassMixer.mixWetSamples (block);

    // Bounds the output at about 6 dB above full scale. The bypassed signal passes through it too,
    // and the output meter below shows the clipped level.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clip (block.getChannelPointer ((size_t) c), block.getChannelPointer ((size_t) c), -2.0f, 2.0f, numSamples);

    outputMeter.pushSamples (block);
}

// The entry point through which JUCE's plug-in wrappers create the processor; the caller takes
// ownership.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarivelMarivelAudioProcessor();
}
