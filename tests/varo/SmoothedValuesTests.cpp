/*
 * Checks two value smoothers by stepping them one sample at a time and by applying them as gains
 * to audio blocks. Shared ramp rules run as typed tests through two thin adapters, while the shape
 * of each curve, the channel handling and the reciprocal mode have tests of their own. Most tests
 * call reset to fix the ramp length and then set a target, which starts the ramp. Where a ramp
 * must begin at a known value, the target is set before the reset, because the reset settles the
 * smoother on it. Block tests feed in samples of 1, so the output is the gain itself.
 */
#include "varo/dsp/LinearSmoothedValues.h"
#include "varo/dsp/MultiplicativeSmoothedValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using juce::varo::LinearSmoothedValues;
using juce::varo::MultiplicativeSmoothedValues;

namespace
{
// One interface over both smoothers, so every ramp property is checked on both.
struct Linear
{
    LinearSmoothedValues s;
    // One channel is enough here, since next() reads channel 0 only.
    void reset (double rate, double seconds) { s.reset (rate, seconds, 1); }
    void setTarget (float v) { s.setTargetValue (v); }
    float next() { return s.getNextValue (0); }
};

struct Multiplicative
{
    MultiplicativeSmoothedValues s;
    void reset (double rate, double seconds) { s.reset (rate, seconds); }
    void setTarget (float v) { s.setTargetValue (v); }
    float next() { return s.getNextValue (0); }
};

// Steps until the output first equals the target exactly (0 = at once).
template <typename Smoother>
int stepsToTarget (Smoother& smoother, float target, int limit)
{
    // Setting the target starts the ramp, so the caller must have chosen the ramp length with
    // reset beforehand.
    smoother.setTarget (target);

    for (int i = 0; i < limit; ++i)
        if (smoother.next() == target)
            return i;

    // The target was not met within limit steps; -1 cannot be mistaken for a step index, which
    // starts at 0.
    return -1;
}

template <typename Smoother>
class RampTest : public ::testing::Test
{
};

using SmootherTypes = ::testing::Types<Linear, Multiplicative>;
// Each TYPED_TEST below runs once per listed adapter, which it sees as TypeParam, so a further
// smoother needs only an adapter and an entry in this list.
TYPED_TEST_SUITE (RampTest, SmootherTypes);
} // namespace

TYPED_TEST (RampTest, RampLengthIsFloorOfRateTimesTime)
{
    struct Case
    {
        double sampleRate, seconds;
        int expectedSteps;
    };

    const Case cases[] = {
        { 44100.0, 0.05, 2205 },
        { 48000.0, 0.05, 2400 },
        { 96000.0, 0.005, 480 },
        { 22050.0, 0.0011, 24 }, // 24.255 samples
        { 44100.0, 1.0e-5, 0 }, // under one sample: a jump
    };

    for (const auto& c : cases)
    {
        TypeParam smoother;
        smoother.reset (c.sampleRate, c.seconds);
        // steps counted from 1: the n-th value is the first to equal the target
        const auto steps = stepsToTarget (smoother, 0.75f, 100000);
        // The helper counts from 0, so a 2205-step ramp reports 2204. A jump reports 0 as well,
        // because its first value already equals the target.
        const auto expected = c.expectedSteps == 0 ? 0 : c.expectedSteps - 1;
        EXPECT_EQ (steps, expected) << c.sampleRate << " Hz, " << c.seconds << " s";
    }
}

TYPED_TEST (RampTest, LandsExactlyOnTheTargetAndStaysThere)
{
    // Neighbouring targets must differ: a repeated one would start no ramp, and the checks for an
    // early arrival would fail at step 1.
    const float targets[] = { 1.0f, 0.3f, -2.5f, 1.0e-3f, 123.456f };

    TypeParam smoother;
    smoother.reset (1000.0, 0.037); // 37 steps

    for (const auto target : targets)
    {
        smoother.setTarget (target);

        for (int i = 0; i < 36; ++i)
            EXPECT_NE (smoother.next(), target) << "reached " << target << " early at step " << i + 1;

        // The first of these five reads is step 37, the end of the ramp; the other four show that
        // the value holds. The next target then ramps from this settled value.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (smoother.next(), target);
    }
}

TYPED_TEST (RampTest, SettingTheSameTargetAgainDoesNotRestartTheRamp)
{
    TypeParam reference, retargeted;

    for (auto* s : { &reference, &retargeted })
    {
        s->reset (1000.0, 0.02);
        s->setTarget (1.0f);
    }

    // Twenty steps cover the whole ramp, 1000 Hz x 0.02 s, so the end is compared too.
    for (int i = 0; i < 20; ++i)
    {
        // Seven values have been read by now. A restart would spread the remaining distance over
        // 20 fresh steps, and the two smoothers would part from step 8 on.
        if (i == 7)
            retargeted.setTarget (1.0f);

        EXPECT_EQ (retargeted.next(), reference.next()) << "step " << i + 1;
    }
}

TYPED_TEST (RampTest, ResetSnapsToTheTarget)
{
    TypeParam smoother;
    smoother.reset (1000.0, 0.1);
    smoother.setTarget (0.6f);
    smoother.next();
    // Only one of 100 steps has been taken, so the reset has to drop the other 99 for the next
    // value to be 0.6.
    smoother.reset (1000.0, 0.1);
    EXPECT_EQ (smoother.next(), 0.6f);
}

TEST (LinearSmoothedValues, RampMovesInEqualSteps)
{
    struct Case
    {
        float from, to;
        int steps;
    };

    const Case cases[] = { { 0.0f, 1.0f, 8 }, { 2.0f, -1.0f, 30 }, { 0.5f, 0.25f, 441 } };

    for (const auto& c : cases)
    {
        LinearSmoothedValues s;
        s.setTargetValue (c.from); // no ramp length yet: a jump
        s.reset (1000.0, c.steps / 1000.0, 1);
        // The length comes from a floating-point product that is cut to a whole number, so it is
        // confirmed before the loop relies on it.
        ASSERT_EQ (s.getRampLengthInSamples(), c.steps);
        s.setTargetValue (c.to);

        for (int i = 1; i <= c.steps; ++i)
        {
            // From 2 to -1 in 30 steps, step 10 gives 2 - 3 x 10 / 30 = 1. The tolerance grows
            // with the step count to leave room for rounding that adds up.
            const auto expected = c.from + (c.to - c.from) * (float) i / (float) c.steps;
            EXPECT_NEAR (s.getNextValue (0), expected, 1.0e-5f * c.steps) << "step " << i;
        }

        EXPECT_EQ (s.getNextValue (0), c.to);
    }
}

TEST (MultiplicativeSmoothedValues, RampClimbsEightyDecibelsLinearlyInDecibels)
{
    struct Case
    {
        float from, to;
        int steps;
    };

    const Case cases[] = { { 0.0f, 1.0f, 100 }, { 1.0f, 0.25f, 2205 }, { -3.0f, 5.0f, 64 } };

    for (const auto& c : cases)
    {
        MultiplicativeSmoothedValues s;
        s.setTargetValue (c.from);
        s.reset (1000.0, c.steps / 1000.0);
        s.setTargetValue (c.to);

        // Stops one step short, because the last step must equal the target exactly and is checked
        // after the loop.
        for (int i = 1; i < c.steps; ++i)
        {
            // fraction of the distance covered: -80 dB at the start, 0 dB at the end
            const auto fraction = 1.0e-4 * std::pow (100.0, 2.0 * i / c.steps);
            // The curve scales the distance, not the value, so ramps may start at zero or cross
            // it. From -3 to 5, step 32 of 64 has fraction 0.01 and gives -3 + 8 x 0.01 = -2.92.
            const auto expected = c.from + (c.to - c.from) * fraction;
            EXPECT_NEAR (s.getNextValue (0), expected, 1.0e-4 * std::abs (c.to - c.from) * (1.0 + fraction * 10.0)) << "step " << i;
        }

        EXPECT_EQ (s.getNextValue (0), c.to);
    }
}

TEST (MultiplicativeSmoothedValues, HalfWayInTimeIsMinusFortyDecibelsOfTheDistance)
{
    MultiplicativeSmoothedValues s;
    s.reset (48000.0, 0.05);
    s.setTargetValue (1.0f);
    float value = 0.0f;

    // The ramp is 48000 x 0.05 = 2400 steps long, so this stops at its middle. It runs from 0 to
    // 1, so the value read is also the fraction covered, here 0.01.
    for (int i = 0; i < 1200; ++i)
        value = s.getNextValue (0);

    EXPECT_NEAR (20.0 * std::log10 (value), -40.0, 0.01);
}

TEST (LinearSmoothedValues, ChangingTheChannelCountGivesEveryChannelTheOldFirstTarget)
{
    LinearSmoothedValues s;
    s.reset (1000.0, 0.01, 2);
    s.setTargetValue (0.4f);
    // The ramp to 0.4 has not advanced when the count changes from 2 to 4, yet all four channels
    // must read 0.4 at once.
    s.reset (1000.0, 0.01, 4);

    ASSERT_EQ (s.getNumChannels(), 4);

    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ (s.getNextValue (ch), 0.4f) << "channel " << ch;

    // A new target must start a ramp on the added channels 2 and 3 as well as on the first two.
    s.setTargetValue (0.0f);

    for (int ch = 0; ch < 4; ++ch)
        EXPECT_TRUE (s.isSmoothing (ch)) << "channel " << ch;
}

namespace
{
struct BlockCase
{
    int smootherChannels, blockChannels;
};

std::vector<std::vector<float>> ones (int channels, int samples)
{
    return std::vector<std::vector<float>> ((size_t) channels, std::vector<float> ((size_t) samples, 1.0f));
}

// The block only refers to the samples through pointers, so both vectors must outlive it and must
// not be resized meanwhile. At least one channel is required, and all must be as long as the
// first.
juce::dsp::AudioBlock<float> blockOf (std::vector<std::vector<float>>& data, std::vector<float*>& pointers)
{
    pointers.clear();

    for (auto& channel : data)
        pointers.push_back (channel.data());

    return { pointers.data(), pointers.size(), data.front().size() };
}
} // namespace

TEST (LinearSmoothedValues, OneRampDrivesEveryChannelOneStepPerSample)
{
    LinearSmoothedValues s;
    s.reset (1000.0, 0.016, 1); // 16 steps
    s.setTargetValue (1.0f);

    auto data = ones (2, 24);
    std::vector<float*> pointers;
    s.applyGain (blockOf (data, pointers));

    for (size_t i = 0; i < 24; ++i)
    {
        // The first sample is already one step in: sample 0 gets 1/16, sample 15 gets 1, and the
        // last 8 hold the target. Equal channels show that the second one does not advance the
        // ramp again.
        const auto expected = i < 16 ? (float) (i + 1) / 16.0f : 1.0f;
        EXPECT_NEAR (data[0][i], expected, 1.0e-6f) << "sample " << i;
        EXPECT_EQ (data[1][i], data[0][i]) << "sample " << i;
    }
}

TEST (LinearSmoothedValues, BlockChannelsWithoutARampAreLeftAlone)
{
    // With several ramps, channels pair up by index: 2 ramps on 3 channels leave the third at 1,
    // and a spare third ramp on 2 channels has no effect.
    const BlockCase cases[] = { { 2, 3 }, { 3, 2 }, { 1, 1 } };

    for (const auto& c : cases)
    {
        LinearSmoothedValues s;
        s.setTargetValue (0.5f);
        s.reset (1000.0, 0.004, c.smootherChannels);

        auto data = ones (c.blockChannels, 8);
        std::vector<float*> pointers;
        s.applyGain (blockOf (data, pointers));

        for (int ch = 0; ch < c.blockChannels; ++ch)
            for (auto v : data[(size_t) ch])
                EXPECT_EQ (v, ch < c.smootherChannels ? 0.5f : 1.0f) << c.smootherChannels << " ramps, " << c.blockChannels << " channels, channel " << ch;
    }
}

TEST (SmoothedValues, BlockGainFollowsTheRampAcrossBlocksAndThenHoldsTheTarget)
{
    // a 10-step ramp applied in blocks of 4: 4 + 4 + 2 ramping samples, then the target
    LinearSmoothedValues linear, linearReference;
    MultiplicativeSmoothedValues multiplicative, multiplicativeReference;

    linear.reset (1000.0, 0.01, 1);
    linearReference.reset (1000.0, 0.01, 1);
    multiplicative.reset (1000.0, 0.01);
    multiplicativeReference.reset (1000.0, 0.01);

    for (auto* s : { &linear, &linearReference })
        s->setTargetValue (2.0f);
    for (auto* s : { &multiplicative, &multiplicativeReference })
        s->setTargetValue (2.0f);

    for (int block = 0; block < 4; ++block)
    {
        float a[4] = { 1.0f, 1.0f, 1.0f, 1.0f }, b[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        linear.applyGain (a, 4, 0);
        multiplicative.applyGain (b, 4, 0);

        for (int i = 0; i < 4; ++i)
        {
            // Exact equality is intended: the block path must yield the same floats as single
            // steps, including in block 2, where the ramp ends after two samples.
            EXPECT_EQ (a[i], linearReference.getNextValue (0)) << "block " << block << " sample " << i;
            EXPECT_EQ (b[i], multiplicativeReference.getNextValue (0)) << "block " << block << " sample " << i;
        }
    }

    EXPECT_FALSE (linear.isSmoothing (0));
    EXPECT_FALSE (multiplicative.isSmoothing (0));
}

TEST (SmoothedValues, ReciprocalGainDividesByTheValue)
{
    // idle (vector multiply) and ramping paths, mono and stereo blocks
    for (const auto channels : { 1, 2 })
    {
        for (const auto ramping : { false, true })
        {
            LinearSmoothedValues linear;
            MultiplicativeSmoothedValues multiplicative;
            linear.setUseReciprocal (true);
            multiplicative.setUseReciprocal (true);

            linear.reset (1000.0, 0.004, 1);
            multiplicative.reset (1000.0, 0.004);
            linear.setTargetValue (ramping ? 4.0f : 2.0f);
            multiplicative.setTargetValue (ramping ? 4.0f : 2.0f);
            // This second reset ends the ramp just started, so both smoothers sit settled at 4 or
            // 2 before any audio is processed.
            linear.reset (1000.0, 0.004, 1);
            multiplicative.reset (1000.0, 0.004);

            if (ramping)
            {
                linear.setTargetValue (2.0f);
                multiplicative.setTargetValue (2.0f);
            }

            auto a = ones (channels, 16), b = ones (channels, 16);
            std::vector<float*> pa, pb;
            linear.applyGain (blockOf (a, pa));
            multiplicative.applyGain (blockOf (b, pb));

            for (int ch = 0; ch < channels; ++ch)
            {
                // after the 4-step ramp both have reached 2: the block is halved
                for (size_t i = 4; i < 16; ++i)
                {
                    EXPECT_FLOAT_EQ (a[(size_t) ch][i], 0.5f) << channels << " channels, ramping " << ramping;
                    EXPECT_FLOAT_EQ (b[(size_t) ch][i], 0.5f) << channels << " channels, ramping " << ramping;
                }

                if (ramping)
                {
                    // The first linear step goes from 4 to 3.5, so the gain is 1 / 3.5, about
                    // 0.286, between 1/4 at the start and 1/2 at the end.
                    EXPECT_GT (a[(size_t) ch][0], 0.25f);
                    EXPECT_LT (a[(size_t) ch][0], 0.5f);
                }
            }
        }
    }
}
