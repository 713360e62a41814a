#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "varo/processors/CustomAudioParameterGeneral.h"

#include <atomic>
#include <functional>

namespace juce
{
namespace varo
{

    /** Base of the library's plug-in processors: parameter lists beyond the
        host's, lookup by identifier, change flags, preset-modified tracking,
        preset and settings XML, the host state block and the preset and settings
        files.

        A product derives from it, adds its host parameters with addParameter
        (all of them CustomAudioParameterGeneral objects; others are skipped
        here), hands getStandardCallback() to the parameters that need no more,
        and implements updateProcessing.

        Threads: the flags are atomics and getStandardCallback() is lock-free, so
        both may be used on the audio thread. Everything else here (lists, XML,
        state, files, the preset timer) belongs on the message thread or the
        thread the host uses for state calls.
    */
    class SuperAudioProcessor : public AudioProcessor,
                                public ChangeBroadcaster
    {
    public:
        /** Keeps preset-modified marks off for a short while after a preset
            load, so that the value changes a host echoes back do not count. */
        class PresetTimer : public Timer
        {
        public:
            explicit PresetTimer (SuperAudioProcessor& processor) : owner (processor) {}
            ~PresetTimer() override;

            /** Message thread only. These hide Timer's own so that isRunning
                stays in step with isTimerRunning whoever starts or stops it. */
            void startTimer (int milliseconds);
            void stopTimer();

            /** Lock-free: the standard callback asks this on the audio thread,
                where Timer::isTimerRunning must not be called. */
            bool isRunning() const noexcept { return running.load(); }

            void timerCallback() override;

        private:
            SuperAudioProcessor& owner;
            std::atomic<bool> running { false };

            JUCE_DECLARE_NON_COPYABLE (PresetTimer)
        };

        SuperAudioProcessor();
        ~SuperAudioProcessor() override;

        //==============================================================================
        const String getName() const override;
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const String getProgramName (int index) override;
        void changeProgramName (int, const String&) override {}
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        void getStateInformation (MemoryBlock& destData) override;
        void setStateInformation (const void* data, int sizeInBytes) override;

        //==============================================================================
        /** Every host and preset-only parameter to its initial value; no current
            preset file. Locks are not consulted. */
        virtual void resetToDefaults();

        /** Applies a preset file (locks honoured) and makes it the current
            preset. False when the file is missing, unreadable or no preset. */
        virtual bool loadPresetFile (const File& file);

        /** Writes the preset to file through a temporary file beside it, so a
            failed write leaves any previous file intact. False (and nothing
            changed) when the file is a folder, lacks the preset extension or
            could not be written; the caller reports that. */
        virtual bool savePresetFile (const File& file);

        virtual String getDefaultPresetName() { return "default preset"; }

        /** The application-data folder's "<maker>/<plug-in name>", or an empty
            File when there is no application-data folder: nothing is written then. */
        virtual File getUserDataFolder();

        /** The one presets folder for factory and user presets alike (the
            argument is ignored); an empty File without a data folder. */
        virtual File getPresetsFolder (bool userFolder);

        virtual String getPresetFileExtension() { return ".pst"; }

        /** Applies the settings-only parameters from file; false when it is
            missing or no settings element. */
        virtual bool loadSettingsFile (const File& file);

        /** Writes the settings-only parameters. The data folder is created when
            file lies in it; any other missing folder means nothing is written. */
        virtual bool saveSettingsFile (const File& file);

        /** Pushes every parameter value into the DSP. Called by the product's
            processBlock (audio thread) and prepareToPlay. */
        virtual void updateProcessing() = 0;

        virtual bool loadPresetXml (const XmlElement* xml, bool honourLocks);

        /** forFile writes the bypass parameter as 0. */
        virtual XmlElement createPresetXml (bool forFile);

        virtual bool loadSettingsXml (const XmlElement* xml, bool useSettingsList, bool useSharedList);
        virtual XmlElement createSettingsXml (bool useSettingsList, bool useSharedList);

        //==============================================================================
        /** The data folder's settings file, or an empty File without a data folder. */
        File getSettingsFile();

        /** "MarivelMarivel": the plug-in name without blanks and angle brackets. */
        static String getPresetElementName();
        static String getSettingsElementName();

        /** The list takes ownership. Settings-only parameters are not
            host-visible and are saved only in the settings file. */
        void addSettingsParameter (AudioProcessorParameter* parameter);

        /** Stored in presets and host state, not host-visible. */
        void addPresetOnlyParameter (AudioProcessorParameter* parameter);

        /** Stored in presets and host state, and in the settings file when asked. */
        void addSharedParameter (AudioProcessorParameter* parameter);

        /** The first host parameter with this identifier (case-sensitive); when
            hostOnly is false, then the preset-only, shared and settings-only
            lists. nullptr when none. */
        CustomAudioParameterGeneral* getParameterByID (const String& parameterID, bool hostOnly);

        /** Raises parametersChanged and, unless a preset has just been loaded,
            presetModified. Lock-free. */
        std::function<void()> getStandardCallback();

        File getCurrentPresetFile() const;
        void setCurrentPresetFile (const File& file);

        //==============================================================================
        PresetTimer presetTimer { *this };

        /** The parameters differ from the preset last loaded or saved. */
        std::atomic<bool> presetModified { false };

        OwnedArray<AudioProcessorParameter> presetOnlyParameters;
        OwnedArray<AudioProcessorParameter> sharedParameters;
        OwnedArray<AudioProcessorParameter> settingsParameters;

        /** Set by the product's prepareToPlay when it has finished; processBlock
            does nothing before. An atomic, as the two may run on different threads. */
        std::atomic<bool> prepared { false };

        /** Some parameter changed since the audio thread last applied the values. */
        std::atomic<bool> parametersChanged { false };

    private:
        File currentPresetFile;
        CriticalSection currentPresetFileLock;

        bool writeTextReplacing (const File& file, const String& text);
        static String toFileText (const XmlElement& xml);
        static std::unique_ptr<XmlElement> readXmlFile (const File& file);
        void writeParameterAttribute (XmlElement& xml, AudioProcessorParameter& parameter, bool writeBypassAsZero);
        void applyParameterAttribute (const XmlElement& xml, AudioProcessorParameter& parameter);
        void announceNewValues();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioProcessor)
    };

} // namespace varo
} // namespace juce
