#include <gtest/gtest.h>

#include "varo/dsp/DelayLine.h"
#include "varo/dsp/DelayLineSlew.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

using namespace juce::varo;

namespace
{
enum class Kernel
{
    none,
    linear,
    lagrange,
    thiran
};

const char* kernelName (Kernel k)
{
    switch (k)
    {
        case Kernel::none:
            return "None";
        case Kernel::linear:
            return "Linear";
        case Kernel::lagrange:
            return "Lagrange3rd";
        case Kernel::thiran:
            return "Thiran";
    }
    return "?";
}

/** Runs body on a prepared line of the chosen kernel. */
template <typename Body>
void withLine (Kernel kernel, int maximumDelay, int numChannels, Body&& body)
{
    auto run = [&] (auto line)
    {
        line.prepare (44100.0, 512, numChannels);
        body (line);
    };

    switch (kernel)
    {
        case Kernel::none:
            run (DelayLine<float, DelayLineInterpolationTypes::None> (maximumDelay));
            break;
        case Kernel::linear:
            run (DelayLine<float, DelayLineInterpolationTypes::Linear> (maximumDelay));
            break;
        case Kernel::lagrange:
            run (DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd> (maximumDelay));
            break;
        case Kernel::thiran:
            run (DelayLine<float, DelayLineInterpolationTypes::Thiran> (maximumDelay));
            break;
    }
}

/** One push and one pop per input sample, both advancing. */
template <typename Line>
std::vector<float> runThrough (Line& line, const std::vector<float>& input, float delay, int channel = 0)
{
    std::vector<float> output;
    output.reserve (input.size());

    for (auto x : input)
    {
        line.pushSample (channel, x);
        output.push_back (line.popSample (channel, delay));
    }

    return output;
}

std::vector<float> impulse (int length, int at = 0)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[(size_t) at] = 1.0f;
    return x;
}
} // namespace

TEST (DelayLine, CapacityIsTwoMoreThanTheMaximumDelayAndAtLeastFour)
{
    struct Case
    {
        int maximumDelay, expectedCapacity;
    };

    for (auto c : { Case { 0, 4 }, Case { 1, 4 }, Case { 2, 4 }, Case { 3, 5 }, Case { 1000, 1002 }, Case { -7, 4 } })
        EXPECT_EQ ((DelayLine<float, DelayLineInterpolationTypes::None> (c.maximumDelay).getCapacity()), c.expectedCapacity)
            << "maximum delay " << c.maximumDelay;

    EXPECT_EQ ((DelayLine<float, DelayLineInterpolationTypes::Linear>().getCapacity()), 4);
}

TEST (DelayLine, IntegerDelayMovesAnImpulseByExactlyThatManySamples)
{
    struct Case
    {
        int maximumDelay, delay;
    };

    const Case cases[] = { { 10, 0 }, { 10, 1 }, { 10, 7 }, { 1000, 100 }, { 1000, 999 }, { 1000, 1000 }, { 1000, 1001 } };

    for (auto kernel : { Kernel::none, Kernel::linear, Kernel::lagrange, Kernel::thiran })
        for (auto c : cases)
            withLine (kernel, c.maximumDelay, 1, [&] (auto& line)
                      {
                const auto out = runThrough (line, impulse (c.delay + 50, 5), (float) c.delay);

                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ (out[i], i == (size_t) (c.delay + 5) ? 1.0f : 0.0f)
                        << kernelName (kernel) << " delay " << c.delay << " at " << i; });
}

TEST (DelayLine, FractionalDelayMatchesTheAnalyticInterpolation)
{
    // Both signals are smooth polynomials of the sample index, so the expected
    // read-out of each kernel follows from its formula: Lagrange and Thiran
    // delay a ramp exactly, Lagrange also a cubic, Linear interpolates the two
    // neighbours of the read point and None drops the fraction.
    const std::function<double (double)> ramp = [] (double t)
    { return 0.01 * t; };
    const std::function<double (double)> cubic = [] (double t)
    { return std::pow (t / 100.0, 3.0); };

    auto linearOf = [] (const std::function<double (double)>& p, double t, double d)
    {
        const auto whole = std::floor (d), f = d - whole;
        return p (t - whole) + f * (p (t - whole - 1.0) - p (t - whole));
    };

    struct Case
    {
        Kernel kernel;
        const std::function<double (double)>* signal;
        float delay;
        int expectedKind; // 0 exact delay, 1 linear interpolation, 2 integer part only
        double tolerance;
    };

    const Case cases[] = {
        { Kernel::linear, &ramp, 2.5f, 0, 1.0e-5 },
        { Kernel::linear, &ramp, 10.25f, 0, 1.0e-5 },
        { Kernel::linear, &cubic, 10.25f, 1, 1.0e-5 },
        { Kernel::linear, &cubic, 0.75f, 1, 1.0e-5 },
        { Kernel::lagrange, &ramp, 0.3f, 0, 1.0e-5 },
        { Kernel::lagrange, &ramp, 2.5f, 0, 1.0e-5 },
        { Kernel::lagrange, &cubic, 3.7f, 0, 1.0e-5 },
        { Kernel::lagrange, &cubic, 40.1f, 0, 1.0e-5 },
        { Kernel::thiran, &ramp, 0.3f, 0, 1.0e-5 },
        { Kernel::thiran, &ramp, 2.5f, 0, 1.0e-5 },
        { Kernel::thiran, &ramp, 7.618f, 0, 1.0e-5 },
        { Kernel::thiran, &ramp, 30.9f, 0, 1.0e-5 },
        { Kernel::none, &ramp, 4.8f, 2, 1.0e-6 },
        // At the top of the range of a line built for 100 samples (capacity 102).
        { Kernel::lagrange, &cubic, 99.5f, 0, 1.0e-5 },
        { Kernel::lagrange, &cubic, 100.0f, 0, 1.0e-5 },
        { Kernel::linear, &ramp, 100.9f, 0, 1.0e-5 },
        { Kernel::thiran, &ramp, 100.4f, 0, 1.0e-5 },
    };

    for (const auto& c : cases)
    {
        withLine (c.kernel, 100, 1, [&] (auto& line)
                  {
            std::vector<float> input (400);
            for (size_t n = 0; n < input.size(); ++n)
                input[n] = (float) (*c.signal) ((double) n);

            const auto out = runThrough (line, input, c.delay);

            // The Thiran all-pass settles within a few dozen samples.
            for (size_t n = 150; n < out.size(); ++n)
            {
                const auto t = (double) n;
                const auto expected = c.expectedKind == 0   ? (*c.signal) (t - (double) c.delay)
                                      : c.expectedKind == 1 ? linearOf (*c.signal, t, (double) c.delay)
                                                            : (*c.signal) (t - std::floor ((double) c.delay));
                ASSERT_NEAR (out[n], expected, c.tolerance * std::max (1.0, std::abs (expected)))
                    << kernelName (c.kernel) << " delay " << c.delay << " at " << n;
            } });
    }
}

TEST (DelayLine, EdgeCaseOfTheLinearKernelIsTheMeanOfItsNeighbours)
{
    DelayLine<float, DelayLineInterpolationTypes::Linear> line (10);
    line.prepare (44100.0, 64, 1);

    float last = 0;
    for (auto x : { 1.0f, 2.0f, 3.0f, 4.0f })
    {
        line.pushSample (0, x);
        last = line.popSample (0, 2.5f, true);
    }

    EXPECT_FLOAT_EQ (last, 1.5f); // pushed 2 and 3 ticks before the 4
}

TEST (DelayLine, DelayIsClampedToTheBuffer)
{
    struct Case
    {
        float requested, expected;
    };

    DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd> line (20); // capacity 22

    for (auto c : { Case { -5.0f, 0.0f }, Case { 0.0f, 0.0f }, Case { 12.5f, 12.5f }, Case { 21.0f, 21.0f }, Case { 22.0f, 21.0f }, Case { 1.0e9f, 21.0f }, Case { std::numeric_limits<float>::quiet_NaN(), 0.0f }, Case { std::numeric_limits<float>::infinity(), 21.0f } })
    {
        line.setDelay (c.requested);
        EXPECT_EQ (line.getDelay(), c.expected) << "requested " << c.requested;
    }
}

TEST (DelayLine, EveryDelayReadsInsideTheBufferForEveryKernel)
{
    // A sweep past both ends of the range on the shortest lines, with write
    // offsets beyond the capacity; the memory holds values in [-1, 1].
    for (auto kernel : { Kernel::none, Kernel::linear, Kernel::lagrange, Kernel::thiran })
        for (int maximumDelay : { 0, 1, 5 })
            withLine (kernel, maximumDelay, 2, [&] (auto& line)
                      {
                std::minstd_rand rng (3);
                std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

                for (int n = 0; n < 2000; ++n)
                {
                    const auto delay = -2.0f + 0.0137f * (float) (n % 1000);
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        line.pushSample (ch, dist (rng), n % 7 - 2, true);
                        const auto y = line.popSample (ch, delay, true);
                        ASSERT_TRUE (std::isfinite (y));
                        // Lagrange weights sum to at most 1.625 in magnitude; the Thiran
                        // recursion may ring at tiny fractions but stays bounded.
                        ASSERT_LE (std::abs (y), kernel == Kernel::thiran ? 100.0f : 2.0f)
                            << kernelName (kernel) << " delay " << delay;
                    }
                } });
}

TEST (DelayLine, ThiranAtDelayZeroPassesTheInputUnchanged)
{
    DelayLine<float, DelayLineInterpolationTypes::Thiran> line;
    line.prepare (48000.0, 64, 2);

    std::minstd_rand rng (11);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int n = 0; n < 1000; ++n)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto x = dist (rng);
            line.pushSample (ch, x);
            ASSERT_EQ (line.popSample (ch, 0.0f), x);
        }
}

TEST (DelayLine, PositiveWriteOffsetComesOutThatManyTicksSooner)
{
    struct Case
    {
        int offset, expectedTick;
    };

    // Impulse pushed at tick 10 into a line at delay 8.
    for (auto c : { Case { 0, 18 }, Case { -2, 18 }, Case { 1, 17 }, Case { 3, 15 }, Case { 8, 10 } })
    {
        DelayLine<float, DelayLineInterpolationTypes::None> line (50);
        line.prepare (44100.0, 64, 1);
        line.setDelay (8.0f);

        int seenAt = -1;
        for (int tick = 0; tick < 40; ++tick)
        {
            line.pushSample (0, tick == 10 ? 1.0f : 0.0f, tick == 10 ? c.offset : 0, true);
            if (line.popSample (0) == 1.0f)
                seenAt = tick;
        }

        EXPECT_EQ (seenAt, c.expectedTick) << "offset " << c.offset;
    }
}

namespace
{
/** The gain the freeze fade leaves on the slot `k` places above the write position. */
double expectedFreezeGain (int k, int capacity)
{
    // Slot w + j and slot w - j are both scaled by j / 100 for j = 0 .. 99;
    // on short lines one slot can be hit several times.
    double gain = 1.0;
    for (int j = 0; j < 100; ++j)
    {
        if (j % capacity == k)
            gain *= j / 100.0;
        if (((-j % capacity) + capacity) % capacity == k)
            gain *= j / 100.0;
    }
    return gain;
}
} // namespace

TEST (DelayLine, FreezingFadesBothSidesOfTheLoopJoint)
{
    for (int capacity : { 1000, 150, 60, 4 })
    {
        DelayLine<float, DelayLineInterpolationTypes::None> line (capacity - 2);
        ASSERT_EQ (line.getCapacity(), capacity);
        line.prepare (44100.0, 64, 2);

        // Fill the whole memory with 1 and move the positions somewhere in the middle.
        for (int n = 0; n < 3 * capacity + 17; ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                line.pushSample (ch, 1.0f);
                line.popSample (ch, 0.0f);
            }

        line.setFrozen (true);
        ASSERT_TRUE (line.isFrozen());

        // Read and write positions coincide, so delay k reads the slot k above the write position.
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < capacity; ++k)
                ASSERT_NEAR (line.popSample (ch, (float) k, false), expectedFreezeGain (k, capacity), 1.0e-6)
                    << "capacity " << capacity << " slot " << k;
    }

    // The text-book figures on a long line: the joint is 0, its neighbours j / 100.
    EXPECT_DOUBLE_EQ (expectedFreezeGain (0, 1000), 0.0);
    EXPECT_DOUBLE_EQ (expectedFreezeGain (37, 1000), 0.37);
    EXPECT_DOUBLE_EQ (expectedFreezeGain (1000 - 37, 1000), 0.37);
    EXPECT_DOUBLE_EQ (expectedFreezeGain (500, 1000), 1.0);
}

TEST (DelayLine, FrozenLineLoopsItsWholeMemoryAndIgnoresInput)
{
    for (auto kernel : { Kernel::none, Kernel::linear, Kernel::lagrange, Kernel::thiran })
        for (float delay : { 3.0f, 250.5f })
            withLine (kernel, 998, 1, [&] (auto& line)
                      {
                const int capacity = line.getCapacity();
                std::minstd_rand rng (5);
                std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

                for (int n = 0; n < 1500; ++n)
                {
                    line.pushSample (0, dist (rng));
                    line.popSample (0, delay);
                }

                line.setFrozen (true);

                std::vector<float> out;
                for (int n = 0; n < 3 * capacity; ++n)
                {
                    line.pushSample (0, 100.0f); // must not reach the memory
                    out.push_back (line.popSample (0, delay));
                }

                // Thiran carries one sample of state from before the freeze; skip its settling.
                for (int n = 20; n < 2 * capacity; ++n)
                {
                    ASSERT_NEAR (out[(size_t) (n + capacity)], out[(size_t) n], 1.0e-5f)
                        << kernelName (kernel) << " delay " << delay << " at " << n;
                    ASSERT_LE (std::abs (out[(size_t) n]), 1.5f);
                } });
}

TEST (DelayLine, UnfreezeCrossfadesLiveInputInOverTenThousandWrites)
{
    constexpr int crossfade = DelayLine<float, DelayLineInterpolationTypes::None>::unfreezeCrossfadeLength;
    ASSERT_EQ (crossfade, 10000);

    DelayLine<float, DelayLineInterpolationTypes::None> line (30000);
    line.prepare (44100.0, 64, 1);

    auto tick = [&line] (float x)
    {
        line.pushSample (0, x);
        line.popSample (0, 0.0f);
    };

    for (int n = 0; n < line.getCapacity(); ++n)
        tick (1.0f);

    // Frozen writes are dropped but the write position moves, away from the faded joint.
    line.setFrozen (true);
    for (int n = 0; n < 1000; ++n)
        tick (-3.0f);

    line.setFrozen (false);
    ASSERT_FALSE (line.isFrozen());

    constexpr int writes = 10500;
    constexpr float live = 0.25f;
    for (int n = 0; n < writes; ++n)
        tick (live);

    struct Case
    {
        int write; // 1 = first write after unfreezing
        double frozenShare;
    };

    // Write k keeps (L - k + 1) / L of the frozen sample, from write L + 1 on none.
    for (auto c : { Case { 1, 1.0 }, Case { 2, 0.9999 }, Case { 5000, 0.5001 }, Case { 9999, 0.0002 }, Case { 10000, 0.0001 }, Case { 10001, 0.0 }, Case { 10500, 0.0 } })
    {
        const auto expected = 1.0 * c.frozenShare + live * (1.0 - c.frozenShare);
        EXPECT_NEAR (line.popSample (0, (float) (writes - c.write + 1), false), expected, 1.0e-6) << "write " << c.write;
    }
}

TEST (DelayLine, ResetClearsMemoryButKeepsTheFrozenState)
{
    DelayLine<float, DelayLineInterpolationTypes::Linear> line (100);
    line.prepare (44100.0, 64, 1);

    for (int n = 0; n < 200; ++n)
    {
        line.pushSample (0, 0.5f);
        line.popSample (0, 10.0f);
    }

    line.setFrozen (true);
    line.reset();
    EXPECT_TRUE (line.isFrozen());

    for (int n = 0; n < 300; ++n)
    {
        line.pushSample (0, 1.0f);
        ASSERT_EQ (line.popSample (0, 10.0f), 0.0f) << n;
    }
}

TEST (DelayLine, PrepareTwiceKeepsWorkingAndClears)
{
    DelayLine<float, DelayLineInterpolationTypes::None> line (16);
    line.prepare (44100.0, 64, 1);
    line.pushSample (0, 1.0f);
    line.popSample (0, 0.0f);

    line.prepare (96000.0, 64, 3);
    EXPECT_EQ (line.getSampleRate(), 96000.0);

    for (int ch = 0; ch < 3; ++ch)
    {
        const auto out = runThrough (line, impulse (30, 2), 9.0f, ch);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i == 11 ? 1.0f : 0.0f) << "channel " << ch << " at " << i;
    }
}

namespace
{
/** Delay of a trapezoidal one-pole low-pass, n samples after its target jumped. */
double expectedGlide (double sampleRate, double cutoffHz, double from, double to, int n)
{
    // Step response of v = (x - s) G, y = v + s, s' = y + v: the output starts
    // at G of the way and the remaining distance shrinks by (1 - 2G) per sample.
    const auto theta = std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    const auto G = theta / (1.0 + theta);
    return to - (to - from) * (1.0 - G) * std::pow (1.0 - 2.0 * G, (double) n);
}
} // namespace

TEST (DelayLineSlew, DelayTimeGlidesAlongTheOnePoleOfCutoff632OverSlewTime)
{
    struct Case
    {
        double sampleRate, slewMs; // slewMs 0: setSlewTime never called, the 1000 Hz default
        float from, to;
        double expectedCutoff, expectedTimeConstantSamples;
    };

    // The time constant 1 / (2 pi fc) in samples is where the glide has covered 1 - 1/e.
    const Case cases[] = {
        { 44100.0, 10.0, 100.0f, 1000.0f, 63.2, 111.06 },
        { 44100.0, 5.0, 1000.0f, 100.0f, 126.4, 55.53 },
        { 96000.0, 100.0, 100.0f, 1000.0f, 6.32, 2417.5 },
        { 48000.0, 1000.0, 300.0f, 310.0f, 0.632, 12088.0 },
        { 44100.0, 0.0, 100.0f, 1000.0f, 1000.0, 7.02 },
    };

    for (const auto& c : cases)
    {
        DelayLineSlew<float, DelayLineInterpolationTypes::Linear> line (2000);
        if (c.slewMs > 0)
            line.setSlewTime (c.slewMs);
        line.setDelay (c.from);
        line.prepare (c.sampleRate, 512, 1);
        EXPECT_NEAR (line.getSlewCutoff(), c.expectedCutoff, 1.0e-9 * c.expectedCutoff);

        // A ramp through a linear read-out gives the momentary delay as index minus output.
        double n = 0;
        auto tick = [&] (float delay)
        {
            line.pushSample (0, (float) n);
            const auto out = line.popSample (0, delay);
            return n++ - (double) out;
        };

        for (int i = 0; i < 2500; ++i)
        {
            const auto measured = tick (-1.0f);
            if (i > 1100) // the memory holds the ramp by now
            {
                ASSERT_NEAR (measured, c.from, 0.01) << "no glide before the jump, at " << i;
            }
        }

        const auto length = (int) (8.0 * c.expectedTimeConstantSamples) + 10;
        int crossed = -1;
        for (int i = 0; i < length; ++i)
        {
            const auto measured = tick (i == 0 ? c.to : -1.0f);
            const auto expected = expectedGlide (c.sampleRate, c.expectedCutoff, c.from, c.to, i);
            ASSERT_NEAR (measured, expected, 0.01) << "slew " << c.slewMs << " ms at " << i;

            if (crossed < 0 && std::abs (measured - c.from) >= std::abs (c.to - c.from) * (1.0 - std::exp (-1.0)))
                crossed = i;
        }

        EXPECT_NEAR (crossed, c.expectedTimeConstantSamples, 0.01 * c.expectedTimeConstantSamples + 1.5)
            << "slew " << c.slewMs << " ms";
    }
}

TEST (DelayLineSlew, ANewTargetGlidesFromAResetLineHoweverItIsSet)
{
    // From a reset the line sits exactly on its delay; the first new target, set directly
    // or through the pop, or one set again after a glide came back, must still glide.
    enum class Way
    {
        setDelay,
        popArgument,
        backAfterAGlide
    };

    for (auto way : { Way::setDelay, Way::popArgument, Way::backAfterAGlide })
    {
        DelayLineSlew<float, DelayLineInterpolationTypes::Linear> line (2000);
        line.setSlewTime (10.0); // 63.2 Hz
        line.setDelay (100.0f);
        line.prepare (44100.0, 512, 1);

        double n = 0;
        auto tick = [&] (float delay)
        {
            line.pushSample (0, (float) n);
            const auto out = line.popSample (0, delay);
            return n++ - (double) out;
        };

        for (int i = 0; i < 1200; ++i)
            tick (-1.0f);

        if (way == Way::backAfterAGlide)
        {
            // Away and back to the same value: the smoother is now off its target.
            line.setDelay (1000.0f);
            for (int i = 0; i < 20; ++i)
                tick (-1.0f);
            line.setDelay (100.0f);
            for (int i = 0; i < 1200; ++i)
                tick (-1.0f);
        }

        if (way != Way::popArgument)
            line.setDelay (1000.0f);

        for (int i = 0; i < 300; ++i)
        {
            const auto measured = tick (i == 0 && way == Way::popArgument ? 1000.0f : -1.0f);
            ASSERT_NEAR (measured, expectedGlide (44100.0, 63.2, 100.0, 1000.0, i), 0.01) << "way " << (int) way << " at " << i;
        }
    }
}

TEST (DelayLineSlew, NonPositiveSlewTimeGlidesInOneSampleWithoutRinging)
{
    for (double ms : { 0.0, -3.0, 1.0e-6, std::numeric_limits<double>::quiet_NaN() })
    {
        DelayLineSlew<float, DelayLineInterpolationTypes::Lagrange3rd> line (500);
        line.setSlewTime (ms);
        line.prepare (44100.0, 64, 1);
        EXPECT_DOUBLE_EQ (line.getSlewCutoff(), 44100.0 / 4.0);

        const auto out = runThrough (line, impulse (300, 10), 200.0f);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], i == 210 ? 1.0f : 0.0f, 1.0e-6f) << "slew " << ms << " ms at " << i;
    }
}

TEST (DelayLineSlew, PrepareAndResetStartAtTheCurrentDelayWithoutGlide)
{
    DelayLineSlew<float, DelayLineInterpolationTypes::Lagrange3rd> line (2000);
    line.setSlewTime (1000.0); // a glide of seconds would smear the impulse badly
    line.setDelay (300.0f);
    line.prepare (44100.0, 64, 2);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto out = runThrough (line, impulse (400, 3), -1.0f, ch);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], i == 303 ? 1.0f : 0.0f, 1.0e-6f) << "after prepare, channel " << ch << " at " << i;
    }

    // A new target glides on both channels ...
    for (int ch = 0; ch < 2; ++ch)
        line.popSample (ch, 1500.0f, false);

    // ... until reset, from which the target holds at once.
    line.reset();
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto out = runThrough (line, impulse (1600, 3), -1.0f, ch);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], i == 1503 ? 1.0f : 0.0f, 1.0e-6f) << "after reset, channel " << ch << " at " << i;
    }
}

TEST (DelayLineSlew, TargetIsClampedAndTheFreezeStillLoops)
{
    DelayLineSlew<float, DelayLineInterpolationTypes::Linear> line (98); // capacity 100
    line.setSlewTime (1.0);
    line.prepare (44100.0, 64, 1);

    std::minstd_rand rng (9);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int n = 0; n < 400; ++n)
    {
        line.pushSample (0, dist (rng));
        ASSERT_TRUE (std::isfinite (line.popSample (0, 1.0e6f)));
    }
    EXPECT_EQ (line.getDelay(), 99.0f);

    line.setFrozen (true);
    std::vector<float> out;
    for (int n = 0; n < 300; ++n)
    {
        line.pushSample (0, 5.0f);
        out.push_back (line.popSample (0));
    }

    for (size_t n = 0; n < 200; ++n)
        ASSERT_NEAR (out[n + 100], out[n], 1.0e-6f) << n;
}

//==============================================================================
// The block forms are the per-sample calls reordered: a run of pops and then the
// run's pushes (or pushes, then pops) must give the same bits as alternating
// single calls whenever the run is within the line's limit, and taps read after
// the run the same as taps read after each sample. Each case runs the two ways
// side by side over random input, through a freeze and an unfreeze crossfade.
namespace
{
enum class Order
{
    popThenPush,
    pushThenPop
};

struct BlockCase
{
    const char* name;
    int maximumDelay;
    float delay;
    float tapDelay; // -1: no taps
    Order order;
    float glideTo; // a new target halfway through (slewed lines), or -1
    int longestRunAtLeast; // for a line read, then written, at its delay
};

template <typename Line>
void checkBlocksAgainstSingleCalls (BlockCase c, Line& single, Line& block)
{
    // Every Thiran read feeds the next, taps included: there a tap keeps its place.
    if (std::is_same_v<Line, DelayLine<float, DelayLineInterpolationTypes::Thiran>>)
        c.tapDelay = -1.0f;

    for (auto* line : { &single, &block })
    {
        line->setDelay (c.delay);
        line->prepare (44100.0, 512, 2);
    }

    std::minstd_rand rng (31);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    constexpr int channel = 1, total = 30000;
    const auto taps = c.tapDelay >= 0.0f;
    std::vector<float> input (total), singleOut (total), singleTaps (total), blockOut (total), blockTaps (total);

    for (auto& x : input)
        x = sample (rng);

    int chunks = 0, longest = 0;

    for (int start = 0; start < total;)
    {
        // Frozen for a stretch; the unfreeze crossfade then runs on.
        for (auto* line : { &single, &block })
            line->setFrozen (start >= 8000 && start < 12000);

        const auto gliding = c.glideTo >= 0.0f && start >= total / 2;
        const auto delay = gliding ? c.glideTo : c.delay;
        single.setDelay (delay);
        block.setDelay (delay);

        auto limit = c.order == Order::popThenPush ? block.getPopAheadLimit() : block.getPushAheadLimit();

        if (taps)
        {
            block.setDelay (c.tapDelay);
            limit = juce::jmin (limit, block.getTapAheadLimit());
            block.setDelay (delay);
        }

        // Every other run is as long as the limits allow.
        const auto length = juce::jmin (total - start, chunks % 2 == 0 ? limit : 1 + (int) (rng() % (unsigned) limit));

        for (int i = start; i < start + length; ++i)
        {
            if (c.order == Order::popThenPush)
            {
                singleOut[(size_t) i] = single.popSample (channel);
                single.pushSample (channel, input[(size_t) i]);
            }
            else
            {
                single.pushSample (channel, input[(size_t) i]);
                singleOut[(size_t) i] = single.popSample (channel);
            }

            if (taps)
            {
                singleTaps[(size_t) i] = single.popSample (channel, c.tapDelay, false);
                single.setDelay (delay);
            }
        }

        if (c.order == Order::popThenPush)
        {
            block.popBlock (channel, blockOut.data() + start, length);
            block.pushBlock (channel, input.data() + start, length);
        }
        else
        {
            block.pushBlock (channel, input.data() + start, length);
            block.popBlock (channel, blockOut.data() + start, length);
        }

        if (taps)
            block.readTapBlock (channel, c.tapDelay, blockTaps.data() + start, length);

        start += length;
        longest = juce::jmax (longest, length);
        ++chunks;
    }

    EXPECT_EQ (std::memcmp (singleOut.data(), blockOut.data(), sizeof (float) * (size_t) total), 0);
    EXPECT_EQ (std::memcmp (singleTaps.data(), blockTaps.data(), sizeof (float) * (size_t) total), 0);
    EXPECT_NE (singleOut[(size_t) total - 1], 0.0f) << "the line runs live at the end";

    EXPECT_GE (longest, c.longestRunAtLeast);
}

template <typename Interpolation>
void checkBlocksOfLinesWith (const BlockCase& c, const char* interpolationName)
{
    SCOPED_TRACE (interpolationName);
    DelayLine<float, Interpolation> single (c.maximumDelay), block (c.maximumDelay);
    checkBlocksAgainstSingleCalls (c, single, block);
}
} // namespace

TEST (DelayLine, BlockCallsGiveTheBitsOfTheirSingleCallsWithinTheirLimits)
{
    const BlockCase cases[] = {
        { "long delay", 2000, 700.0f, 333.0f, Order::popThenPush, -1.0f, 698 },
        { "fraction", 2000, 700.37f, 120.5f, Order::popThenPush, -1.0f, 698 },
        { "written first", 1000, 640.25f, 900.0f, Order::pushThenPop, -1.0f, 97 },
        { "short delay", 2000, 3.5f, 2.0f, Order::popThenPush, -1.0f, 2 },
        { "zero delay", 500, 0.0f, 2.0f, Order::pushThenPop, -1.0f, 499 },
        { "tap at zero", 500, 200.0f, 0.0f, Order::popThenPush, -1.0f, 1 },
        { "taps wrap at the capacity", 998, 999.0f, 999.0f, Order::popThenPush, -1.0f, 1 },
        { "written first at the capacity", 998, 998.6f, 997.0f, Order::pushThenPop, -1.0f, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        checkBlocksOfLinesWith<DelayLineInterpolationTypes::None> (c, "None");
        checkBlocksOfLinesWith<DelayLineInterpolationTypes::Linear> (c, "Linear");
        checkBlocksOfLinesWith<DelayLineInterpolationTypes::Lagrange3rd> (c, "Lagrange3rd");
        checkBlocksOfLinesWith<DelayLineInterpolationTypes::Thiran> (c, "Thiran");
    }
}

TEST (DelayLineSlew, BlockCallsGiveTheBitsOfTheirSingleCallsSettledAndGliding)
{
    const BlockCase cases[] = {
        { "settled", 2000, 700.37f, -1.0f, Order::popThenPush, -1.0f, 698 },
        { "settled, written first", 2000, 640.0f, -1.0f, Order::pushThenPop, -1.0f, 1000 },
        { "gliding", 2000, 700.0f, -1.0f, Order::popThenPush, 900.5f, 698 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayLineSlew<float, DelayLineInterpolationTypes::Lagrange3rd> a (c.maximumDelay), b (c.maximumDelay);
        a.setSlewTime (10.0);
        b.setSlewTime (10.0);
        checkBlocksAgainstSingleCalls (c, a, b);
        EXPECT_EQ (b.isSettled(), c.glideTo < 0.0f);
    }
}
