/*
 * Exercises four DSP blocks of the plugin engine with synthetic signals and compares the results
 * with hand-derived numbers, with bounds or, for the diffuser, with a reference model. Each test
 * builds its own objects, so no state passes between tests. The diffuser and the transient shaper
 * work in place on blocks that point into the test's vectors, so a test that needs the input
 * afterwards copies it first. The pitch shifter and the tone filter are driven one sample at a
 * time. Settings mostly go in before prepare; tests that change them later do so to check live
 * switching.
 */
#include "plugin/engine/AllpassDiffuser.h"
#include "plugin/engine/PitchShifterController.h"
#include "plugin/engine/ToneFilter.h"
#include "plugin/engine/TransientShaper.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Overwrites both vectors with the output. The right vector must be at least as long as the left,
// whose size sets the loop. The last block is cut to what remains: 96000 samples run as 187 blocks
// of 512 and one of 256.
void processStereo (AllpassDiffuser& diffuser, std::vector<float>& left, std::vector<float>& right, int blockSize = 512)
{
    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        const auto length = juce::jmin ((size_t) blockSize, left.size() - start);
        float* pointers[2] = { left.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> block (pointers, 2, length);
        diffuser.process (block);
    }
}

// Maps nextFloat's [0, 1) onto [-level, level). The fixed seed makes runs repeatable; pass
// different seeds to get channels that differ.
std::vector<float> noise (size_t length, float level, int seed = 1)
{
    juce::Random random (seed);
    std::vector<float> x (length);

    for (auto& s : x)
        s = level * (2.0f * random.nextFloat() - 1.0f);

    return x;
}

// The allpass coefficient is not set here, so tests that count on g = 0.5 rely on the diffuser's
// construction value. The prepared block size of 512 matches the default of processStereo, and the
// caller owns the result.
std::unique_ptr<AllpassDiffuser> makeProductDiffuser (double sampleRate)
{
    auto diffuser = std::make_unique<AllpassDiffuser>();
    auto& d = *diffuser;
    d.setFeedback (0.35f);
    d.setBaseDelaySeconds (0.5f);
    d.setStageCount (6);
    d.prepare (sampleRate, 512);
    return diffuser;
}
} // namespace

//==============================================================================
// Six allpasses (z^-D - g) / (1 - g z^-D), g = 0.5, D = 0.5 s: the direct path
// gives (-g)^6 at once; one stage's delay with the others' direct paths gives
// six paths of (1 - g^2)(-g)^5 at D. The feedback of 0.35 adds terms of order
// 0.35 / 64^2 a sample later, far below the tolerance.
TEST (AllpassDiffuser, ImpulseReturnsAsEchoesAtMultiplesOfTheStageDelay)
{
    const double sampleRate = 44100.0;
    auto holder = makeProductDiffuser (sampleRate);
    auto& diffuser = *holder;
    const auto D = 22050;

    // Seven delays of samples hold the direct path at 0 and the echoes at D to 6 D.
    std::vector<float> left ((size_t) (7 * D), 0.0f), right = left;
    left[0] = right[0] = 1.0f;
    processStereo (diffuser, left, right);

    // (-0.5)^6 = 1/64 = 0.015625, and the echo at D is 6 x 0.75 x (-1/32) = -0.140625. The second
    // tolerance is wider to leave room for the feedback terms.
    EXPECT_NEAR (left[0], 1.0 / 64.0, 1.0e-7);
    EXPECT_NEAR (left[(size_t) D], 6.0 * 0.75 * -1.0 / 32.0, 1.0e-4);
    EXPECT_EQ (left, right);

    // Everything above -120 dB sits within a few samples after a multiple of D
    // (each trip round the feedback adds one sample).
    for (size_t i = 0; i < left.size(); ++i)
    {
        // On the direct path each feedback trip multiplies by 0.35 / 64, so 0.0156 becomes 8.5e-5
        // one sample later and 4.7e-7 after two, already under this threshold.
        if (std::abs (left[i]) > 1.0e-6f)
        {
            EXPECT_LT ((int) i % D, 8) << i;
        }
    }
}

TEST (AllpassDiffuser, StageOutputsStayWithinUnitRange)
{
    auto holder = makeProductDiffuser (48000.0);
    auto& diffuser = *holder;
    // Noise up to 8 is far beyond unit range, so the limit has to act. Two seconds cover four
    // stage delays, so samples that went through the delay lines are checked as well as the direct
    // path.
    auto left = noise (96000, 8.0f), right = noise (96000, 8.0f, 2);
    processStereo (diffuser, left, right);

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_LE (std::abs (left[i]), 1.0f) << i;
        ASSERT_LE (std::abs (right[i]), 1.0f) << i;
    }
}

// Only the stages that have run are cleared; one that ran earlier and was
// switched off must still be cleared, or it would replay when switched on again.
TEST (AllpassDiffuser, ResetSilencesEveryStageThatHasRun)
{
    auto holder = makeProductDiffuser (44100.0);
    auto& diffuser = *holder;

    // The count rises after prepare, without preparing again. One second of noise is two stage
    // delays, so the four extra stages are left with sound in their lines.
    diffuser.setStageCount (10);
    auto left = noise (44100, 0.5f), right = noise (44100, 0.5f, 2);
    processStereo (diffuser, left, right);

    diffuser.setStageCount (6);
    left = noise (4410, 0.5f);
    right = left;
    processStereo (diffuser, left, right);

    // Reset happens while six stages are active, so stages seven to ten are idle but still hold
    // the earlier noise.
    diffuser.reset();
    diffuser.setStageCount (10);
    // Two seconds outlast the one-second capacity of a stage, so anything left in a line would
    // have time to come out. Cleared lines fed zeros give exact zeros, hence no tolerance.
    std::vector<float> silentLeft (88200, 0.0f), silentRight (88200, 0.0f);
    processStereo (diffuser, silentLeft, silentRight);

    for (size_t i = 0; i < silentLeft.size(); ++i)
        ASSERT_TRUE (silentLeft[i] == 0.0f && silentRight[i] == 0.0f) << i;
}

TEST (AllpassDiffuser, StagesHoldTheSameTimeAtEveryRate)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        auto holder = makeProductDiffuser (rate);
        auto& diffuser = *holder;
        // One second of delay plus the line's own two guard samples.
        EXPECT_GE (diffuser.getStageCapacity(), (int) std::ceil (rate) + 2) << rate;
        EXPECT_LE (diffuser.getStageCapacity(), (int) std::ceil (rate) + 4) << rate;
    }
}

// The diffuser runs a block in pieces when it can; whatever the piece lengths,
// stage delays, channel count, glides or freezes, it must give the bits of the
// chain run sample by sample, channel by channel, on lines of its own kind.
TEST (AllpassDiffuser, GivesTheBitsOfItsChainRunOneSampleAtATime)
{
    struct Case
    {
        const char* name;
        double rate;
        int channels, stageCount, blockSize;
        float baseSeconds;
        float laterBaseSeconds; // from the second half on, or -1
        bool freezeAWhile;
    };

    // In samples, the delays are 24000 (longer than a block), 48 (shorter than the block of 100),
    // 4.41 (between samples) and 441 gliding to 542.43. The block of 333 does not divide 48000, so
    // that case also ends on a short block of 48.
    const Case cases[] = {
        { "product", 48000.0, 2, 6, 512, 0.5f, -1.0f, false },
        { "stages shorter than the block", 48000.0, 2, 3, 100, 0.001f, -1.0f, false },
        { "fractional stage delay, mono", 22050.0, 1, 2, 64, 0.0002f, -1.0f, false },
        { "glide to a new delay", 44100.0, 2, 4, 512, 0.01f, 0.0123f, false },
        { "frozen for a while", 48000.0, 2, 6, 333, 0.005f, -1.0f, true },
    };

    using Line = AllpassDiffuser::Stage;
    // Both values must equal what the diffuser uses. The feedback is passed to it below, but g is
    // not, so a change of its coefficient has to be repeated here.
    constexpr float feedback = 0.35f, g = 0.5f;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AllpassDiffuser diffuser;
        diffuser.setFeedback (feedback);
        diffuser.setBaseDelaySeconds (c.baseSeconds);
        diffuser.setStageCount (c.stageCount);
        diffuser.prepare (c.rate, c.blockSize);

        std::vector<std::unique_ptr<Line>> model;
        for (int s = 0; s < c.stageCount; ++s)
        {
            // The capacity already counts the two guard samples, so they are taken off to give the
            // model a line of the same size.
            model.push_back (std::make_unique<Line> (diffuser.getStageCapacity() - 2));
            // Must match the diffuser's own slew time, or the glide case would drift away from the
            // model.
            model.back()->setSlewTime (10.0);
            // Multiplied in double and then narrowed to float; rounding in another order could
            // move a fractional delay by a bit and break the exact comparison.
            model.back()->setDelay ((float) (c.rate * (double) c.baseSeconds));
            model.back()->prepare (c.rate, c.blockSize, 2);
        }

        const auto total = (int) c.rate;
        std::vector<std::vector<float>> audio;
        // A level of 1.5 drives samples past 1, so the clamp between stages takes part in the
        // comparison.
        for (int ch = 0; ch < c.channels; ++ch)
            audio.push_back (noise ((size_t) total, 1.5f, 3 + ch));
        auto expected = audio;
        // The last clamped output of the chain per channel, fed back into the next sample. It has
        // to survive from block to block.
        float state[2] = {};

        for (int start = 0; start < total; start += c.blockSize)
        {
            const auto length = juce::jmin (c.blockSize, total - start);
            // Changes take effect at block starts, so the diffuser and the model switch on the
            // same sample. At 44100 Hz with blocks of 512, the half at 22050 takes effect at
            // 22528.
            const auto secondHalf = start >= total / 2;
            const auto frozen = c.freezeAWhile && start >= total / 4 && start < total / 2;

            diffuser.setFrozen (frozen ? 1.0f : 0.0f);
            if (c.laterBaseSeconds >= 0.0f && secondHalf)
                diffuser.setBaseDelaySeconds (c.laterBaseSeconds);

            for (auto& line : model)
            {
                line->setFrozen (frozen);
                if (c.laterBaseSeconds >= 0.0f && secondHalf)
                    line->setDelay ((float) (c.rate * (double) c.laterBaseSeconds));
            }

            float* pointers[2] = {};
            for (int ch = 0; ch < c.channels; ++ch)
                pointers[ch] = audio[(size_t) ch].data() + start;
            juce::dsp::AudioBlock<float> block (pointers, (size_t) c.channels, (size_t) length);
            diffuser.process (block);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = start; i < start + length; ++i)
                {
                    auto a = state[ch] * feedback + expected[(size_t) ch][(size_t) i];

                    for (auto& line : model)
                    {
                        // The delayed sample is read before the new one is written, because the
                        // value to store depends on it.
                        const auto d = line->popSample (ch);
                        // With an empty line and a = 1, this stores 1 + 0.5 x (0 - 0.5) = 0.75 and
                        // passes on -0.5; the 0.75, which is 1 - g^2, comes out one delay later.
                        // The stored value uses the unclamped output; the clamp below affects just
                        // what the next stage and the feedback receive.
                        line->pushSample (ch, a + g * (d - g * a));
                        a = juce::jlimit (-1.0f, 1.0f, d - g * a);
                    }

                    expected[(size_t) ch][(size_t) i] = state[ch] = a;
                }
        }

        // Comparing bytes is stricter than comparing floats: it also tells -0.0 from 0.0.
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (std::memcmp (audio[(size_t) ch].data(), expected[(size_t) ch].data(), sizeof (float) * (size_t) total), 0) << "channel " << ch;
    }
}

TEST (AllpassDiffuser, AnyNonZeroValueFreezes)
{
    AllpassDiffuser diffuser;
    diffuser.prepare (44100.0, 512);

    // 0.5 and -1 rule out a rounding or a greater-than-zero test. The 0 in second place also
    // checks that a frozen diffuser lets go again.
    const std::pair<float, bool> cases[] = { { 0.5f, true }, { 0.0f, false }, { -1.0f, true }, { 1.0f, true } };

    for (const auto& [value, frozen] : cases)
    {
        diffuser.setFrozen (value);
        EXPECT_EQ (diffuser.isFrozen(), frozen) << value;
    }
}

//==============================================================================
TEST (TransientShaper, WithBothAmountsZeroItIsAPureClamp)
{
    // Neither amount is set, so this relies on both being zero after construction.
    TransientShaper shaper;
    shaper.setSampleRate (44100.0);

    const std::vector<float> input = { 0.0f, 0.3f, -0.7f, 1.0f, 1.5f, -3.0f, 0.999f, -1.0f };
    // The right channel runs the same values backwards, so an influence of the right channel on
    // the left would show in the left output.
    auto left = input, right = input;
    std::reverse (right.begin(), right.end());
    float* pointers[2] = { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block (pointers, 2, input.size());
    shaper.process (block);

    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ (left[i], juce::jlimit (-1.0f, 1.0f, input[i])) << i;
}

TEST (TransientShaper, SilenceStaysSilentAndFinite)
{
    TransientShaper shaper;
    // Zero input is the critical case for any level ratio or logarithm. A NaN would fail the check
    // below, since it compares unequal to 0.
    shaper.setAttackAmount (-0.5f);
    shaper.setSustainAmount (0.5f);
    shaper.setSampleRate (48000.0);

    std::vector<float> x (4800, 0.0f);
    float* pointers[1] = { x.data() };
    juce::dsp::AudioBlock<float> block (pointers, 1, x.size());
    shaper.process (block);

    for (auto s : x)
        ASSERT_EQ (s, 0.0f);
}

// Attack amount -0.5: the onset envelope is limited to 0.124, so the gain
// falls by at most 0.5 x 124 x 0.124 = 7.688 dB, and only around onsets.
TEST (TransientShaper, NegativeAttackSoftensOnsetsByAtMostItsRange)
{
    const double sampleRate = 44100.0;
    TransientShaper shaper;
    shaper.setAttackAmount (-0.5f);
    shaper.setSampleRate (sampleRate);

    const auto n = (size_t) sampleRate;
    std::vector<float> x (n, 0.0f);

    // A quarter second is 55 whole cycles of 220 Hz, so the tone starts at a zero crossing after
    // silence, which gives one clear onset.
    for (size_t i = n / 4; i < n; ++i)
        x[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) i / sampleRate);

    auto y = x;
    float* pointers[1] = { y.data() };
    juce::dsp::AudioBlock<float> block (pointers, 1, n);
    shaper.process (block);

    double lowestGain = 1.0;

    // Samples near zero crossings are skipped, since the ratio there would be mostly rounding
    // error.
    for (size_t i = 0; i < n; ++i)
        if (std::abs (x[i]) > 0.05f)
            lowestGain = juce::jmin (lowestGain, (double) (y[i] / x[i]));

    // The lowest gain must lie between about 0.413 (-7.688 dB) and 0.891 (-1 dB): the first check
    // caps the softening, the second proves that it happened at all.
    EXPECT_GE (lowestGain, std::pow (10.0, -7.688 / 20.0) - 1.0e-4);
    EXPECT_LT (lowestGain, std::pow (10.0, -1.0 / 20.0));

    // Half a second into the steady tone the onset has passed: unity gain again.
    for (size_t i = 3 * n / 4; i < n; ++i)
    {
        if (std::abs (x[i]) > 0.05f)
        {
            ASSERT_NEAR (y[i] / x[i], 1.0f, 1.0e-3f) << i;
        }
    }
}

//==============================================================================
TEST (PitchShifterController, GainAndRatioFollowSizeOverlapAndSemitones)
{
    struct Case
    {
        int fftSize, overlap;
        float semitones;
        float ratio, gain;
    };

    // The ratio is 2^(semitones / 12), so 7 gives 1.4983. The expected gain is 2 / overlap, 0.25
    // for 8 and 0.5 for 4, and sizes of 256 and below are divided by a further factor that grows
    // as the frame shrinks.
    const Case cases[] = {
        { 2048, 8, 12.0f, 2.0f, 0.25f },
        { 2048, 8, -12.0f, 0.5f, 0.25f },
        { 1024, 4, 7.0f, 1.4983071f, 0.5f },
        { 256, 4, 0.0f, 1.0f, 0.5f / 1.6788040f }, // 10^0.225
        { 128, 4, 0.0f, 1.0f, 0.5f / 2.5409727f }, // 10^0.405
        { 64, 4, 0.0f, 1.0f, 0.5f / 4.4157045f }, // 10^0.645
        { 2048, 8, 30.0f, 4.0f, 0.25f }, // clamped to 24
    };

    for (const auto& c : cases)
    {
        PitchShifterController controller;
        controller.setFFTSize (c.fftSize);
        controller.setOverlap (c.overlap);
        controller.setSemitones (c.semitones);
        controller.prepare (44100.0);

        EXPECT_NEAR (controller.getRatio(), c.ratio, 1.0e-5f) << c.fftSize << " " << c.semitones;
        EXPECT_NEAR (controller.getGain(), c.gain, 1.0e-5f) << c.fftSize << " " << c.semitones;
    }
}

TEST (PitchShifterController, OctaveUpMoves440HzTo880Hz)
{
    const double sampleRate = 44100.0;
    PitchShifterController controller;
    controller.setFFTSize (2048);
    controller.setOverlap (8);
    controller.setSemitones (12.0f);

    EXPECT_EQ (controller.process (1.0f), 0.0f); // not enabled before prepare
    controller.prepare (sampleRate);

    const auto n = (size_t) sampleRate;
    std::vector<float> y (n);

    for (size_t i = 0; i < n; ++i)
        y[i] = controller.process (0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) i / sampleRate));

    // Correlates the output with one frequency under a Hann window. The window averages 0.5 and a
    // sine puts half its amplitude at the positive frequency, so dividing by 0.25 x length makes a
    // sine of amplitude 1 read 0 dB. The 1e-30 keeps the logarithm finite for silence.
    const auto level = [&] (double frequency)
    {
        std::complex<double> acc;
        // Skips the first half second, which holds the shifter's latency and start-up.
        const size_t start = n / 2, length = n / 2;

        for (size_t i = 0; i < length; ++i)
        {
            const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) length);
            acc += w * (double) y[start + i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * (double) (start + i) / sampleRate);
        }

        return 20.0 * std::log10 (std::abs (acc) / (0.25 * (double) length) + 1.0e-30);
    };

    EXPECT_GT (level (880.0), level (440.0) + 30.0);
    // The input amplitude of 0.5 is -6 dB, so the octave must keep the level within 3 dB of that.
    EXPECT_NEAR (level (880.0), 20.0 * std::log10 (0.5), 3.0);
}

TEST (PitchShifterController, RepeatedPrepareKeepsItsShifter)
{
    PitchShifterController controller;
    controller.setFFTSize (2048);
    controller.prepare (44100.0);
    const auto latency = controller.getLatencyInSamples();
    // The latency is a count of samples, so a new rate alone must not change it.
    controller.prepare (48000.0);
    EXPECT_EQ (controller.getLatencyInSamples(), latency);
    EXPECT_TRUE (controller.isEnabled());
}

//==============================================================================
// Tilt: 1/gain at the bottom to gain at the top, gain = 10^(rangeDb (2 tone - 1) / 20);
// shelves boost by rangeDb |2 tone - 1| at their end and leave the other alone.
TEST (ToneFilter, TiltAndShelvesReachTheirRangeAtTheEnds)
{
    struct Case
    {
        bool tilt;
        float tone;
        double frequency;
        double expectedDb;
    };

    // With a range of 4 dB, tone 0.75 gives 4 x (1.5 - 1) = 2 dB at the top. In tilt mode 700 Hz
    // is the pivot and stays at 0 dB; 20 Hz and 20 kHz lie about five octaves from it, near enough
    // to the final gain for the 0.3 dB tolerance.
    const Case cases[] = {
        { true, 0.5f, 30.0, 0.0 },
        { true, 0.5f, 700.0, 0.0 },
        { true, 0.5f, 15000.0, 0.0 },
        { true, 1.0f, 20.0, -4.0 },
        { true, 1.0f, 700.0, 0.0 },
        { true, 1.0f, 20000.0, 4.0 },
        { true, 0.75f, 20000.0, 2.0 },
        { false, 0.0f, 20.0, 4.0 },
        { false, 0.0f, 20000.0, 0.0 },
        { false, 1.0f, 20000.0, 4.0 },
        { false, 1.0f, 20.0, 0.0 },
    };

    const double sampleRate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tilt ? "tilt " : "shelf ") + juce::String (c.tone) + " at " + juce::String (c.frequency));
        // A new filter per case keeps the state of one measurement out of the next.
        ToneFilter filter;
        filter.setFrequency (700.0);
        filter.setRangeDb (4.0f);
        filter.setTiltMode (c.tilt);
        filter.setTone (c.tone);
        filter.prepare (sampleRate);

        const auto response = measure::sineResponse ([&] (float x)
                                                     { return filter.processSample (x); },
                                                     c.frequency,
                                                     sampleRate,
                                                     (int) sampleRate / 4,
                                                     measure::samplesForCycles (c.frequency, sampleRate));
        EXPECT_NEAR (measure::magnitudeDb (response), c.expectedDb, 0.3);
    }
}
