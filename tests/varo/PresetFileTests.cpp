/*
 * Runs a test processor against a temporary home folder and checks how it writes, reads and
 * refuses preset and settings files. The home is made before the processor, which takes its
 * folders from there, and outlives it, because a processor can write its settings when destroyed.
 * The preset tests follow values and state together: the current file, the modified and changed
 * flags, and the timer that runs after a load. Failure tests first put that state where a success
 * would alter it, so a refusal shows as nothing having moved.
 */
#include <gtest/gtest.h>

#include "support/HostParameterValues.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"
#include "support/TestProcessor.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace juce::varo;

namespace
{
// The result of loading is ignored on purpose of the callers: a missing file gives an empty block,
// so "absent before and after" compares as equal.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::File fixture (const char* name)
{
    // The environment variable lets the tests run away from the source tree; without it the path
    // compiled into the build is used.
    if (const auto* folder = std::getenv ("MARIVEL_TEST_FIXTURES"))
        return juce::File (folder).getChildFile (name);

    return juce::File (MARIVEL_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (name);
}

void setNonDefaultValues (TestProcessor& p)
{
    // Values are normalised from 0 to 1, as a host passes them. A switch takes 0 for off, and 0
    // picks the first entry of a choice.
    p.gain->setValue (0.8f);
    p.mix->setValue (0.3f);
    p.frequency->setValue (0.9f);
    p.enable->setValue (0.0f);
    p.colour->setValue (0.0f);
}

int countFiles (const juce::File& folder)
{
    // Hidden files too: that is what a left-over temporary file would be.
    return folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size();
}

// Root is not held back by permission bits, so cases that rely on chmod to cause a failure cannot
// fail as intended and are skipped.
bool runningAsRoot()
{
    return geteuid() == 0;
}

/** Limits the size of files this process may write, as a full disk would. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write call returns an error instead, so this has to come before the
        // limit is lowered.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = previous;
        // Lowering the soft limit alone leaves the hard limit in place, so the destructor can
        // raise it again without special rights.
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        // The limit is lifted before the old handler returns; the other way round, a write in
        // between could end the process. Both are process-wide, so keep the guard's lifetime
        // short.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// Each test gets a new home with an existing, empty presets folder. The folder is made here
// because saving a preset does not create missing folders.
class PresetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presets = home.getPresetsFolder();
        ASSERT_TRUE (presets.createDirectory());
    }

    juce::File writePreset (const juce::String& name, const juce::String& text)
    {
        const auto file = presets.getChildFile (name);
        // The text goes out as UTF-8 without a byte order mark, and the null line ending leaves
        // line breaks as given, so a case controls the file's bytes. EXPECT is used because ASSERT
        // cannot return from a function with a result.
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    TemporaryHome home;
    juce::File presets;
};
} // namespace

//==============================================================================
TEST (DataFolder, LiesUnderTheApplicationDataFolder)
{
    TemporaryHome home;
    TestProcessor p;

    EXPECT_EQ (p.getUserDataFolder(), home.getHome().getChildFile (".config/Corvanel/Marivel Marivel"));
    EXPECT_EQ (p.getPresetsFolder (true), home.getHome().getChildFile (".config/Corvanel/Marivel Marivel/Presets"));
    // The argument makes no difference to the path when the application data folder exists.
    EXPECT_EQ (p.getPresetsFolder (false), p.getPresetsFolder (true));
    EXPECT_EQ (p.getSettingsFile(), home.getHome().getChildFile (".config/Corvanel/Marivel Marivel/settings.prefs"));
    EXPECT_EQ (p.getPresetFileExtension(), ".pst");
    EXPECT_EQ (p.getDefaultPresetName(), "default preset");
}

TEST (DataFolder, IsNoneWithoutAnApplicationDataFolder)
{
    // With no application data folder the processor answers with the empty file, which callers
    // have to treat as "nowhere" rather than as a path.
    TemporaryHome home (false);
    TestProcessor p;

    EXPECT_EQ (p.getUserDataFolder(), juce::File());
    EXPECT_EQ (p.getPresetsFolder (true), juce::File());
    EXPECT_EQ (p.getSettingsFile(), juce::File());
}

//==============================================================================
TEST_F (PresetFiles, FileTextMatchesTheFormat)
{
    const auto expected = fixture ("TestProcessorPreset.pst");
    ASSERT_TRUE (expected.existsAsFile()) << expected.getFullPathName();

    TestProcessor p;
    p.gain->setValue (0.75f);
    p.mix->setValue (0.25f);
    p.frequency->setValue (0.5f);
    p.enable->setValue (0.0f);
    p.colour->setValue (1.0f);
    p.bypass->setValue (1.0f);

    const auto saved = presets.getChildFile ("Format.pst");
    ASSERT_TRUE (p.savePresetFile (saved));
    // Comparing bytes instead of values also pins attribute order, number format and line breaks,
    // so a change to any of them fails here even if old presets still load.
    EXPECT_EQ (bytesOf (saved), bytesOf (expected));

    TestProcessor loader;
    // Loading the stored fixture rather than the file just saved keeps a matching mistake in
    // saving and loading from cancelling out.
    ASSERT_TRUE (loader.loadPresetFile (expected));
    EXPECT_NEAR (loader.gain->get(), 30.0f, 1.0e-4f);
    EXPECT_NEAR (loader.mix->get(), 25.0f, 1.0e-4f);
    EXPECT_NEAR (loader.frequency->get(), 100.0, 1.0e-6);
    EXPECT_FALSE (loader.enable->get());
    EXPECT_EQ (loader.colour->getIndex(), 3);
    // Bypass was on in the processor that saved, yet a loader stays off: a preset does not carry
    // it.
    EXPECT_FALSE (loader.bypass->get());
}

TEST_F (PresetFiles, SaveResetLoadRoundTrip)
{
    TestProcessor p;
    setNonDefaultValues (p);
    const auto saved = hostParameterValues (p);

    const auto first = presets.getChildFile ("Round Trip.pst");
    // The two flags start in opposite states, so the checks below show that saving clears the
    // modified flag and does not raise the changed flag.
    p.presetModified = true;
    p.parametersChanged = false;
    ASSERT_TRUE (p.savePresetFile (first));
    EXPECT_EQ (p.getCurrentPresetFile(), first);
    EXPECT_EQ (p.getProgramName (0), "Round Trip");
    EXPECT_FALSE (p.presetModified.load());
    EXPECT_FALSE (p.parametersChanged.load());
    EXPECT_EQ (hostParameterValues (p), saved);

    p.resetToDefaults();
    // A reset goes to each parameter's initial value, which can differ from the default value used
    // for attributes missing from a preset.
    for (auto* parameter : p.hostParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getInitialValueNormalised()) << parameter->getParameterID();
    EXPECT_EQ (p.getProgramName (0), "default preset");
    EXPECT_EQ (p.getCurrentPresetFile(), juce::File());
    // Reads and clears the flag in one step, so that finding it set after the load below proves
    // that the load raised it.
    EXPECT_TRUE (p.parametersChanged.exchange (false));
    EXPECT_FALSE (p.presetModified.load());

    ASSERT_TRUE (p.loadPresetFile (first));
    EXPECT_EQ (hostParameterValues (p), saved);
    EXPECT_EQ (p.getCurrentPresetFile(), first);
    EXPECT_TRUE (p.parametersChanged.load());
    EXPECT_FALSE (p.presetModified.load());
    EXPECT_TRUE (p.presetTimer.isRunning());

    // The same values write the same bytes.
    const auto second = presets.getChildFile ("Again.pst");
    // Saving the loaded values again has to give identical text; a loss of precision in either
    // direction would show as a difference.
    ASSERT_TRUE (p.savePresetFile (second));
    EXPECT_EQ (bytesOf (second), bytesOf (first));

    // Nothing is left behind beside the two presets.
    EXPECT_EQ (countFiles (presets), 2);
}

TEST_F (PresetFiles, HostEchoesRightAfterALoadDoNotMarkThePresetModified)
{
    TestProcessor p;
    setNonDefaultValues (p);
    const auto file = presets.getChildFile ("Echo.pst");
    ASSERT_TRUE (p.savePresetFile (file));

    ASSERT_TRUE (p.loadPresetFile (file));
    // Sets the value it already has, as a host does when it reports a loaded value back. The timer
    // is still running at this point.
    p.mix->setValue (p.mix->getValue());
    EXPECT_FALSE (p.presetModified.load());

    // The timer needs the message loop to fire, so the loop has to be run here; a plain wait would
    // leave it running.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! p.presetTimer.isRunning(); }));
    EXPECT_FALSE (p.presetModified.load());

    // Once the timer has stopped, a change counts as the user's and marks the preset as modified.
    p.mix->setValue (0.9f);
    EXPECT_TRUE (p.presetModified.load());
}

TEST_F (PresetFiles, MissingAttributeGivesTheDefaultValue)
{
    const auto file = writePreset ("Partial.pst", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MarivelMarivel GAIN=\"0.75\" COLOUR=\"0\"/>\r\n");

    TestProcessor p;
    // Values away from the defaults come first; otherwise an attribute that was skipped and one
    // that was set to its default would look the same. A skipped mix would stay at 30 % instead of
    // going to 50 %.
    setNonDefaultValues (p);
    ASSERT_TRUE (p.loadPresetFile (file));

    EXPECT_NEAR (p.gain->get(), 30.0f, 1.0e-4f);
    EXPECT_EQ (p.colour->getIndex(), 0);
    // Default, not initial: 50 % rather than 100 %, 100 Hz rather than 200 Hz.
    EXPECT_EQ (p.mix->get(), 50.0f);
    EXPECT_NEAR (p.frequency->get(), 100.0, 1.0e-4);
    EXPECT_TRUE (p.enable->get());
}

TEST_F (PresetFiles, LocksHoldOnLoadButNotOnReset)
{
    TestProcessor source;
    source.mix->setValue (0.2f);
    source.gain->setValue (0.9f);
    const auto file = presets.getChildFile ("Locked.pst");
    ASSERT_TRUE (source.savePresetFile (file));

    TestProcessor p;
    p.mix->setValue (0.6f);
    p.mix->lockedForPresets = true;

    ASSERT_TRUE (p.loadPresetFile (file));
    // The file holds 20 %, but the locked parameter keeps its 60 %, while the unlocked gain
    // follows the file.
    EXPECT_NEAR (p.mix->get(), 60.0f, 1.0e-4f);
    EXPECT_NEAR (p.gain->getValue(), 0.9f, 1.0e-6f);

    p.resetToDefaults();
    // A reset overrides the lock and restores the initial 100 %, yet the lock itself stays set for
    // the next load.
    EXPECT_EQ (p.mix->get(), 100.0f);
    EXPECT_EQ (p.getProgramName (0), "default preset");
    EXPECT_TRUE (p.mix->lockedForPresets);
}

TEST_F (PresetFiles, SavesOnlyToNamesWithThePresetExtension)
{
    struct Case
    {
        // Case is ignored and the last extension decides, so "x.pst.bak" is refused although it
        // contains the preset extension.
        const char* name;
        bool saved;
    };

    const Case cases[] = {
        { "lower.pst", true },
        { "Upper.PST", true },
        { "Mixed.Pst", true },
        { "Other.txt", false },
        { "NoExtension", false },
        { "x.pst.bak", false },
    };

    for (const auto& c : cases)
    {
        TestProcessor p;
        p.presetModified = true;
        const auto file = presets.getChildFile (c.name);

        EXPECT_EQ (p.savePresetFile (file), c.saved) << c.name;
        EXPECT_EQ (file.existsAsFile(), c.saved) << c.name;
        // The modified flag is cleared by a successful save and survives a refused one, so unsaved
        // changes stay marked.
        EXPECT_EQ (p.presetModified.load(), ! c.saved) << c.name;
        EXPECT_EQ (p.getCurrentPresetFile(), c.saved ? file : juce::File()) << c.name;
    }

    // A folder named like a preset is no file to save to.
    TestProcessor p;
    const auto folder = presets.getChildFile ("Folder.pst");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (p.savePresetFile (folder));
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (PresetFiles, APresetSavedOutsideThePresetsFolderIsNotCurrent)
{
    TestProcessor p;
    // A current preset is set first, so the empty file found below has to come from the save and
    // not from the starting state.
    p.setCurrentPresetFile (writePreset ("Previous.pst", "x"));
    const auto outside = home.getHome().getChildFile ("Outside.pst");

    EXPECT_TRUE (p.savePresetFile (outside));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (p.getCurrentPresetFile(), juce::File());
    EXPECT_EQ (p.getProgramName (0), "default preset");
}

TEST_F (PresetFiles, DeletingTheCurrentPresetLeavesTheDefaultName)
{
    TestProcessor p;
    const auto file = presets.getChildFile ("Soon Gone.pst");
    ASSERT_TRUE (p.savePresetFile (file));
    EXPECT_EQ (p.getProgramName (0), "Soon Gone");

    ASSERT_TRUE (file.deleteFile());
    // Nothing tells the processor about the deletion, so the name has to depend on whether the
    // file still exists when it is asked for.
    EXPECT_EQ (p.getProgramName (0), "default preset");
}

//==============================================================================
TEST_F (PresetFiles, BadPresetFilesChangeNothing)
{
    const auto goodText = bytesOf (fixture ("TestProcessorPreset.pst")).toString();
    ASSERT_TRUE (goodText.isNotEmpty());

    juce::MemoryBlock garbage (512);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random (3).fillBitsRandomly (garbage.getData(), garbage.getSize());
    const auto garbageFile = presets.getChildFile ("Garbage.pst");
    ASSERT_TRUE (garbageFile.replaceWithData (garbage.getData(), garbage.getSize()));

    const auto folder = presets.getChildFile ("Folder.pst");
    ASSERT_TRUE (folder.createDirectory());

    const auto unreadable = writePreset ("Unreadable.pst", goodText);
    chmod (unreadable.getFullPathName().toRawUTF8(), 0);

    struct Case
    {
        // The cases range from files that cannot be read, through text that is not complete XML,
        // to complete XML with another root element. The settings element shows that the root name
        // has to match as a whole, not just at its start.
        const char* name;
        juce::File file;
        bool skipAsRoot;
    };

    const Case cases[] = {
        { "empty file", writePreset ("Empty.pst", ""), false },
        { "binary garbage", garbageFile, false },
        { "truncated XML", writePreset ("Truncated.pst", goodText.substring (0, goodText.length() / 2)), false },
        { "cut inside the element", writePreset ("Cut.pst", goodText.substring (0, goodText.indexOf ("MIX"))), false },
        { "declaration only", writePreset ("Declaration.pst", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"), false },
        { "wrong root element", writePreset ("Wrong.pst", goodText.replace ("MarivelMarivel", "OtherPlugin")), false },
        { "settings element", writePreset ("Settings.pst", "<MarivelMarivel_SETTINGS GAIN=\"0.1\"/>"), false },
        { "a folder", folder, false },
        { "missing file", presets.getChildFile ("Missing.pst"), false },
        { "no file", juce::File(), false },
        { "unreadable file", unreadable, true },
    };

    for (const auto& c : cases)
    {
        if (c.skipAsRoot && runningAsRoot())
            continue;

        TestProcessor p;
        setNonDefaultValues (p);
        const auto current = writePreset ("Current.pst", "x");
        p.setCurrentPresetFile (current);
        // A successful load raises the changed flag and clears the modified flag, so both start
        // the other way round and a partial load would be noticed.
        p.parametersChanged = false;
        p.presetModified = true;
        const auto before = hostParameterValues (p);

        EXPECT_FALSE (p.loadPresetFile (c.file)) << c.name;
        EXPECT_EQ (hostParameterValues (p), before) << c.name;
        EXPECT_EQ (p.getCurrentPresetFile(), current) << c.name;
        EXPECT_FALSE (p.parametersChanged.load()) << c.name;
        EXPECT_TRUE (p.presetModified.load()) << c.name;
        EXPECT_FALSE (p.presetTimer.isRunning()) << c.name;
    }

    chmod (unreadable.getFullPathName().toRawUTF8(), 0644);
}

TEST_F (PresetFiles, AttributeValuesAreClampedOrRefused)
{
    struct Case
    {
        const char* mix;
        const char* colour;
        // MIX is a normalised value: -0.5 is clamped to 0 and 7 to 1, which is 100 %. NaN and both
        // infinities are refused, not clamped, and leave the 30 % set before the load. Text that
        // is no number reads as 0.
        float expectedMix; // negative: kept as it was (30 %)
        // COLOUR is an index from 0 to 3, so "4" and a number too long for an integer both end at
        // 3, and "-1" at 0.
        int expectedColour;
    };

    const Case cases[] = {
        { "abc", "abc", 0.0f, 0 },
        { "nan", "1", -1.0f, 1 },
        { "inf", "2", -1.0f, 2 },
        { "-inf", "3", -1.0f, 3 },
        { "-0.5", "-1", 0.0f, 0 },
        { "1e300", "123456789012345678901234567890", 100.0f, 3 },
        { "7", "4", 100.0f, 3 },
    };

    for (const auto& c : cases)
    {
        const auto file = writePreset ("Values.pst", juce::String ("<MarivelMarivel MIX=\"") + c.mix + "\" COLOUR=\"" + c.colour + "\"/>");

        TestProcessor p;
        p.mix->setValue (0.3f);

        ASSERT_TRUE (p.loadPresetFile (file)) << c.mix;
        EXPECT_NEAR (p.mix->get(), c.expectedMix < 0.0f ? 30.0f : c.expectedMix, 1.0e-4f) << c.mix;
        EXPECT_EQ (p.colour->getIndex(), c.expectedColour) << c.colour;

        for (auto* parameter : p.hostParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << c.mix;
    }
}

TEST_F (PresetFiles, AFailedSaveIsReportedAndChangesNothing)
{
    const auto previous = writePreset ("Previous.pst", "previous preset");
    const auto old = writePreset ("Old.pst", "old content that must survive");

    const auto notAFolder = presets.getChildFile ("Plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    const auto readOnlyFolder = presets.getChildFile ("ReadOnly");
    ASSERT_TRUE (readOnlyFolder.createDirectory());
    const auto oldInReadOnly = readOnlyFolder.getChildFile ("Kept.pst");
    ASSERT_TRUE (oldInReadOnly.replaceWithText ("kept"));
    // Without write permission on the folder no file can be created or replaced in it, even where
    // the file itself is writable.
    chmod (readOnlyFolder.getFullPathName().toRawUTF8(), 0555);

    struct Case
    {
        const char* name;
        juce::File target;
        // The XML declaration alone takes 38 bytes, so a limit of 64 lets the writing start and
        // then fail part-way. That is the case in which writing straight into the old preset would
        // destroy it.
        rlim_t sizeLimit; // 0: none
        bool skipAsRoot;
    };

    const Case cases[] = {
        { "missing folder", presets.getChildFile ("Missing/New.pst"), 0, false },
        { "parent is a file", notAFolder.getChildFile ("New.pst"), 0, false },
        { "disk full while writing over an old preset", old, 64, false },
        { "read-only folder", oldInReadOnly, 0, true },
    };

    for (const auto& c : cases)
    {
        if (c.skipAsRoot && runningAsRoot())
            continue;

        TestProcessor p;
        setNonDefaultValues (p);
        p.setCurrentPresetFile (previous);
        p.presetModified = true;
        // Some targets do not exist; their bytes are then empty before and after, which also
        // checks that a failed save leaves no new file.
        const auto oldBytes = bytesOf (c.target);
        const auto filesBefore = countFiles (c.target.getParentDirectory());

        bool result;
        {
            // The limit is wanted in one case, hence the optional guard. Its block ends right
            // after the save, so the checks and their output run without the limit.
            std::unique_ptr<ScopedFileSizeLimit> limit;

            if (c.sizeLimit > 0)
                limit = std::make_unique<ScopedFileSizeLimit> (c.sizeLimit);

            result = p.savePresetFile (c.target);
        }

        EXPECT_FALSE (result) << c.name;
        EXPECT_EQ (p.getCurrentPresetFile(), previous) << c.name;
        EXPECT_TRUE (p.presetModified.load()) << c.name;
        EXPECT_EQ (bytesOf (c.target), oldBytes) << c.name;
        // No half-written temporary file stays behind.
        EXPECT_EQ (countFiles (c.target.getParentDirectory()), filesBefore) << c.name;
    }

    // Deleting a file needs write permission on its folder, so the permission is given back to let
    // the folder be cleared.
    chmod (readOnlyFolder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (bytesOf (old).toString(), "old content that must survive");
}

//==============================================================================
TEST (SettingsFile, NewInstanceStartsAtDefaultsAndALaterOneWithTheSavedValues)
{
    TemporaryHome home;
    const auto settingsFile = home.getDataFolder().getChildFile ("settings.prefs");
    // The folder must be absent at the start, so that its existence later is the work of the
    // processor.
    ASSERT_FALSE (home.getDataFolder().exists());

    {
        // Passing true makes the instance read its settings on construction and write them on
        // destruction, which is why it lives in its own block.
        TestProcessor first (true);
        EXPECT_EQ (first.size->getIndex(), 1);
        EXPECT_FALSE (first.mode->get());

        first.size->setValue (1.0f);
        first.mode->setValue (1.0f);
        // A host parameter is changed as well, to show that it appears neither in the settings
        // file nor in the next instance.
        first.gain->setValue (0.1f);
    }

    // Destroying the instance created the data folder and wrote the file.
    ASSERT_TRUE (settingsFile.existsAsFile());
    // SIZE has three choices and is written as an index, so the normalised 1.0 becomes "2"; MODE
    // is a switch and is written as "1.0".
    EXPECT_EQ (bytesOf (settingsFile).toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MarivelMarivel_SETTINGS SIZE=\"2\" MODE=\"1.0\"/>\r\n");
    EXPECT_EQ (countFiles (home.getDataFolder()), 1);

    TestProcessor second (true);
    EXPECT_EQ (second.size->getIndex(), 2);
    EXPECT_TRUE (second.mode->get());
    // Settings carry no host parameter and raise no flag.
    EXPECT_EQ (second.gain->getValue(), second.gain->getInitialValueNormalised());
    EXPECT_FALSE (second.parametersChanged.load());
    EXPECT_FALSE (second.presetModified.load());
}

TEST (SettingsFile, WithoutAnApplicationDataFolderNothingIsWritten)
{
    TemporaryHome home (false);

    {
        TestProcessor p (true);
        EXPECT_EQ (p.size->getIndex(), 1);
        // Changing a setting gives the destructor something to save, so the empty home afterwards
        // is not just the result of untouched defaults.
        p.size->setValue (0.0f);
    }

    EXPECT_EQ (countFiles (home.getHome()), 0);
}

TEST (SettingsFile, BadSettingsFilesLeaveTheDefaults)
{
    struct Case
    {
        const char* name;
        juce::String text;
    };

    // Where a case holds values, SIZE 0 and MODE 1.0 differ from the defaults of 1 and off, so a
    // file wrongly accepted would be seen.
    const Case cases[] = {
        { "empty", "" },
        { "garbage", "\x01\x02garbage<<" },
        { "preset element", "<MarivelMarivel SIZE=\"0\" MODE=\"1.0\"/>" },
        { "truncated", "<MarivelMarivel_SETTINGS SIZE=\"0\" MODE=\"1.0\"" },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home;
        ASSERT_TRUE (home.getDataFolder().createDirectory());
        ASSERT_TRUE (home.getDataFolder().getChildFile ("settings.prefs").replaceWithText (c.text));

        TestProcessor p (true);
        EXPECT_EQ (p.size->getIndex(), 1) << c.name;
        EXPECT_FALSE (p.mode->get()) << c.name;
    }

    // Out-of-range and non-finite values are clamped or refused.
    TemporaryHome home;
    ASSERT_TRUE (home.getDataFolder().createDirectory());
    ASSERT_TRUE (home.getDataFolder().getChildFile ("settings.prefs").replaceWithText ("<MarivelMarivel_SETTINGS SIZE=\"42\" MODE=\"nan\"/>"));
    TestProcessor p (true);
    // An index of 42 is clamped to the last choice, while a NaN is refused and leaves the switch
    // at its default.
    EXPECT_EQ (p.size->getIndex(), 2);
    EXPECT_FALSE (p.mode->get());
}

TEST (SettingsFile, OnlyTheDataFolderIsCreated)
{
    TemporaryHome home;
    TestProcessor p;

    const auto elsewhere = home.getHome().getChildFile ("Somewhere/Else/settings.prefs");
    // Saving fails because the parent folder is missing, and it must not create the folders on the
    // way to a path outside its own data folder.
    EXPECT_FALSE (p.saveSettingsFile (elsewhere));
    EXPECT_FALSE (home.getHome().getChildFile ("Somewhere").exists());

    EXPECT_FALSE (p.saveSettingsFile (juce::File()));

    // The data folder does not exist yet either, but this one is created on demand, so the same
    // call succeeds here.
    EXPECT_TRUE (p.saveSettingsFile (p.getSettingsFile()));
    EXPECT_TRUE (home.getDataFolder().getChildFile ("settings.prefs").existsAsFile());
}
