#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"
#include "support/TestEditor.h"

#include <optional>
#include <vector>

using namespace juce::varo;

namespace
{
/** The test editor with a preset combo box, and its message boxes and save
    dialog answered by the test instead of a user. */
class PresetEditor : public TestEditor
{
public:
    explicit PresetEditor (EditorTestProcessor& p) : TestEditor (p)
    {
        addAndMakeVisible (presets);
        presets.setBounds (10, 300, 200, 24);
        presets.addListener (this);
        enablePresetMenu (&presets);
    }

    struct Box
    {
        juce::MessageBoxOptions options;
        std::function<void (int)> onAnswer;
    };

    /** Answers the oldest open box with the button of that text. */
    void answer (const juce::String& button)
    {
        ASSERT_FALSE (boxes.empty());
        auto box = boxes.front();
        boxes.erase (boxes.begin());

        int index = -1;
        for (int i = 0; i < box.options.getNumButtons(); ++i)
            if (box.options.getButtonText (i) == button)
                index = i;

        ASSERT_GE (index, 0) << button;

        if (box.onAnswer != nullptr)
            box.onAnswer (index);
    }

    void choose (int id) { presets.setSelectedId (id, juce::sendNotificationSync); }

    juce::ComboBox presets;
    std::vector<Box> boxes;
    std::vector<juce::File> dialogStarts;

    using SuperAudioProcessorEditor::presetMenuFiles;
    using SuperAudioProcessorEditor::presetMenuIds;

protected:
    void showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onAnswer) override
    {
        boxes.push_back ({ options, std::move (onAnswer) });
    }

    void launchSaveDialog (const juce::File& start) override { dialogStarts.push_back (start); }
};

/** A box as "title | message | buttons". */
juce::String describe (const PresetEditor::Box& box)
{
    juce::StringArray buttons;
    for (int i = 0; i < box.options.getNumButtons(); ++i)
        buttons.add (box.options.getButtonText (i));
    return box.options.getTitle() + " | " + box.options.getMessage() + " | " + buttons.joinIntoString (", ");
}

/** One line per item: "id text", with " [x]" for a tick and " (off)" when
    disabled; "---" for separators, "> name" and indented items for sub-menus. */
std::vector<juce::String> describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    std::vector<juce::String> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            lines.push_back (indent + "---");
        }
        else if (item.subMenu != nullptr)
        {
            lines.push_back (indent + "> " + item.text);
            for (const auto& line : describe (*item.subMenu, indent + "  "))
                lines.push_back (line);
        }
        else
        {
            lines.push_back (indent + juce::String (item.itemID) + " " + item.text + (item.isTicked ? " [x]" : "") + (item.isEnabled ? "" : " (off)"));
        }
    }

    return lines;
}

/** Loads the preset of menu id id and, once the load's grace time is over
    (a change within it marks nothing), changes the gain and polls, so that
    the preset is marked modified. False when the grace time did not end. */
bool loadThenChangeGain (PresetEditor& e, EditorTestProcessor& p, int id, float gain)
{
    e.choose (id);

    if (! runMessageLoopUntil ([&]
                               { return ! p.presetTimer.isRunning(); }))
        return false;

    p.gain->setValue (gain);
    e.timerCallback();
    return true;
}

class PresetMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = home.getPresetsFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    juce::File write (const juce::String& relativePath, float gain = 0.5f)
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("<MarivelMarivel GAIN=\"" + juce::String (gain) + "\" COLOUR=\"3\"/>"));
        return file;
    }

    void writeFixture()
    {
        write ("b.pst", 0.1f);
        write ("A.pst", 0.2f);
        write ("Pads/x.pst", 0.3f);
        write ("Empty/readme.txt");
    }

    TemporaryHome home;
    juce::File folder;
};

// Answers "Factory" and "User" folders of their own.
class TwoFolderProcessor : public EditorTestProcessor
{
public:
    juce::File getPresetsFolder (bool userFolder) override
    {
        return EditorTestProcessor::getPresetsFolder (true).getChildFile (userFolder ? "User" : "Factory");
    }
};
} // namespace

//==============================================================================
TEST_F (PresetMenu, ListsTheFolderWithSubFoldersAsSubMenus)
{
    writeFixture();
    EditorTestProcessor p;
    PresetEditor e (p);

    EXPECT_EQ (describe (*e.presets.getRootMenu()), (std::vector<juce::String> {
                                                        "1 default preset [x]",
                                                        "---",
                                                        "2 Save preset (off)",
                                                        "3 Save preset as...",
                                                        "---",
                                                        "> Pads",
                                                        "  2000 x",
                                                        "---",
                                                        "1000 A",
                                                        "1001 b",
                                                    }));
    EXPECT_EQ (e.presets.getSelectedId(), 1);
    EXPECT_EQ (e.presets.getText(), "default preset");

    // Any letter case of the extension; other files are not presets. The
    // current preset is ticked, and a delete item and other texts can be shown.
    write ("C.PST");
    write ("Pads/y.Pst");
    write ("Bass/z.pst");
    write ("notes.txt");
    ASSERT_TRUE (p.loadPresetFile (folder.getChildFile ("b.pst")));
    e.showDeleteItem = true;
    e.savePresetItemText = "Save";
    e.rebuildPresetMenu();

    EXPECT_EQ (describe (*e.presets.getRootMenu()), (std::vector<juce::String> {
                                                        "1 default preset",
                                                        "---",
                                                        "2 Save",
                                                        "3 Save preset as...",
                                                        "4 Delete preset...",
                                                        "---",
                                                        "> Bass",
                                                        "  2000 z",
                                                        "> Pads",
                                                        "  3000 x",
                                                        "  3001 y",
                                                        "---",
                                                        "1000 A",
                                                        "1001 b [x]",
                                                        "1002 C",
                                                    }));
    EXPECT_EQ (e.presetMenuIds, (juce::Array<int> { 1000, 1001, 1002, 2000, 3000, 3001 }));
    EXPECT_EQ (e.presetMenuFiles[3], folder.getChildFile ("Bass/z.pst"));
}

TEST_F (PresetMenu, TwoFoldersAreListedAsFactoryAndUser)
{
    TwoFolderProcessor p;
    const auto factory = p.getPresetsFolder (false), user = p.getPresetsFolder (true);
    write ("Factory/F1.pst");
    write ("Factory/Drums/d.pst");
    write ("User/U1.pst");
    write ("User/Mine/m.pst");
    ASSERT_TRUE (p.loadPresetFile (factory.getChildFile ("F1.pst")));

    PresetEditor e (p);

    // A factory preset cannot be overwritten; the sub-folder count goes on across passes.
    EXPECT_EQ (describe (*e.presets.getRootMenu()), (std::vector<juce::String> {
                                                        "1 default preset",
                                                        "---",
                                                        "2 Save preset (off)",
                                                        "3 Save preset as...",
                                                        "---",
                                                        "> Factory",
                                                        "  > Drums",
                                                        "    2000 d",
                                                        "  ---",
                                                        "  1000 F1 [x]",
                                                        "> User",
                                                        "  > Mine",
                                                        "    103000 m",
                                                        "  ---",
                                                        "  101000 U1",
                                                    }));
    EXPECT_EQ (e.presetMenuIds, (juce::Array<int> { 1000, 101000, 2000, 103000 }));
    EXPECT_EQ (e.presets.getSelectedId(), 1000);
    juce::ignoreUnused (user);
}

TEST_F (PresetMenu, PreviousAndNextStepThroughTheList)
{
    writeFixture();
    write ("Pads/y.pst");
    EditorTestProcessor p;
    PresetEditor e (p);

    // Ids: A 1000, b 1001, Pads/x 2000, Pads/y 2001.
    struct Case
    {
        const char* current; // nullptr: no preset file
        bool next;
        int expected;
    };

    const Case cases[] = {
        { nullptr, true, 1000 },
        { nullptr, false, 2001 },
        { "A.pst", true, 1001 },
        { "A.pst", false, 1 },
        { "b.pst", true, 2000 },
        { "b.pst", false, 1000 },
        { "Pads/x.pst", true, 2001 },
        { "Pads/x.pst", false, 1001 },
        { "Pads/y.pst", true, 1 },
        { "Pads/y.pst", false, 2000 },
    };

    for (const auto& c : cases)
    {
        if (c.current == nullptr)
            p.resetToDefaults();
        else
            ASSERT_TRUE (p.loadPresetFile (folder.getChildFile (c.current)));

        // The processor's change message selects the current preset first.
        runMessageLoopUntil ([]
                             { return false; },
                             20);
        c.next ? e.selectNextPreset() : e.selectPreviousPreset();
        EXPECT_EQ (e.presets.getSelectedId(), c.expected) << (c.current ? c.current : "none") << (c.next ? " next" : " previous");

        // The step loads it at once: nothing queued can come between.
        const auto index = e.presetMenuIds.indexOf (c.expected);
        EXPECT_EQ (p.getCurrentPresetFile().getFullPathName(), (index >= 0 ? e.presetMenuFiles[index] : juce::File()).getFullPathName()) << c.expected;
    }

    // Without sub-folders, next from the last root file is the default preset.
    folder.getChildFile ("Pads").deleteRecursively();
    e.rebuildPresetMenu();
    ASSERT_TRUE (p.loadPresetFile (folder.getChildFile ("b.pst")));
    e.selectNextPreset();
    EXPECT_EQ (e.presets.getSelectedId(), 1);
}

TEST_F (PresetMenu, ALoadedPresetIsMarkedModifiedAfterTheGracePeriod)
{
    writeFixture();
    EditorTestProcessor p;
    PresetEditor e (p);

    e.choose (1000);
    EXPECT_EQ (p.getCurrentPresetFile(), folder.getChildFile ("A.pst"));
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.2f);
    EXPECT_EQ (e.gainSlider.getValue(), (double) p.gain->getValue());
    EXPECT_EQ (e.presets.getText(), "A");

    // Within 250 ms of the load a change (a host's echo) marks nothing.
    p.gain->setValue (0.4f);
    e.timerCallback();
    EXPECT_EQ (e.presets.getText(), "A");

    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! p.presetTimer.isRunning(); }));
    p.gain->setValue (0.6f);
    e.timerCallback();
    EXPECT_EQ (e.presets.getText(), "A*");
    EXPECT_EQ (e.presets.getSelectedId(), 0);

    // Choosing it again loads it and clears the mark.
    e.choose (1000);
    EXPECT_EQ (e.presets.getText(), "A");
    EXPECT_EQ (e.presets.getSelectedId(), 1000);
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.2f);

    // The default preset resets and is never marked.
    e.choose (1);
    EXPECT_EQ (p.getCurrentPresetFile(), juce::File());
    EXPECT_EQ (p.gain->getValue(), p.gain->getInitialValueNormalised());
    runMessageLoopUntil ([&]
                         { return ! p.presetTimer.isRunning(); });
    p.gain->setValue (0.9f);
    e.timerCallback();
    ASSERT_TRUE (p.presetModified.load());
    EXPECT_EQ (e.presets.getText(), "default preset");

    // A listed file that has gone resets to the default preset.
    e.choose (1000);
    folder.getChildFile ("b.pst").deleteFile();
    e.choose (1001);
    EXPECT_EQ (p.getCurrentPresetFile(), juce::File());
    EXPECT_EQ (e.presets.getSelectedId(), 1);
}

TEST_F (PresetMenu, AChoiceWhileMarkedSurvivesAPollThatComesFirst)
{
    writeFixture();
    EditorTestProcessor p;
    PresetEditor e (p);

    // A pick from the menu reaches the listener in a message of its own
    // (JUCE's combo box), so a poll may come between; so may one after a step.
    struct Case
    {
        const char* name;
        std::function<void()> choose;
        const char* loaded;
    };

    const Case cases[] = {
        { "another preset", [&]
          { e.presets.setSelectedId (1001, juce::sendNotificationAsync); },
          "b.pst" },
        { "the same preset again", [&]
          { e.presets.setSelectedId (1000, juce::sendNotificationAsync); },
          "A.pst" },
        { "next", [&]
          { e.selectNextPreset(); },
          "b.pst" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (loadThenChangeGain (e, p, 1000, 0.9f));
        ASSERT_EQ (e.presets.getText(), "A*") << c.name;

        c.choose();
        e.timerCallback();
        runMessageLoopUntil ([]
                             { return false; },
                             50);

        EXPECT_EQ (p.getCurrentPresetFile(), folder.getChildFile (c.loaded)) << c.name;
        EXPECT_FALSE (p.presetModified.load()) << c.name;
        EXPECT_EQ (e.presets.getText(), folder.getChildFile (c.loaded).getFileNameWithoutExtension()) << c.name;
        EXPECT_FLOAT_EQ (p.gain->getValue(), juce::String (c.loaded) == "A.pst" ? 0.2f : 0.1f) << c.name;
    }
}

TEST_F (PresetMenu, AnUnreadablePresetChangesNothingAndSaysSo)
{
    writeFixture();
    const auto broken = folder.getChildFile ("Broken.pst");
    ASSERT_TRUE (broken.replaceWithText ("<MarivelMarivel GAIN=\"0.3\""));

    EditorTestProcessor p;
    PresetEditor e (p);
    ASSERT_TRUE (loadThenChangeGain (e, p, 1000, 0.7f));
    ASSERT_EQ (e.presets.getText(), "A*");

    e.choose (e.presetMenuIds[e.presetMenuFiles.indexOf (broken)]);
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), "Presets | The preset file " + broken.getFullPathName() + " could not be read. | OK");
    EXPECT_EQ (p.getCurrentPresetFile(), folder.getChildFile ("A.pst"));
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.7f);
    EXPECT_EQ (e.presets.getText(), "A*");
}

TEST_F (PresetMenu, SaveOverwritesTheCurrentPresetAndAFailedSaveKeepsTheMark)
{
    writeFixture();
    EditorTestProcessor p;
    PresetEditor e (p);

    ASSERT_TRUE (loadThenChangeGain (e, p, 1000, 0.8f));
    ASSERT_EQ (e.presets.getText(), "A*");

    e.choose (2);
    EXPECT_TRUE (e.boxes.empty());
    EXPECT_TRUE (folder.getChildFile ("A.pst").loadFileAsString().contains ("GAIN=\"0.8"));
    EXPECT_EQ (e.presets.getText(), "A");
    EXPECT_EQ (e.presets.getSelectedId(), 1000);

    // A name so long that the temporary file beside it cannot be made: the
    // write fails, and the preset stays current and marked.
    const auto longFile = folder.getChildFile (juce::String::repeatedString ("n", 246) + ".pst");
    {
        juce::FileOutputStream out (longFile);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("<MarivelMarivel GAIN=\"0.5\"/>", false, false, nullptr);
    }
    e.rebuildPresetMenu();
    ASSERT_TRUE (loadThenChangeGain (e, p, e.presetMenuIds[e.presetMenuFiles.indexOf (longFile)], 0.1f));
    const auto before = longFile.loadFileAsString();

    e.choose (2);
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), "Presets | The preset could not be saved to " + longFile.getFullPathName() + ". | OK");
    EXPECT_EQ (longFile.loadFileAsString(), before);
    EXPECT_EQ (p.getCurrentPresetFile(), longFile);
    EXPECT_TRUE (p.presetModified.load());
    EXPECT_TRUE (e.presets.getText().endsWith ("*"));

    // Without a current preset file, save asks for one.
    e.boxes.clear();
    e.choose (1);
    e.saveCurrentPreset();
    EXPECT_EQ (e.dialogStarts.size(), 1u);
}

TEST_F (PresetMenu, SaveAsProposesANameAndAsksAboutTheFinalFile)
{
    writeFixture();
    EditorTestProcessor p;
    PresetEditor e (p);

    // No current preset: "default preset.pst" in the presets folder.
    e.choose (3);
    ASSERT_EQ (e.dialogStarts.size(), 1u);
    EXPECT_EQ (e.dialogStarts[0], folder.getChildFile ("default preset.pst"));
    EXPECT_EQ (e.presets.getSelectedId(), 1);

    // The current preset's name, in the user folder.
    e.choose (2000);
    e.choose (3);
    EXPECT_EQ (e.dialogStarts.back(), folder.getChildFile ("x.pst"));
    e.proposeUserFolderOnSaveAs = false;
    e.choose (3);
    EXPECT_EQ (e.dialogStarts.back(), folder.getChildFile ("Pads/x.pst"));

    // A cancelled dialog does nothing.
    e.savePresetToChosenFile ({});
    EXPECT_TRUE (e.boxes.empty());

    struct Case
    {
        const char* chosen;
        const char* written;
    };

    const Case cases[] = { { "My Preset", "My Preset.pst" }, { "Pads.txt", "Pads.txt.pst" }, { "Upper.PST", "Upper.PST" } };

    for (const auto& c : cases)
    {
        p.gain->setValue (0.35f);
        e.savePresetToChosenFile (folder.getChildFile (c.chosen));
        const auto written = folder.getChildFile (c.written);
        EXPECT_TRUE (written.existsAsFile()) << c.chosen;
        EXPECT_EQ (p.getCurrentPresetFile(), written) << c.chosen;
        EXPECT_EQ (e.presets.getText(), written.getFileNameWithoutExtension()) << c.chosen;
        EXPECT_GE (e.presetMenuFiles.indexOf (written), 0) << c.chosen;
        EXPECT_TRUE (e.boxes.empty()) << c.chosen;
    }

    // "A" becomes A.pst, which exists: asked about that name. Cancel keeps
    // the file, Yes replaces it.
    const auto original = folder.getChildFile ("A.pst").loadFileAsString();
    p.gain->setValue (0.75f);
    e.savePresetToChosenFile (folder.getChildFile ("A"));
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), "Presets | The preset file A.pst already exists. Do you want to replace it ? | Yes, Cancel");
    e.answer ("Cancel");
    EXPECT_EQ (folder.getChildFile ("A.pst").loadFileAsString(), original);

    e.savePresetToChosenFile (folder.getChildFile ("A"));
    e.answer ("Yes");
    EXPECT_TRUE (folder.getChildFile ("A.pst").loadFileAsString().contains ("GAIN=\"0.75\""));
    EXPECT_EQ (e.presets.getText(), "A");

    // Outside the presets folder: saved all the same, after a word of warning.
    const auto outside = home.getHome().getChildFile ("Elsewhere.pst");
    e.savePresetToChosenFile (outside);
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), "Preset file handling | The preset file you want to create is not located in the presets folder (located at " + folder.getFullPathName() + "), it will not be handled properly by the application. | OK");
    EXPECT_TRUE (outside.existsAsFile());
    e.answer ("OK");

    // A failed write says so and leaves everything as it was.
    ASSERT_TRUE (p.loadPresetFile (folder.getChildFile ("b.pst")));
    e.selectCurrentPresetInMenu();
    const auto impossible = folder.getChildFile ("Missing/New.pst");
    e.savePresetToChosenFile (impossible);
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), "Presets | The preset could not be saved to " + impossible.getFullPathName() + ". | OK");
    EXPECT_FALSE (impossible.exists());
    EXPECT_EQ (p.getCurrentPresetFile(), folder.getChildFile ("b.pst"));
}

TEST_F (PresetMenu, AMissingPresetsFolderIsCreatedOnlyWhenTheUserAgrees)
{
    EditorTestProcessor p;
    ASSERT_TRUE (folder.deleteRecursively());
    PresetEditor e (p);

    const auto question = "Settings folder | The presets folder for this plug-in doesn't exist. Its path should be " + folder.getFullPathName()
                          + ".\r\n\r\nWould you like to create automatically a folder there to save your presets ? | Yes, No, Cancel";

    e.choose (3);
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), question);
    e.answer ("Cancel");
    EXPECT_TRUE (e.dialogStarts.empty());

    // No: the dialog opens, no folder is made.
    e.saveAsCurrentPreset();
    e.answer ("No");
    EXPECT_EQ (e.dialogStarts.size(), 1u);
    EXPECT_FALSE (folder.exists());

    // Yes: made, then the dialog.
    e.saveAsCurrentPreset();
    e.answer ("Yes");
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (e.dialogStarts.size(), 2u);

    // Yes, but the folder cannot be made (a file stands in its way): the path
    // goes to the clipboard and a box says so.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    e.saveAsCurrentPreset();
    e.answer ("Yes");
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), "Settings folder | The creation of the folder has failed, you might need to create it manually. The requested full path has been copied in the clipboard. | OK");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), folder.getFullPathName());
    EXPECT_EQ (e.dialogStarts.size(), 2u);
}

TEST_F (PresetMenu, DeleteMovesToTheTrashOrKeepsEverything)
{
    writeFixture();
    EditorTestProcessor p;
    PresetEditor e (p);
    e.showDeleteItem = true;

    auto loadA = [&]
    {
        e.choose (1000);
        p.gain->setValue (0.65f);
        e.boxes.clear();
    };

    const auto a = folder.getChildFile ("A.pst");

    // Cancel: the file, the values and the selection stay.
    loadA();
    e.choose (4);
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), "Presets | Are you sure you want to delete this preset ? | Yes, Cancel");
    e.answer ("Cancel");
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.65f);
    EXPECT_EQ (p.getCurrentPresetFile(), a);
    EXPECT_EQ (e.presets.getSelectedId(), 1000);

    // Yes without a trash folder: said so, nothing lost.
    e.choose (4);
    e.answer ("Yes");
    ASSERT_EQ (e.boxes.size(), 1u);
    EXPECT_EQ (describe (e.boxes[0]), "Presets | The preset file " + a.getFullPathName() + " could not be moved to the trash. It has been kept. | OK");
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.65f);
    e.answer ("OK");

    // Yes with one: gone to the trash, back to the default preset.
    const auto trash = home.getHome().getChildFile (".local/share/Trash/files");
    ASSERT_TRUE (trash.createDirectory().wasOk());
    e.choose (4);
    e.answer ("Yes");
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (trash.getChildFile ("A.pst").existsAsFile());
    EXPECT_EQ (p.getCurrentPresetFile(), juce::File());
    EXPECT_EQ (p.gain->getValue(), p.gain->getInitialValueNormalised());
    EXPECT_EQ (e.presets.getSelectedId(), 1);
    EXPECT_EQ (e.presetMenuIds, (juce::Array<int> { 1000, 2000 }));

    // Yes when the file went elsewhere meanwhile: as deleted, not left current.
    const auto b = folder.getChildFile ("b.pst");
    e.choose (1000);
    ASSERT_EQ (p.getCurrentPresetFile(), b);
    e.choose (4);
    ASSERT_TRUE (b.deleteFile());
    e.answer ("Yes");
    EXPECT_TRUE (e.boxes.empty());
    EXPECT_EQ (p.getCurrentPresetFile(), juce::File());
    EXPECT_EQ (e.presets.getSelectedId(), 1);
    EXPECT_EQ (e.presetMenuIds, (juce::Array<int> { 2000 }));
}

TEST_F (PresetMenu, AHostRestoreWhileOpenShowsTheRestoredPreset)
{
    writeFixture();
    EditorTestProcessor p;
    PresetEditor e (p);

    e.choose (1001);
    juce::MemoryBlock withB;
    p.getStateInformation (withB);
    e.choose (1000);
    ASSERT_EQ (e.presets.getText(), "A");

    p.setStateInformation (withB.getData(), (int) withB.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return e.presets.getSelectedId() == 1001; }));
    EXPECT_EQ (e.presets.getText(), "b");

    // A preset saved elsewhere since the menu was built is listed and shown.
    const auto fresh = write ("Fresh.pst", 0.45f);
    ASSERT_TRUE (p.loadPresetFile (fresh));
    juce::MemoryBlock withFresh;
    p.getStateInformation (withFresh);
    ASSERT_TRUE (p.loadPresetFile (folder.getChildFile ("A.pst")));
    runMessageLoopUntil ([&]
                         { return e.presets.getText() == "A"; });
    p.setStateInformation (withFresh.getData(), (int) withFresh.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return e.presets.getText() == "Fresh"; }));
    EXPECT_GE (e.presetMenuFiles.indexOf (fresh), 0);
}
