#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The built VST3 bundle, loaded the way a host loads it: through JUCE's VST3
    hosting, so everything we see went through the VST3 wrapper (parameter
    ids, value texts, state blocks, bus arrangements).

    Shared by the render tool and the host-level tests; keep it plain JUCE so
    that it also builds for Windows.

    A host only sees VST3 parameter ids, never our identifier strings. JUCE's
    wrapper derives each id from the identifier (its String hash with the top
    bit cleared), and the hosted parameter reports that id in decimal through
    getParameterID(), so findParameter() computes the id from the identifier
    and matches it; a parameter name ("Shimmer Pitch") is accepted as a
    fallback.

    All calls belong on the message thread except process().
*/
class HostedPlugin
{
public:
    ~HostedPlugin();

    /** Loads the bundle (a .vst3 folder or file) and creates one instance.
        Returns nullptr and fills error on failure. */
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle,
                                               double sampleRate,
                                               int blockSize,
                                               juce::String& error);

    /** The bundle to load by default: $MARIVEL_VST3, else the one built in
        the build tree this program belongs to, else the installed copy. */
    static juce::File getDefaultBundle();

    /** The VST3 parameter id that JUCE's wrapper gives a parameter identifier. */
    static juce::String getVst3IdForIdentifier (const juce::String& identifier);

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    /** Sets a mono or stereo layout (input = output) and prepares for playing.
        False when the plug-in refuses the layout. */
    bool prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void release();

    /** Host parameter by identifier ("SHIMP"), or by name as a fallback. */
    juce::AudioProcessorParameter* findParameter (const juce::String& identifierOrName) const;

    /** Sets a parameter from a text in real units ("-12", "OFF", "Blue"),
        parsed by the plug-in's own text-to-value conversion. Returns false
        and fills error when the parameter does not exist. */
    bool setParameterFromText (const juce::String& identifierOrName,
                               const juce::String& text,
                               juce::String& error);

    /** Sets a normalised value. */
    bool setParameterNormalised (const juce::String& identifierOrName, float value);

    /** Processes the whole buffer in place, in consecutive blocks of at most
        blockSize samples (the last one may be shorter). */
    void process (juce::AudioBuffer<float>& buffer, int blockSize);

    /** Processes the whole buffer with the given block lengths, cycling through
        them (each must be at least 1). */
    void process (juce::AudioBuffer<float>& buffer, const std::vector<int>& blockLengths);

    /** One host block, as given. */
    void processBlock (juce::AudioBuffer<float>& block);

    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);

private:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance>);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedPlugin)
};

/** Peak and RMS of one channel of a buffer. */
struct ChannelLevels
{
    float peak = 0.0f;
    float rms = 0.0f;
};

ChannelLevels measureChannel (const juce::AudioBuffer<float>& buffer, int channel, int startSample = 0, int numSamples = -1);
