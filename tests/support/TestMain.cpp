#include "JuceAssertionReporter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_LINUX
    #include <X11/Xlib.h>

namespace
{
// JUCE installs its forgiving X error handler only in applications; Xlib's
// default ends the process at the first harmless error (a bare Xvfb gives
// BadAtom when a window opens).
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace
#endif

int main (int argc, char** argv)
{
#if JUCE_LINUX
    // Before any other Xlib call: JUCE talks to the display from more than one thread.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
#endif

    JuceAssertionReporter::install();
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    return JuceAssertionReporter::finish (result);
}
