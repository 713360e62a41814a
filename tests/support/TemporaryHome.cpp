/*
 * Swaps the process-wide HOME variable for a new folder, then restores it and deletes the folder.
 * Because each object restores what it found, overlapping objects must end in reverse order.
 */
#include "support/TemporaryHome.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

TemporaryHome::TemporaryHome (bool withApplicationData)
{
    // Copied into a String, as the later setenv may invalidate the pointer; hadHome tells an unset
    // HOME from an empty one.
    if (const auto* current = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = current;
    }

    // CTest runs test processes side by side: the name must be unique across
    // processes, not only within one.
    static std::atomic<int> counter { 0 };
    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("marivel-home-" + juce::String ((int) getpid()) + "-" + juce::String (counter++) + "-"
                              + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    jassert (! home.exists());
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

    // Write permission is restored throughout first, so that folders a test made read-only can be
    // deleted.
    home.setReadOnly (false, true);
    home.deleteRecursively();
}
