#pragma once

/** Turns every JUCE assertion that a build logs (JUCE_LOG_ASSERTIONS=1, or a
    Debug build) into a failure of the test that is running, naming the file
    and line JUCE gives. Release builds log none, so there this watches an
    empty stream.

    JUCE logs an assertion through Logger::writeToLog, which with no logger
    set writes a line to std::cerr. That holds for this process's JUCE and
    for the JUCE of a plug-in loaded as a module (which has a Logger of its
    own that we cannot reach), and both share the one std::cerr, so that
    stream is what is read. An assertion outside any test (at start-up, at
    shutdown, or JUCE's leak detector at exit) fails the process.

    Install once, first thing in main; it stays for the life of the process.
    Thread-safe: assertions may come from any thread.
*/
class JuceAssertionReporter
{
public:
    static void install();

    /** The process's exit status: testsResult, or 1 when an assertion fired
        outside a test. From then on an assertion (the leak detector's, at
        exit) ends the process with status 1 at once. */
    static int finish (int testsResult);

    /** Within its life, assertions on purpose: a test of a documented
        programming error. They do not fail the test; where assertions are
        compiled in, at least one must come, or the test fails. */
    class Expected
    {
    public:
        Expected();
        ~Expected();

    private:
        int before;
    };

    /** Within its life, assertions at one place ("juce_Timer.cpp:325") are
        printed but fail nothing: for one that JUCE itself causes and that no
        code of ours can avoid. Say why where it is used. */
    class Tolerated
    {
    public:
        explicit Tolerated (const char* place);
        ~Tolerated();
    };
};
