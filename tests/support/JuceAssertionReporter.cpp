/*
 * Puts a stream buffer between std::cerr and its original one, rebuilds whole lines from the
 * written pieces and sorts those that carry a JUCE assertion. Such a line is counted while an
 * Expected scope lives, printed with a note when its place is tolerated, and otherwise fails the
 * running test or, with no test running, the process. The counters and flags are atomics and the
 * two containers have a mutex each, because writes can come from different threads.
 */
#include "JuceAssertionReporter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// What juce::logAssertion writes before "<file>:<line>".
constexpr const char* assertionPrefix = "JUCE Assertion failure in ";

std::atomic<bool> failedOutsideTests { false };
std::atomic<int> expectedScopes { 0 };
std::atomic<int> expectedSeen { 0 };
std::mutex toleratedLock;
std::vector<std::string> tolerated;

bool isTolerated (const std::string& place)
{
    const std::lock_guard<std::mutex> hold (toleratedLock);
    return std::find (tolerated.begin(), tolerated.end(), place) != tolerated.end();
}
std::atomic<bool> finished { false };

void report (const std::string& line)
{
    // Expected scopes are tested first, so within one even a tolerated place counts as seen. The
    // count is process-wide, whichever thread asserted.
    if (expectedScopes.load() > 0)
    {
        ++expectedSeen;
        return;
    }

    // "<file>:<line>" ends the line.
    const auto place = line.substr (std::strlen (assertionPrefix));

    if (isTolerated (place))
    {
        std::fprintf (stderr, "(tolerated here)\n");
        return;
    }

    // The finished flag is tested first, so GoogleTest is no longer asked once finish() has run.
    if (! finished.load() && ::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
    {
        // Reported at JUCE's place.
        const auto colon = place.rfind (':');
        // Splits at the last colon: "juce_Timer.cpp:325" gives the file juce_Timer.cpp and the
        // number 325. With no colon the whole text is the file and the number is -1.
        const auto file = place.substr (0, colon);
        const auto number = colon == std::string::npos ? -1 : std::atoi (place.c_str() + colon + 1);
        ADD_FAILURE_AT (file.c_str(), number) << line;
        return;
    }

    // Not std::cerr: that is the stream being read.
    std::fprintf (stderr, "%s (outside any test)\n", line.c_str());
    std::fflush (stderr);
    failedOutsideTests = true;

    // The exit status is already settled by now, so only ending the process here can still change
    // it. _Exit skips the remaining static destructors.
    if (finished.load())
        std::_Exit (1);
}

/** Passes everything on to the original stream, and hands each complete line
    that holds a logged assertion to report(). */
class LineReader : public std::streambuf
{
public:
    explicit LineReader (std::streambuf* original) : target (original) {}

protected:
    int overflow (int c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof (c);

        const auto ch = traits_type::to_char_type (c);
        return xsputn (&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn (const char* text, std::streamsize size) override
    {
        std::string assertion;
        std::streamsize written;

        {
            const std::lock_guard<std::mutex> hold (lock);
            written = target->sputn (text, size);

            for (std::streamsize i = 0; i < size; ++i)
            {
                if (text[i] != '\n')
                {
                    // An unfinished line is kept across calls, since one line may arrive in
                    // several writes.
                    line += text[i];
                    continue;
                }

                if (const auto at = line.find (assertionPrefix); at != std::string::npos)
                    assertion = line.substr (at);

                line.clear();
            }
        }

        // Reported after the lock is released: the mutex is not recursive, so a write to std::cerr
        // from within report() would otherwise deadlock.
        if (! assertion.empty())
            report (assertion);

        return written;
    }

    int sync() override { return target->pubsync(); }

private:
    std::streambuf* target;
    std::mutex lock;
    std::string line;
};
} // namespace

void JuceAssertionReporter::install()
{
    // Never deleted: JUCE may assert during static destruction.
    static auto* reader = new LineReader (std::cerr.rdbuf());
    std::cerr.rdbuf (reader);
}

int JuceAssertionReporter::finish (int testsResult)
{
    // Set before the flag is read: an assertion racing on another thread is either seen here or
    // finds finished set and ends the process itself.
    finished = true;
    return failedOutsideTests.load() ? 1 : testsResult;
}

// The count is never reset, so each scope remembers where it started: with 3 seen before, a fourth
// is needed to pass.
JuceAssertionReporter::Expected::Expected() : before (expectedSeen.load())
{
    ++expectedScopes;
}

JuceAssertionReporter::Expected::~Expected()
{
    --expectedScopes;

#if JUCE_LOG_ASSERTIONS || JUCE_DEBUG
    EXPECT_GT (expectedSeen.load(), before) << "a JUCE assertion was expected here";
#endif
}

JuceAssertionReporter::Tolerated::Tolerated (const char* place)
{
    const std::lock_guard<std::mutex> hold (toleratedLock);
    tolerated.emplace_back (place);
}

JuceAssertionReporter::Tolerated::~Tolerated()
{
    const std::lock_guard<std::mutex> hold (toleratedLock);
    // Removes the newest entry, whichever place it names, so Tolerated scopes must end in reverse
    // order of their creation.
    tolerated.pop_back();
}
