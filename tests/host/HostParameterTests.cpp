/*
 * Checks the plug-in's outward face as a host meets it, without processing audio: its parameters
 * and their texts, bypass, tail, channel layouts and scan entry. The fixture's loaded instance
 * supplies the live values, and tables in the tests hold what they must equal. The scan test also
 * reads the bundle from disk and ties that entry to the loaded instance.
 */
#include "HostFixture.h"

#include <limits>

namespace
{
// Row i is compared with host parameter i, so inserting or moving a parameter means changing the
// rows in the same order.
struct ExpectedParameter
{
    const char* identifier;
    const char* name;
    const char* unit;
    int numSteps; // 0: continuous
    float defaultValue;
    const char* initialText; // the value text of a new instance
};

// As a host sees them, in host order. Defaults are normalised; MIX, SHIMAMT
// and SHIMP report their defaults while a new instance starts elsewhere.
const ExpectedParameter expectedParameters[] = {
    { "INPUT", "Input", "dB", 0, 0.5f, "0.0" },
    { "OUTPUT", "Output", "dB", 0, 0.5f, "0.0" },
    { "FEED", "Feed Input", "", 2, 1.0f, "ON" },
    { "DECAY", "Decay", "%", 0, 0.5f, "50.0" },
    { "TONE", "Tone", "%", 0, 0.5f, "0.0" },
    { "MIX", "Mix", "%", 0, 0.5f, "100.0" },
    { "EXCIT", "Exciter", "%", 0, 0.5f, "0.0" },
    { "CHAOS", "Chaos", "%", 0, 0.0f, "0.0" },
    { "SHIMAMT", "Shimmer Amount", "%", 0, 0.5f, "10.0" },
    { "SHIMDLY", "Shimmer Delay", "ms", 0, 0.5714286f, "1800.0" },
    { "SHIMP", "Shimmer Pitch", "st.", 0, 0.5f, "10.0" },
    { "LC", "Low-Cut", "Hz", 0, 0.3494850f, "50.00" },
    { "HC", "High-Cut", "kHz", 0, 0.9162002f, "14.00" },
    { "ENGINE", "Engine", "", 4, 2.0f / 3.0f, "Blue" },
    { "DRONEF", "Frequency", "Hz", 0, 0.5003436f, "60.00" },
    { "DRONES", "Smooth Time", "ms", 0, 0.5751885f, "1000.00" },
    { "BYPASS", "Bypass", "", 2, 0.0f, "OFF" },
};
} // namespace

TEST_F (HostFixture, ParameterListIsTheSeventeenHostParametersInOrder)
{
    const auto& parameters = plugin->getInstance().getParameters();
    // This has to stop the test on a mismatch: the loop below uses the host's count to index the
    // table, and a longer list would read past its end.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = parameters[i];
        SCOPED_TRACE (expected.identifier);

        // Ties the identifier to the position; the pointers differ if the lookup finds another
        // parameter.
        EXPECT_EQ (plugin->findParameter (expected.identifier), p);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getLabel(), expected.unit);
        // A continuous parameter still reports a step count, JUCE's large default, so the table's
        // 0 is translated to that.
        EXPECT_EQ (p->getNumSteps(), expected.numSteps == 0 ? juce::AudioProcessor::getDefaultNumParameterSteps() : expected.numSteps);
        EXPECT_NEAR (p->getDefaultValue(), expected.defaultValue, 1.0e-5f);
        EXPECT_EQ (p->getCurrentValueAsText(), expected.initialText);
        EXPECT_TRUE (p->isAutomatable());
    }
}

TEST_F (HostFixture, SettingsOnlyParametersAreNotHostVisible)
{
    for (auto* hidden : { "ZOOM", "RESET", "Zoom factor", "Reset Delay Lines" })
        EXPECT_EQ (plugin->findParameter (hidden), nullptr) << hidden;

    // JUCE's VST3 wrapper can publish emulated MIDI controllers as parameters, which a host would
    // list beside the real ones.
    for (auto* p : plugin->getInstance().getParameters())
        EXPECT_FALSE (p->getName (100).containsIgnoreCase ("MIDI CC")) << p->getName (100);
}

TEST_F (HostFixture, BypassIsTheHostBypassParameter)
{
    auto* bypass = plugin->getInstance().getBypassParameter();
    // Without this check the comparison below would also pass if both sides were null.
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, plugin->findParameter ("BYPASS"));
}

TEST_F (HostFixture, GainsShowOffAtTheirMinimumAndParseOff)
{
    for (auto* id : { "INPUT", "OUTPUT" })
    {
        auto& p = parameter (id);
        EXPECT_EQ (p.getText (0.0f, 100), "OFF") << id;
        EXPECT_EQ (p.getValueForText (" off "), 0.0f) << id;
        // OFF belongs to the very bottom of the range, so a value just above it must already read
        // differently.
        EXPECT_NE (p.getText (0.001f, 100), "OFF") << id;
    }
}

TEST_F (HostFixture, ValueTextsRoundTripInRealUnits)
{
    struct Case
    {
        const char* identifier;
        const char* text;
        float normalised;
    };

    // The values follow from each range: SHIMP 6 in -12 to 12 gives 18 / 24 = 0.75, and Green is
    // the second of four engines, so 1 / 3. For LC, 100 Hz is 0.5 while the 50 Hz default lies
    // log10 (2) / 2 = 0.1505 lower, at 0.3495.
    const Case cases[] = {
        { "SHIMP", "-12", 0.0f },
        { "SHIMP", "6", 0.75f },
        { "DECAY", "100", 1.0f },
        { "TONE", "-50", 0.25f },
        { "LC", "100", 0.5f },
        { "HC", "22", 1.0f },
        { "ENGINE", "Green", 1.0f / 3.0f },
        { "FEED", "OFF", 0.0f },
        { "BYPASS", "ON", 1.0f },
    };

    for (auto& c : cases)
        EXPECT_NEAR (parameter (c.identifier).getValueForText (c.text), c.normalised, 1.0e-5f) << c.identifier << " " << c.text;
}

TEST_F (HostFixture, ReportsAnInfiniteTail)
{
    // VST3 gives the tail in samples, so a sample rate has to be set before it is read in seconds.
    ASSERT_TRUE (plugin->prepare (48000.0, 512, 2));
    const auto tail = plugin->getInstance().getTailLengthSeconds();
    // Both a negative and an infinite length count as endless here; a finite one fails.
    EXPECT_TRUE (tail < 0.0 || tail == std::numeric_limits<double>::infinity()) << tail;
}

TEST_F (HostFixture, AcceptsMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };

    // Mono to stereo and back fail for unequal sides, the last two for their channel count
    // although both sides match.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->getInstance().checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// What a host's plug-in scan lists. JUCE's wrapper builds the audio module's
// class id from 0xABCDEF01, 0x9182FAEB and the two codes, and its hosting
// reports the id as value = value * 31 + word over those four words.
TEST_F (HostFixture, ScanFindsOneReverbByCorvanelWithItsCodes)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, HostedPlugin::getDefaultBundle().getFullPathName());
    // The first entry is dereferenced next, so an empty scan has to end the test here.
    ASSERT_EQ (types.size(), 1);

    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Marivel Marivel");
    EXPECT_EQ (d.manufacturerName, "Corvanel");
    EXPECT_EQ (d.version, "1.0.1");
    EXPECT_EQ (d.category, "Fx|Reverb");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);

    // Packs four characters with the first in the top byte: "Mrv1" becomes 0x4D727631.
    auto code = [] (const char* c)
    { return ((juce::uint32) c[0] << 24) | ((juce::uint32) c[1] << 16) | ((juce::uint32) c[2] << 8) | (juce::uint32) c[3]; };
    juce::uint32 id = 0;
    // The order of the words matters, and the unsigned arithmetic wraps at 32 bits by design of
    // the type.
    for (auto word : { 0xABCDEF01u, 0x9182FAEBu, code ("Crvn"), code ("Mrv1") })
        id = id * 31 + word;
    // The description holds a signed int, so it is cast to compare the same 32 bits.
    EXPECT_EQ ((juce::uint32) d.uniqueId, id);
    EXPECT_EQ (plugin->getInstance().getPluginDescription().uniqueId, d.uniqueId);
}
