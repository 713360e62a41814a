#pragma once

#include <juce_core/juce_core.h>

/** The text of a file in plugin/resources, read from the source tree. */
inline juce::String readSourceResource (const juce::String& name)
{
    return juce::File (MARIVEL_SOURCE_DIR).getChildFile ("plugin/resources").getChildFile (name).loadFileAsString();
}
