/*
 * Exercises a processor's parameter lookup, its change flags, the timer that follows a preset
 * load, and the saving and loading of values as host state, preset XML and settings XML. The usual
 * path sets values on one TestProcessor, turns them into a block or element, loads that into
 * another processor and compares the two; other tests feed in hand-made blocks or elements. The
 * atomic flags parametersChanged and presetModified carry over from step to step, so a test clears
 * them before using them as evidence. Tests that need preset files create their TemporaryHome
 * before any processor.
 */
#include <gtest/gtest.h>

#include "support/HostParameterValues.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"
#include "support/TestProcessor.h"

#include <cmath>
#include <optional>
#include <vector>

using namespace juce::varo;

namespace
{
juce::MemoryBlock stateOf (TestProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Passes the block's whole size, so bytes appended behind the state reach the processor too, and
// an empty block arrives with size 0.
void restore (TestProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A state block as JUCE's binary XML lays it out, put together by hand. */
juce::MemoryBlock makeBlock (const juce::String& text, juce::uint32 magic = 0x21324356, std::optional<int> lengthOverride = {})
{
    juce::MemoryOutputStream out;
    // writeInt stores the low byte first, so 0x21324356 lands as 56 43 32 21, the characters VC2!
    // that the round-trip test looks for.
    out.writeInt ((int) magic);
    // The length counts UTF-8 bytes without the closing 0: the text GAIN=0.1 gives 8, in a block
    // of 17 bytes. An override changes this field alone; the full text still follows, which is how
    // the tests build a header that disagrees with its contents.
    out.writeInt (lengthOverride.value_or ((int) text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String stateText (const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and leaves out the closing 0. The text length comes from the
    // block's size, not from its length field, so the block must be complete and have nothing
    // appended.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** Sets every host parameter away from both its default and its initial value. */
void setNonDefaultValues (TestProcessor& p)
{
    // setValue takes the normalised value from 0 to 1, so colour at 1.0 is the last of its
    // choices, index 3, and enable at 0.0 is off.
    p.gain->setValue (0.8f);
    p.mix->setValue (0.3f);
    p.frequency->setValue (0.9f);
    p.enable->setValue (0.0f);
    p.colour->setValue (1.0f);
    p.bypass->setValue (1.0f);
}
} // namespace

//==============================================================================
TEST (SuperAudioProcessor, GetParameterByIDSearchesHostThenPresetOnlySharedAndSettings)
{
    TestProcessor p;

    auto* presetOnly = new CustomAudioParameterFloat ("PONLY", "P", "P", 0.0f, 1.0f, 0.0f, 0.0f, {}, "", p.wrapperType);
    // Takes the ID of the settings parameter p.size, so the SIZE lookup shows that preset-only
    // parameters are searched before settings.
    auto* presetOnlyNamedLikeSetting = new CustomAudioParameterBool ("SIZE", "S", false, false, {}, "OFF", "ON", p.wrapperType);
    // Collides with the host parameter MIX; the lookup must still return p.mix, because the host
    // list comes first.
    auto* sharedNamedLikeHost = new CustomAudioParameterBool ("MIX", "M", false, false, {}, "OFF", "ON", p.wrapperType);
    auto* shared = new CustomAudioParameterBool ("SHARED", "S", false, false, {}, "OFF", "ON", p.wrapperType);
    p.addPresetOnlyParameter (presetOnly);
    p.addPresetOnlyParameter (presetOnlyNamedLikeSetting);
    p.addSharedParameter (sharedNamedLikeHost);
    p.addSharedParameter (shared);

    // Host parameters of other classes are not the framework's.
    p.addParameter (new juce::AudioParameterFloat ("OTHER", "Other", 0.0f, 1.0f, 0.5f));

    struct Case
    {
        const char* id;
        bool hostOnly;
        CustomAudioParameterGeneral* expected;
    };

    // With hostOnly set, PONLY, SIZE and MODE give nullptr although each is found without it. The
    // lower-case mix shows that IDs are compared by case, and the empty ID matches nothing.
    const Case cases[] = {
        { "MIX", true, p.mix },
        { "MIX", false, p.mix },
        { "mix", false, nullptr },
        { "BYPASS", true, p.bypass },
        { "PONLY", true, nullptr },
        { "PONLY", false, presetOnly },
        { "SHARED", false, shared },
        { "SIZE", true, nullptr },
        { "SIZE", false, presetOnlyNamedLikeSetting },
        { "MODE", true, nullptr },
        { "MODE", false, p.mode },
        { "OTHER", false, nullptr },
        { "", false, nullptr },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.getParameterByID (c.id, c.hostOnly), c.expected) << c.id << (c.hostOnly ? " host only" : "");
}

TEST (SuperAudioProcessor, StandardCallbackRaisesFlagsConsumedOnce)
{
    TestProcessor p;
    // Constructing a processor must raise neither flag, or the checks after the change below would
    // prove nothing.
    ASSERT_FALSE (p.parametersChanged.load());
    ASSERT_FALSE (p.presetModified.load());

    p.gain->setValue (0.7f);

    // exchange returns the old value and clears the flag in one atomic step, so a change is seen
    // once; the second exchange must find false because nothing has raised the flag in between.
    EXPECT_TRUE (p.parametersChanged.exchange (false));
    EXPECT_FALSE (p.parametersChanged.exchange (false));
    EXPECT_TRUE (p.presetModified.exchange (false));
    EXPECT_FALSE (p.presetModified.exchange (false));

    // Settings parameters have no callback here: they raise nothing.
    p.size->setValue (1.0f);
    EXPECT_FALSE (p.parametersChanged.load());
    EXPECT_FALSE (p.presetModified.load());
}

TEST (SuperAudioProcessor, PresetTimerKeepsEchoesFromMarkingThePresetModified)
{
    TestProcessor p;

    p.presetTimer.startTimer (250);
    EXPECT_TRUE (p.presetTimer.isRunning());

    // A host echo during the grace period changes values but marks nothing.
    p.mix->setValue (0.2f);
    // The grace period holds back the preset mark alone. parametersChanged still rises, so the new
    // value is not lost on whoever polls that flag.
    EXPECT_TRUE (p.parametersChanged.exchange (false));
    EXPECT_FALSE (p.presetModified.load());

    // A mark set some other way in the meantime is cleared at expiry.
    p.presetModified = true;
    // Timer callbacks arrive on the message thread, so the loop has to be pumped here; simply
    // waiting would let the 250 ms pass without the expiry being handled.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! p.presetTimer.isRunning(); }));
    // A JUCE timer repeats until it is stopped. If the callback left it running, later marks would
    // be held back and cleared again.
    EXPECT_FALSE (p.presetTimer.isTimerRunning());
    EXPECT_FALSE (p.presetModified.load());

    // Afterwards changes count again.
    p.mix->setValue (0.4f);
    EXPECT_TRUE (p.presetModified.load());
}

TEST (SuperAudioProcessor, StoppingThePresetTimerEndsTheGracePeriod)
{
    TemporaryHome home;
    const auto file = home.getHome().getChildFile ("Grace.pst");
    ASSERT_TRUE (file.replaceWithText ("<MarivelMarivel GAIN=\"0.5\"/>"));

    // Editors and tests stop the timer and start it through the Timer interface;
    // the callback must agree with isTimerRunning either way.
    TestProcessor p;
    // Loading a preset file starts the timer by itself, which the next check relies on.
    ASSERT_TRUE (p.loadPresetFile (file));
    ASSERT_TRUE (p.presetTimer.isTimerRunning());

    p.presetTimer.stopTimer();
    EXPECT_FALSE (p.presetTimer.isRunning());
    // With the timer stopped early this change marks the preset at once; no expiry is needed. The
    // exchange then clears the mark, so the check after the restart starts from false.
    p.mix->setValue (0.4f);
    EXPECT_TRUE (p.presetModified.exchange (false));

    p.presetTimer.startTimer (250);
    EXPECT_TRUE (p.presetTimer.isRunning());
    // Differs from the 0.4 set before, so a missing mark cannot be put down to an unchanged value.
    p.mix->setValue (0.5f);
    EXPECT_FALSE (p.presetModified.load());
}

//==============================================================================
TEST (SuperAudioProcessor, StateRoundTripKeepsEveryValueAndIsByteStable)
{
    // Every processor in this test needs the same extra parameters before state goes in or out,
    // because the checks reach them as element 0 of their lists.
    auto addLists = [] (TestProcessor& p)
    {
        p.addPresetOnlyParameter (new CustomAudioParameterFloat ("PONLY", "P", "P", 0.0f, 10.0f, 0.0f, 0.0f, {}, "", p.wrapperType));
        p.addSharedParameter (new CustomAudioParameterChoice ("SHARED", "S", { "A", "B", "C" }, 0, 0, {}, p.wrapperType));
    };

    TestProcessor source;
    addLists (source);
    setNonDefaultValues (source);
    source.presetOnlyParameters[0]->setValue (0.6f);
    source.sharedParameters[0]->setValue (1.0f);
    source.size->setValue (1.0f);

    const auto block = stateOf (source);

    TestProcessor target;
    addLists (target);
    restore (target, block);

    EXPECT_EQ (hostParameterValues (target), hostParameterValues (source));
    // Neighbouring floats near 0.6 lie about 6.0e-8 apart, so this tolerance allows a single step:
    // the number's text form must keep full float precision.
    EXPECT_NEAR (target.presetOnlyParameters[0]->getValue(), 0.6f, 1.0e-7f);
    EXPECT_EQ (target.sharedParameters[0]->getValue(), 1.0f);
    // Settings are no part of the host state.
    EXPECT_EQ (target.size->getIndex(), 1);
    // A restore counts as a parameter change, so the flag must be up even though the test set no
    // host value on this processor itself.
    EXPECT_TRUE (target.parametersChanged.load());

    const auto second = stateOf (target);
    // Byte equality requires that writing a value, reading it and writing it again gives the same
    // text, with the attributes in the same order.
    EXPECT_EQ (second, block);

    // A wrapper may append data of its own behind the block.
    auto withTrailer = block;
    // The zero bytes inside the literal are deliberate. sizeof counts all 22 bytes including the
    // closing 0, where a string length would stop after the first 15.
    const char trailer[] = "JUCEPrivateData\0\1\2<x>";
    // The reader has to take the end of the text from the length field; going by the block's size
    // would pull these bytes into the XML.
    withTrailer.append (trailer, sizeof (trailer));
    TestProcessor third;
    addLists (third);
    restore (third, withTrailer);
    EXPECT_EQ (hostParameterValues (third), hostParameterValues (source));

    // The layout: magic, length of the text, the text, a 0 byte.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4)), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    const auto xml = juce::parseXML (stateText (block));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MarivelMarivel");
    // A choice as its index, a boolean as the number 1 or 0, the bypass as it is.
    EXPECT_EQ (xml->getStringAttribute ("COLOUR"), "3");
    EXPECT_EQ (xml->getStringAttribute ("ENABLE"), "0.0");
    EXPECT_EQ (xml->getStringAttribute ("BYPASS"), "1.0");
    EXPECT_EQ (xml->getStringAttribute ("SHARED"), "2");
    EXPECT_FALSE (xml->hasAttribute ("SIZE"));
    // This processor has no current preset, so the state must leave the name out rather than write
    // an empty one.
    EXPECT_FALSE (xml->hasAttribute ("FILEPRESET"));
}

TEST (SuperAudioProcessor, LocksHoldForPresetLoadsButNotForStateRestores)
{
    struct Case
    {
        const char* name;
        bool viaState;
        bool honourLocks;
        bool mixChanges;
    };

    const Case cases[] = {
        { "preset load honouring locks", false, true, false },
        { "preset load ignoring locks", false, false, true },
        { "host state restore", true, false, true },
    };

    for (const auto& c : cases)
    {
        TestProcessor source;
        source.mix->setValue (0.2f);
        source.gain->setValue (0.9f);

        TestProcessor target;
        // The lock belongs to the target. The source's own locks play no part, as its mix is
        // written out with its other values.
        target.mix->lockedForPresets = true;

        if (c.viaState)
        {
            restore (target, stateOf (source));
        }
        else
        {
            const auto xml = source.createPresetXml (true);
            EXPECT_TRUE (target.loadPresetXml (&xml, c.honourLocks)) << c.name;
        }

        // A normalised 0.2 reads back as 20, while 100 is what mix holds in a new TestProcessor,
        // so 100 means that the lock kept the value.
        EXPECT_NEAR (target.mix->get(), c.mixChanges ? 20.0f : 100.0f, 1.0e-4f) << c.name;
        // Gain is not locked and must arrive in all three cases; this shows that an unchanged mix
        // comes from the lock and not from a load that did nothing.
        EXPECT_NEAR (target.gain->getValue(), 0.9f, 1.0e-6f) << c.name;
    }
}

TEST (SuperAudioProcessor, PresetOnlySharedAndSettingsListsFollowTheirOwnRules)
{
    TestProcessor p;
    // The default, 5, and the initial value, 2, differ on purpose, so the reset further down shows
    // which of them it uses.
    auto* presetOnly = new CustomAudioParameterFloat ("PONLY", "P", "P", 0.0f, 10.0f, 5.0f, 2.0f, {}, "", p.wrapperType);
    auto* shared = new CustomAudioParameterFloat ("SHARED", "S", "S", 0.0f, 10.0f, 5.0f, 2.0f, {}, "", p.wrapperType);
    p.addPresetOnlyParameter (presetOnly);
    p.addSharedParameter (shared);

    presetOnly->setValue (0.9f);
    shared->setValue (0.9f);
    p.size->setValue (1.0f);
    presetOnly->lockedForPresets = true;
    shared->lockedForPresets = true;

    juce::XmlElement xml ("MarivelMarivel");
    // Attributes hold normalised values: 0.1 on the range 0 to 10 reads back as 1.0, well apart
    // from the 9.0 set above.
    xml.setAttribute ("PONLY", 0.1);
    xml.setAttribute ("SHARED", 0.1);
    xml.setAttribute ("SIZE", 0);
    ASSERT_TRUE (p.loadPresetXml (&xml, true));

    // A lock holds for preset-only parameters; shared ones load regardless;
    // settings never come from a preset.
    EXPECT_NEAR (presetOnly->get(), 9.0f, 1.0e-5f);
    EXPECT_NEAR (shared->get(), 1.0f, 1.0e-5f);
    EXPECT_EQ (p.size->getIndex(), 2);

    // A reset takes preset-only parameters to their initial value, locked or
    // not, and leaves shared and settings parameters alone.
    p.resetToDefaults();
    EXPECT_NEAR (presetOnly->get(), 2.0f, 1.0e-5f);
    EXPECT_NEAR (shared->get(), 1.0f, 1.0e-5f);
    EXPECT_EQ (p.size->getIndex(), 2);
}

TEST (SuperAudioProcessor, MissingAttributesGiveTheDefaultNotTheInitialValue)
{
    TestProcessor p;
    // Starts from values that are neither default nor initial, so a parameter the load skipped
    // would show up below.
    setNonDefaultValues (p);

    juce::XmlElement xml ("MarivelMarivel");
    xml.setAttribute ("GAIN", 0.25);
    ASSERT_TRUE (p.loadPresetXml (&xml, true));

    EXPECT_NEAR (p.gain->getValue(), 0.25f, 1.0e-7f);
    // The 50 is the default. The initial value would give 100, as a new TestProcessor has, and a
    // skipped parameter would keep the 0.3 set above.
    EXPECT_EQ (p.mix->get(), 50.0f);
    EXPECT_NEAR (p.frequency->get(), 100.0, 1.0e-4);
    EXPECT_EQ (p.colour->getIndex(), 2);
    EXPECT_TRUE (p.enable->get());
    EXPECT_FALSE (p.bypass->get());
}

TEST (SuperAudioProcessor, ElementNamesCompareIgnoringCase)
{
    struct Case
    {
        const char* name;
        bool preset;
        bool accepted;
    };

    // As a preset, both a shorter name and the settings name are refused, so the whole name has to
    // match and a common beginning is not enough. The two element kinds do not stand in for each
    // other.
    const Case cases[] = {
        { "MarivelMarivel", true, true },
        { "marivelmarivel", true, true },
        { "MARIVELMARIVEL", true, true },
        { "Marivel", true, false },
        { "MarivelMarivel_SETTINGS", true, false },
        { "MarivelMarivel_SETTINGS", false, true },
        { "marivelmarivel_settings", false, true },
        { "MarivelMarivel", false, false },
    };

    for (const auto& c : cases)
    {
        TestProcessor p;
        juce::XmlElement xml (c.name);
        // Both attributes are present whichever loader runs, so a refusal can only come from the
        // element's name.
        xml.setAttribute ("GAIN", 0.25);
        xml.setAttribute ("SIZE", 2);

        const auto result = c.preset ? p.loadPresetXml (&xml, false) : p.loadSettingsXml (&xml, true, false);
        EXPECT_EQ (result, c.accepted) << c.name;

        // The value must equal the attribute exactly when the name was accepted: a refused element
        // may not change the parameter before returning false.
        if (c.preset)
            EXPECT_EQ (p.gain->getValue() == 0.25f, c.accepted) << c.name;
        else
            EXPECT_EQ (p.size->getIndex() == 2, c.accepted) << c.name;
    }

    TestProcessor p;
    // A null element is refused with false, so a caller may pass on the result of a failed parse.
    EXPECT_FALSE (p.loadPresetXml (nullptr, false));
    EXPECT_FALSE (p.loadSettingsXml (nullptr, true, true));
}

TEST (SuperAudioProcessor, SettingsXmlHoldsOnlyTheChosenLists)
{
    TestProcessor p;
    // Default off, initial on. Nothing sets this parameter, yet it is written as 1.0 below,
    // because a new parameter starts at its initial value.
    p.addSharedParameter (new CustomAudioParameterBool ("SHARED", "S", false, true, {}, "OFF", "ON", p.wrapperType));
    p.size->setValue (1.0f);

    // The first argument selects the settings list and the second the shared list, with settings
    // written first. SIZE is a choice and appears as its index, 2.
    EXPECT_EQ (p.createSettingsXml (true, false).toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               "<MarivelMarivel_SETTINGS SIZE=\"2\" MODE=\"0.0\"/>");
    EXPECT_EQ (p.createSettingsXml (true, true).toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               "<MarivelMarivel_SETTINGS SIZE=\"2\" MODE=\"0.0\" SHARED=\"1.0\"/>");
    EXPECT_EQ (p.createSettingsXml (false, true).toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               "<MarivelMarivel_SETTINGS SHARED=\"1.0\"/>");

    // A preset never holds settings; the bypass is 0 in files.
    p.bypass->setValue (1.0f);
    const auto preset = p.createPresetXml (true);
    EXPECT_FALSE (preset.hasAttribute ("SIZE"));
    EXPECT_EQ (preset.getStringAttribute ("BYPASS"), "0");
    // With true the bypass is written as 0 although it is on, so loading a file does not switch
    // the effect off. With false the real value stays, the same form that the host state carries.
    EXPECT_EQ (p.createPresetXml (false).getStringAttribute ("BYPASS"), "1.0");
}

//==============================================================================
TEST (SuperAudioProcessor, BadStateBlocksAreIgnored)
{
    TestProcessor reference;
    const auto good = stateOf (reference);
    const auto goodText = stateText (good);

    // The header survives the cut, so its length field now promises more text than the block
    // holds.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock randomBytes (64);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random (7).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    // The blocks go wrong at different stages: a missing or incomplete header, a wrong magic, a
    // length that is 0, negative or cuts the text in half, text that is no XML, and well-formed
    // XML with another element name. The last kind shows that attributes such as GAIN are not read
    // before the name is checked.
    const Case cases[] = {
        { "empty", {} },
        { "magic only", juce::MemoryBlock ("VC2!", 4) },
        { "magic and length, no text", juce::MemoryBlock (good.getData(), 8) },
        { "truncated", truncated },
        { "cut inside the element", makeBlock (goodText.substring (0, goodText.indexOf ("MIX"))) },
        { "wrong magic", makeBlock (goodText, 0x21324357) },
        { "length 0", makeBlock (goodText, 0x21324356, 0) },
        { "negative length", makeBlock (goodText, 0x21324356, -5) },
        { "length shorter than the text", makeBlock (goodText, 0x21324356, goodText.length() / 2) },
        { "random bytes", randomBytes },
        { "garbage text", makeBlock ("<<<this is no xml>>>") },
        { "plain text", makeBlock ("GAIN=0.1") },
        { "wrong element", makeBlock ("<OtherPlugin GAIN=\"0.1\" MIX=\"0.1\"/>") },
        { "settings element", makeBlock ("<MarivelMarivel_SETTINGS GAIN=\"0.1\"/>") },
    };

    TemporaryHome home;
    const auto current = home.getPresetsFolder().getChildFile ("Current.pst");
    ASSERT_TRUE (current.create());

    for (const auto& c : cases)
    {
        TestProcessor p;
        setNonDefaultValues (p);
        p.setCurrentPresetFile (current);
        // setNonDefaultValues has raised this flag, so it must be cleared here for the check after
        // the restore to mean anything.
        p.parametersChanged = false;
        // Set by hand because a successful restore without a named preset would clear it; finding
        // it still set shows that the block was dropped as a whole.
        p.presetModified = true;
        const auto before = hostParameterValues (p);

        restore (p, c.block);

        EXPECT_EQ (hostParameterValues (p), before) << c.name;
        EXPECT_FALSE (p.parametersChanged.load()) << c.name;
        // An ignored block is no restore: the current preset and its mark stay.
        EXPECT_EQ (p.getCurrentPresetFile(), current) << c.name;
        EXPECT_TRUE (p.presetModified.load()) << c.name;
    }
}

TEST (SuperAudioProcessor, StateAttributeValuesAreClampedOrRefused)
{
    struct Case
    {
        const char* gainText;
        const char* colourText;
        float expectedGain; // negative: kept as it was
        int expectedColour; // negative: kept as it was
    };

    // Numbers out of range are clamped: gain 5 becomes 1 and colour 99 becomes 3. Text is read as
    // far as it is a number, so 0.5xyz gives 0.5, the index 2.9 gives 2, and abc or nothing gives
    // 0. Values that are not finite, including 1e999, which overflows a double, leave gain alone
    // while colour in the same element still loads. 1e308 is finite as a double but not as a
    // float, so the clamp has to come before the conversion.
    const Case cases[] = {
        { "0.25", "1", 0.25f, 1 },
        { "nan", "2", -1.0f, 2 },
        { "NaN", "0", -1.0f, 0 },
        { "inf", "3", -1.0f, 3 },
        { "-inf", "3", -1.0f, 3 },
        { "1e999", "3", -1.0f, 3 },
        { "5", "99", 1.0f, 3 },
        { "-3", "-2", 0.0f, 0 },
        { "1e308", "99999999999999999999", 1.0f, 3 },
        { "abc", "abc", 0.0f, 0 },
        { "", "", 0.0f, 0 },
        { "0.5xyz", "2.9", 0.5f, 2 },
    };

    for (const auto& c : cases)
    {
        TestProcessor p;
        p.gain->setValue (0.8f);
        // With four choices, one third of the range is index 1.
        p.colour->setValue (1.0f / 3.0f);

        const auto text = juce::String ("<MarivelMarivel GAIN=\"") + c.gainText + "\" COLOUR=\"" + c.colourText + "\"/>";
        restore (p, makeBlock (text));

        // A negative expectation stands for the starting value, 0.8; this works because normalised
        // values are never below 0.
        EXPECT_NEAR (p.gain->getValue(), c.expectedGain < 0.0f ? 0.8f : c.expectedGain, 1.0e-6f) << c.gainText;
        EXPECT_EQ (p.colour->getIndex(), c.expectedColour) << c.colourText;

        for (auto* parameter : p.hostParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << c.gainText;

        EXPECT_TRUE (std::isfinite (p.gain->get()));
    }
}

//==============================================================================
TEST (SuperAudioProcessor, StateRestoreTakesTheCurrentPresetFileOnlyWhenItExists)
{
    TemporaryHome home;
    const auto presets = home.getPresetsFolder();
    ASSERT_TRUE (presets.createDirectory());
    const auto warm = presets.getChildFile ("Warm.pst");
    const auto nested = presets.getChildFile ("Factory/Deep.pst");
    // One character is no preset, and Deep.pst below is even empty: for taking over the current
    // file, the restore asks for existence and not for contents.
    ASSERT_TRUE (warm.replaceWithText ("x"));
    ASSERT_TRUE (nested.create());
    // This file really exists, so when it is refused the reason is its place outside the presets
    // folder.
    const auto outside = home.getHome().getChildFile ("Outside.pst");
    ASSERT_TRUE (outside.replaceWithText ("x"));

    struct Case
    {
        const char* name;
        juce::String attributes;
        juce::File expectedFile;
        bool expectedModified;
    };

    // The modified mark is taken over together with the file: Gone.pst comes with PRESETSTAR 1.0
    // but ends with no file and no mark. A backslash in the name leads into a subfolder, and
    // PRESETUSER 0 or 1 makes no difference to the file found.
    const Case cases[] = {
        { "existing preset", "FILEPRESET=\"Warm.pst\" PRESETUSER=\"1\" PRESETSTAR=\"0.0\"", warm, false },
        { "existing, modified", "FILEPRESET=\"Warm.pst\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"", warm, true },
        { "factory folder", "FILEPRESET=\"Warm.pst\" PRESETUSER=\"0\" PRESETSTAR=\"1.0\"", warm, true },
        { "backslash path", "FILEPRESET=\"Factory\\Deep.pst\" PRESETUSER=\"1\" PRESETSTAR=\"0.0\"", nested, false },
        { "no preset named", "", {}, false },
        { "vanished preset", "FILEPRESET=\"Gone.pst\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"", {}, false },
        { "path leading outside", "FILEPRESET=\"..\\..\\..\\..\\Outside.pst\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"", {}, false },
        { "absolute path outside", "FILEPRESET=\"" + outside.getFullPathName() + "\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"", {}, false },
        { "the folder itself", "FILEPRESET=\"\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"", {}, false },
    };

    for (const auto& c : cases)
    {
        TestProcessor p;
        // A previous preset must not survive a state that names another or none.
        p.setCurrentPresetFile (warm);
        // Starts as true, so an expected false has to come from the restore itself.
        p.presetModified = true;

        restore (p, makeBlock ("<MarivelMarivel GAIN=\"0.5\" " + c.attributes + "/>"));

        EXPECT_EQ (p.getCurrentPresetFile(), c.expectedFile) << c.name;
        EXPECT_EQ (p.presetModified.load(), c.expectedModified) << c.name;
        // The name shown to the host follows the current file, without folder or extension:
        // Factory/Deep.pst becomes Deep. With no file it falls back to a fixed text.
        EXPECT_EQ (p.getProgramName (0), c.expectedFile == juce::File() ? "default preset" : c.expectedFile.getFileNameWithoutExtension()) << c.name;
    }
}

TEST (SuperAudioProcessor, StateNamesTheCurrentPresetRelativeToThePresetsFolder)
{
    TemporaryHome home;
    const auto nested = home.getPresetsFolder().getChildFile ("Factory/Deep.pst");
    ASSERT_TRUE (nested.create());

    TestProcessor source;
    source.setCurrentPresetFile (nested);
    source.presetModified = true;
    const auto block = stateOf (source);

    const auto xml = juce::parseXML (stateText (block));
    ASSERT_NE (xml, nullptr);
    // The path is written with a backslash whatever separator the file system uses, which keeps a
    // saved state readable on another platform.
    EXPECT_EQ (xml->getStringAttribute ("FILEPRESET"), "Factory\\Deep.pst");
    EXPECT_EQ (xml->getStringAttribute ("PRESETUSER"), "1");
    EXPECT_EQ (xml->getStringAttribute ("PRESETSTAR"), "1.0");

    TestProcessor target;
    restore (target, block);
    EXPECT_EQ (target.getCurrentPresetFile(), nested);
    EXPECT_TRUE (target.presetModified.load());
    EXPECT_EQ (target.getProgramName (0), "Deep");

    // A current preset outside the presets folder is not named.
    const auto elsewhere = home.getHome().getChildFile ("Elsewhere.pst");
    ASSERT_TRUE (elsewhere.create());
    source.setCurrentPresetFile (elsewhere);
    const auto unnamed = juce::parseXML (stateText (stateOf (source)));
    ASSERT_NE (unnamed, nullptr);
    // An outside file could not be found again relative to the folder, so its mark is left out
    // along with its name; restoring such a state ends with no current preset.
    EXPECT_FALSE (unnamed->hasAttribute ("FILEPRESET"));
    EXPECT_FALSE (unnamed->hasAttribute ("PRESETSTAR"));
}

TEST (SuperAudioProcessor, BuildTimeNames)
{
    TestProcessor p;
    // The display name contains a space, which an XML element name cannot, so the two element
    // names below are written without it.
    EXPECT_EQ (p.getName(), "Marivel Marivel");
    EXPECT_EQ (SuperAudioProcessor::getPresetElementName(), "MarivelMarivel");
    EXPECT_EQ (SuperAudioProcessor::getSettingsElementName(), "MarivelMarivel_SETTINGS");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
}
