#include "support/TemporaryHome.h"

#include <cstdlib>

TemporaryHome::TemporaryHome (bool withApplicationData)
{
    if (const auto* current = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = current;
    }

    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("marivel-home", {}, false);
    home.createDirectory();

    if (withApplicationData)
        getApplicationData().createDirectory();

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (hadHome)
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        unsetenv ("HOME");

    home.setReadOnly (false, true);
    home.deleteRecursively();
}
