#include "plugin/engine/ShimmerReverb.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** The product's control values (normalised, as the processor passes them). */
struct Controls
{
    float decay = 0.5f;
    float tone = 0.5f; // 0.5 is TONE 0 %
    float shimmer = 0.0f;
    float shimmerDelayMs = 500.0f;
    float pitch = 12.0f;
    int engine = 0;
    float chaos = 0.0f;
    bool modulation = true;
};

/** How the processor drives the engine, so the tests hear what the product plays. */
void applyControls (ShimmerReverb& engine, const Controls& c)
{
    engine.setInputDiffusion1 (0.64f);
    engine.setInputDiffusion2 (0.77f);
    engine.setDecayDiffusion1 (0.8f);
    engine.setDecayDiffusion2 (0.8f);

    engine.setDecay (1.0f - (1.0f - c.decay) * (1.0f - c.decay));
    engine.setDamping (juce::jlimit (0.0f, 1.0f, 0.95f * juce::jmax (0.0f, 1.0f - 2.0f * c.tone)));
    engine.setToneAmount (juce::jmax (c.tone, 0.5f));
    engine.setShimmerAmount (0.95f * c.shimmer);
    engine.setShimmerDelayMs (c.shimmerDelayMs);
    engine.setPitchSemitones (c.pitch);
    engine.setShimmerLowPass (20000.0f);
    engine.setShimmerHighPass (c.tone < 0.5f ? 30.0f : 30.0f + 60.0f * (c.tone - 0.5f));
    engine.setFrozen (false);
    engine.setModeFlags (c.engine);
    engine.setBandwidth (c.engine >= 2 ? 0.5f : 0.95f);
    engine.setShimmerDiffusion (0.6f + 0.32f * c.chaos);
    engine.setShortDelayAmount (c.chaos);
    engine.setFrozen (c.chaos == 1.0f);
    engine.setModulationRate (1.0f + 2.0f * c.chaos);
    engine.setModulationDepth (c.modulation ? 0.05f + 0.1f * c.chaos : 0.0f);
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Runs a mono input through the engine in blocks; the block carries the input
    on every channel, as the processor's main buffer does.
*/
Stereo render (ShimmerReverb& engine, const std::vector<float>& input, int numChannels = 2, int blockSize = 512)
{
    Stereo out;
    out.left = input;
    out.right = input;
    float* channels[2] = { out.left.data(), out.right.data() };

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto length = juce::jmin ((size_t) blockSize, input.size() - start);
        float* pointers[2] = { channels[0] + start, channels[1] + start };
        juce::dsp::AudioBlock<float> block (pointers, (size_t) numChannels, length);
        engine.process (block);
    }

    if (numChannels < 2)
        out.right.assign (input.size(), 0.0f);

    return out;
}

std::vector<float> impulse (size_t length)
{
    std::vector<float> x (length, 0.0f);
    x[0] = 1.0f;
    return x;
}

std::vector<float> noise (size_t length, float level, int seed = 1)
{
    juce::Random random (seed);
    std::vector<float> x (length);

    for (auto& s : x)
        s = level * (2.0f * random.nextFloat() - 1.0f);

    return x;
}

std::vector<float> sine (size_t length, double frequency, double sampleRate, float level)
{
    std::vector<float> x (length);

    for (size_t i = 0; i < length; ++i)
        x[i] = level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / sampleRate);

    return x;
}

int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;

    return -1;
}

double windowRmsDb (const Stereo& y, size_t start, size_t length)
{
    double sum = 0.0;

    for (size_t i = start; i < start + length; ++i)
        sum += (double) y.left[i] * y.left[i] + (double) y.right[i] * y.right[i];

    return 10.0 * std::log10 (sum / (2.0 * (double) length) + 1.0e-30);
}

/** T30: the time the Schroeder backward integral of both channels' energy
    takes to fall from -5 dB to -35 dB.
*/
double measureT30 (const Stereo& y, double sampleRate)
{
    const auto n = y.left.size();
    std::vector<double> edc (n);
    double sum = 0.0;

    for (size_t i = n; i-- > 0;)
    {
        sum += (double) y.left[i] * y.left[i] + (double) y.right[i] * y.right[i];
        edc[i] = sum;
    }

    const auto total = edc[0];
    double t5 = -1.0, t35 = -1.0;

    for (size_t i = 0; i < n; ++i)
    {
        const auto dB = 10.0 * std::log10 (edc[i] / total);

        if (t5 < 0.0 && dB <= -5.0)
            t5 = (double) i / sampleRate;

        if (t35 < 0.0 && dB <= -35.0)
        {
            t35 = (double) i / sampleRate;
            break;
        }
    }

    return t35 > 0.0 ? t35 - t5 : -1.0;
}

/** Hann-windowed level of one frequency in a run of samples, in dB. */
double toneLevelDb (const std::vector<float>& x, size_t start, size_t length, double frequency, double sampleRate)
{
    std::complex<double> acc;

    for (size_t i = 0; i < length; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) length);
        const auto phase = juce::MathConstants<double>::twoPi * frequency * (double) (start + i) / sampleRate;
        acc += w * (double) x[start + i] * std::polar (1.0, -phase);
    }

    return 20.0 * std::log10 (std::abs (acc) / (0.25 * (double) length) + 1.0e-30);
}
} // namespace

//==============================================================================
// The first reflection of each channel comes from the shortest output tap on a
// line that is fed directly: rd1 at tap 266 for the left channel, ld1 at tap
// 353 for the right. Both lines receive -dd1 * t0 at sample 0, where t0 is the
// input after the bandwidth stage (gain S) and the immediate paths of the four
// input diffusers (g each). A tap at position p returns what was written p - 2
// samples before, p scaled by fs / 29800 and rounded.
TEST (ShimmerReverb, FirstReflectionOfAnImpulseFollowsTheScaledTaps)
{
    struct Case
    {
        double sampleRate;
        int leftIndex, rightIndex; // round(p * fs / 29800) - 2, worked out by hand
    };

    const Case cases[] = {
        { 22050.0, 195, 259 }, // 196.8 -> 197, 261.2 -> 261
        { 44100.0, 392, 520 }, // 393.6 -> 394, 522.4 -> 522
        { 48000.0, 426, 567 }, // 428.5 -> 428, 568.6 -> 569
        { 96000.0, 855, 1135 }, // 856.9 -> 857, 1137.2 -> 1137
        { 192000.0, 1712, 2272 }, // 1713.8 -> 1714, 2274.4 -> 2274
    };

    // Construction values: S = 0.96, input diffusions 0.75 and 0.625, dd1 = 0.7.
    const auto expected = 0.6 * -0.7 * 0.96 * 0.75 * 0.75 * 0.625 * 0.625; // -0.08859375

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        ShimmerReverb engine;
        engine.prepare (c.sampleRate, 512);
        const auto y = render (engine, impulse (4096));

        EXPECT_EQ (firstNonZero (y.left), c.leftIndex);
        EXPECT_EQ (firstNonZero (y.right), c.rightIndex);
        EXPECT_NEAR (y.left[(size_t) c.leftIndex], expected, 1.0e-6);
        EXPECT_NEAR (y.right[(size_t) c.rightIndex], expected, 1.0e-6);
    }
}

// With every diffusion 0 the Schroeder allpasses are plain delays of their length
// and the modulated ones plain delays too; with bandwidth 1, damping 0, a flat
// tone filter and k = 0.5 the first trip round the tank is a set of impulses
// whose places follow from the line lengths alone. The impulse reaches both
// modulated allpasses after the four input diffusers (T0 samples), so ld1 is
// written at T0 + ml, rd1 at T0 + mr; lap one ld1 length later, ld2 one lap
// length after that (the same on the right); each carries k from the
// multiply before the allpass. A tap p on a line written at W answers at
// W + p - 2. Left and right outputs each hold exactly their seven taps
// (0.6 for ld1/rd1, 0.6 k for the rest, signs as in the tap sums) until the
// first delay-2 output re-enters the other half. Worked out by hand from the
// scaled lengths of the length test below.
TEST (ShimmerReverb, FirstTripRoundThePlainTankHitsEveryTapOnItsSample)
{
    struct Tap
    {
        int index;
        float value;
    };

    struct Case
    {
        double sampleRate;
        int secondTrip; // first sample a delay-2 output reaches the other half
        Tap left[7], right[7];
    };

    // 44.1 kHz: T0 = 210 + 158 + 561 + 410 = 1339; ld1 written at 2333, rd1 at 2683,
    // lap at 8923, rap at 8924, ld2 at 11587, rd2 at 12855; ld2 re-enters at 17092.
    // 48 kHz: T0 = 1457; ld1 2539, rd1 2920, lap 9712, rap 9712, ld2 12611, rd2 13990.
    const Case cases[] = {
        { 44100.0,
          17092,
          { { 3075, 0.6f }, { 5276, -0.6f }, { 7082, 0.6f }, { 9198, -0.3f }, { 11753, -0.3f }, { 13163, -0.3f }, { 15807, 0.3f } },
          { { 2853, 0.6f }, { 5805, -0.6f }, { 7698, 0.6f }, { 9418, -0.3f }, { 10738, -0.3f }, { 13032, -0.3f }, { 15541, 0.3f } } },
        { 48000.0,
          18603,
          { { 3346, 0.6f }, { 5742, -0.6f }, { 7708, 0.6f }, { 10011, -0.3f }, { 12791, -0.3f }, { 14326, -0.3f }, { 17203, 0.3f } },
          { { 3106, 0.6f }, { 6318, -0.6f }, { 8379, 0.6f }, { 10250, -0.3f }, { 11688, -0.3f }, { 14183, -0.3f }, { 16915, 0.3f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        ShimmerReverb engine;
        engine.setInputDiffusion1 (0.0f);
        engine.setInputDiffusion2 (0.0f);
        engine.setDecayDiffusion1 (0.0f);
        engine.setDecayDiffusion2 (0.0f);
        engine.setBandwidth (1.0f);
        engine.setDamping (0.0f);
        engine.setDecay (0.5f);
        engine.prepare (c.sampleRate, 512);

        const auto y = render (engine, impulse ((size_t) c.secondTrip));

        const auto check = [] (const std::vector<float>& channel, const Tap (&taps)[7], const char* name)
        {
            std::vector<float> expected (channel.size(), 0.0f);

            for (const auto& tap : taps)
                expected[(size_t) tap.index] = tap.value;

            for (size_t i = 0; i < channel.size(); ++i)
                ASSERT_NEAR (channel[i], expected[i], 1.0e-5f) << name << " sample " << i;
        };

        check (y.left, c.left, "left");
        check (y.right, c.right, "right");
    }
}

// The bandwidth stage U = S x + (1 - S) U is a stable one-pole for 0 <= S < 2:
// above 1 it lifts the top end (pole at 1 - S < 0) and is still a valid setting.
// Its first output sample is S x, so the first reflection scales with S.
// Outside that range the stage runs away; the engine must stay finite there.
TEST (ShimmerReverb, BandwidthScalesTheFirstReflectionOverItsStableRange)
{
    const double sampleRate = 44100.0;
    const auto withoutBandwidth = 0.6 * -0.7 * 0.75 * 0.75 * 0.625 * 0.625;

    for (const auto bandwidth : { 0.25f, 0.5f, 0.95f, 1.0f, 1.5f, 1.9f })
    {
        SCOPED_TRACE (bandwidth);
        ShimmerReverb engine;
        engine.setBandwidth (bandwidth);
        engine.prepare (sampleRate, 512);
        const auto y = render (engine, impulse (1024));

        EXPECT_EQ (firstNonZero (y.left), 392);
        EXPECT_NEAR (y.left[392], withoutBandwidth * bandwidth, 1.0e-6);
    }

    for (const auto bandwidth : { -0.5f, 2.0f, 2.5f, 100.0f })
    {
        SCOPED_TRACE (bandwidth);
        ShimmerReverb engine;
        engine.setBandwidth (bandwidth);
        engine.prepare (sampleRate, 512);
        const auto y = render (engine, noise ((size_t) sampleRate, 0.5f));

        for (size_t i = 0; i < y.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (y.left[i]) && std::isfinite (y.right[i]) && std::abs (y.left[i]) < 100.0f) << i;
    }
}

TEST (ShimmerReverb, ScaledLengthsMatchTheReferenceAt44100And48000)
{
    struct Case
    {
        double sampleRate;
        int lengths[ShimmerReverb::numLengths];
    };

    // Each length times fs / 29800, rounded (e.g. 4453 * 1.4798658 = 6589.8 -> 6590).
    const Case cases[] = {
        { 44100.0, { 210, 158, 561, 410, 994, 1344, 6590, 2664, 5505, 6241, 3931, 4681 } },
        { 48000.0, { 229, 172, 610, 446, 1082, 1463, 7173, 2899, 5992, 6792, 4278, 5095 } },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb engine;
        engine.prepare (c.sampleRate, 256);

        for (int i = 0; i < ShimmerReverb::numLengths; ++i)
            EXPECT_EQ (engine.getScaledLength (i), c.lengths[i]) << c.sampleRate << " length " << i;
    }
}

// Per half of the figure of eight the signal passes the decay gain twice (k^2)
// over a mean half-loop of (10645 + 10944) / 2 samples at 29800 Hz = 0.36223 s,
// so T30 = 30 * 0.36223 / (-40 log10 k). That holds exactly when the two
// allpasses of each half are plain delays (decay diffusions 0). With the
// product's diffusions of 0.8 they are dispersive and ring on their own: the
// frequencies they hold longest decay more slowly, so T30 can only come out
// longer (at short decays the allpasses' own ringing dominates). Modulation off
// and TONE 0 (no damping, flat tone filter), so nothing else loses energy.
TEST (ShimmerReverb, DecayTimeRisesWithDecayAsTheLoopGainPredicts)
{
    struct Case
    {
        float decay; // DECAY, normalised
        double t30; // seconds, from the loop gain
    };

    const Case cases[] = {
        { 0.2f, 0.612 }, // k = 0.36
        { 0.4f, 1.402 }, // k = 0.64
        { 0.6f, 3.588 }, // k = 0.84
        { 0.8f, 15.32 }, // k = 0.96
    };

    const double sampleRate = 44100.0;

    for (const auto diffusion : { 0.0f, 0.8f })
    {
        double previous = 0.0;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.decay) + " / diffusion " + juce::String (diffusion));
            ShimmerReverb engine;
            Controls controls;
            controls.decay = c.decay;
            controls.modulation = false;
            applyControls (engine, controls);
            engine.setDecayDiffusion1 (diffusion);
            engine.setDecayDiffusion2 (diffusion);
            engine.prepare (sampleRate, 512);

            const auto y = render (engine, impulse ((size_t) (sampleRate * (c.t30 * 2.2 + 1.0))));
            const auto t30 = measureT30 (y, sampleRate);

            if (diffusion == 0.0f)
            {
                EXPECT_NEAR (t30, c.t30, 0.08 * c.t30);
            }
            else
            {
                EXPECT_GT (t30, 0.95 * c.t30);
            }

            EXPECT_GT (t30, previous * 1.5);
            previous = t30;
        }
    }
}

TEST (ShimmerReverb, FullDecaySustainsWithoutGrowth)
{
    const double sampleRate = 44100.0;

    struct Case
    {
        bool modulation;
        double maxLossDb; // over the minute
    };

    // Without modulation the tank is lossless; with the product's modulation the
    // interpolated read of the moving allpasses takes a little off the top end.
    const Case cases[] = { { false, 1.0 }, { true, 12.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.modulation);
        ShimmerReverb engine;
        Controls controls;
        controls.decay = 1.0f;
        controls.modulation = c.modulation;
        applyControls (engine, controls);
        engine.prepare (sampleRate, 512);

        auto input = noise ((size_t) (sampleRate * 62.0), 0.0f);
        const auto burst = noise ((size_t) sampleRate / 10, 0.5f);
        std::copy (burst.begin(), burst.end(), input.begin());
        const auto y = render (engine, input);

        const auto second = (size_t) sampleRate;
        const auto reference = windowRmsDb (y, 2 * second, second);
        double highest = -1000.0, lowest = 1000.0;

        for (size_t s = 3; s < 62; ++s)
        {
            const auto level = windowRmsDb (y, s * second, second);
            highest = juce::jmax (highest, level);
            lowest = juce::jmin (lowest, level);
        }

        EXPECT_LT (highest - reference, 0.5);
        EXPECT_GT (lowest - reference, -c.maxLossDb);
    }
}

// With TONE at +100 % the tone filter lifts the top of the left half by 4 dB
// with no damping, so at full decay the loop gain is above 1. The tank must
// settle into a bounded drone and never produce a non-finite sample.
TEST (ShimmerReverb, RunawaySettingsStayFiniteAndBoundedForTenMinutes)
{
    const double sampleRate = 44100.0;
    ShimmerReverb engine;
    Controls controls;
    controls.decay = 1.0f;
    controls.tone = 1.0f;
    controls.shimmer = 1.0f;
    controls.shimmerDelayMs = 1800.0f;
    controls.pitch = 10.0f;
    applyControls (engine, controls);
    engine.prepare (sampleRate, 512);

    const auto blockSize = 512;
    std::vector<float> left (blockSize), right (blockSize);
    juce::Random random (7);
    const auto minuteBlocks = (int) (60.0 * sampleRate / blockSize);
    std::vector<double> minutePeaks;
    double peak = 0.0;
    bool finite = true;

    for (int b = 0; b < 10 * minuteBlocks; ++b)
    {
        // One second of loud noise to start the drone, then nothing.
        for (int i = 0; i < blockSize; ++i)
            left[(size_t) i] = right[(size_t) i] = b * blockSize < (int) sampleRate ? 2.0f * random.nextFloat() - 1.0f : 0.0f;

        float* pointers[2] = { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block (pointers, 2, (size_t) blockSize);
        engine.process (block);

        for (int i = 0; i < blockSize; ++i)
        {
            finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
            peak = juce::jmax (peak, (double) std::abs (left[(size_t) i]), (double) std::abs (right[(size_t) i]));
        }

        if ((b + 1) % minuteBlocks == 0)
        {
            minutePeaks.push_back (peak);
            peak = 0.0;
        }
    }

    EXPECT_TRUE (finite);

    // Without a bound the top end grows by about 6 dB/s and passes 1e18 within
    // the first minute. Bounded, the drone sits at a steady level: 0.6 x seven
    // taps of lines held near a few units each, far below this.
    const auto bound = 100.0;

    for (size_t m = 0; m < minutePeaks.size(); ++m)
        EXPECT_LT (minutePeaks[m], bound) << "minute " << m + 1;

    // Settled, not still growing: the last minute is no louder than the second.
    EXPECT_LT (minutePeaks.back(), minutePeaks[1] * 1.5);
}

TEST (ShimmerReverb, NonFiniteInputIsTakenAsSilence)
{
    ShimmerReverb engine;
    engine.prepare (44100.0, 512);

    auto input = noise (44100, 0.5f);
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[200] = std::numeric_limits<float>::infinity();
    const auto y = render (engine, input);

    for (size_t i = 0; i < y.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (y.left[i]) && std::isfinite (y.right[i])) << i;
}

//==============================================================================
class ShimmerReverbFreeze : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 44100.0;

    void SetUp() override
    {
        Controls controls;
        controls.decay = 0.5f;
        applyControls (engine, controls);
        engine.prepare (sampleRate, 512);
        render (engine, noise ((size_t) (sampleRate * 2.0), 0.5f));
        engine.setFrozen (true);
    }

    ShimmerReverb engine;
};

TEST_F (ShimmerReverbFreeze, HoldsTheTailLevelForAMinute)
{
    const auto y = render (*&engine, std::vector<float> ((size_t) (sampleRate * 60.0), 0.0f));
    const auto second = (size_t) sampleRate;
    const auto reference = windowRmsDb (y, 0, second);

    for (size_t s = 1; s < 60; ++s)
        EXPECT_NEAR (windowRmsDb (y, s * second, second), reference, 1.0) << "second " << s;
}

TEST_F (ShimmerReverbFreeze, DoesNotLetNewInputIn)
{
    ShimmerReverb twin;
    Controls controls;
    controls.decay = 0.5f;
    applyControls (twin, controls);
    twin.prepare (sampleRate, 512);
    render (twin, noise ((size_t) (sampleRate * 2.0), 0.5f));
    twin.setFrozen (true);

    // One engine hears silence, its twin a loud tone; what comes out must not differ.
    const auto quiet = render (engine, std::vector<float> ((size_t) sampleRate * 3, 0.0f));
    const auto loud = render (twin, sine ((size_t) sampleRate * 3, 1000.0, sampleRate, 1.0f));

    ASSERT_GT (windowRmsDb (quiet, 0, quiet.left.size()), -40.0);

    for (size_t i = 0; i < quiet.left.size(); ++i)
    {
        ASSERT_EQ (quiet.left[i], loud.left[i]) << i;
        ASSERT_EQ (quiet.right[i], loud.right[i]) << i;
    }
}

TEST_F (ShimmerReverbFreeze, UnfreezingCrossfadesBackToTheLiveTank)
{
    const auto frozen = render (engine, std::vector<float> ((size_t) sampleRate, 0.0f));
    const auto frozenLevel = windowRmsDb (frozen, frozen.left.size() / 2, frozen.left.size() / 2);

    engine.setFrozen (false);
    const auto y = render (engine, std::vector<float> ((size_t) sampleRate * 5, 0.0f));

    // No cut: the first 50 ms still carry the frozen level...
    const auto start = windowRmsDb (y, 0, (size_t) (0.05 * sampleRate));
    EXPECT_NEAR (start, frozenLevel, 2.0);

    // ...and no click: no step at the joint larger than the signal's own steps.
    double largestStep = 0.0, typicalStep = 0.0;

    for (size_t i = 1; i < 2048; ++i)
        largestStep = juce::jmax (largestStep, (double) std::abs (y.left[i] - y.left[i - 1]));

    for (size_t i = frozen.left.size() - 2048; i < frozen.left.size(); ++i)
        typicalStep = juce::jmax (typicalStep, (double) std::abs (frozen.left[i] - frozen.left[i - 1]));

    EXPECT_LT (largestStep, 2.0 * typicalStep);

    // Then the tank decays again (DECAY 50 %: T30 about 2 s).
    EXPECT_LT (windowRmsDb (y, (size_t) (4.0 * sampleRate), (size_t) sampleRate), frozenLevel - 30.0);
}

//==============================================================================
// An octave up per pass: a 440 Hz tone comes back at 880 Hz after one trip round
// the shimmer loop (bucket-brigade delay plus the pitch shifter's frame), and
// each further trip adds more of it while the tank's own 440 Hz dies away.
TEST (ShimmerReverb, OctaveShimmerBuildsEnergyAt880HzPassByPass)
{
    const double sampleRate = 44100.0;
    ShimmerReverb engine;
    Controls controls;
    controls.decay = 0.3f;
    controls.shimmer = 1.0f;
    controls.shimmerDelayMs = 500.0f;
    controls.pitch = 12.0f;
    applyControls (engine, controls);
    engine.prepare (sampleRate, 512);

    const auto toneLength = (size_t) (0.3 * sampleRate);
    auto input = sine (toneLength, 440.0, sampleRate, 0.5f);
    input.resize ((size_t) (3.0 * sampleRate), 0.0f);
    const auto y = render (engine, input);

    // One pass: 0.5 s of delay and one 2048-sample frame; windows centred on the
    // tone's first, second and third return.
    const auto pass = 0.5 + 2048.0 / sampleRate;
    const auto window = (size_t) (0.2 * sampleRate);
    double previousRatio = -1000.0, previous880 = -1000.0;

    for (int k = 0; k < 3; ++k)
    {
        const auto start = (size_t) ((0.05 + k * pass) * sampleRate);
        const auto at880 = toneLevelDb (y.left, start, window, 880.0, sampleRate);
        const auto at440 = toneLevelDb (y.left, start, window, 440.0, sampleRate);
        const auto ratio = at880 - at440;
        // Measured: 880 Hz at -65, -28, -14 dB over the three windows.
        EXPECT_GT (at880, previous880 + 6.0) << "pass " << k;
        EXPECT_GT (ratio, previousRatio + 6.0) << "pass " << k;
        previous880 = at880;
        previousRatio = ratio;
    }

    // Without shimmer the tank is linear and makes no 880 Hz of its own.
    ShimmerReverb plain;
    controls.shimmer = 0.0f;
    applyControls (plain, controls);
    plain.prepare (sampleRate, 512);
    const auto z = render (plain, input);
    const auto start = (size_t) ((0.05 + pass) * sampleRate);
    EXPECT_LT (toneLevelDb (z.left, start, window, 880.0, sampleRate) - toneLevelDb (z.left, start, window, 440.0, sampleRate), -40.0);
}

// Mode bit 0 picks the shimmer send: set, it is the right sum plus the tone
// filter's output tau; clear, erf of the left sum plus rho. With DECAY 0 the
// tank's second halves carry nothing (tau = rho = 0), so in mono (right sum 0)
// bit 0 sends nothing at all, while the other cases still send a tap sum.
TEST (ShimmerReverb, ModeBitZeroChoosesTheShimmerSend)
{
    struct Case
    {
        int modeFlags;
        int numChannels;
        bool shimmerHeard;
    };

    const Case cases[] = {
        { 1, 1, false }, // tau alone, and tau is 0
        { 1, 2, true }, // the right sum
        { 0, 1, true }, // erf of the left sum
        { 0, 2, true },
        { 3, 1, false }, // Purple has bit 0 too
        { 2, 1, true },
    };

    const double sampleRate = 44100.0;
    const auto input = noise ((size_t) sampleRate * 3, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.modeFlags) + " / " + juce::String (c.numChannels));

        const auto run = [&] (float shimmer)
        {
            ShimmerReverb engine;
            Controls controls;
            controls.decay = 0.0f;
            controls.shimmer = shimmer;
            controls.shimmerDelayMs = 200.0f;
            controls.engine = c.modeFlags;
            applyControls (engine, controls);
            engine.prepare (sampleRate, 512);
            return render (engine, input, c.numChannels);
        };

        const auto with = run (1.0f);
        const auto without = run (0.0f);
        double difference = 0.0;

        for (size_t i = 0; i < input.size(); ++i)
            difference = juce::jmax (difference, (double) std::abs (with.left[i] - without.left[i]));

        if (c.shimmerHeard)
            EXPECT_GT (difference, 1.0e-3);
        else
            EXPECT_EQ (difference, 0.0);
    }
}

TEST (ShimmerReverb, OneChannelBlockWritesOnlyChannelZero)
{
    ShimmerReverb engine;
    engine.prepare (48000.0, 256);

    std::vector<float> left (256, 0.0f), right (256, 0.25f);
    left[0] = 1.0f;
    float* pointers[2] = { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block (pointers, 1, 256);
    engine.process (block);

    for (auto s : right)
        EXPECT_EQ (s, 0.25f);
}

TEST (ShimmerReverb, UnpreparedEngineLeavesTheBlockUntouched)
{
    ShimmerReverb engine;
    auto input = noise (512, 0.5f);
    const auto y = render (engine, input);
    EXPECT_EQ (y.left, input);
    EXPECT_EQ (y.right, input);
}

// Lines are sized from the prepared rate, so the tank keeps its delay times in
// seconds: the loop-gain prediction of T30 (1.402 s at DECAY 40 %, plain
// delays) holds from 22.05 to 192 kHz.
TEST (ShimmerReverb, DecayTimeIsTheSameAtEveryRate)
{
    for (const double sampleRate : { 22050.0, 32000.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        ShimmerReverb engine;
        Controls controls;
        controls.decay = 0.4f;
        controls.modulation = false;
        applyControls (engine, controls);
        engine.setDecayDiffusion1 (0.0f);
        engine.setDecayDiffusion2 (0.0f);
        engine.prepare (sampleRate, 512);

        const auto y = render (engine, impulse ((size_t) (sampleRate * 4.0)));
        EXPECT_NEAR (measureT30 (y, sampleRate), 1.402, 0.08 * 1.402);
    }
}

// The shimmer low-pass is asked for 20 kHz and the voice low-pass for 14 kHz;
// at low rates both must stay below Nyquist or the loop blows up.
TEST (ShimmerReverb, ProductSettingsStayFiniteAtEveryRate)
{
    for (const double sampleRate : { 22050.0, 32000.0, 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        ShimmerReverb engine;
        Controls controls;
        controls.decay = 0.8f;
        controls.shimmer = 1.0f;
        controls.shimmerDelayMs = 200.0f;
        controls.engine = 1;
        applyControls (engine, controls);
        engine.prepare (sampleRate, 512);

        const auto y = render (engine, noise ((size_t) (sampleRate * 3.0), 0.5f));
        double peak = 0.0;

        for (size_t i = 0; i < y.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (y.left[i]) && std::isfinite (y.right[i])) << i;
            peak = juce::jmax (peak, (double) std::abs (y.left[i]), (double) std::abs (y.right[i]));
        }

        EXPECT_LT (peak, 50.0);
        EXPECT_GT (peak, 0.01);
    }
}

// Threshold 4, ceiling 8: y = 4 + e / (1 + e / 4) for an excess e over 4.
TEST (ShimmerReverb, TankLimitIsTransparentBelowItsThresholdAndBoundedAbove)
{
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },
        { 1.0f, 1.0f },
        { -3.5f, -3.5f },
        { 4.0f, 4.0f },
        { 6.0f, 4.0f + 2.0f / 1.5f },
        { -12.0f, -(4.0f + 8.0f / 3.0f) },
        { 1.0e6f, 8.0f - 16.0f / (1.0e6f - 4.0f + 4.0f) },
        { std::numeric_limits<float>::infinity(), 8.0f },
        { -std::numeric_limits<float>::infinity(), -8.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& [x, y] : cases)
        EXPECT_NEAR (ShimmerReverb::limitTankSample (x), y, 1.0e-5f) << x;

    // Slope 1 on both sides of the knee, so the limit adds no kink at 4.
    const auto h = 1.0e-3f;
    EXPECT_NEAR ((ShimmerReverb::limitTankSample (4.0f + h) - ShimmerReverb::limitTankSample (4.0f)) / h, 1.0f, 2.0e-3f);
}
