/*
 * Measures the mixer's gains by feeding it constant blocks: with one of the two signals at 1 and
 * the other at 0, each output sample is the gain itself. Audio takes the same path throughout:
 * pushDrySamples stores the dry block, the test may overwrite that block with a wet signal, and
 * mixWetSamples blends the stored copy back in place. A mix set before prepare holds from the
 * first sample, while one set afterwards starts a ramp that runs on across blocks. The tests cover
 * law gains, alignment, ramp shape, push gain, clamping and oversized blocks.
 */
#include <gtest/gtest.h>

#include "varo/dsp/DryWetMixer.h"

#include <cmath>
#include <random>
#include <vector>

using namespace juce::varo;

namespace
{
/** Mixes a dry block of constant dryLevel with a wet block of constant wetLevel. */
std::vector<float> mixConstants (DryWetMixer& mixer, float dryLevel, float wetLevel, int numSamples, int numChannels = 2, int channelToReturn = 0)
{
    // One buffer serves as dry input, wet signal and output. Levels of 1 dry and 0 wet therefore
    // return the dry gain per sample, and the reverse returns the wet gain.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), dryLevel, numSamples);

    juce::dsp::AudioBlock<float> block (buffer);
    // Has to run before the fill, which overwrites the dry samples; from then on only the mixer's
    // own copy holds them.
    mixer.pushDrySamples (block);
    block.fill (wetLevel);
    mixer.mixWetSamples (block);

    // The pointer pair selects the vector's range constructor, so the samples are copied out
    // before the buffer is destroyed.
    return { buffer.getReadPointer (channelToReturn), buffer.getReadPointer (channelToReturn) + numSamples };
}

double toDecibels (double gain)
{
    // A gain of 0 would give minus infinity, so callers pass only gains expected to be above zero.
    return 20.0 * std::log10 (gain);
}
} // namespace

TEST (DryWetMixer, GainsOfEveryLawAtNoneHalfAndFullMix)
{
    struct Case
    {
        int rule;
        float mix;
        double wet, dry; // linear gains
    };

    // At half mix the gains are those of the laws' decibel column:
    // -6.02 dB = 0.5, -3.01 dB = sqrt 0.5, -4.52 dB = 0.5^0.75, -3.61 dB = 0.5^0.6.
    const double half = 0.5, root = std::sqrt (0.5), pow075 = std::pow (0.5, 0.75), pow06 = std::pow (0.5, 0.6);

    // The last three rows probe quarter points. Rules 42 and -1 both expect shares capped at 0.5,
    // in line with law 8: at mix 0.25 the wet gain is 0.25 and the dry gain is min (0.5, 0.75) =
    // 0.5. Law 1 doubles each share and caps it at 1: at 0.25 the wet gain is 0.5, and the dry
    // gain is 1.0 rather than 1.5.
    const Case cases[] = {
        { 0, 0.0f, 0.0, 1.0 },
        { 0, 0.5f, half, half },
        { 0, 1.0f, 1.0, 0.0 },
        { 1, 0.0f, 0.0, 1.0 },
        { 1, 0.5f, 1.0, 1.0 },
        { 1, 1.0f, 1.0, 0.0 },
        { 2, 0.0f, 0.0, 1.0 },
        { 2, 0.5f, root, root },
        { 2, 1.0f, 1.0, 0.0 },
        { 3, 0.0f, 0.0, 1.0 },
        { 3, 0.5f, pow075, pow075 },
        { 3, 1.0f, 1.0, 0.0 },
        { 4, 0.0f, 0.0, 1.0 },
        { 4, 0.5f, half, half },
        { 4, 1.0f, 1.0, 0.0 },
        { 5, 0.0f, 0.0, 1.0 },
        { 5, 0.5f, root, root },
        { 5, 1.0f, 1.0, 0.0 },
        { 6, 0.0f, 0.0, 1.0 },
        { 6, 0.5f, pow075, pow075 },
        { 6, 1.0f, 1.0, 0.0 },
        { 7, 0.0f, 0.0, 1.0 },
        { 7, 0.5f, pow06, pow06 },
        { 7, 1.0f, 1.0, 0.0 },
        { 8, 0.0f, 0.0, 0.5 },
        { 8, 0.5f, half, half },
        { 8, 1.0f, 0.5, 0.0 },
        { 42, 0.25f, 0.25, 0.5 },
        { -1, 0.75f, 0.5, 0.25 },
        { 1, 0.25f, 0.5, 1.0 },
    };

    for (const auto& c : cases)
    {
        DryWetMixer mixer;
        mixer.setMixingRule (c.rule);
        mixer.setMix (c.mix);
        mixer.prepare (44100.0, 64); // snaps the ramps: the gains hold from the first sample

        // The mix stays put between the two calls, so both see the same settled gains and one
        // mixer can serve for both measurements.
        const auto dryOnly = mixConstants (mixer, 1.0f, 0.0f, 64);
        const auto wetOnly = mixConstants (mixer, 0.0f, 1.0f, 64);

        for (size_t i = 0; i < dryOnly.size(); ++i)
        {
            ASSERT_NEAR (dryOnly[i], c.dry, 1.0e-6) << "law " << c.rule << " mix " << c.mix;
            ASSERT_NEAR (wetOnly[i], c.wet, 1.0e-6) << "law " << c.rule << " mix " << c.mix;
        }
    }

    // The decibel figures themselves, from the same measurements.
    struct DbCase
    {
        int rule;
        double expectedDb;
    };

    // At half mix the wet and dry gains of each law are equal, so one figure serves for both.
    for (auto c : { DbCase { 0, -6.02 }, DbCase { 1, 0.0 }, DbCase { 2, -3.01 }, DbCase { 3, -4.52 }, DbCase { 4, -6.02 }, DbCase { 5, -3.01 }, DbCase { 6, -4.52 }, DbCase { 7, -3.61 }, DbCase { 8, -6.02 } })
    {
        DryWetMixer mixer;
        mixer.setMixingRule (c.rule);
        mixer.setMix (0.5f);
        mixer.prepare (48000.0, 16);

        // The tolerance covers figures rounded to two decimals. Law 3 comes closest to it:
        // 0.5^0.75 is -4.515 dB, about 0.0046 away from -4.52.
        EXPECT_NEAR (toDecibels (mixConstants (mixer, 1.0f, 0.0f, 16).back()), c.expectedDb, 0.005) << "law " << c.rule;
        EXPECT_NEAR (toDecibels (mixConstants (mixer, 0.0f, 1.0f, 16).back()), c.expectedDb, 0.005) << "law " << c.rule;
    }
}

TEST (DryWetMixer, DryPathIsSampleAlignedWithTheInput)
{
    // With an identity "processing" a misaligned dry copy would comb-filter:
    // every law must give back exactly (wet + dry gain) times the input.
    struct Case
    {
        int rule;
        float mix;
        // Sum of the wet and dry gains: 0.3 + 0.7 = 1 for law 0 at mix 0.3, but 1 + 1 = 2 for law
        // 1 at half mix.
        float expectedGain;
    };

    for (auto c : { Case { 0, 0.0f, 1.0f }, Case { 0, 0.5f, 1.0f }, Case { 0, 0.3f, 1.0f }, Case { 1, 0.5f, 2.0f } })
    {
        DryWetMixer mixer;
        mixer.setMixingRule (c.rule);
        mixer.setMix (c.mix);
        mixer.prepare (44100.0, 256);

        // Noise differs from sample to sample, so a shifted dry copy shows up, which a constant
        // block would hide. The fixed seed makes a failure repeatable.
        std::minstd_rand rng (17);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

        for (int blockIndex = 0; blockIndex < 8; ++blockIndex)
        {
            const int length = blockIndex % 2 == 0 ? 256 : 97; // blocks shorter than the maximum too
            juce::AudioBuffer<float> input (2, length);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    input.setSample (ch, i, dist (rng));

            // The mixer works in place on this copy, leaving input untouched as the reference.
            juce::AudioBuffer<float> io (input);
            juce::dsp::AudioBlock<float> block (io);
            mixer.pushDrySamples (block);
            mixer.mixWetSamples (block);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_NEAR (io.getSample (ch, i), c.expectedGain * input.getSample (ch, i), 1.0e-6f)
                        << "law " << c.rule << " mix " << c.mix << " block " << blockIndex << " channel " << ch << " at " << i;
        }
    }
}

TEST (DryWetMixer, MixChangeGlidesOverFiftyMillisecondsInEqualSteps)
{
    struct Case
    {
        double sampleRate;
        // 0.05 s times the sample rate, for example 0.05 x 44100 = 2205 samples.
        int expectedRampLength;
    };

    for (auto c : { Case { 44100.0, 2205 }, Case { 48000.0, 2400 }, Case { 96000.0, 4800 } })
    {
        DryWetMixer mixer; // linear law, as the bypass crossfade
        mixer.setMix (0.0f);
        mixer.prepare (c.sampleRate, 512);
        // Coming after prepare, this starts a glide from 0 instead of snapping to the new mix.
        mixer.setMix (1.0f);

        std::vector<float> wetGain, dryGain;
        // Whole blocks that outlast the ramp: at 44100 Hz, 3205 / 512 gives 6 blocks or 3072
        // samples, against a ramp of 2205.
        for (int blockIndex = 0; blockIndex < (c.expectedRampLength + 1000) / 512; ++blockIndex)
        {
            // Each call moves the ramp on by a block, so only one gain can be measured per pass.
            const auto w = mixConstants (mixer, 0.0f, 1.0f, 512);
            wetGain.insert (wetGain.end(), w.begin(), w.end());
        }

        // The first ramp has finished by now. Gliding back makes the dry gain rise from 0 to 1, so
        // the same expected curve fits both vectors.
        mixer.setMix (0.0f);
        for (int blockIndex = 0; blockIndex < (c.expectedRampLength + 1000) / 512; ++blockIndex)
        {
            const auto d = mixConstants (mixer, 1.0f, 0.0f, 512);
            dryGain.insert (dryGain.end(), d.begin(), d.end());
        }

        // Within a quarter step: the steps are summed in single precision.
        const auto n = (double) c.expectedRampLength;
        for (size_t i = 0; i < wetGain.size(); ++i)
        {
            // The ramp steps before it is applied: sample 0 already has gain 1 / n, and sample n -
            // 1 reaches 1.
            const auto k = (double) (i + 1);
            const auto expected = k >= n ? 1.0 : k / n;
            ASSERT_NEAR (wetGain[i], expected, 0.25 / n) << c.sampleRate << " Hz, sample " << i;
            ASSERT_NEAR (dryGain[i], expected, 0.25 / n) << c.sampleRate << " Hz, sample " << i;
        }

        // Pins the ramp's end to the exact sample. The equality has no tolerance, so the last step
        // must land on the target itself and not on a rounded sum.
        EXPECT_LT (wetGain[(size_t) c.expectedRampLength - 2], 1.0f);
        EXPECT_EQ (wetGain[(size_t) c.expectedRampLength - 1], 1.0f);
    }
}

TEST (DryWetMixer, MultiplicativeRampsRiseLinearlyInDecibels)
{
    DryWetMixer mixer;
    mixer.setUseMultiplicative (true);
    mixer.setMix (0.0f);
    mixer.prepare (44100.0, 2205);
    mixer.setMix (1.0f);

    // The block is exactly as long as the ramp, so its last sample is the final step. Step 1102,
    // close to halfway, should read about -40.02 dB.
    const auto wetGain = mixConstants (mixer, 0.0f, 1.0f, 2205);
    const auto n = 2205.0;

    // Step i of a ramp from 0 to 1 sits at 10^-4 x 100^(2i/n): -80 dB to 0 dB in a straight line.
    for (int i : { 1, 200, 551, 1102, 1654, 2000, 2204 })
        EXPECT_NEAR (toDecibels (wetGain[(size_t) i - 1]), -80.0 + 80.0 * i / n, 0.01) << "step " << i;

    EXPECT_EQ (wetGain.back(), 1.0f);
}

TEST (DryWetMixer, PushGainScalesTheStoredDryCopyWhateverTheMix)
{
    for (float mix : { 0.0f, 0.4f })
    {
        DryWetMixer mixer;
        mixer.setMix (mix);
        mixer.prepare (44100.0, 32);

        juce::AudioBuffer<float> buffer (1, 32);
        juce::dsp::AudioBlock<float> block (buffer);
        block.fill (0.8f);
        // The stored copy is 0.8 x 0.5 = 0.4; at mix 0.4 the dry gain of 0.6 then leaves 0.24.
        mixer.pushDrySamples (block, 0.5f);
        block.fill (0.0f);
        mixer.mixWetSamples (block);

        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), 0.4f * (1.0f - mix), 1.0e-6f);
    }
}

TEST (DryWetMixer, MixOutsideTheRangeIsClamped)
{
    struct Case
    {
        float requested, expected;
    };

    // The mixer is never prepared here: setMix and the gain getters have to work without it.
    DryWetMixer mixer;
    // NaN needs its own case because its comparisons are false, so a plain clamp can let it
    // through; 0 is expected instead.
    for (auto c : { Case { -0.5f, 0.0f }, Case { 1.7f, 1.0f }, Case { 0.3f, 0.3f }, Case { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
    {
        mixer.setMix (c.requested);
        EXPECT_EQ (mixer.getMix(), c.expected);
        EXPECT_TRUE (std::isfinite (mixer.getWetGain()) && std::isfinite (mixer.getDryGain()));
    }
}

TEST (DryWetMixer, BlocksBeyondThePreparedSizeDoNotWritePastTheDryBuffer)
{
    DryWetMixer mixer;
    mixer.setMix (0.0f);
    mixer.prepare (44100.0, 16);

    // Three channels and twice the samples: the part that fits is mixed, the
    // rest is left as the wet gain made it, and nothing is written out of bounds.
    juce::AudioBuffer<float> buffer (3, 32);
    juce::dsp::AudioBlock<float> block (buffer);
    block.fill (1.0f);
    mixer.pushDrySamples (block); // asserts in a debug build, like the next call
    mixer.mixWetSamples (block);
    // At mix 0 the wet gain is 0, so a 1 here can only come from the dry copy. The second check
    // reads the last sample of the prepared 16.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 15), 1.0f);
}
