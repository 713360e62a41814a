#pragma once

#include <juce_core/juce_core.h>

/** Points HOME at a fresh temporary folder for the lifetime of the object,
    so that the data folder ($HOME/.config/...) is a private one. With
    withApplicationData the application-data folder ($HOME/.config) exists;
    without it there is no application-data folder at all. */
class TemporaryHome
{
public:
    explicit TemporaryHome (bool withApplicationData = true);
    ~TemporaryHome();

    juce::File getHome() const { return home; }
    juce::File getApplicationData() const { return home.getChildFile (".config"); }
    juce::File getDataFolder() const { return getApplicationData().getChildFile ("Corvanel/Marivel Marivel"); }
    juce::File getPresetsFolder() const { return getDataFolder().getChildFile ("Presets"); }

private:
    juce::File home;
    juce::String previousHome;
    bool hadHome = false;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
