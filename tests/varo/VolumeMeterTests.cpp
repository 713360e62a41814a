#include "varo/dsp/AttackReleaseBallistics.h"
#include "varo/dsp/MeterBallistics.h"
#include "varo/dsp/VolumeMeter.h"

#include "support/ImageCoverage.h"
#include "support/SyntheticMouseEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using juce::varo::AttackReleaseBallistics;
using juce::varo::MeterBallistics;
using juce::varo::VolumeMeter;

namespace
{
// exp (-2 pi 1000 / (rate ms)) worked out by hand for the rates and times used here.
constexpr float release1000At62_5 = 0.9043571f;
constexpr float releaseDbPerFrame = -0.8732009f;

float toDb (float gain) { return 20.0f * std::log10 (gain); }

/** A meter whose drains read a clock the test moves: a descheduled test thread
    can never pass for a display that was away, and a real gap needs no sleep.
*/
struct ManualClockMeter : VolumeMeter
{
    double getDrainClockMs() const override { return nowMs; }

    double nowMs = 1000.0;
};

/** Two-channel meter at 44.1 kHz, updated 62.5 times a second as the product does. */
struct MeterFixture
{
    static constexpr int frameSamples = 706; // one 16 ms frame at 44.1 kHz
    static constexpr double frameMs = 16.0;

    MeterFixture()
    {
        meter.prepare (44100.0);
        meter.setRefreshRate (62.5);
        meter.updateFromFifo(); // a drain has just run: nothing counts as stale
    }

    int push (float left, float right, int numSamples = frameSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), left, numSamples);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), right, numSamples);
        return meter.pushSamples (juce::dsp::AudioBlock<float> (block));
    }

    int frame (float left, float right)
    {
        push (left, right);
        meter.nowMs += frameMs;
        return meter.updateFromFifo();
    }

    ManualClockMeter meter;
};
} // namespace

TEST (MeterBallistics, CoefficientsFollowTheTimeConstant)
{
    struct Case
    {
        double rate;
        float ms;
        float expected;
    };

    const Case cases[] = {
        { 62.5, 1000.0f, release1000At62_5 },
        { 62.5, 500.0f, 0.8178618f },
        { 60.0, 1000.0f, 0.9005769f },
        { 30.0, 250.0f, 0.4326795f },
        { 62.5, 10.0f, 4.305223e-5f },
        { 62.5, 1.0f, 0.0f }, // 2e-44: an immediate rise
        { 62.5, 0.0f, 0.0f },
        { 0.0, 1000.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MeterBallistics::calculateCoefficient (c.rate, c.ms), c.expected, 1.0e-6f)
            << c.rate << " Hz, " << c.ms << " ms";
}

TEST (MeterBallistics, DualPathFallsAsTheSumOfTwoReleases)
{
    MeterBallistics b;
    b.rate = 62.5;
    b.attackMs = 1.0f;
    b.releaseMs = 1000.0f;
    b.secondReleaseMs = 500.0f;
    b.dualPath = true;
    b.setNumChannels (1);
    b.updateCoefficients();
    b.reset (0.0f);

    EXPECT_NEAR (b.processSample (0, 0.5f), 1.0f, 1.0e-6f); // each path rises to 0.5

    auto a = 0.5f, c = 0.5f;

    for (int frame = 1; frame <= 20; ++frame)
    {
        a *= release1000At62_5;
        c *= 0.8178618f;
        ASSERT_NEAR (b.processSample (0, 0.0f), a + c, 1.0e-5f) << "frame " << frame;
    }
}

TEST (MeterBallistics, SnapToZeroFlushesOnlyNegligibleStates)
{
    MeterBallistics b;
    b.setNumChannels (4);
    b.state = { 1.0e-8f, -1.0e-8f, 2.0e-8f, -0.5f };
    b.state2 = { 5.0e-9f, 0.0f, 0.0f, 0.0f };
    b.snapToZero();

    EXPECT_EQ (b.state, (std::vector<float> { 0.0f, 0.0f, 2.0e-8f, -0.5f }));
    EXPECT_EQ (b.state2[0], 0.0f);
}

TEST (MeterBallistics, ChannelWithoutStatePassesThrough)
{
    MeterBallistics b;
    b.setNumChannels (2);
    EXPECT_EQ (b.processSample (2, 0.25f), 0.25f);
    EXPECT_EQ (b.processSample (-1, 0.25f), 0.25f);
}

TEST (AttackReleaseBallistics, TimesAreClampedAndCoefficientsFollow)
{
    struct Case
    {
        float attackIn, releaseIn, attackMs, releaseMs, attackCoefficient, releaseCoefficient;
    };

    const Case cases[] = {
        { 10.0f, 1000.0f, 10.0f, 1000.0f, 4.305223e-5f, release1000At62_5 },
        { 0.001f, 5.0f, 0.01f, 10.0f, 0.0f, 4.305223e-5f },
        { 5000.0f, 600000.0f, 1000.0f, 50000.0f, release1000At62_5, 0.9979914f },
    };

    for (const auto& c : cases)
    {
        AttackReleaseBallistics b;
        b.setAttackMs (c.attackIn);
        b.setReleaseMs (c.releaseIn);
        b.prepare (62.5);

        EXPECT_EQ (b.attackMs, c.attackMs);
        EXPECT_EQ (b.releaseMs, c.releaseMs);
        EXPECT_NEAR (b.attackCoefficient, c.attackCoefficient, 1.0e-6f);
        EXPECT_NEAR (b.releaseCoefficient, c.releaseCoefficient, 1.0e-6f);
        EXPECT_EQ (b.state, (std::vector<float> { 0.0f, 0.0f }));
    }
}

TEST (VolumeMeterBallistics, AttackIsInstantAtTheProductFrameRate)
{
    MeterFixture f;
    f.frame (0.5f, 0.125f);

    EXPECT_FLOAT_EQ (f.meter.getLevel (0), 0.5f);
    EXPECT_FLOAT_EQ (f.meter.getLevel (1), 0.125f);
    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.5f);
}

TEST (VolumeMeterBallistics, ReleaseFallsAboutNineTenthsOfADecibelPerFrame)
{
    MeterFixture f;

    // A 1 kHz tone at 0 dBFS, then silence.
    juce::AudioBuffer<float> tone (2, MeterFixture::frameSamples);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) i / 44100.0f));
    tone.copyFrom (1, 0, tone, 0, 0, tone.getNumSamples());
    f.meter.pushSamples (juce::dsp::AudioBlock<float> (tone));
    f.meter.updateFromFifo();

    const auto start = f.meter.getLevel (0);
    EXPECT_GT (start, 0.99f);

    auto previous = start;

    for (int frame = 1; frame <= 60; ++frame)
    {
        f.frame (0.0f, 0.0f);
        const auto level = f.meter.getLevel (0);
        ASSERT_NEAR (toDb (level) - toDb (previous), releaseDbPerFrame, 1.0e-3f) << "frame " << frame;
        previous = level;
    }

    EXPECT_NEAR (toDb (previous) - toDb (start), 60.0f * releaseDbPerFrame, 0.02f);

    // Frames without audio leave the display alone.
    f.meter.updateFromFifo();
    EXPECT_EQ (f.meter.getLevel (0), previous);
}

TEST (VolumeMeterBallistics, TimeConstantIsAbout159Ms)
{
    MeterFixture f;
    f.frame (1.0f, 1.0f);

    for (int frame = 0; frame < 10; ++frame)
        f.frame (0.0f, 0.0f);

    // 10 frames = 160 ms; exp (-160 / 159.15)
    EXPECT_NEAR (f.meter.getLevel (0), 0.36593f, 1.0e-4f);
}

TEST (VolumeMeterBallistics, HoldKeepsTheHighestPeak)
{
    MeterFixture f;

    struct Step
    {
        float in, peak, hold;
    };

    const Step steps[] = { { 0.2f, 0.2f, 0.2f }, { -0.7f, 0.7f, 0.7f }, { 0.3f, 0.3f, 0.7f }, { 0.05f, 0.05f, 0.7f }, { 0.0f, 0.0f, 0.7f } };

    for (const auto& s : steps)
    {
        f.frame (s.in, 0.0f);
        EXPECT_FLOAT_EQ (f.meter.getPeak (0), s.peak) << s.in;
        EXPECT_FLOAT_EQ (f.meter.getHold (0), s.hold) << s.in;
        EXPECT_EQ (f.meter.getHold (1), 0.0f);
    }
}

TEST (VolumeMeterBallistics, PeakOfExactlyFullScaleSetsClip)
{
    struct Case
    {
        float left, right;
        bool clips;
    };

    const Case cases[] = {
        { 0.999f, 0.0f, false },
        { 1.0f, 0.0f, true },
        { 0.0f, -1.0f, true },
        { 1.5f, 0.0f, true },
        { std::numeric_limits<float>::infinity(), 0.0f, true },
    };

    for (const auto& c : cases)
    {
        MeterFixture f;
        f.frame (c.left, c.right);
        EXPECT_EQ (f.meter.isClipped(), c.clips) << c.left << ", " << c.right;

        // Clip stays while the audio falls back.
        f.frame (0.1f, 0.1f);
        EXPECT_EQ (f.meter.isClipped(), c.clips);
        EXPECT_TRUE (std::isfinite (f.meter.getLevel (0)));
    }
}

TEST (VolumeMeterBallistics, MouseDownClearsHoldsClipAndBallistics)
{
    MeterFixture f;
    f.frame (1.0f, 0.5f);
    ASSERT_TRUE (f.meter.isClipped());

    f.meter.mouseDown (makeMouseDownEvent (f.meter));

    EXPECT_FALSE (f.meter.isClipped());
    EXPECT_EQ (f.meter.getHold (0), 0.0f);
    EXPECT_EQ (f.meter.getHold (1), 0.0f);

    // The ballistics restart from zero: a silent frame no longer shows the release.
    f.frame (0.0f, 0.0f);
    EXPECT_EQ (f.meter.getLevel (0), 0.0f);
}

TEST (VolumeMeterReset, ResetLevelsEmptiesTheFifoButKeepsTheBallistics)
{
    MeterFixture f;
    f.frame (0.5f, 0.5f);
    f.push (1.0f, 1.0f); // queued, never drawn

    f.meter.reset (true, false, 0.0f);

    // Visible before the next frame, without a drain.
    EXPECT_EQ (f.meter.getLevel (0), 0.0f);
    EXPECT_EQ (f.meter.getPeak (0), 0.0f);
    EXPECT_EQ (f.meter.getHold (0), 0.0f);

    EXPECT_EQ (f.meter.updateFromFifo(), MeterFixture::frameSamples); // the queued block is discarded
    EXPECT_EQ (f.meter.getLevel (0), 0.0f);
    EXPECT_FALSE (f.meter.isClipped());

    // The release carries on from the level before the reset.
    f.frame (0.0f, 0.0f);
    EXPECT_NEAR (f.meter.getLevel (0), 0.5f * release1000At62_5, 1.0e-6f);
}

TEST (VolumeMeterReset, ResetHoldsRestartsTheBallisticsAndClearsClip)
{
    MeterFixture f;
    f.frame (1.0f, 0.5f);

    f.meter.reset (false, true, 0.0f);
    EXPECT_EQ (f.meter.getHold (0), 0.0f);
    EXPECT_FALSE (f.meter.isClipped());

    f.frame (0.0f, 0.0f);
    EXPECT_EQ (f.meter.getLevel (0), 0.0f);
    EXPECT_EQ (f.meter.getLevel (1), 0.0f);
}

TEST (VolumeMeterFifo, BlockLargerThanTheFreeSpaceQueuesOnlyWhatFits)
{
    MeterFixture f;
    EXPECT_EQ (f.push (0.25f, 0.25f, 300000), 300000);

    // The second block is 0.5 where it fits and 0.9 where it does not.
    juce::AudioBuffer<float> block (2, 100000);
    block.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 52799);
        juce::FloatVectorOperations::fill (block.getWritePointer (ch, 52799), 0.9f, 100000 - 52799);
    }

    EXPECT_EQ (f.meter.pushSamples (juce::dsp::AudioBlock<float> (block)), VolumeMeter::fifoCapacity - 1 - 300000);
    EXPECT_EQ (f.push (0.9f, 0.9f, 16), 0);

    EXPECT_EQ (f.meter.updateFromFifo(), VolumeMeter::fifoCapacity - 1);
    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.5f);
    EXPECT_FLOAT_EQ (f.meter.getPeak (1), 0.5f);

    // Space again once drained.
    EXPECT_EQ (f.push (0.1f, 0.1f, 1000), 1000);
}

TEST (VolumeMeterFifo, BlockLargerThanTheWholeFifoIsCut)
{
    MeterFixture f;
    EXPECT_EQ (f.push (0.1f, 0.1f, VolumeMeter::fifoCapacity + 1000), VolumeMeter::fifoCapacity - 1);
}

TEST (VolumeMeterFifo, MonoBlockLeavesTheSecondChannelSilent)
{
    MeterFixture f;
    f.frame (0.5f, 0.5f);
    f.meter.reset (true, false, 0.0f);

    juce::AudioBuffer<float> mono (1, 512);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.25f, 512);
    EXPECT_EQ (f.meter.pushSamples (juce::dsp::AudioBlock<float> (mono)), 512);
    f.meter.updateFromFifo();

    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.25f);
    EXPECT_EQ (f.meter.getPeak (1), 0.0f);
}

TEST (VolumeMeterFifo, UnpreparedMeterQueuesNothing)
{
    VolumeMeter meter;
    juce::AudioBuffer<float> block (2, 256);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 256);

    EXPECT_EQ (meter.getNumChannels(), 0);
    EXPECT_EQ (meter.pushSamples (juce::dsp::AudioBlock<float> (block)), 0);
    EXPECT_EQ (meter.updateFromFifo(), 0);
    EXPECT_FALSE (meter.isClipped());
}

// After the display has been away (editor closed) the queue holds old audio;
// the first frame back shows only what is recent.
TEST (VolumeMeterFifo, FirstFrameAfterALongGapIgnoresOldAudio)
{
    struct Case
    {
        const char* name;
        int gapMs;
        bool overflow;
        float peak;
        bool clips;
    };

    const Case cases[] = {
        { "one frame: every sample counts", 16, false, 1.0f, true },
        { "display stalled for under half a second: every sample counts", 450, false, 1.0f, true },
        { "long gap: only the last frames", 600, false, 0.1f, false },
        { "long gap after overflow: nothing current", 600, true, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        MeterFixture f;
        f.push (1.0f, 1.0f, 64);
        f.push (0.1f, 0.1f, c.overflow ? VolumeMeter::fifoCapacity : 44100);

        f.meter.nowMs += c.gapMs;
        f.meter.updateFromFifo();
        EXPECT_FLOAT_EQ (f.meter.getPeak (0), c.peak) << c.name;
        EXPECT_FLOAT_EQ (f.meter.getHold (0), c.peak) << c.name;
        EXPECT_EQ (f.meter.isClipped(), c.clips) << c.name;

        // The FIFO is empty afterwards either way.
        EXPECT_EQ (f.meter.updateFromFifo(), 0) << c.name;
    }
}

// Producer and consumer on two threads. Channel 0 carries a rising ramp and
// channel 1 a falling one, so the peaks of a drain are the last sample it took
// (left) and the first (right): any sample lost, discarded, repeated, torn or
// read from a slot of an earlier lap shows up at once. The display clock moves
// 16 ms per drain whatever the scheduler does, so a stalled consumer thread
// cannot pass for a closed editor whose stale audio the meter may drop.
TEST (VolumeMeterFifo, ConcurrentProducerAndConsumerLoseNothing)
{
    ManualClockMeter meter;
    meter.prepare (44100.0);
    meter.setRefreshRate (62.5);
    meter.updateFromFifo(); // the display is already running: no first-frame trim

    constexpr int maxBlock = 4096;
    constexpr std::int64_t total = 16 * (std::int64_t) VolumeMeter::fifoCapacity;

    // The producer stays this far ahead of what was drained, so every sample
    // must arrive: up to half the FIFO for the first half of the stream, then
    // a short backlog that forces a drain every few blocks.
    constexpr std::int64_t longBacklog = VolumeMeter::fifoCapacity / 2, shortBacklog = 4 * maxBlock;

    const auto rising = [] (std::int64_t k)
    { return (float) (k + 1) / (float) (total + 1); };
    const auto falling = [] (std::int64_t k)
    { return (float) (total - k) / (float) (total + 1); };

    std::atomic<std::int64_t> consumed { 0 };
    std::atomic<bool> producerDone { false };
    std::int64_t accepted = 0, offered = 0, wrongPeaks = 0, drains = 0;

    std::thread producer ([&]
                          {
        std::mt19937 random (7);
        std::uniform_int_distribution<int> blockSize (1, maxBlock);
        juce::AudioBuffer<float> block (2, maxBlock);

        while (offered < total)
        {
            const auto backlog = offered < total / 2 ? longBacklog : shortBacklog;

            while (offered - consumed.load() > backlog)
                std::this_thread::yield();

            const auto n = (int) std::min<std::int64_t> (blockSize (random), total - offered);

            for (int i = 0; i < n; ++i)
            {
                block.setSample (0, i, rising (offered + i));
                block.setSample (1, i, -falling (offered + i));
            }

            const auto queued = meter.pushSamples (juce::dsp::AudioBlock<float> (block).getSubBlock (0, (size_t) n));
            accepted += queued;
            offered += n;
        }

        producerDone = true; });

    std::thread consumer ([&]
                          {
        for (;;)
        {
            const auto done = producerDone.load();
            meter.nowMs += 16.0;
            const auto taken = meter.updateFromFifo();

            if (taken > 0)
            {
                const auto first = consumed.load();
                const auto last = first + taken - 1;
                wrongPeaks += meter.getPeak (0) != rising (last) || meter.getPeak (1) != falling (first);
                consumed.store (last + 1);
                ++drains;
            }
            else if (done)
            {
                break;
            }
        } });

    producer.join();
    consumer.join();

    EXPECT_EQ (accepted, offered);
    EXPECT_EQ (consumed.load(), total);
    EXPECT_EQ (wrongPeaks, 0);
    EXPECT_FALSE (meter.isClipped());

    // Once the short backlog rules, no drain can take more than it plus one block.
    EXPECT_GE (drains, (total / 2) / (shortBacklog + maxBlock));
}

// A panic reset comes from the audio thread while the display drains.
TEST (VolumeMeterFifo, ResetsFromTheProducerThreadDuringDrains)
{
    VolumeMeter meter;
    meter.prepare (44100.0);
    meter.setRefreshRate (62.5);

    std::atomic<bool> producerDone { false };
    std::int64_t accepted = 0, taken = 0;

    std::thread producer ([&]
                          {
        juce::AudioBuffer<float> block (2, 512);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 512);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), 0.5f, 512);

        for (int i = 0; i < 20000; ++i)
        {
            accepted += meter.pushSamples (juce::dsp::AudioBlock<float> (block));

            if (i % 7 == 0)
                meter.reset (true, i % 21 == 0, 0.0f);
        }

        meter.reset (true, false, 0.0f);
        producerDone = true; });

    std::thread consumer ([&]
                          {
        while (! producerDone.load())
            taken += meter.updateFromFifo();

        taken += meter.updateFromFifo(); });

    producer.join();
    consumer.join();

    EXPECT_EQ (taken, accepted); // every queued sample was read or discarded, none twice
    EXPECT_EQ (meter.updateFromFifo(), 0);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (meter.getLevel (ch), 0.0f);
        EXPECT_EQ (meter.getPeak (ch), 0.0f);
        EXPECT_EQ (meter.getHold (ch), 0.0f);
    }

    EXPECT_FALSE (meter.isClipped());
}

// The library's own drawing (the product draws differently).
TEST (VolumeMeterPaint, BarsFillTheirQuarterOfTheScale)
{
    struct Case
    {
        bool vertical, reduction;
        float db;
        float expectedLength; // of the 482 px bar
    };

    const Case cases[] = {
        { true, false, -48.0f, 0.25f * 482.0f },
        { true, false, -18.0f, 0.5f * 482.0f },
        { true, false, -6.0f, 0.75f * 482.0f },
        { true, false, 0.0f, 482.0f },
        { true, false, -90.0f, 0.0f },
        { true, true, -18.0f, 0.25f * 482.0f },
        { true, true, -8.0f, 0.5f * 482.0f },
        { true, true, -30.0f, 0.0f },
        { false, false, -6.0f, 0.75f * 482.0f },
        { false, true, -18.0f, 0.5f * 482.0f }, // horizontal keeps the normal scale
    };

    for (const auto& c : cases)
    {
        MeterFixture f;
        f.meter.vertical = c.vertical;
        f.meter.reductionMode = c.reduction;
        f.meter.backgroundColour = juce::Colours::transparentBlack;
        f.meter.setBounds (0, 0, c.vertical ? 50 : 490, c.vertical ? 490 : 50);
        const auto gain = juce::Decibels::decibelsToGain (c.db, -200.0f);
        f.frame (gain, gain);

        juce::Image image (juce::Image::ARGB, f.meter.getWidth(), f.meter.getHeight(), true);
        juce::Graphics g (image);
        f.meter.paint (g);

        // Bars of 19 px at 4 and 27 across, running from 4 to 486.
        const auto length = c.vertical ? paintedLengthDown (image, 10, 0, 490, 255)
                                       : paintedLengthAcross (image, 10, 0, 490, 255);
        EXPECT_NEAR (length, c.expectedLength, 0.3f) << c.vertical << c.reduction << " " << c.db;

        const auto across = c.vertical ? paintedLengthAcross (image, 485, 0, 50, 255)
                                       : paintedLengthDown (image, 5, 0, 50, 255);
        if (c.expectedLength > 0.0f && ! c.reduction)
        {
            EXPECT_NEAR (across, 38.0f, 0.01f) << c.vertical << " " << c.db;
        }

        if (c.reduction && c.vertical && c.expectedLength > 0.0f)
        {
            EXPECT_TRUE (pixelIs (image, 10, 4, f.meter.levelColour)); // hangs from the top
        }
        if (c.reduction && ! c.vertical)
        {
            EXPECT_TRUE (pixelIs (image, 485, 10, f.meter.levelColour)); // grows from the right
        }
    }
}

TEST (VolumeMeterPaint, ClipTurnsTheWholeBarToTheClipColour)
{
    MeterFixture f;
    f.meter.setBounds (0, 0, 50, 490);
    f.frame (1.0f, 0.5f);

    juce::Image image (juce::Image::ARGB, 50, 490, true);
    juce::Graphics g (image);
    f.meter.paint (g);

    EXPECT_TRUE (pixelIs (image, 10, 480, f.meter.clipColour));
    EXPECT_TRUE (pixelIs (image, 30, 480, f.meter.clipColour));
}

TEST (VolumeMeterPaint, UnpreparedMeterDrawsOnlyTheBackground)
{
    VolumeMeter meter;
    meter.backgroundColour = juce::Colours::black;
    meter.showPeakText = true;
    meter.setBounds (0, 0, 50, 490);

    juce::Image image (juce::Image::ARGB, 50, 490, true);
    juce::Graphics g (image);
    meter.paint (g);

    for (int y = 0; y < 490; y += 7)
        for (int x = 0; x < 50; x += 3)
            ASSERT_TRUE (pixelIs (image, x, y, juce::Colours::black, 0)) << x << ", " << y;
}
