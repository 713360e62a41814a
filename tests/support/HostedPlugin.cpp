/*
 * Loads a VST3 plug-in and drives it as a host would: find the bundle, create an instance, prepare
 * it, set parameters, then process buffers in blocks. The channel layout and block size are agreed
 * in prepare, so call it before processing. Whole buffers are cut into blocks that all pass
 * through processBlock on the caller's own samples. A separate function measures the peak and RMS
 * of a channel, for instance of the processed result.
 */
#include "HostedPlugin.h"

#include <cmath>

HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> i)
    : instance (std::move (i))
{
}

HostedPlugin::~HostedPlugin()
{
    release();
}

// Returns nullptr and a message in error when the bundle does not exist, holds no VST3 plug-in or
// cannot be instantiated. Of several plug-ins in one bundle, the first is taken.
std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle,
                                                  double sampleRate,
                                                  int blockSize,
                                                  juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    auto created = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (created == nullptr)
    {
        // Keeps the format's own message if there is one.
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";
        return nullptr;
    }

    return std::unique_ptr<HostedPlugin> (new HostedPlugin (std::move (created)));
}

// Tries the environment variable, then the build tree, then the installed location. The first and
// last are returned without a check that they exist; load reports a missing bundle. In the build
// tree the first configuration found wins, so a Release bundle hides a Debug one, even a newer
// one.
juce::File HostedPlugin::getDefaultBundle()
{
    auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("MARIVEL_VST3", {});

    if (fromEnvironment.isNotEmpty())
        return juce::File (fromEnvironment);

    // Programs of a build tree (tests/, tools/, bench/) find the bundle built beside them.
    const auto buildTree = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();

    for (auto* configuration : { "Release", "RelWithDebInfo", "Debug", "MinSizeRel" })
    {
        auto built = buildTree.getChildFile ("MarivelMarivel_artefacts").getChildFile (configuration).getChildFile ("VST3/Marivel Marivel.vst3");
        if (built.exists())
            return built;
    }

#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
        .getChildFile ("Common Files/VST3/Marivel Marivel.vst3");
#else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".vst3/Marivel Marivel.vst3");
#endif
}

// Must match the id the plug-in's wrapper reports, or findParameter falls back to names. A hash of
// -1, for example, becomes 0x7fffffff and gives "2147483647".
juce::String HostedPlugin::getVst3IdForIdentifier (const juce::String& identifier)
{
    // The wrapper's id: the identifier's hash with the sign bit cleared (the
    // form it uses for hosts that dislike negative ids), as an unsigned 32-bit value.
    auto id = (juce::uint32) identifier.hashCode() & 0x7fffffffu;
    return juce::String (id);
}

// Can be called again for a new rate, block size or layout, since it releases the instance first.
// One channel asks for mono, any other number for stereo, on both input and output. If the plug-in
// refuses the layout, the result is false and the instance stays unprepared.
bool HostedPlugin::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    release();

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono()
                                      : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // The layout has to be settled before prepareToPlay, which sets the plug-in up for the
    // channels it then has.
    if (! instance->setBusesLayout (layout))
        return false;

    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    prepared = true;
    return true;
}

// The flag pairs each releaseResources with an earlier prepareToPlay, so a second call, or one
// before prepare, does nothing.
void HostedPlugin::release()
{
    if (prepared && instance != nullptr)
        instance->releaseResources();

    prepared = false;
}

// Searches all ids before any name, so a match by id wins even if an earlier parameter has the
// wanted text as its name. Names must match exactly, including case. Returns nullptr if neither
// search finds one.
juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& identifierOrName) const
{
    const auto wantedId = getVst3IdForIdentifier (identifierOrName);
    const auto& parameters = instance->getParameters();

    for (auto* p : parameters)
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == wantedId)
                return p;

    for (auto* p : parameters)
        if (p->getName (1024) == identifierOrName)
            return p;

    return nullptr;
}

bool HostedPlugin::setParameterFromText (const juce::String& identifierOrName,
                                         const juce::String& text,
                                         juce::String& error)
{
    auto* p = findParameter (identifierOrName);

    if (p == nullptr)
    {
        error = "no parameter " + identifierOrName;
        return false;
    }

    // The plug-in itself turns the text into a normalised value, so the text is in the form its
    // own display uses.
    const auto value = p->getValueForText (text);
    p->setValueNotifyingHost (value);
    return true;
}

bool HostedPlugin::setParameterNormalised (const juce::String& identifierOrName, float value)
{
    if (auto* p = findParameter (identifierOrName))
    {
        p->setValueNotifyingHost (value);
        return true;
    }

    return false;
}

// The MIDI buffer is kept between calls and cleared first; otherwise events the plug-in wrote in
// one block would come back as input to the next.
void HostedPlugin::processBlock (juce::AudioBuffer<float>& block)
{
    midi.clear();
    instance->processBlock (block, midi);
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer, int blockSize)
{
    process (buffer, std::vector<int> { juce::jmax (1, blockSize) });
}

// Cycles through the lengths until the buffer is used up, with the last block cut to what is left:
// 1000 samples with lengths {256, 512} run as 256, 512 and 232. The list must not be empty. A
// length below 1 counts as 1, so the loop always moves on, but none is cut to the maximum given to
// prepare; the caller has to respect that.
void HostedPlugin::process (juce::AudioBuffer<float>& buffer, const std::vector<int>& blockLengths)
{
    const auto total = buffer.getNumSamples();
    size_t next = 0;

    for (int start = 0; start < total;)
    {
        const auto length = juce::jmin (juce::jmax (1, blockLengths[next]), total - start);
        next = (next + 1) % blockLengths.size();

        // Refers to the caller's samples; no copy and no allocation.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processBlock (block);
        start += length;
    }
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

void HostedPlugin::setState (const juce::MemoryBlock& state)
{
    instance->setStateInformation (state.getData(), (int) state.getSize());
}

// A negative numSamples means everything from startSample to the end of the buffer. An empty range
// returns the levels as ChannelLevels initialises them. The samples 0.6 and -0.8 give a peak of
// 0.8 and an RMS of sqrt (1.0 / 2), about 0.707.
ChannelLevels measureChannel (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    if (numSamples < 0)
        numSamples = buffer.getNumSamples() - startSample;

    ChannelLevels levels;

    if (numSamples <= 0)
        return levels;

    const auto* data = buffer.getReadPointer (channel, startSample);
    double sumOfSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        levels.peak = juce::jmax (levels.peak, std::abs (data[i]));
        // Summed in double, so small samples are not lost against a large running total in a long
        // buffer.
        sumOfSquares += (double) data[i] * data[i];
    }

    levels.rms = (float) std::sqrt (sumOfSquares / numSamples);
    return levels;
}
