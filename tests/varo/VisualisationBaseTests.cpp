/*
 * Tests the ring buffers, the stages and the clocks behind an audio visualiser. Pushed samples go
 * into an input ring, the newest window is read back from it, and processing and drawing follow as
 * separate stages; input, processing and display are prepared in that order and can be released on
 * their own. Probe counts the calls to those stages, which shows whether a stage was prepared
 * again, run or skipped. Updates come from the component's own timer or from a master clock, and
 * the last tests cover the counting of display frames for meter movement.
 */
#include "varo/visualisation/AudioVisualisationComponent.h"
#include "varo/visualisation/AudioVisualisationMasterClock.h"
#include "varo/visualisation/BallisticsClock.h"
#include "varo/visualisation/WindowFifo.h"

#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using juce::varo::AudioVisualisationComponent;
using juce::varo::AudioVisualisationMasterClock;
using juce::varo::VisualisationSettings;
using juce::varo::WindowFifo;

namespace
{
/** The base with its stages counted and its rings open to the test. */
struct Probe : AudioVisualisationComponent
{
    explicit Probe (int channels = 1, VisualisationSettings s = {}) : AudioVisualisationComponent (channels, s) {}
    // Stops the display timer while Probe is still whole. A high-resolution timer calls back on
    // its own thread and must not meet an object whose overrides are already gone.
    ~Probe() override { releaseDisplay(); }

    void prepareProcessing() override
    {
        ++processingPrepares;
        AudioVisualisationComponent::prepareProcessing();
    }

    void prepareDisplay() override
    {
        ++displayPrepares;
        AudioVisualisationComponent::prepareDisplay();
    }

    void processPending() override
    {
        // The base may prepare processing and display again in here through the overrides above,
        // so their counts can rise during a single call.
        AudioVisualisationComponent::processPending();
        ++processed;
    }

    void drawVisualisation (juce::Graphics& g) override
    {
        ++draws;
        g.fillAll (juce::Colours::red);
    }

    std::vector<float> newestWindow (int channel)
    {
        // Sized from the fifo's window, because that is how many samples the read below fills in.
        std::vector<float> w ((size_t) inputFifos[channel]->getWindow());
        readNewestWindow (*inputFifos[channel], inputBuffer, channel, w.data());
        return w;
    }

    using AudioVisualisationComponent::InputPause;

    WindowFifo& inputFifo (int channel) { return *inputFifos[channel]; }
    WindowFifo& processingFifo (int channel) { return *processingFifos[channel]; }
    int inputRingLength() const { return inputBuffer.getNumSamples(); }

    int processingPrepares = 0, displayPrepares = 0, processed = 0, draws = 0;
};

VisualisationSettings windowOf (double length, bool inMs = false)
{
    VisualisationSettings s;
    s.inputLength = length;
    s.inputLengthInMs = inMs;
    return s;
}

// Each sample's value is start plus its index, so a value read back tells which sample it was.
juce::AudioBuffer<float> ramp (int length, float start = 0.0f)
{
    juce::AudioBuffer<float> b (1, length);

    for (int i = 0; i < length; ++i)
        b.setSample (0, i, start + (float) i);

    return b;
}

// A single write is capped at size - window - 1, so a move of 30 in a ring of 32 with window 4
// takes two rounds, 27 and 3. With a read in progress, the caller must keep the move short of the
// reader's start, or the total falls to 0 and the loop does not end.
void advance (WindowFifo& fifo, int count)
{
    while (count > 0)
    {
        const auto n = fifo.prepareToWrite (count).getTotal();
        fifo.finishedWrite (n);
        count -= n;
    }
}
} // namespace

//==============================================================================
TEST (WindowFifo, WritesAreCappedSplitAtTheEndAndStopAtAReadInProgress)
{
    struct Case
    {
        const char* name;
        int writePosition;
        int readStartedAt; // write position when a read began, or -1 for none
        int wanted;
        // Two runs, each a start and a size: up to the ring end, then from index 0. At position 30
        // of 32, five samples split into 2 and 3. A read begun at position 6 starts at 6 - 4 = 2,
        // so the second run then shrinks to 2.
        WindowFifo::Regions expected;
    };

    // Window 4: a ring of 32, at most 27 samples per write.
    const Case cases[] = {
        { "idle, from the start", 0, -1, 10, { 0, 10, 0, 0 } },
        { "capped at size - window - 1", 0, -1, 100, { 0, 27, 0, 0 } },
        { "split at the ring end", 30, -1, 5, { 30, 2, 0, 3 } },
        { "wrapped part stops at the reader's start", 30, 6, 5, { 30, 2, 0, 2 } },
        // The read took 26 to 29; the writer has since gone round to 10.
        { "a writer a lap on stops at the reader's start", 10, 30, 20, { 10, 16, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        WindowFifo fifo (4);

        if (c.readStartedAt >= 0)
        {
            advance (fifo, c.readStartedAt);
            fifo.beginRead();
            // Turns two positions into a forward distance round the ring: from 30 to 10 is (10 -
            // 30 + 32) % 32 = 12.
            advance (fifo, (c.writePosition - c.readStartedAt + 32) % 32);
        }
        else
        {
            advance (fifo, c.writePosition);
        }

        ASSERT_EQ (fifo.getWritePosition(), c.writePosition) << c.name;
        const auto r = fifo.prepareToWrite (c.wanted);
        EXPECT_EQ (r.start1, c.expected.start1) << c.name;
        EXPECT_EQ (r.size1, c.expected.size1) << c.name;
        EXPECT_EQ (r.start2, c.expected.start2) << c.name;
        EXPECT_EQ (r.size2, c.expected.size2) << c.name;
    }
}

TEST (WindowFifo, WritePositionWrapsAndResetKeepsTheSize)
{
    WindowFifo fifo (4);
    advance (fifo, 30);
    fifo.finishedWrite (2);
    EXPECT_EQ (fifo.getWritePosition(), 0);

    fifo.beginRead();
    // The window ends at write position 0, so its start wraps backwards: 0 - 4 + 32 = 28.
    EXPECT_EQ (fifo.getReadStart(), 28);
    fifo.reset();
    EXPECT_EQ (fifo.getWritePosition(), 0);
    // With no read running, the start is the ring size, one past the last index, where no write
    // position can meet it.
    EXPECT_EQ (fifo.getReadStart(), 32);
    EXPECT_EQ (fifo.getSize(), 32);
    EXPECT_EQ (fifo.getWindow(), 4);
}

//==============================================================================
TEST (VisualisationInput, WindowLengthsFollowTheSettings)
{
    struct Case
    {
        double length;
        bool inMs;
        double sampleRate;
        int window;
    };

    // Milliseconds are turned into samples at the given rate, 10 ms at 48000 Hz being 480, and
    // then rounded. The result is at least 1, so a length of 0 still gives a usable ring.
    const Case cases[] = {
        { 10.0, true, 48000.0, 480 },
        { 2048.0, false, 44100.0, 2048 },
        { 2.5, false, 48000.0, 2 }, // halves to even
        { 3.5, false, 48000.0, 4 },
        { 0.0, false, 48000.0, 1 },
        { 0.01, true, 44100.0, 1 }, // 0.441 samples
    };

    for (const auto& c : cases)
    {
        Probe v (2, windowOf (c.length, c.inMs));
        v.prepareInput (c.sampleRate, 512, true);
        // Looks at the second of two channels, so the length is shown to reach beyond the first
        // fifo.
        EXPECT_EQ (v.inputFifo (1).getWindow(), c.window) << c.length;
        EXPECT_EQ (v.inputFifo (1).getSize(), 8 * c.window) << c.length;
        // The sample buffer must be as long as the fifo's ring, since the fifo's regions are used
        // as indices into it.
        EXPECT_EQ (v.inputRingLength(), 8 * c.window) << c.length;
    }
}

TEST (VisualisationInput, ProcessingWindowsAndTimerPeriodFollowTheRefreshRate)
{
    struct Case
    {
        int refreshRate;
        double processingLength;
        bool inMs;
        int window;
        int periodMs;
    };

    // A processing entry belongs to one refresh, so 500 ms at 20 Hz make 10 entries, while a
    // length not in milliseconds is the entry count itself. The timer takes whole milliseconds:
    // 1000 / 60 is rounded to 17 and 1000 / 30 to 33.
    const Case cases[] = {
        { 20, 500.0, true, 10, 50 },
        { 60, 50.0, true, 3, 17 },
        { 60, 25.0, true, 2, 17 }, // 1.5 entries: halves to even
        { 30, 7.0, false, 7, 33 },
    };

    for (const auto& c : cases)
    {
        VisualisationSettings s;
        s.refreshRate = c.refreshRate;
        s.processingLength = c.processingLength;
        s.processingLengthInMs = c.inMs;
        Probe v (1, s);
        // Prepared from input to display, because the later stages build on what the earlier ones
        // set up.
        v.prepareInput (48000.0, 512, true);
        v.prepareProcessing();
        v.prepareDisplay();

        EXPECT_EQ (v.processingFifo (0).getWindow(), c.window) << c.refreshRate << " Hz, " << c.processingLength;
        EXPECT_EQ (v.getTimerInterval(), c.periodMs) << c.refreshRate << " Hz";
        v.releaseDisplay();
        EXPECT_FALSE (v.isTimerRunning());
    }
}

TEST (VisualisationInput, PushWritesTheGainScaledMeanOfTheBlockChannels)
{
    struct Case
    {
        float left, right, gain, expected;
    };

    // The mean comes first and then the gain: (0.2 + 0.6) / 2 * 0.5 gives 0.2. Channels of
    // opposite sign cancel to 0.
    const Case cases[] = { { 0.2f, 0.6f, 1.0f, 0.4f }, { 0.2f, 0.6f, 0.5f, 0.2f }, { -1.0f, 1.0f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        // Window and block are both 16 samples long, so the newest window is exactly the block
        // pushed.
        Probe v (1, windowOf (16));
        v.prepareInput (48000.0, 512, true);

        juce::AudioBuffer<float> block (2, 16);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), c.left, 16);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), c.right, 16);
        v.pushSamples (blockOf (block), 0, c.gain);

        for (auto x : v.newestWindow (0))
            ASSERT_FLOAT_EQ (x, c.expected) << c.left << ", " << c.right << " at gain " << c.gain;
    }
}

TEST (VisualisationInput, LongBlocksKeepTheirStartAndReadsTakeTheNewestAcrossTheWrap)
{
    Probe v (1, windowOf (16)); // a ring of 128, at most 111 samples a push
    v.prepareInput (48000.0, 512, true);

    auto first = ramp (200);
    v.pushSamples (blockOf (first), 0, 1.0f);
    // The cap is 128 - 16 - 1 = 111, so the first 111 of the 200 samples are kept and the rest
    // dropped. The newest window then holds samples 95 to 110.
    EXPECT_EQ (v.inputFifo (0).getWritePosition(), 111);

    auto window = v.newestWindow (0);
    EXPECT_EQ (window.front(), 95.0f);
    EXPECT_EQ (window.back(), 110.0f);

    // 17 samples to the ring end, 33 from index 0.
    auto second = ramp (50, 1000.0f);
    v.pushSamples (blockOf (second), 0, 1.0f);
    EXPECT_EQ (v.inputFifo (0).getWritePosition(), 33);

    // The newest 16 samples lie at ring positions 17 to 32. Position 0 received sample 17 of the
    // second ramp, so position 17 holds sample 34, which is 1034.
    window = v.newestWindow (0);

    for (size_t i = 0; i < window.size(); ++i)
        EXPECT_EQ (window[i], 1034.0f + (float) i) << i;
}

TEST (VisualisationInput, NothingIsWrittenWhileTheInputStageIsReleased)
{
    Probe v (1, windowOf (16));
    v.prepareInput (48000.0, 512, true);
    v.releaseInput();

    auto block = ramp (10, 1.0f);
    v.pushSamples (blockOf (block), 0, 1.0f);
    EXPECT_EQ (v.inputFifo (0).getWritePosition(), 0);

    // An out-of-range channel is ignored, not written anywhere.
    v.prepareInput (48000.0, 512, false);
    v.pushSamples (blockOf (block), 3, 1.0f);
    EXPECT_EQ (v.inputFifo (0).getWritePosition(), 0);
}

TEST (VisualisationInput, PausesOnTwoThreadsKeepTheAudioSideOutUntilBothEnd)
{
    // A setter's pause on the message thread and the host's re-prepare or
    // reset on its own thread may overlap and end in either order.
    Probe v (1, windowOf (16));
    v.prepareInput (48000.0, 512, true);
    auto block = ramp (4, 1.0f);

    // Detects a write by the moved position. Four samples in a ring of 128 cannot bring it back to
    // where it was, so an equal position means nothing was written.
    const auto pushed = [&]
    {
        const auto before = v.inputFifo (0).getWritePosition();
        v.pushSamples (blockOf (block), 0, 1.0f);
        return v.inputFifo (0).getWritePosition() != before;
    };

    // optional lets the test end the pauses in an order of its choosing; plain locals would always
    // end in reverse.
    std::optional<Probe::InputPause> first, second;
    first.emplace (v);
    second.emplace (v);
    // If each pause just saved the active state and put it back, ending this one would let samples
    // in while the second is still running.
    first.reset();
    EXPECT_FALSE (pushed()) << "the pause that began first ended first";
    second.reset();
    EXPECT_TRUE (pushed());

    // A release while a pause runs stays a release.
    first.emplace (v);
    v.releaseInput();
    // The end of the pause must not switch the input on again, because the release came in
    // between.
    first.reset();
    EXPECT_FALSE (pushed());
}

TEST (VisualisationStages, ANewRingLengthPreparesProcessingAndDisplayAgainOnce)
{
    Probe v (1, windowOf (64));
    prepareVisualiser (v, 100, 50);
    // Clears the counts left by the set-up, so what follows counts repeats only.
    v.processingPrepares = v.displayPrepares = 0;

    // The first rings are no change: the stages were prepared after them.
    v.processPending();
    EXPECT_EQ (v.processingPrepares, 0);

    // Same length: nothing to redo.
    v.prepareInput (48000.0, 512, true);
    v.processPending();
    EXPECT_EQ (v.processingPrepares, 0);

    // Nor is a new length while processing is released.
    v.releaseProcessing();
    v.setSettings (windowOf (32));
    v.prepareInput (48000.0, 512, true);
    v.prepareProcessing();
    // prepareProcessing was called directly and has already taken up the new length; its own count
    // is cleared so that a repeat by processPending would show.
    v.processingPrepares = 0;
    v.processPending();
    EXPECT_EQ (v.processingPrepares, 0);

    v.setSettings (windowOf (128));
    v.prepareInput (48000.0, 512, true);
    v.processPending();
    EXPECT_EQ (v.processingPrepares, 1);
    EXPECT_EQ (v.displayPrepares, 1);
    // This was the fourth processPending in the test, and the call that prepared the stages again
    // still ran to its end.
    EXPECT_EQ (v.processed, 4);

    // The change is used up by the first call; a further one finds the length it already knows.
    v.processPending();
    EXPECT_EQ (v.processingPrepares, 1);
}

TEST (VisualisationStages, ResizePreparesOnlyTheActiveStagesAgain)
{
    Probe v;
    v.prepareInput (48000.0, 512, true);
    v.prepareProcessing();
    v.setBounds (0, 0, 120, 40);
    // One from the direct call and one from the resize. The display was not prepared before, so
    // the resize leaves it alone.
    EXPECT_EQ (v.processingPrepares, 2);
    EXPECT_EQ (v.displayPrepares, 0);
    EXPECT_EQ (v.getDisplayWidth(), 120);
    EXPECT_EQ (v.getDisplayHeight(), 40);
    EXPECT_TRUE (v.isProcessingActive());
    EXPECT_FALSE (v.isDisplayActive());
}

TEST (VisualisationStages, PaintAndUpdatesRespectTheFlagsAndVisibility)
{
    Probe v;
    prepareVisualiser (v, 20, 20);

    // Invisible: no post from the timer, no processing, no drawing asked.
    v.hiResTimerCallback();
    EXPECT_FALSE (v.isUpdatePending());
    v.handleAsyncUpdate();
    EXPECT_EQ (v.processed, 0);

    v.setVisible (true);
    v.hiResTimerCallback();
    EXPECT_TRUE (v.isUpdatePending());
    // Takes back the posted update, so the direct call below is the one that counts.
    v.cancelPendingUpdate();
    v.handleAsyncUpdate();
    EXPECT_EQ (v.processed, 1);

    renderComponent (v);
    EXPECT_EQ (v.draws, 1);

    v.setVisualisationEnabled (false);
    v.handleAsyncUpdate();
    EXPECT_EQ (v.processed, 1);
    v.setVisualisationEnabled (true);

    v.releaseDisplay();
    const auto image = renderComponent (v);
    EXPECT_EQ (v.draws, 1);
    // Drawing fills the area with opaque red, so an alpha of 0 shows that paint left the image
    // untouched.
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}

//==============================================================================
TEST (VisualisationMasterClock, DrivesVisibleVisualisersInPlaceOfTheirTimers)
{
    Probe shown, hidden;
    prepareVisualiser (shown, 10, 10);
    prepareVisualiser (hidden, 10, 10);
    shown.setVisible (true);
    shown.startDisplayTimer();
    ASSERT_TRUE (shown.isTimerRunning());

    AudioVisualisationMasterClock clock;
    clock.addComponent (&shown);
    clock.addComponent (&hidden);
    // Joining a clock stops the component's own timer; otherwise it would be updated from two
    // sides.
    EXPECT_FALSE (shown.isTimerRunning());
    EXPECT_EQ (shown.getMasterClock(), &clock);

    // Re-preparing the display leaves the timer to the clock.
    shown.prepareDisplay();
    EXPECT_FALSE (shown.isTimerRunning());

    clock.handleAsyncUpdate();
    EXPECT_EQ (shown.processed, 1);
    // The hidden visualiser is registered all the same: the clock checks visibility at each
    // update, not when a component is added.
    EXPECT_EQ (hidden.processed, 0);

    shown.setVisualisationEnabled (false);
    clock.handleAsyncUpdate();
    EXPECT_EQ (shown.processed, 1);
    shown.setVisualisationEnabled (true);

    clock.removeComponent (&shown);
    EXPECT_EQ (shown.getMasterClock(), nullptr);
    // Leaving the clock hands the component back to its own timer, so it goes on updating.
    EXPECT_TRUE (shown.isTimerRunning());
    EXPECT_EQ (clock.getNumComponents(), 1);
}

TEST (VisualisationMasterClock, NeverReachesADestroyedVisualiser)
{
    AudioVisualisationMasterClock clock;
    auto doomed = std::make_unique<Probe>();
    Probe survivor;

    for (auto* v : { doomed.get(), &survivor })
    {
        prepareVisualiser (*v, 10, 10);
        v->setVisible (true);
        clock.addComponent (v);
    }

    doomed.reset();
    // The destroyed visualiser has left the clock's list by itself; a pointer kept there would be
    // followed by the update below.
    EXPECT_EQ (clock.getNumComponents(), 1);
    EXPECT_TRUE (clock.containsComponent (&survivor));

    clock.handleAsyncUpdate();
    EXPECT_EQ (survivor.processed, 1);
}

TEST (VisualisationMasterClock, AVisualiserOutlivingItsClockFallsBackToItsOwnTimer)
{
    Probe v;
    prepareVisualiser (v, 10, 10);

    {
        AudioVisualisationMasterClock first, second;
        first.addComponent (&v);
        second.addComponent (&v);
        // A visualiser belongs to one clock at a time, so joining the second takes it out of the
        // first.
        EXPECT_EQ (first.getNumComponents(), 0);
        EXPECT_EQ (v.getMasterClock(), &second);
        EXPECT_FALSE (v.isTimerRunning());
    }

    EXPECT_EQ (v.getMasterClock(), nullptr);
    EXPECT_TRUE (v.isTimerRunning());
}

//==============================================================================
TEST (BallisticsClock, CountsDisplayFramesOfElapsedTime)
{
    juce::varo::BallisticsClock clock;
    EXPECT_EQ (clock.advance (5000.0, 60.0), 1.0); // the first update is one frame
    // 50 ms at 60 frames a second are 50 * 60 / 1000 = 3 frames.
    EXPECT_NEAR (clock.advance (5050.0, 60.0), 3.0, 1.0e-9);
    EXPECT_EQ (clock.advance (5050.0, 60.0), 0.0);
    EXPECT_EQ (clock.advance (4000.0, 60.0), 0.0); // a clock going back counts nothing
    // Makes the next update count as the first again. Without it the jump to 9000 would come out
    // as hundreds of frames.
    clock.reset();
    EXPECT_EQ (clock.advance (9000.0, 60.0), 1.0);
}

TEST (BallisticsClock, OneStepOfSeveralFramesEqualsThatManySteps)
{
    for (auto dualPath : { false, true })
    {
        juce::varo::MeterBallistics once, stepwise;

        for (auto* b : { &once, &stepwise })
        {
            b->rate = 60.0;
            b->attackMs = 1.0f;
            b->releaseMs = 900.0f;
            b->secondReleaseMs = 300.0f;
            b->dualPath = dualPath;
            b->setNumChannels (1);
            // The coefficients follow from the rate and times set above, so they are worked out
            // after those.
            b->updateCoefficients();
            b->reset (0.8f);
        }

        // Going from 0.8 down to 0.1 exercises the release. Each step starts from the level the
        // last one left, so four frames at once cannot be had by multiplying the drop of a single
        // step.
        juce::varo::BallisticsClock::step (once, 0, 0.1f, 4.0);

        for (int i = 0; i < 4; ++i)
            stepwise.processSample (0, 0.1f);

        EXPECT_NEAR (once.state[0], stepwise.state[0], 1.0e-6f) << (dualPath ? "dual path" : "single path");
    }
}
