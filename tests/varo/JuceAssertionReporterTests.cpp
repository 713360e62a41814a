#include <juce_core/juce_core.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

// The test main reads JUCE's log for assertions (support/JuceAssertionReporter).
TEST (JuceAssertionReporter, ALoggedAssertionFailsTheTestWithItsFileAndLine)
{
    // What JUCE's assertion logging writes, from this thread and from another
    // (an audio or timer thread).
    EXPECT_NONFATAL_FAILURE (juce::Logger::writeToLog ("JUCE Assertion failure in juce_Example.cpp:42"),
                             "juce_Example.cpp:42");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (std::thread ([]
                                                         { juce::Logger::writeToLog ("JUCE Assertion failure in juce_Other.cpp:7"); })
                                                .join(),
                                            "juce_Other.cpp:7");

#if JUCE_LOG_ASSERTIONS || JUCE_DEBUG
    // A real one, where the build compiles them in.
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JuceAssertionReporterTests.cpp");
#endif
}

TEST (JuceAssertionReporter, OtherLogLinesPassThrough)
{
    juce::Logger::writeToLog ("a line that only mentions a JUCE Assertion");
    juce::Logger::writeToLog ("JUCE Assertion failure");
}
