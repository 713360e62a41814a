/*
 * Checks the audio side of the visualisers: pushing samples must neither allocate nor wait for a
 * lock that the display side may hold. A table of cases builds each visualiser and gives access to
 * its locks, so both tests run the same pushes over every type. The second test holds all the
 * listed locks on its own thread while another thread pushes.
 */
#include "AllocationGuard.h"

#include "varo/visualisation/GoniometerComponent.h"
#include "varo/visualisation/SpectrumAnalyzerComponent.h"
#include "varo/visualisation/StereoMeterComponent.h"
#include "varo/visualisation/WaveformHistoryComponent.h"

#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace juce::varo;

namespace
{
/** Gives the test every lock of a visualiser, to hold while the audio side runs. */
template <typename Visualiser>
struct Exposed : Visualiser
{
    using Visualiser::Visualiser;
    // Runs before the base destructors, while the visualiser's own overrides are still in place.
    // For Analyzer the call is made twice, here and again in ~Analyzer.
    ~Exposed() override { this->releaseDisplay(); }

    std::vector<juce::CriticalSection*> locks() { return { &this->processingLock, &this->displayLock, &this->settingsLock }; }
};

struct Analyzer : SpectrumAnalyzerComponent
{
    Analyzer() : SpectrumAnalyzerComponent (2) {}
    ~Analyzer() override { releaseDisplay(); }
    void drawSpectrum (juce::Graphics& g) override { drawBars (g); }
};

// One visualiser under test: its name for failure messages, a factory, and a way to reach its
// locks through the base type.
struct Case
{
    const char* name;
    std::function<std::unique_ptr<AudioVisualisationComponent>()> make;
    std::function<std::vector<juce::CriticalSection*> (AudioVisualisationComponent&)> locks;
};

// The factory keeps its own copies of the arguments, since it runs long after caseOf has returned.
// The cast in the second function is valid only for an object made by the same case, so always
// pair a case's locks with its own make.
template <typename V, typename... Args>
Case caseOf (const char* name, Args... args)
{
    return { name, [=]
             { return std::unique_ptr<AudioVisualisationComponent> (new Exposed<V> (args...)); },
             [] (AudioVisualisationComponent& v)
             { return static_cast<Exposed<V>&> (v).locks(); } };
}

const Case cases[] = {
    caseOf<Analyzer> ("spectrum"),
    caseOf<StereoMeterComponent> ("stereo meter", 2),
    caseOf<GoniometerComponent> ("goniometer"),
    caseOf<WaveformHistoryComponent> ("waveform history", 2, 2.5f),
};

/** What an audio callback would hand over: blocks up to four times the
    prepared size, stereo and mono, every channel index and one past them.
*/
void pushBlocks (AudioVisualisationComponent& v, juce::AudioBuffer<float>& audio, int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        // Spreads the block lengths over the whole buffer: with 2048 samples, rounds 0, 1 and 6
        // give 1, 398 and 335 (6 * 397 = 2382, which wraps to 334). The 1 added keeps a block from
        // being empty.
        const auto n = (size_t) (1 + (i * 397) % audio.getNumSamples());
        auto block = blockOf (audio).getSubBlock (0, n);

        // The <= is deliberate: the last pass uses a channel index the visualiser does not have.
        for (int ch = 0; ch <= v.getNumChannels(); ++ch)
        {
            v.pushSamples (block, ch, 0.7f);
            v.pushSamples (block.getSingleChannelBlock (0), ch, 1.0f);
        }
    }
}
} // namespace

TEST (VisualisationRealtime, PushingNeverAllocates)
{
    for (const auto& c : cases)
    {
        auto v = c.make();
        prepareVisualiser (*v, 300, 200, 48000.0, 512);

        if (auto* g = dynamic_cast<GoniometerComponent*> (v.get()))
            g->setDecimation (3);

        auto audio = makeSine (1000.0, 0.5f, 2048, 48000.0, 2);

        AllocationGuard guard;
        pushBlocks (*v, audio, 400);
        EXPECT_EQ (guard.getAllocationCount(), 0u) << c.name;
    }
}

TEST (VisualisationRealtime, PushingTakesNoneOfTheVisualisersLocks)
{
    for (const auto& c : cases)
    {
        auto v = c.make();
        prepareVisualiser (*v, 300, 200, 48000.0, 512);
        auto audio = makeSine (1000.0, 0.5f, 2048, 48000.0, 2);

        std::vector<std::unique_ptr<juce::ScopedLock>> held;

        for (auto* lock : c.locks (*v))
            held.push_back (std::make_unique<juce::ScopedLock> (*lock));

        // The pushes need a thread of their own: a CriticalSection is re-entrant, so a push on
        // this thread would pass through the held locks and prove nothing.
        auto pushes = std::async (std::launch::async, [&]
                                  { pushBlocks (*v, audio, 200); });
        const auto finished = pushes.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
        // Release the locks before waiting. A push stuck on one of them could otherwise never
        // finish, and the test would hang here instead of reporting the failure.
        held.clear();
        pushes.wait();

        EXPECT_TRUE (finished) << c.name << ": a push waited for a lock held by the message thread";
    }
}
