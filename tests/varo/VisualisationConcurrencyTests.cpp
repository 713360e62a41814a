/*
 * Runs visualisers with one thread supplying data while the calling thread, acting as the message
 * thread, processes and draws. The first test pushes a ramp whose values are their own sample
 * indices, so any window read during a push shows whether it is whole and current. The next two
 * put four visualisers through stage changes, made first by the drawing thread and then by a third
 * thread. The last replaces plot and spectrogram data during drawing. Outside the ramp test the
 * assertions only prove that the other thread ran, so a data race shows up through
 * ThreadSanitizer.
 */
#include "varo/visualisation/GoniometerComponent.h"
#include "varo/visualisation/PlotComponent.h"
#include "varo/visualisation/SpectrogramComponent.h"
#include "varo/visualisation/SpectrumAnalyzerComponent.h"
#include "varo/visualisation/StereoMeterComponent.h"
#include "varo/visualisation/WaveformHistoryComponent.h"

#include "support/SyntheticMouseEvent.h"
#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace juce::varo;

// An audio thread against the message thread's processing, re-preparing and
// drawing. tools/tsan.sh runs these under ThreadSanitizer.

namespace
{
// Pushed blocks hold 1 to 300 samples, so a window may lie inside one block or span many.
constexpr int window = 256;

/** Checks every window processing takes: a run of consecutive ramp values
    whose newest sample was pushed while the read ran.
*/
struct RampChecker : AudioVisualisationComponent
{
    RampChecker() : AudioVisualisationComponent (1, windowSettings()) {}
    // Released here, while the override and the samples still exist; once a base destructor runs,
    // the derived part is already gone.
    ~RampChecker() override { releaseDisplay(); }

    // Static because it supplies a base constructor argument, before the object can be used.
    static VisualisationSettings windowSettings()
    {
        VisualisationSettings s;
        s.inputLength = window;
        return s;
    }

    // Runs the base class pass first, then takes a window of its own from the same ring. Only the
    // thread that processes calls this, which is why the tallies need no atomics.
    void processPending() override
    {
        AudioVisualisationComponent::processPending();

        // The order of these loads matters: finished before the read gives the least that must be
        // visible, started after it gives the most that can be. With 1000 finished and 1200
        // started, a count from 1000 to 1200 is acceptable.
        const auto finishedBefore = finished.load();
        readNewestWindow (*inputFifos[0], inputBuffer, 0, samples.data());
        const auto startedAfter = started.load();

        // The ramp starts at 0, so the newest value plus one is the number of samples that had
        // arrived.
        const auto newest = (std::int64_t) samples.back();

        // Until a whole window has arrived the oldest positions hold the cleared buffer.
        if (newest + 1 < window)
            return;

        // Neighbours in a whole window differ by exactly one; a read that mixed old and new ring
        // contents would break the run at the seam.
        for (int i = 1; i < window; ++i)
            if (samples[(size_t) i] != samples[(size_t) i - 1] + 1.0f)
                ++torn;

        if (newest + 1 < finishedBefore || newest + 1 > startedAfter)
            ++stale;

        // Publishes progress to the producer, which holds back when it gets too far ahead. Not
        // storing it would leave the producer yielding forever.
        seen.store (newest + 1);
        ++windows;
    }

    // Sized up front because the window is written through a raw pointer to its data.
    std::vector<float> samples = std::vector<float> ((size_t) window);
    // The producer writes started and finished and the checker reads them; seen goes the other
    // way.
    std::atomic<std::int64_t> started { 0 }, finished { 0 }, seen { 0 };
    // Plain ints, touched only by the processing thread and read by the test on that same thread.
    int torn = 0, stale = 0, windows = 0;
};

struct CurveAnalyzer : SpectrumAnalyzerComponent
{
    CurveAnalyzer() : SpectrumAnalyzerComponent (2, 128) {}
    ~CurveAnalyzer() override { releaseDisplay(); }
    void drawSpectrum (juce::Graphics& g) override { drawCurve (g); }
};

/** Runs `audio` on a thread of its own until `work` returns on this one. */
void againstAudioThread (const std::function<void()>& audio, const std::function<void()>& work)
{
    // Tested before each call of audio, so a call already under way completes before the join.
    // Whatever the callables capture by reference must therefore outlive this function, not just
    // work. If work returns quickly, audio may not have run at all, which is why callers count its
    // calls.
    std::atomic<bool> stop { false };
    std::thread producer ([&]
                          {
                              while (! stop.load())
                                  audio(); });
    work();
    stop.store (true);
    producer.join();
}
} // namespace

TEST (VisualisationConcurrency, WindowsReadAgainstAPushingAudioThreadAreWholeAndNewest)
{
    RampChecker v;
    prepareVisualiser (v, 10, 10);
    v.setVisible (true);

    // Four million samples; the producer stays within four windows of what was
    // read last, well inside the ring's eight.
    constexpr std::int64_t total = 4000000;
    std::atomic<bool> done { false };

    std::thread producer ([&]
                          {
                              // The fixed seed repeats the same block sizes on each run; only the
                              // interleaving of the threads varies.
                              std::mt19937 random (7);
                              std::uniform_int_distribution<int> sizes (1, 300);
                              juce::AudioBuffer<float> block (1, 300);
                              std::int64_t next = 0;

                              while (next < total)
                              {
                                  // The lead is tested before a block is chosen, so it can reach
                                  // 1024 + 300 = 1324 samples, still below the 2048 that eight
                                  // windows hold. A larger lead could overwrite samples while they
                                  // are being read.
                                  if (next - v.seen.load() > 4 * window)
                                  {
                                      std::this_thread::yield();
                                      continue;
                                  }

                                  // The last block is cut short so that the ramp ends exactly at
                                  // total.
                                  const auto n = (int) std::min<std::int64_t> (sizes (random), total - next);

                                  // A float holds every integer up to 16777216 exactly, so indices
                                  // below four million keep their step of one.
                                  for (int i = 0; i < n; ++i)
                                      block.setSample (0, i, (float) (next + i));

                                  // Announced before the push and confirmed after it. Swapping
                                  // either store with the push would make a correct read look
                                  // stale.
                                  v.started.store (next + n);
                                  v.pushSamples (juce::dsp::AudioBlock<float> (block).getSubBlock (0, (size_t) n), 0, 1.0f);
                                  next += n;
                                  v.finished.store (next);
                              }

                              done.store (true); });

    // Calls the update directly, so processing stays on this thread and does not wait for a
    // message loop.
    while (! done.load())
        v.handleAsyncUpdate();

    producer.join();
    // The loop may end without having seen the last block. With the producer joined both counters
    // equal total, so this read must end exactly there.
    v.handleAsyncUpdate();

    EXPECT_EQ (v.torn, 0);
    EXPECT_EQ (v.stale, 0);
    // Each window can advance by at most 1324 samples, so covering four million takes more than
    // 3000 of them; 1000 is a loose floor that shows the reads really overlapped the pushes.
    EXPECT_GT (v.windows, 1000);
    EXPECT_EQ (v.seen.load(), total);
}

TEST (VisualisationConcurrency, StagesChangeUnderEveryVisualiserWhileAudioIsPushed)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<AudioVisualisationComponent>()> make;
        std::function<void (AudioVisualisationComponent&, int round)> change;
    };

    // Alternates between two window lengths, so each round asks for a different one from the round
    // before.
    const auto lengths = [] (AudioVisualisationComponent& v, int round)
    {
        auto s = v.getSettings();
        s.inputLength = round % 2 == 0 ? 1024.0 : 3000.0;
        v.setSettings (s);
    };

    const Case cases[] = {
        { "spectrum", []
          { return std::make_unique<CurveAnalyzer>(); },
          lengths },
        { "stereo meter", []
          { return std::make_unique<StereoMeterComponent> (2); },
          [&] (auto& v, int round)
          {
              lengths (v, round);
              v.mouseDown (makeMouseDownEvent (v));
          } },
        { "goniometer", []
          { return std::make_unique<GoniometerComponent>(); },
          [] (auto& v, int round)
          { dynamic_cast<GoniometerComponent&> (v).setDecimation (round % 3 + 1); } },
        { "waveform history", []
          { return std::make_unique<WaveformHistoryComponent> (2, 3.0f); },
          [&] (auto& v, int round)
          {
              lengths (v, round);
              auto& w = dynamic_cast<WaveformHistoryComponent&> (v);
              w.setNumTraces (round % 3 + 1);
              w.setSamplesPerColumn (round % 2 == 0 ? 2.5f : 40.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto v = c.make();
        prepareVisualiser (*v, 200, 120);
        v->setVisible (true);

        auto audio = makeSine (440.0, 0.8f, 4096, 48000.0, 2);
        std::atomic<int> pushes { 0 };

        // The pushed length cycles through 64, 364 and so on up to 1864 samples, within the 4096
        // available. Channel index 2 is pushed as well, one past the 2 given to the spectrum,
        // meter and history constructors.
        againstAudioThread (
            [&]
            {
                const auto n = 64 + (pushes.load() % 7) * 300;
                const auto block = blockOf (audio).getSubBlock (0, (size_t) n);

                for (int ch = 0; ch < 3; ++ch)
                    v->pushSamples (ch == 0 ? block : block.getSingleChannelBlock (0), ch, 1.0f);

                ++pushes;
            },
            [&]
            {
                // Settings repeat every 2 or 3 rounds, stages every 4 and the resize every 8, so
                // the combinations recur after 24 rounds and 60 rounds go through them more than
                // twice. Round 5, for example, asks for length 3000 and then resets the input.
                for (int round = 0; round < 60; ++round)
                {
                    c.change (*v, round);

                    switch (round % 4)
                    {
                        case 0:
                            v->prepareInput (48000.0, 512, true);
                            break;
                        case 1:
                            v->resetInput();
                            break;
                        case 2:
                            // Between these two calls the audio thread can push into a visualiser
                            // whose input has been released.
                            v->releaseInput();
                            v->prepareInput (44100.0, 256, false);
                            break;
                        default:
                            // Round 3 collapses the width to zero and restores it, while round 7
                            // keeps 200 throughout, so only every second resize passes through an
                            // empty component.
                            v->setSize (round % 8 == 3 ? 0 : 200, 120);
                            v->setSize (200, 120);
                            break;
                    }

                    for (int frame = 0; frame < 3; ++frame)
                    {
                        v->handleAsyncUpdate();
                        renderComponent (*v);
                    }
                }
            });

        EXPECT_GT (pushes.load(), 0);
    }
}

TEST (VisualisationConcurrency, InputPreparedOnAThreadOfItsOwnWhileTheMessageThreadDraws)
{
    // A host prepares the audio side on a thread of its own: three threads,
    // the host's re-preparing and resetting input, the audio thread pushing
    // and the message thread processing and drawing.
    const std::pair<const char*, std::function<std::unique_ptr<AudioVisualisationComponent>()>> makers[] = {
        { "spectrum", []
          { return std::make_unique<CurveAnalyzer>(); } },
        { "stereo meter", []
          { return std::make_unique<StereoMeterComponent> (2); } },
        { "goniometer", []
          { return std::make_unique<GoniometerComponent>(); } },
        { "waveform history", []
          { return std::make_unique<WaveformHistoryComponent> (2, 3.0f); } },
    };

    for (const auto& [name, make] : makers)
    {
        SCOPED_TRACE (name);
        auto v = make();
        prepareVisualiser (*v, 200, 120);
        v->setVisible (true);

        auto audio = makeSine (440.0, 0.8f, 2048, 48000.0, 2);
        std::atomic<bool> stop { false };
        std::atomic<int> prepares { 0 };

        std::thread host ([&]
                          {
                              // Rounds 0 and 3 prepare at 48000 and 44100, round 1 resets, and
                              // round 2 returns to 48000 with the last argument false, so the rate
                              // really changes between prepares.
                              for (int round = 0; ! stop.load(); ++round)
                              {
                                  if (round % 3 == 0)
                                      v->prepareInput (round % 2 == 0 ? 48000.0 : 44100.0, 512, true);
                                  else if (round % 3 == 1)
                                      v->resetInput();
                                  else
                                      v->prepareInput (48000.0, 512, false);

                                  // Resets count too, so the assertion below shows that the host
                                  // loop ran, not which call it made.
                                  ++prepares;
                                  // Between prepares the stages run, so processing and drawing meet each one.
                                  std::this_thread::sleep_for (std::chrono::milliseconds (5));
                              } });

        againstAudioThread (
            [&]
            {
                const auto block = blockOf (audio).getSubBlock (0, 480);

                for (int ch = 0; ch < 2; ++ch)
                    v->pushSamples (ch == 0 ? block : block.getSingleChannelBlock (0), ch, 1.0f);

                // Blocks come at intervals, as from a device: back to back they
                // would keep a re-prepare waiting for a gap between pushes.
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            },
            [&]
            {
                for (int frame = 0; frame < 600; ++frame)
                {
                    v->handleAsyncUpdate();
                    renderComponent (*v);
                }
            });

        // The host thread uses v, stop and prepares by reference, so it must be joined before this
        // iteration ends and destroys them.
        stop.store (true);
        host.join();
        EXPECT_GT (prepares.load(), 0);
    }
}

TEST (VisualisationConcurrency, PlotAndSpectrogramDataReplacedFromAnotherThread)
{
    PlotComponent plot;
    plot.setBounds (0, 0, 300, 200);
    SpectrogramComponent view;
    view.setBounds (0, 0, 300, 200);

    std::atomic<int> rounds { 0 };

    // Here the second thread supplies finished data rather than audio. It alone changes rounds and
    // the plot settings, so its read and write back of the settings cannot lose another thread's
    // change.
    againstAudioThread (
        [&]
        {
            const auto r = rounds.load();
            juce::Array<float> x;
            juce::Array<juce::Array<float>> y;
            y.resize (3);

            // Between 200 and 249 points, so x reaches 248 at most and stays below the smallest
            // xMax of 250.
            for (int i = 0; i < 200 + r % 50; ++i)
            {
                x.add ((float) i);

                for (auto& curve : y)
                    curve.add ((float) std::sin (0.05 * i + r));
            }

            // Data and settings are replaced by separate calls, so a draw may fall between them
            // and meet new curves with the previous axis.
            plot.setData (x, y);
            auto s = plot.getPlotSettings();
            s.xMax = 250.0 + r % 10;
            s.yMin = -1.0;
            plot.setPlotSettings (s);

            // The frame count varies from 4 to 8, so a draw that kept an old count would index
            // rows that no longer exist. The 513 columns are the bins of a 1024 point transform,
            // 1024 / 2 + 1.
            juce::AudioBuffer<float> frames (4 + r % 5, 513);
            frames.clear();
            frames.setSample (0, r % 513, 1.0f);
            view.setSpectrogram (frames, 48000.0, 1024);
            ++rounds;
        },
        [&]
        {
            for (int i = 0; i < 40; ++i)
            {
                renderComponent (plot);
                renderComponent (view);
                // The pointer stays inside the view, moving from y = 60 to y = 99, so mouse
                // handling also meets data that is being replaced.
                view.mouseMove (makeMouseMoveEvent (view, { 120.0f, 60.0f + (float) (i % 50) }));
            }
        });

    EXPECT_GT (rounds.load(), 0);
}
