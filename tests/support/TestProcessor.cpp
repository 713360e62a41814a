/*
 * Builds a processor with a small, fixed set of parameters and keeps a pointer to each, so tests
 * can reach them directly. The constructor registers the parameters first and only then, if asked,
 * loads the settings file; the destructor saves that file under the same flag.
 */
#include "support/TestProcessor.h"

using namespace juce::varo;

TestProcessor::TestProcessor (bool useSettingsFile)
    : usesSettingsFile (useSettingsFile)
{
    const auto standard = getStandardCallback();

    addParameter (gain = new CustomAudioParameterFloat ("GAIN", "Gain", "GAIN", -60.0f, 60.0f, 0.0f, 0.0f, standard, "dB", wrapperType));
    gain->setTextForMinimum ("OFF");
    addParameter (mix = new CustomAudioParameterFloat ("MIX", "Mix", "MIX", 0.0f, 100.0f, 50.0f, 100.0f, standard, "%", wrapperType));
    addParameter (frequency = new CustomAudioParameterDoubleLog ("FREQUENCY", "Frequency", 10.0, 1000.0, 100.0, 200.0, standard, "Hz", wrapperType));
    addParameter (enable = new CustomAudioParameterBool ("ENABLE", "Enable", "ENABLE", true, true, standard, "OFF", "ON", wrapperType));
    // The two numbers after the list are zero-based indices: default 2 is Blue, initial 1 is
    // Green.
    addParameter (colour = new CustomAudioParameterChoice ("COLOUR", "Colour", "COLOUR", { "Yellow", "Green", "Blue", "Purple" }, 2, 1, standard, wrapperType));
    addParameter (bypass = new CustomAudioParameterBool ("BYPASS", "Bypass", false, false, standard, "OFF", "ON", wrapperType));

    addSettingsParameter (size = new CustomAudioParameterChoice ("SIZE", "Size", { "Small", "Medium", "Large" }, 1, 1, {}, wrapperType));
    addSettingsParameter (mode = new CustomAudioParameterBool ("MODE", "Mode", false, false, {}, "OFF", "ON", wrapperType));

    if (usesSettingsFile)
        loadSettingsFile (getSettingsFile());
}

TestProcessor::~TestProcessor()
{
    if (usesSettingsFile)
        saveSettingsFile (getSettingsFile());
}

juce::Array<CustomAudioParameterGeneral*> TestProcessor::hostParameters() const
{
    // Must list the parameters in the order of the addParameter calls above. The settings
    // parameters stay out.
    return { gain, mix, frequency, enable, colour, bypass };
}
