#include "HostFixture.h"
#include "tests/support/TemporaryHome.h"

namespace
{
std::vector<float> parameterValues (HostedPlugin& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getInstance().getParameters())
        values.push_back (p->getValue());
    return values;
}

/** The host's state wraps the plug-in's own block ("IComponent", base64); this
    swaps that block for another. */
juce::MemoryBlock withComponentBlock (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    jassert (xml != nullptr);
    auto* child = xml->getChildByName ("IComponent");
    jassert (child != nullptr);
    child->deleteAllTextElements();
    child->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

juce::MemoryBlock componentBlock (const juce::MemoryBlock& hostState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock block;
    if (xml != nullptr)
        if (auto* child = xml->getChildByName ("IComponent"))
            block.fromBase64Encoding (child->getAllSubText());
    return block;
}
} // namespace

TEST_F (HostFixture, StateRoundTripIsByteIdentical)
{
    set ("SHIMP", "-7");
    set ("ENGINE", "Green");
    set ("INPUT", "OFF");
    set ("LC", "123.4");
    set ("BYPASS", "ON");

    ASSERT_TRUE (plugin->prepare (48000.0, 512, 2));
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    plugin->process (buffer, 512); // lets the changes reach the processor

    const auto saved = plugin->getState();
    const auto values = parameterValues (*plugin);

    auto other = load();
    other->setState (saved);
    EXPECT_EQ (parameterValues (*other), values);
    EXPECT_EQ (other->getState(), saved);

    // The plug-in's own block starts with JUCE's binary-XML magic.
    const auto own = componentBlock (saved);
    ASSERT_GT (own.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (own.getData()), 4), "VC2!");
}

TEST_F (HostFixture, CorruptStateBlocksAreIgnored)
{
    set ("SHIMP", "5");
    set ("DECAY", "80");
    ASSERT_TRUE (plugin->prepare (48000.0, 512, 2));
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    plugin->process (buffer, 64);

    const auto good = plugin->getState();
    const auto own = componentBlock (good);
    ASSERT_GT (own.getSize(), 16u);

    // A valid state from elsewhere, to see that nothing half-applies.
    set ("SHIMP", "-3");
    set ("DECAY", "10");
    plugin->process (buffer, 64);
    const auto before = parameterValues (*plugin);
    const auto current = plugin->getState(); // carries the edit controller's present state

    juce::Random random (8);
    int tried = 0;

    auto expectIgnored = [&] (const juce::MemoryBlock& mutated, const char* kind)
    {
        plugin->setState (withComponentBlock (current, mutated));
        plugin->process (buffer, 64);
        EXPECT_EQ (parameterValues (*plugin), before) << kind << " #" << tried;
        ++tried;
    };

    // Truncated anywhere before the end of our XML text (JUCE's wrapper
    // appends data of its own behind it).
    const auto xmlEnd = 8
                        + (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (own.getData()) + 4);
    for (int i = 0; i < 400; ++i)
    {
        const auto length = random.nextInt (xmlEnd - 2);
        expectIgnored (juce::MemoryBlock (own.getData(), (size_t) length), "truncated");
    }

    // Wrong magic.
    for (int i = 0; i < 200; ++i)
    {
        auto mutated = own;
        static_cast<char*> (mutated.getData())[random.nextInt (4)] ^= (char) (1 << random.nextInt (8));
        expectIgnored (mutated, "magic");
    }

    // Random garbage of any size, also far larger than a real state.
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock mutated ((size_t) random.nextInt (i < 100 ? 64 : 200000));
        random.fillBitsRandomly (mutated.getData(), mutated.getSize());
        expectIgnored (mutated, "garbage");
    }

    // Bit flips inside the text may still read as valid XML with other values,
    // so these only have to leave every parameter in range and keep the
    // plug-in working.
    for (int i = 0; i < 400; ++i)
    {
        auto mutated = own;
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            static_cast<char*> (mutated.getData())[random.nextInt ((int) mutated.getSize())] ^= (char) (1 << random.nextInt (8));

        // An oversized block: junk appended behind the state.
        if (i % 4 == 0)
        {
            juce::MemoryBlock junk ((size_t) random.nextInt (5000));
            random.fillBitsRandomly (junk.getData(), junk.getSize());
            mutated.append (junk.getData(), junk.getSize());
        }

        plugin->setState (withComponentBlock (current, mutated));
        plugin->process (buffer, 64);
        for (auto v : parameterValues (*plugin))
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << v;
        ++tried;
    }

    EXPECT_GE (tried, 1000);

    plugin->setState (good);
    plugin->process (buffer, 64);
    EXPECT_NEAR (parameter ("SHIMP").getValue(), 17.0f / 24.0f, 1.0e-6f);
}

// A hosted instance reads "settings.prefs" from the data folder when it is
// created and writes it back when it goes: ZOOM index 6 and RESET on survive
// the round trip only if they were read.
TEST (HostSettings, AHostedInstanceReadsAndWritesTheSettingsFile)
{
    TemporaryHome home;
    const auto settings = home.getDataFolder().getChildFile ("settings.prefs");
    ASSERT_TRUE (home.getDataFolder().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                           "<MarivelMarivel_SETTINGS ZOOM=\"6\" RESET=\"1.0\"/>\r\n"));
    ASSERT_TRUE (settings.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));

    {
        juce::String error;
        auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    EXPECT_GT (settings.getLastModificationTime(), juce::Time (2021, 0, 1, 0, 0)) << "not written back";
    auto xml = juce::parseXML (settings);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MarivelMarivel_SETTINGS"));
    EXPECT_EQ (xml->getIntAttribute ("ZOOM", -1), 6);
    EXPECT_EQ (xml->getDoubleAttribute ("RESET", -1.0), 1.0);
}
