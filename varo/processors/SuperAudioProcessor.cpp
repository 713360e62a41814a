/*
 * Stores a plug-in's parameters as XML attributes and restores them, for preset files, settings
 * files and the host's state block. Loading runs from text through parseCompleteXml to
 * loadPresetXml or loadSettingsXml, which check the root tag before applyParameterAttribute
 * touches a value. Saving collects the lists through writeParameterAttribute and replaces the
 * target file by way of a temporary one. The current preset file sits behind a lock, while
 * presetModified and parametersChanged are atomics that the parameter callback also raises. The
 * preset operations therefore settle presetModified last, after the values have been applied.
 */
#include "varo/processors/SuperAudioProcessor.h"

#include "varo/processors/CustomAudioParameterChoice.h"
#include "varo/processors/LeadingInteger.h"

#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        // JUCE's parser hands back what it has read when the text ends inside the
        // element, so a truncated file or state would load as a partial preset
        // (the rest going to defaults). Only a closed element counts.
        std::unique_ptr<XmlElement> parseCompleteXml (const String& text)
        {
            auto xml = parseXML (text);

            if (xml == nullptr)
                return {};

            // Trailing blanks and line breaks are dropped first, as a complete file may well end
            // in a newline.
            const auto ending = text.trimEnd();

            // A root without children may close itself with "/>"; otherwise its own closing tag
            // must end the text. A root named Amp thus needs "</Amp>", and text that goes on after
            // it is refused.
            if (! ending.endsWith ("/>") && ! ending.endsWith ("</" + xml->getTagName() + ">"))
                return {};

            return xml;
        }

        // The block that copyXmlToBinary writes: magic "VC2!", 32-bit length,
        // the text, a 0 byte. A host may append data of its own behind it.
        std::unique_ptr<XmlElement> readStateBlock (const void* data, int sizeInBytes)
        {
            constexpr uint32 magic = 0x21324356;

            // The header takes 8 bytes, so a block needs at least 9 to hold any text. Null and
            // size are tested before the magic is read, and the length at offset 4 is read only
            // after all three checks.
            if (data == nullptr || sizeInBytes <= 8 || ByteOrder::littleEndianInt (data) != magic)
                return {};

            // A length above the int range turns negative in this cast and is refused just below.
            const auto length = (int) ByteOrder::littleEndianInt (addBytesToPointer (data, 4));

            if (length <= 0)
                return {};

            // The stored length is capped by the bytes really present: a block of 100 bytes that
            // claims 500 yields 92. The cut text then normally fails the closing-tag test and
            // gives null.
            return parseCompleteXml (String::fromUTF8 (static_cast<const char*> (data) + 8, jmin (sizeInBytes - 8, length)));
        }

        // True at any depth below folder, but not for the folder itself. An empty folder, meaning
        // no data folder was found, contains nothing.
        bool isInside (const File& file, const File& folder)
        {
            return folder != File() && file.isAChildOf (folder);
        }
    } // namespace

    //==============================================================================
    SuperAudioProcessor::PresetTimer::~PresetTimer()
    {
        stopTimer();
    }

    void SuperAudioProcessor::PresetTimer::startTimer (int milliseconds)
    {
        // Raised before the timer starts and lowered after it stops, so isRunning() never answers
        // false while the timer is running.
        running.store (true);
        Timer::startTimer (milliseconds);
    }

    void SuperAudioProcessor::PresetTimer::stopTimer()
    {
        Timer::stopTimer();
        running.store (false);
    }

    void SuperAudioProcessor::PresetTimer::timerCallback()
    {
        // Timer repeats until stopped, so this makes it fire once. The base version is called
        // because our own stopTimer would lower running before presetModified is cleared, and a
        // change falling in between would be lost.
        Timer::stopTimer();
        // Cleared before the grace period ends, so a change right after it counts.
        owner.presetModified.exchange (false);
        running.store (false);
    }

    //==============================================================================
    SuperAudioProcessor::SuperAudioProcessor() = default;

    SuperAudioProcessor::~SuperAudioProcessor()
    {
        // presetTimer is declared before presetModified and the lists, so it is destroyed after
        // them. Stopping it here keeps a late callback from writing to a member that is already
        // gone.
        presetTimer.stopTimer();
        settingsParameters.clear();
        sharedParameters.clear();
        presetOnlyParameters.clear();
    }

    const String SuperAudioProcessor::getName() const
    {
        return JucePlugin_Name;
    }

    String SuperAudioProcessor::getPresetElementName()
    {
        // An XML tag can hold neither blanks nor angle brackets: "My <Amp>" becomes "MyAmp".
        // Changing the plug-in name changes the tag, and files saved under the old one are then
        // refused.
        return String (JucePlugin_Name).removeCharacters (" <>");
    }

    String SuperAudioProcessor::getSettingsElementName()
    {
        // The suffix keeps the two kinds of file apart: loadPresetXml refuses a settings element,
        // and loadSettingsXml refuses a preset.
        return getPresetElementName() + "_SETTINGS";
    }

    //==============================================================================
    void SuperAudioProcessor::addSettingsParameter (AudioProcessorParameter* parameter)
    {
        // A parameter may sit in one list only. Each of these lists deletes its contents, as does
        // JUCE's addParameter, so a second owner would delete it twice.
        settingsParameters.add (parameter);
    }

    void SuperAudioProcessor::addPresetOnlyParameter (AudioProcessorParameter* parameter)
    {
        presetOnlyParameters.add (parameter);
    }

    void SuperAudioProcessor::addSharedParameter (AudioProcessorParameter* parameter)
    {
        sharedParameters.add (parameter);
    }

    CustomAudioParameterGeneral* SuperAudioProcessor::getParameterByID (const String& parameterID, bool hostOnly)
    {
        // A generic lambda, because getParameters() returns a plain Array while the other lists
        // are OwnedArrays. Parameters of other classes fail the cast and are passed over.
        auto findIn = [&parameterID] (const auto& list) -> CustomAudioParameterGeneral*
        {
            for (auto* p : list)
                if (auto* g = dynamic_cast<CustomAudioParameterGeneral*> (p))
                    if (g->getParameterID() == parameterID)
                        return g;

            return nullptr;
        };

        // Host parameters are searched first, so one of them hides a parameter with the same
        // identifier in the other lists.
        if (auto* found = findIn (getParameters()))
            return found;

        if (hostOnly)
            return nullptr;

        for (auto* list : { &presetOnlyParameters, &sharedParameters, &settingsParameters })
            if (auto* found = findIn (*list))
                return found;

        return nullptr;
    }

    std::function<void()> SuperAudioProcessor::getStandardCallback()
    {
        // The function captures this, so it must not be called once the processor has been
        // destroyed.
        return [this]
        {
            parametersChanged.exchange (true);

            // During the grace period after a preset load only the modified mark is held back.
            // parametersChanged is raised regardless, so the audio thread still learns of the new
            // value.
            if (! presetTimer.isRunning())
                presetModified.exchange (true);
        };
    }

    File SuperAudioProcessor::getCurrentPresetFile() const
    {
        // File wraps a string, which cannot be read while another thread assigns it, so callers
        // get a copy made under the lock.
        const ScopedLock sl (currentPresetFileLock);
        return currentPresetFile;
    }

    void SuperAudioProcessor::setCurrentPresetFile (const File& file)
    {
        const ScopedLock sl (currentPresetFileLock);
        currentPresetFile = file;
    }

    //==============================================================================
    void SuperAudioProcessor::writeParameterAttribute (XmlElement& xml, AudioProcessorParameter& parameter, bool writeBypassAsZero)
    {
        auto* general = dynamic_cast<CustomAudioParameterGeneral*> (&parameter);

        if (general == nullptr)
            return;

        const auto id = general->getParameterID();

        // A choice is stored as its index and not as a 0 to 1 value; applyParameterAttribute must
        // make the same distinction when reading. The attribute name is the parameter's
        // identifier, so identifiers have to be valid XML names and unique within one element.
        if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (general))
            xml.setAttribute (id, choice->getIndex());
        else if (writeBypassAsZero && &parameter == getBypassParameter())
            xml.setAttribute (id, 0);
        else
            xml.setAttribute (id, (double) general->getValue());
    }

    void SuperAudioProcessor::applyParameterAttribute (const XmlElement& xml, AudioProcessorParameter& parameter)
    {
        auto* general = dynamic_cast<CustomAudioParameterGeneral*> (&parameter);

        if (general == nullptr)
            return;

        const auto id = general->getParameterID();
        float x;

        if (! xml.hasAttribute (id))
        {
            // An attribute that is absent, as in a preset saved before the parameter existed, sets
            // the default instead of keeping the current value. resetToDefaults uses the initial
            // value, which is a separate query.
            x = general->getDefaultValueNormalised();
        }
        else if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (general))
        {
            // Clamped in 64 bits before the cast, so a huge number cannot wrap into a valid index.
            // With 4 choices, "9" selects index 3 and "-2" index 0.
            const auto index = jlimit ((int64) 0, (int64) choice->getNumChoices() - 1, readLeadingInteger (xml.getStringAttribute (id)));
            x = choice->convertTo0to1 ((int) index);
        }
        else
        {
            const auto stored = xml.getDoubleAttribute (id);

            // "nan" or "inf" in a file or state block keeps the current value.
            if (! std::isfinite (stored))
                return;

            // Values outside the normalised range are pulled to its ends: 1.7 becomes 1.0.
            x = (float) jlimit (0.0, 1.0, stored);
        }

        // The value is set before the listeners are told, so one that reads the parameter back
        // sees the new value. JUCE's setValueNotifyingHost does the same two steps.
        general->setValue (x);
        general->sendValueChangedMessageToListeners (x);
    }

    // Settings-only parameters are left out, so loading a preset or a session does not alter them.
    XmlElement SuperAudioProcessor::createPresetXml (bool forFile)
    {
        XmlElement xml (getPresetElementName());

        for (auto* p : getParameters())
            writeParameterAttribute (xml, *p, forFile);

        for (auto* p : presetOnlyParameters)
            writeParameterAttribute (xml, *p, forFile);

        for (auto* p : sharedParameters)
            writeParameterAttribute (xml, *p, forFile);

        return xml;
    }

    bool SuperAudioProcessor::loadPresetXml (const XmlElement* xml, bool honourLocks)
    {
        // Null stands for text that could not be read or parsed. Both refusals come before the
        // first parameter is touched, so false means that no value has changed.
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (getPresetElementName()))
            return false;

        // Preset files pass honourLocks as true and leave locked parameters alone; host state
        // passes false, because a session has to come back whole.
        auto isSkipped = [honourLocks] (AudioProcessorParameter* p)
        {
            auto* general = dynamic_cast<CustomAudioParameterGeneral*> (p);
            return honourLocks && general != nullptr && general->lockedForPresets;
        };

        for (auto* p : getParameters())
            if (! isSkipped (p))
                applyParameterAttribute (*xml, *p);

        for (auto* p : presetOnlyParameters)
            if (! isSkipped (p))
                applyParameterAttribute (*xml, *p);

        // Shared parameters are applied whatever their lock says.
        for (auto* p : sharedParameters)
            applyParameterAttribute (*xml, *p);

        return true;
    }

    XmlElement SuperAudioProcessor::createSettingsXml (bool useSettingsList, bool useSharedList)
    {
        XmlElement xml (getSettingsElementName());

        if (useSettingsList)
            for (auto* p : settingsParameters)
                writeParameterAttribute (xml, *p, false);

        if (useSharedList)
            for (auto* p : sharedParameters)
                writeParameterAttribute (xml, *p, false);

        return xml;
    }

    // The flags should match those used for saving. A file written without the shared list holds
    // none of its attributes, so loading it with useSharedList true would set every shared
    // parameter to its default.
    bool SuperAudioProcessor::loadSettingsXml (const XmlElement* xml, bool useSettingsList, bool useSharedList)
    {
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (getSettingsElementName()))
            return false;

        if (useSettingsList)
            for (auto* p : settingsParameters)
                applyParameterAttribute (*xml, *p);

        if (useSharedList)
            for (auto* p : sharedParameters)
                applyParameterAttribute (*xml, *p);

        return true;
    }

    //==============================================================================
    void SuperAudioProcessor::getStateInformation (MemoryBlock& destData)
    {
        // False keeps the real bypass value, which belongs to the session though not to a preset
        // file.
        auto xml = createPresetXml (false);
        const auto file = getCurrentPresetFile();

        if (file.existsAsFile())
        {
            // The user folder is tried first and the first match ends the search. With the base
            // getPresetsFolder both passes give the same folder, so PRESETUSER is stored as "1".
            for (auto userFolder : { true, false })
            {
                const auto folder = getPresetsFolder (userFolder);

                if (isInside (file, folder))
                {
                    // Stored relative to the folder and with backslashes on every platform, so a
                    // session can move between systems: "Bass/Sub.pst" is written as
                    // "Bass\Sub.pst". These three attributes share the element with the
                    // parameters, so no parameter may use their names as its identifier.
                    xml.setAttribute ("FILEPRESET", file.getRelativePathFrom (folder).replaceCharacter (File::getSeparatorChar(), '\\'));
                    xml.setAttribute ("PRESETUSER", userFolder ? "1" : "0");
                    xml.setAttribute ("PRESETSTAR", presetModified.load() ? 1.0 : 0.0);
                    break;
                }
            }
        }

        copyXmlToBinary (xml, destData);
    }

    void SuperAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
    {
        const auto xml = readStateBlock (data, sizeInBytes);

        // A block that is damaged or belongs to another plug-in leaves values, current preset and
        // flags as they were.
        if (! loadPresetXml (xml.get(), false))
            return;

        const auto folder = getPresetsFolder (xml->getIntAttribute ("PRESETUSER") == 1);
        File file;

        if (xml->hasAttribute ("FILEPRESET") && folder != File())
        {
            const auto stored = xml->getStringAttribute ("FILEPRESET").replaceCharacter ('\\', File::getSeparatorChar());
            // getChildFile resolves ".." and also accepts absolute paths, so the result may lie
            // outside the folder; the isInside test below drops such a file. The values have been
            // applied by then and stay in force.
            const auto candidate = folder.getChildFile (stored);

            if (candidate.existsAsFile() && isInside (candidate, folder))
                file = candidate;
        }

        // A state naming no preset, or a vanished one, leaves no current preset:
        // keeping the previous one would show its name and let the next save
        // overwrite it with unrelated values.
        setCurrentPresetFile (file);
        announceNewValues();
        // Written last, so the stored mark overrides whatever the value changes above did to the
        // flag. Without a preset file there is nothing to differ from, and the mark stays off.
        presetModified.exchange (file != File() && xml->getDoubleAttribute ("PRESETSTAR") == 1.0);
    }

    void SuperAudioProcessor::announceNewValues()
    {
        // The flag is for the audio thread, the change message for ChangeListeners and
        // updateHostDisplay for the host. The message is posted, so for a caller on the message
        // thread the listeners run after it has also settled presetModified.
        parametersChanged.exchange (true);
        sendChangeMessage();
        updateHostDisplay();
    }

    //==============================================================================
    File SuperAudioProcessor::getUserDataFolder()
    {
        // Without a home there is no application-data folder; JUCE would then
        // answer a path at the file-system root, where nothing must be written.
        if (File::getSpecialLocation (File::userHomeDirectory).getFullPathName().isEmpty())
            return {};

        const auto applicationData = File::getSpecialLocation (File::userApplicationDataDirectory);

        if (applicationData.getFullPathName().isEmpty() || ! applicationData.isDirectory())
            return {};

        // This only forms the path; saveSettingsFile is what creates the folder.
        return applicationData.getChildFile ("./" + String (JucePlugin_Manufacturer) + "/" + String (JucePlugin_Name));
    }

    File SuperAudioProcessor::getPresetsFolder (bool)
    {
        const auto dataFolder = getUserDataFolder();
        // The empty File is passed on, since a child path built from it would lead to a place
        // nobody chose. isInside refuses an empty folder in turn.
        return dataFolder == File() ? File() : dataFolder.getChildFile ("./Presets/");
    }

    File SuperAudioProcessor::getSettingsFile()
    {
        const auto dataFolder = getUserDataFolder();
        return dataFolder == File() ? File() : dataFolder.getChildFile ("settings.prefs");
    }

    const String SuperAudioProcessor::getProgramName (int)
    {
        const auto file = getCurrentPresetFile();
        // The disk is asked on each call, so a preset deleted meanwhile shows the default name.
        return file.existsAsFile() ? file.getFileNameWithoutExtension() : getDefaultPresetName();
    }

    String SuperAudioProcessor::toFileText (const XmlElement& xml)
    {
        // JUCE's default text format: declaration, attributes wrapped at 60
        // columns, CRLF line ends.
        return xml.toString();
    }

    std::unique_ptr<XmlElement> SuperAudioProcessor::readXmlFile (const File& file)
    {
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return {};

        return parseCompleteXml (file.loadFileAsString());
    }

    bool SuperAudioProcessor::writeTextReplacing (const File& file, const String& text)
    {
        TemporaryFile temporary (file, TemporaryFile::useHiddenFile);
        // Counted without the terminating zero. The text is written as UTF-8 with no byte-order
        // mark and unchanged line ends, so the finished file must have exactly this size.
        const auto expectedSize = (int64) text.getNumBytesAsUTF8();

        {
            // The inner scope closes the stream before the size is checked and the file moved. On
            // an early return TemporaryFile deletes the partial copy and the target stays
            // untouched.
            FileOutputStream out (temporary.getFile(), 16384);

            if (! out.openedOk())
                return false;

            if (! out.writeText (text, false, false, nullptr))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        // A short write (disk full, size limit) is not reported by the stream's
        // flush; only a complete copy may replace the target.
        if (temporary.getFile().getSize() != expectedSize)
            return false;

        return temporary.overwriteTargetFileWithTemporary();
    }

    //==============================================================================
    void SuperAudioProcessor::resetToDefaults()
    {
        auto reset = [] (AudioProcessorParameter* p)
        {
            if (auto* general = dynamic_cast<CustomAudioParameterGeneral*> (p))
            {
                const auto x = general->getInitialValueNormalised();
                general->setValue (x);
                general->sendValueChangedMessageToListeners (x);
            }
        };

        for (auto* p : getParameters())
            reset (p);

        for (auto* p : presetOnlyParameters)
            reset (p);

        // With no current file, getStateInformation stores no preset reference and getProgramName
        // falls back to the default name.
        setCurrentPresetFile ({});
        announceNewValues();
        presetModified.exchange (false);
    }

    bool SuperAudioProcessor::loadPresetFile (const File& file)
    {
        const auto xml = readXmlFile (file);

        if (! loadPresetXml (xml.get(), true))
            return false;

        setCurrentPresetFile (file);
        announceNewValues();
        // For 250 ms changes do not count as edits: a knob moved after 100 ms reaches the DSP but
        // sets no mark. The timer starts before the flag is cleared, so a later callback does not
        // raise it again; timerCallback clears it once more at the end.
        presetTimer.startTimer (250);
        presetModified.exchange (false);
        return true;
    }

    bool SuperAudioProcessor::savePresetFile (const File& file)
    {
        if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.hasFileExtension (getPresetFileExtension()))
            return false;

        if (! writeTextReplacing (file, toFileText (createPresetXml (true))))
            return false;

        // Host state can only name presets below the presets folder, so a file saved elsewhere
        // does not become the current preset.
        const auto insidePresets = isInside (file, getPresetsFolder (false)) || isInside (file, getPresetsFolder (true));
        setCurrentPresetFile (insidePresets ? file : File());
        updateHostDisplay();
        presetModified.exchange (false);
        return true;
    }

    bool SuperAudioProcessor::loadSettingsFile (const File& file)
    {
        const auto xml = readXmlFile (file);

        if (! loadSettingsXml (xml.get(), true, false))
            return false;

        sendChangeMessage();
        updateHostDisplay();
        return true;
    }

    bool SuperAudioProcessor::saveSettingsFile (const File& file)
    {
        if (file.getFullPathName().isEmpty())
            return false;

        const auto folder = file.getParentDirectory();

        if (! folder.isDirectory())
        {
            // Only the data folder itself is created, and only below an existing
            // application-data folder; any other missing folder means no write.
            const auto dataFolder = getUserDataFolder();

            // The order matters: createDirectory runs only when the target lies directly in the
            // data folder. It also creates the maker's folder above if that is missing.
            if (dataFolder == File() || folder != dataFolder || dataFolder.createDirectory().failed())
                return false;
        }

        return writeTextReplacing (file, toFileText (createSettingsXml (true, false)));
    }

} // namespace varo
} // namespace juce
