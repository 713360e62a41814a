/*
 * Checks how MasterAnimator's timer drives registered meters through the message thread. A tick
 * leaves an update pending, and the update drains and repaints the listed meters once the message
 * loop runs. The tests therefore alternate between ticking, by timer or by a direct
 * hiResTimerCallback call, and running the loop for a while. CountingMeter records drains and
 * repaints, which show how many updates arrived and whom they reached.
 */
#include "varo/gui/MasterAnimator.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using juce::varo::MasterAnimator;
using juce::varo::VolumeMeter;

namespace
{
/** Counts the repaints of the whole component it is attached to. */
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (int& count) : repaints (count) {}
    void paint (juce::Graphics&) override {}
    // Returning true lets the repaint carry on as usual; false would stop it at the cached image.
    bool invalidateAll() override { return ++repaints > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}
    int& repaints;
};

/** A meter that counts its drains (each updateFromFifo reads the drain clock
    once) and its repaints. */
struct CountingMeter : VolumeMeter
{
    CountingMeter()
    {
        prepare (44100.0);
        setRefreshRate (62.5);
        setSize (12, 100);
        setVisible (true);
        // The component takes ownership of the image, which writes to this meter's own counter.
        setCachedComponentImage (new RepaintCounter (repaints));
        repaints = 0; // attaching it repaints once
    }

    double getDrainClockMs() const override
    {
        ++drains;
        return VolumeMeter::getDrainClockMs();
    }

    // Fills both channels with a constant, so the peak equals level. It shows up in getPeak once
    // the FIFO has been drained.
    void pushLevel (float level)
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), level, 256);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), level, 256);
        pushSamples (juce::dsp::AudioBlock<float> (block));
    }

    // Mutable because the count goes up inside a const override.
    mutable int drains = 0;
    int repaints = 0;
};

// Pending updates are delivered while this runs, so drains can be counted on only after calling
// it.
void runMessageLoopFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (MasterAnimator, RegisteredMetersAreDrainedEveryPeriod)
{
    CountingMeter once, twice;
    MasterAnimator clock;
    clock.components.add (&once);
    clock.components.add (&twice);
    clock.components.add (&twice);

    once.pushLevel (0.5f);
    twice.pushLevel (0.25f);

    clock.startTimer (16);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    runMessageLoopFor (800);
    clock.stopTimer();
    // Uses the time really spent, since the loop may overrun its 800 ms.
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    runMessageLoopFor (50); // a last pending update

    // At most one update per tick; a busy machine may run fewer.
    const auto ticks = elapsed / 16.0;
    // With 800 ms elapsed there are 50 ticks, so between 12 and 52 drains pass.
    EXPECT_LE (once.drains, (int) ticks + 2);
    EXPECT_GE (once.drains, (int) (ticks * 0.25));
    EXPECT_EQ (twice.drains, 2 * once.drains); // listed twice, drained twice per update
    EXPECT_EQ (once.repaints, once.drains);
    EXPECT_EQ (twice.repaints, twice.drains);

    EXPECT_NEAR (once.getPeak (0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (twice.getPeak (1), 0.25f, 1.0e-6f);
}

TEST (MasterAnimator, WithNoMetersTheClockJustTicks)
{
    MasterAnimator clock;
    clock.startTimer (2);
    runMessageLoopFor (100);
    EXPECT_TRUE (clock.isTimerRunning());
    clock.stopTimer();
}

TEST (MasterAnimator, ABlockedMessageThreadGetsOneUpdateNotABacklog)
{
    CountingMeter meter;
    MasterAnimator clock;
    clock.components.add (&meter);

    clock.startTimer (16);
    // The message thread sleeps here, so the ticks pile up with nobody to handle them. The timer
    // stops before the loop runs, which leaves the pending update as the sole source of a drain.
    std::this_thread::sleep_for (std::chrono::milliseconds (100)); // about six ticks
    clock.stopTimer();

    runMessageLoopFor (100);
    EXPECT_EQ (meter.drains, 1);
}

TEST (MasterAnimator, MetersLeavingWhileAnUpdateIsPendingAreNotTouched)
{
    auto unregistered = std::make_unique<CountingMeter>();
    auto deleted = std::make_unique<CountingMeter>();
    CountingMeter staying;

    MasterAnimator clock;
    clock.components.add (unregistered.get());
    clock.components.add (deleted.get());
    clock.components.add (&staying);

    // Called by hand with no timer running, so exactly one update is pending while the list
    // changes.
    clock.hiResTimerCallback(); // a tick: the update is now pending

    clock.components.removeFirstMatchingValue (unregistered.get());
    deleted.reset(); // gone without unregistering

    runMessageLoopFor (50);
    EXPECT_EQ (unregistered->drains, 0);
    EXPECT_EQ (staying.drains, 1);
    // Three were added and one removed: the deleted meter's entry is still listed, and the update
    // had to pass over it.
    EXPECT_EQ (clock.components.size(), 2);
}

TEST (MasterAnimator, RegistrationChurnWhileTheClockRunsFast)
{
    // The timer thread never touches the list; whatever the message thread does
    // to it between updates is safe.
    MasterAnimator clock;
    CountingMeter resident;
    clock.components.add (&resident);
    clock.startTimer (1);

    const auto end = juce::Time::getMillisecondCounter() + 300;
    int rounds = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        auto visitor = std::make_unique<CountingMeter>();
        clock.components.add (visitor.get());
        runMessageLoopFor (2);

        // Even rounds unregister the visitor before it is destroyed; odd rounds leave its entry
        // behind, so the list gathers dead entries while updates go on.
        if ((rounds++ & 1) == 0)
            clock.components.removeFirstMatchingValue (visitor.get());
    }

    clock.stopTimer();
    runMessageLoopFor (20);

    EXPECT_GT (resident.drains, 10);
    EXPECT_GT (rounds, 10);
}

TEST (MasterAnimator, DestroyingTheClockKeepsTheMetersAndCancelsTheUpdate)
{
    CountingMeter first, second;
    first.pushLevel (0.5f);

    {
        MasterAnimator clock;
        clock.components.add (&first);
        clock.components.add (&second);
        clock.startTimer (16);
        runMessageLoopFor (100);
        // Without this tick the timer might have nothing outstanding when the scope ends, and the
        // cancelling would go untested.
        clock.hiResTimerCallback(); // pending when the clock goes
    }

    // Read once the clock is gone, so a later rise could come only from an update that outlived
    // it.
    const auto drainsAtClose = first.drains;
    runMessageLoopFor (100);

    EXPECT_EQ (first.drains, drainsAtClose);
    EXPECT_EQ (second.drains, drainsAtClose);

    // Both meters still work as before.
    EXPECT_NEAR (first.getPeak (0), 0.5f, 1.0e-6f);
    // Higher than the earlier 0.5, so a peak still held from before cannot pass for the new one.
    // Draining by hand replaces the clock.
    first.pushLevel (0.75f);
    first.updateFromFifo();
    EXPECT_NEAR (first.getPeak (0), 0.75f, 1.0e-6f);
}
