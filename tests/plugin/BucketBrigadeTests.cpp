#include "plugin/engine/BucketBrigadeVoice.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
/** Impulse through the chip, one read then one write per sample. */
std::vector<float> impulseResponse (BucketBrigadeDelay& chip, int length)
{
    std::vector<float> y ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        y[(size_t) i] = chip.readSample();
        chip.writeSample (i == 0 ? 1.0f : 0.0f);
    }

    return y;
}
} // namespace

// N stages clocked at f delay by N / (2 f) seconds. With the band-limiting
// filters and the shelf off only the memory and the clipper remain, so the
// impulse comes out whole at exactly that many samples, as atan(pi / 2) * 2 / pi.
TEST (BucketBrigadeDelay, ImpulseDelayIsStagesOverTwiceTheClock)
{
    struct Case
    {
        double sampleRate;
        double delaySeconds;
        int expectedIndex; // sampleRate * delaySeconds
    };

    const Case cases[] = {
        { 44100.0, 0.5, 22050 },
        { 44100.0, 1.0, 44100 },
        { 48000.0, 0.2, 9600 },
        { 48000.0, 3.0, 144000 },
        { 22050.0, 1.8, 39690 },
        { 192000.0, 0.25, 48000 },
    };

    const auto clipped = (float) (std::atan (juce::MathConstants<double>::halfPi) * 2.0 / juce::MathConstants<double>::pi);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.delaySeconds) + " s");
        BucketBrigadeDelay chip ((int) (5.0 * c.sampleRate));
        chip.setStages (32768);
        chip.setClock (32768.0 / (2.0 * c.delaySeconds));
        chip.enableFilters (false);
        chip.enableOutputShelf (false);
        chip.prepare (c.sampleRate, 512, 1);

        const auto y = impulseResponse (chip, c.expectedIndex + 100);

        for (int i = 0; i < (int) y.size(); ++i)
        {
            if (i == c.expectedIndex)
                EXPECT_NEAR (y[(size_t) i], clipped, 1.0e-6);
            else
                ASSERT_EQ (y[(size_t) i], 0.0f) << i;
        }
    }
}

// Cutoff min(0.5 x 1.1 x clock, 0.49 fs) (20 Hz at least) and hold length
// floor(fs / clock) within [1, 100], from the clock the delay asks for.
TEST (BucketBrigadeDelay, ClockSetsCutoffAndHoldLength)
{
    struct Case
    {
        double sampleRate;
        double delaySeconds;
        double clock; // 32768 / (2 x delay)
        float cutoff;
        int holdLength;
    };

    const Case cases[] = {
        { 44100.0, 0.5, 32768.0, 18022.4f, 1 },
        { 44100.0, 1.0, 16384.0, 9011.2f, 2 },
        { 44100.0, 0.01, 1638400.0, 21609.0f, 1 },
        // Integer ratios, where a rounded log/power form lands one short.
        { 44100.0, 32768.0 / 44100.0, 22050.0, 12127.5f, 2 },
        { 44100.0, 32768.0 / 29400.0, 14700.0, 8085.0f, 3 },
        { 48000.0, 32768.0 / 32000.0, 16000.0, 8800.0f, 3 },
        { 96000.0, 32768.0 / 1920.0, 960.0, 528.0f, 100 },
        // Beyond 100 the grain stops growing; the cutoff never drops below 20 Hz.
        { 96000.0, 32768.0 / 60.0, 30.0, 20.0f, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, clock " + juce::String (c.clock));
        BucketBrigadeVoice voice (5.0, 192000.0);
        voice.setStages (32768);
        voice.setDelaySeconds (c.delaySeconds);
        voice.prepare (c.sampleRate, 512);
        voice.updateClock();

        EXPECT_NEAR (voice.getClock(), c.clock, 1.0e-6 * c.clock);
        EXPECT_NEAR (voice.getFilterCutoff(), c.cutoff, 1.0e-3f * c.cutoff);
        EXPECT_EQ (voice.getHoldLength(), c.holdLength);
    }
}

// The four sections form an eighth-order Butterworth low-pass at fc, bilinear
// with prewarping at fc: |H| = 1 / sqrt(1 + (tan(pi f / fs) / tan(pi fc / fs))^16).
// The sample-and-hold between the first section and the other three holds every
// second value when the clock is half the rate; blended by amount b, the tone's
// own component passes (1 - b/2) + (b/2) z^-1, while the held copy's image
// lands at fs/2 - f, which the measurement does not see.
TEST (BucketBrigadeDelay, FiltersAndHoldShapeTheResponse)
{
    struct Case
    {
        double clock;
        float filterFactor;
        float holdAmount;
        int holdLength;
    };

    const double sampleRate = 48000.0;
    const double cutoff = 4800.0; // 0.5 x factor x clock in every case

    const Case cases[] = {
        { 96000.0, 0.1f, 1.0f, 1 }, // clock above the rate: nothing held
        { 24000.0, 0.4f, 0.0f, 2 }, // held but not blended in
        { 24000.0, 0.4f, 0.5f, 2 }, // the product's blend
        { 24000.0, 0.4f, 1.0f, 2 },
    };

    for (const auto& c : cases)
    {
        BucketBrigadeDelay chip (2000);
        chip.setStages (512);
        chip.setClock (c.clock);
        chip.setFilterFactor (c.filterFactor);
        chip.setSampleHoldAmount (c.holdAmount);
        chip.enableOutputShelf (false);
        chip.prepare (sampleRate, 512, 1);
        chip.updateClock();
        ASSERT_EQ (chip.getHoldLength(), c.holdLength);
        ASSERT_NEAR (chip.getFilterCutoff(), cutoff, 1.0e-3);

        for (const double frequency : { 1000.0, 3000.0, 4800.0, 6000.0, 8000.0 })
        {
            SCOPED_TRACE (juce::String (c.clock) + " Hz clock, hold amount " + juce::String (c.holdAmount) + ", at " + juce::String (frequency));

            const auto ratio = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate)
                               / std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
            auto expected = 1.0 / std::sqrt (1.0 + std::pow (ratio, 16.0));

            if (c.holdLength == 2)
            {
                const auto b = (double) c.holdAmount;
                expected *= std::abs ((1.0 - 0.5 * b) + 0.5 * b * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate));
            }

            // A small level keeps the soft clipper linear (its error is 8e-5 here).
            constexpr float level = 0.01f;
            const auto response = measure::sineResponse ([&] (float x)
                                                         {
                                                             const auto y = chip.readSample();
                                                             chip.writeSample (level * x);
                                                             return y / level; },
                                                         frequency,
                                                         sampleRate,
                                                         4800,
                                                         48000);

            EXPECT_NEAR (measure::magnitudeDb (response), 20.0 * std::log10 (expected), 0.02);
        }
    }
}

TEST (BucketBrigadeDelay, HoldLengthIsTheFloorOfTheRatio)
{
    // Every integer ratio, with the clock computed (and rounded) as rate / ratio,
    // and a clock just faster, which holds one sample less.
    for (int ratio = 1; ratio <= 120; ++ratio)
    {
        for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            const auto clock = rate / ratio;
            EXPECT_EQ (BucketBrigadeDelay::computeHoldLength (rate, clock), juce::jmin (ratio, 100)) << rate << " / " << ratio;
            EXPECT_EQ (BucketBrigadeDelay::computeHoldLength (rate, clock * 1.0001), juce::jlimit (1, 100, ratio - 1));
        }
    }
}

// A new delay time is a new clock: the cutoff and the grain jump at once while
// the delay itself glides through the 1 Hz smoother, bending the pitch.
TEST (BucketBrigadeDelay, DelayGlidesWhileCutoffAndHoldJump)
{
    const double sampleRate = 44100.0;
    BucketBrigadeVoice voice (5.0, 192000.0);
    voice.setStages (32768);
    voice.setDelaySeconds (0.5);
    voice.prepare (sampleRate, 512);
    voice.readSample();
    ASSERT_NEAR (voice.getDelayInSamples(), 22050.0f, 0.01f);

    voice.setDelaySeconds (1.0);
    voice.readSample();
    EXPECT_EQ (voice.getHoldLength(), 2);
    EXPECT_NEAR (voice.getFilterCutoff(), 9011.2f, 0.01f);
    EXPECT_LT (voice.getDelayInSamples(), 22100.0f);

    // A one-pole at 1 Hz covers 1 - e^(-2 pi) of the step in one second.
    for (int i = 1; i < (int) sampleRate; ++i)
        voice.readSample();

    const auto covered = (voice.getDelayInSamples() - 22050.0) / 22050.0;
    EXPECT_NEAR (covered, 1.0 - std::exp (-juce::MathConstants<double>::twoPi), 0.01);
}

// The engine reads a run of samples at once (readBlock) before it writes them.
// Within the read-ahead limit that must give the bits of one read and one write
// per sample, for the chip and for the voice (its compander on), also
// while the clock glides down to a short delay or up towards the end of the
// memory.
namespace
{
struct Runs
{
    int shortest, longest;
};

template <typename Chip, typename SetDelay>
Runs checkReadBlocksAgainstSingleReads (Chip& single, Chip& ahead, SetDelay&& setDelaySamples, double target)
{
    juce::Random random (5);
    const int total = 20000;
    std::vector<float> input ((size_t) total), singleOut ((size_t) total), aheadOut ((size_t) total);
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    Runs runs { total, 0 };

    for (int start = 0; start < total;)
    {
        if (start >= 2000)
        {
            setDelaySamples (single, target);
            setDelaySamples (ahead, target);
        }

        const auto length = juce::jmin (ahead.getReadAheadLimit(), total - start);

        for (int i = start; i < start + length; ++i)
        {
            singleOut[(size_t) i] = single.readSample();
            single.writeSample (input[(size_t) i]);
        }

        ahead.readBlock (aheadOut.data() + start, length);

        for (int i = start; i < start + length; ++i)
            ahead.writeSample (input[(size_t) i]);

        start += length;
        runs.longest = juce::jmax (runs.longest, length);

        if (start < total)
            runs.shortest = juce::jmin (runs.shortest, length);
    }

    EXPECT_EQ (std::memcmp (singleOut.data(), aheadOut.data(), sizeof (float) * (size_t) total), 0);
    return runs;
}

// Sets a chip's delay in samples through the clock of its 512 stages.
auto chipDelaySetter (double sampleRate)
{
    return [sampleRate] (BucketBrigadeDelay& chip, double samples)
    { chip.setClock (512.0 / (2.0 * samples / sampleRate)); };
}

void prepareChips (BucketBrigadeDelay& single, BucketBrigadeDelay& ahead, double sampleRate, double delaySamples, float smoothingMs)
{
    for (auto* chip : { &single, &ahead })
    {
        chip->setStages (512);
        chipDelaySetter (sampleRate) (*chip, delaySamples);
        chip->setClockSmoothingMs (smoothingMs);
        chip->prepare (sampleRate, 512, 1);
    }
}
} // namespace

TEST (BucketBrigadeDelay, ReadBlocksAheadOfTheirWritesWithinTheLimitGiveTheSameBits)
{
    const double sampleRate = 44100.0;
    const std::pair<const char*, double> glides[] = { { "down to 60 samples", 60.0 }, { "up to the end of the memory", 1995.0 } };

    for (auto& [name, target] : glides)
    {
        SCOPED_TRACE (name);
        std::vector<Runs> runs;

        {
            SCOPED_TRACE ("chip");
            BucketBrigadeDelay single (2000), ahead (2000);
            prepareChips (single, ahead, sampleRate, 300.0, 20.0f);
            runs.push_back (checkReadBlocksAgainstSingleReads (single, ahead, chipDelaySetter (sampleRate), target));
        }

        {
            SCOPED_TRACE ("voice");
            const auto setDelaySamples = [&] (BucketBrigadeVoice& voice, double samples)
            { voice.setDelaySeconds (samples / sampleRate); };
            BucketBrigadeVoice single (1998.0 / sampleRate, sampleRate), ahead (1998.0 / sampleRate, sampleRate);

            for (auto* voice : { &single, &ahead })
            {
                voice->setStages (512);
                setDelaySamples (*voice, 300.0);
                voice->setClockSmoothingMs (20.0f);
                voice->prepare (sampleRate, 512);
            }

            runs.push_back (checkReadBlocksAgainstSingleReads (single, ahead, setDelaySamples, target));
        }

        for (auto& r : runs)
        {
            EXPECT_GE (r.longest, 290);

            // Short delays shorten the runs (the Lagrange taps start a sample below
            // the delay); near the end of the memory the taps wrap round to the
            // newest samples, and the chip reads one at a time.
            if (target < 100.0)
            {
                EXPECT_GE (r.shortest, 55);
                EXPECT_LE (r.shortest, 58);
            }
            else
            {
                EXPECT_EQ (r.shortest, 1);
            }
        }
    }
}

// The quickest clock smoother (cutoff a quarter of the rate, 0.125 ms at 32 kHz)
// steps its state from 0.25 s straight onto the 0.5 s target while its output is
// still at 0.375 s. A run of reads that starts with that step must read the rest
// at the target, as single reads do, not at the first read's delay.
TEST (BucketBrigadeDelay, ReadBlockStartingWhereTheSmootherLandsReadsTheRestAtTheTarget)
{
    const double sampleRate = 32000.0;
    BucketBrigadeDelay single (20000), ahead (20000);
    prepareChips (single, ahead, sampleRate, 8000.0, 0.125f);
    checkReadBlocksAgainstSingleReads (single, ahead, chipDelaySetter (sampleRate), 16000.0);
}

TEST (BucketBrigadeDelay, VoiceWithoutCompanderOrNoiseStoresTheInputUnchanged)
{
    // Output filters opened up and the chip's filters off: what goes in comes out
    // through the clipper alone, so inverting the clipper returns the input.
    const double sampleRate = 48000.0;
    BucketBrigadeVoice voice (1.0, 48000.0);
    voice.setStages (32768);
    voice.setDelaySeconds (32768.0 / (2.0 * 24000.0)); // clock 24 kHz
    voice.disableCompander();
    voice.setNoiseLevel (0.0f);
    voice.enableFilters (false);
    voice.enableOutputShelf (false);
    voice.prepare (sampleRate, 512);

    const auto delay = (int) std::lround (voice.getDelaySeconds() * sampleRate);
    juce::Random random (5);
    std::vector<float> input (4096);

    for (auto& x : input)
        x = 0.5f * (2.0f * random.nextFloat() - 1.0f);

    // The voice's own low-pass and high-pass stay in; compare through an
    // identically configured pair that sees the clipped input directly.
    juce::varo::TPTStateVariableFilter lowPass, highPass;
    lowPass.setType (juce::varo::TPTStateVariableFilter::lowPass);
    highPass.setType (juce::varo::TPTStateVariableFilter::highPass);
    lowPass.setCutoffFrequency (voice.getFilter1Cutoff());
    highPass.setCutoffFrequency (voice.getFilter2Cutoff());
    lowPass.prepare (sampleRate, 512, 1);
    highPass.prepare (sampleRate, 512, 1);

    for (int i = 0; i < (int) input.size() + delay; ++i)
    {
        const auto y = voice.readSample();
        const auto source = i >= delay ? input[(size_t) (i - delay)] : 0.0f;
        const auto clipped = std::atan (source * juce::MathConstants<float>::halfPi) * 2.0f / juce::MathConstants<float>::pi;
        const auto expected = highPass.processSample (0, lowPass.processSample (0, clipped));
        ASSERT_NEAR (y, expected, 1.0e-6f) << i;
        voice.writeSample (i < (int) input.size() ? input[(size_t) i] : 0.0f);
    }
}

TEST (BucketBrigadeDelay, VoiceMemoryHoldsItsTimeAtEveryRate)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        BucketBrigadeVoice voice (5.0, 192000.0);
        voice.prepare (rate, 512);
        EXPECT_EQ (voice.getCapacity(), (int) std::lround (5.0 * rate) + 2) << rate;
    }
}

TEST (BucketBrigadeDelay, NonFiniteInputNeverReachesTheMemory)
{
    BucketBrigadeVoice voice (1.0, 48000.0);
    voice.setStages (32768);
    voice.setDelaySeconds (0.01);
    voice.disableCompander();
    voice.prepare (48000.0, 512);

    for (int i = 0; i < 4800; ++i)
    {
        ASSERT_TRUE (std::isfinite (voice.readSample())) << i;
        voice.writeSample (i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.1f);
    }
}

// The compressor solves for the sample that the expander turns back into the
// input, so with equal times the pair is transparent after the envelopes settle.
TEST (CompanderEnvelope, CompressorAndExpanderCancel)
{
    CompanderEnvelope compressor (0.02, 0.05, 0.05), expander (0.02, 0.05, 0.05);
    compressor.prepare (44100.0, 512, 1);
    expander.prepare (44100.0, 512, 1);
    juce::Random random (9);
    double worst = 0.0;

    for (int i = 0; i < 44100; ++i)
    {
        const auto level = i < 22050 ? 0.8f : 0.05f;
        const auto x = level * (2.0f * random.nextFloat() - 1.0f);
        const auto y = expander.expand (compressor.compress (x));

        if (i > 4410)
            worst = juce::jmax (worst, (double) std::abs (y - x));
    }

    EXPECT_LT (worst, 1.0e-4);
}
