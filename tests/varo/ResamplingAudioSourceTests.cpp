#include "varo/dsp_extra/ResamplingAudioSource.h"

#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using juce::varo::ResamplingAudioSource;

namespace
{
constexpr double twoPi = 6.283185307179586476925;

std::vector<float> sine (double frequency, double sampleRate, int numSamples, double amplitude = 0.5)
{
    std::vector<float> x ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        x[(size_t) n] = (float) (amplitude * std::sin (twoPi * frequency * n / sampleRate));
    return x;
}

/** A resampler fed from a copy of the given channels. */
struct Resampler
{
    Resampler (const std::vector<std::vector<float>>& channels, double ratio, int type, int blockSize)
    {
        const auto length = (int) channels.front().size();
        buffer.setSize ((int) channels.size(), length);
        for (int ch = 0; ch < (int) channels.size(); ++ch)
            buffer.copyFrom (ch, 0, channels[(size_t) ch].data(), length);

        resampler = std::make_unique<ResamplingAudioSource> (new juce::MemoryAudioSource (buffer, true), true, (int) channels.size());
        resampler->setResamplingRatio (ratio);
        resampler->setInterpolationType (type);
        resampler->prepareToPlay (blockSize, 48000.0);
    }

    /** The next numSamples outputs, pulled in blocks of blockSize. */
    std::vector<std::vector<float>> pull (int numSamples, int blockSize)
    {
        juce::AudioBuffer<float> out (buffer.getNumChannels(), numSamples);
        for (int start = 0; start < numSamples; start += blockSize)
            resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, std::min (blockSize, numSamples - start)));

        std::vector<std::vector<float>> result;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            result.emplace_back (out.getReadPointer (ch), out.getReadPointer (ch) + numSamples);
        return result;
    }

    juce::AudioBuffer<float> buffer;
    std::unique_ptr<ResamplingAudioSource> resampler;
};

std::vector<float> resampleOurs (const std::vector<float>& input, double inRate, double outRate, int type)
{
    Resampler r ({ input }, inRate / outRate, type, 512);
    return r.pull ((int) std::floor (input.size() * outRate / inRate), 512).front();
}

std::vector<float> resampleSoxr (const std::vector<float>& input, double inRate, double outRate, unsigned long recipe)
{
    std::vector<float> output ((size_t) std::floor (input.size() * outRate / inRate));
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (recipe, 0);
    size_t done = 0;
    const auto error = soxr_oneshot (inRate, outRate, 1, input.data(), input.size(), nullptr, output.data(), output.size(), &done, &io, &quality, nullptr);
    EXPECT_EQ (error, nullptr);
    output.resize (done);
    return output;
}

/** Level of a sine at the frequency and of everything else, in dB re the given
    amplitude, over the middle half of the signal (Hann window, least-squares fit
    of the sine).
*/
struct SineAnalysis
{
    double toneDb;
    double residualDb;
};

SineAnalysis analyse (const std::vector<float>& y, double frequency, double sampleRate, double amplitude)
{
    const auto begin = y.size() / 4, length = y.size() / 2;
    const auto w = twoPi * frequency / sampleRate;
    std::vector<double> window (length);
    std::complex<double> correlation;
    double windowSum = 0;

    for (size_t i = 0; i < length; ++i)
    {
        window[i] = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / (double) length);
        correlation += window[i] * (double) y[begin + i] * std::polar (1.0, -w * (double) (begin + i));
        windowSum += window[i];
    }

    const auto fit = 2.0 * correlation / windowSum;
    const bool inBand = frequency < 0.5 * sampleRate;
    double residualPower = 0, referencePower = 0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto n = (double) (begin + i);
        const auto tone = inBand ? std::real (fit * std::polar (1.0, w * n)) : 0.0;
        const auto residual = (double) y[begin + i] - tone;
        residualPower += window[i] * residual * residual;
        referencePower += window[i] * 0.5 * amplitude * amplitude;
    }

    return { 20.0 * std::log10 (std::abs (fit) / amplitude + 1e-300), 10.0 * std::log10 (residualPower / referencePower + 1e-300) };
}

struct Conversion
{
    double inRate, outRate;
};

constexpr double passbandFrequencies[] = { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 };

struct Figures
{
    double rippleDb = 0; // max - min gain over the audio band
    double worstSpuriousDb = -400; // aliases and images, re the input sine
    std::vector<double> gainsDb; // at passbandFrequencies
};

/** Textbook response of what the resampler should be: the bilinear
    second-order Butterworth at the lower Nyquist frequency (on the input when
    down-sampling, on the output when up-sampling), and for linear
    interpolation the triangle kernel's sinc^2 at the input rate.
*/
double expectedGainDb (const Conversion& c, double frequency, bool linearInterpolation)
{
    const auto r = c.inRate / c.outRate;
    const auto filterRate = r > 1 ? c.inRate : c.outRate;
    const auto proportion = r > 1 ? 0.5 / r : 0.5 * r;
    const auto warped = std::tan (juce::MathConstants<double>::pi * frequency / filterRate) / std::tan (juce::MathConstants<double>::pi * proportion);
    auto db = -10.0 * std::log10 (1.0 + std::pow (warped, 4.0));

    // At a whole ratio the linear reader always lands on samples: no droop.
    if (linearInterpolation && r != std::floor (r))
    {
        const auto x = juce::MathConstants<double>::pi * frequency / c.inRate;
        db += 40.0 * std::log10 (std::sin (x) / x);
    }

    return db;
}

template <typename Resample>
Figures measure (const Conversion& c, Resample&& resample)
{
    const auto length = (int) c.inRate; // one second
    const double amplitude = 0.5;
    double lowest = 1e9, highest = -1e9;
    Figures f;

    for (const auto frequency : passbandFrequencies)
    {
        const auto a = analyse (resample (sine (frequency, c.inRate, length, amplitude)), frequency, c.outRate, amplitude);
        f.gainsDb.push_back (a.toneDb);
        lowest = std::min (lowest, a.toneDb);
        highest = std::max (highest, a.toneDb);
        f.worstSpuriousDb = std::max (f.worstSpuriousDb, a.residualDb);
    }

    // Above the output's Nyquist frequency everything that comes out is an alias.
    if (c.inRate > c.outRate)
        for (const auto share : { 0.51, 0.55, 0.7, 0.9, 0.97 })
        {
            const auto frequency = share * 0.5 * c.inRate;
            if (frequency <= 0.5 * c.outRate)
                continue;
            const auto a = analyse (resample (sine (frequency, c.inRate, length, amplitude)), frequency, c.outRate, amplitude);
            f.worstSpuriousDb = std::max (f.worstSpuriousDb, a.residualDb);
        }

    f.rippleDb = highest - lowest;
    return f;
}
} // namespace

// The low-pass is a second-order Butterworth at the lower Nyquist frequency:
// little help against aliases just above it, so down-sampling aliases at every
// interpolation. libsoxr's figures on the same signals show what the
// measurement reaches with a proper filter.
TEST (ResamplingAudioSource, PassbandAndAliasingBesideLibsoxr)
{
    const Conversion conversions[] = { { 48000, 44100 }, { 44100, 48000 }, { 96000, 48000 } };
    const struct
    {
        int type;
        const char* name;
        unsigned long soxrRecipe;
        const char* soxrName;
    } qualities[] = { { ResamplingAudioSource::linear, "linear", SOXR_QQ, "soxr QQ" },
                      { ResamplingAudioSource::lagrange, "Lagrange", SOXR_LQ, "soxr LQ" },
                      { ResamplingAudioSource::windowedSinc, "sinc", SOXR_HQ, "soxr HQ" } };

    for (const auto& c : conversions)
    {
        Figures ours[3], soxr[3];

        for (int q = 0; q < 3; ++q)
        {
            ours[q] = measure (c, [&] (const std::vector<float>& x)
                               { return resampleOurs (x, c.inRate, c.outRate, qualities[q].type); });
            soxr[q] = measure (c, [&] (const std::vector<float>& x)
                               { return resampleSoxr (x, c.inRate, c.outRate, qualities[q].soxrRecipe); });
            std::printf ("%5.1f -> %5.1f kHz  %-8s ripple %5.2f dB, spurious %7.1f dB   |  %-7s ripple %5.2f dB, spurious %7.1f dB\n",
                         c.inRate / 1000,
                         c.outRate / 1000,
                         qualities[q].name,
                         ours[q].rippleDb,
                         ours[q].worstSpuriousDb,
                         qualities[q].soxrName,
                         soxr[q].rippleDb,
                         soxr[q].worstSpuriousDb);
        }

        // The measurement itself: libsoxr's high quality is flat and clean.
        EXPECT_LT (soxr[2].rippleDb, 0.1);
        EXPECT_LT (soxr[2].worstSpuriousDb, -100.0);

        for (size_t i = 0; i < std::size (passbandFrequencies); ++i)
        {
            SCOPED_TRACE (passbandFrequencies[i]);
            EXPECT_NEAR (ours[0].gainsDb[i], expectedGainDb (c, passbandFrequencies[i], true), 0.15);
            EXPECT_NEAR (ours[2].gainsDb[i], expectedGainDb (c, passbandFrequencies[i], false), 0.15);
        }

        // Lagrange lies between the two in flatness.
        EXPECT_LE (ours[1].rippleDb, ours[0].rippleDb);
        EXPECT_GE (ours[1].rippleDb, ours[2].rippleDb);

        if (c.inRate < c.outRate)
        {
            // Up-sampling: the sinc removes the images that linear interpolation leaves.
            EXPECT_LT (ours[2].worstSpuriousDb, -85.0);
            EXPECT_LT (ours[1].worstSpuriousDb, ours[0].worstSpuriousDb);
        }
        else
        {
            // Down-sampling: the aliases are the low-pass's, whatever the interpolation.
            for (int q = 0; q < 3; ++q)
                EXPECT_GT (ours[q].worstSpuriousDb, -20.0);
        }
    }
}

TEST (ResamplingAudioSource, RatioOneLinearPassesTheInputThroughUnchanged)
{
    juce::Random random (7);
    std::vector<float> left (20000), right (20000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = random.nextFloat() * 2.0f - 1.0f;
        right[i] = random.nextFloat() * 2.0f - 1.0f;
    }

    Resampler r ({ left, right }, 1.0, ResamplingAudioSource::linear, 256);
    juce::AudioBuffer<float> out (2, 19000);

    for (int start = 0; start < out.getNumSamples();)
    {
        const auto n = std::min (1 + random.nextInt (700), out.getNumSamples() - start);
        r.resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, n));
        start += n;
    }

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        ASSERT_EQ (out.getSample (0, i), left[(size_t) i]) << i;
        ASSERT_EQ (out.getSample (1, i), right[(size_t) i]) << i;
    }
}

// At ratios that neither up- nor down-sample the filter is idle but follows the
// output, so a change to a filtering ratio starts from where the signal is
// instead of ringing up from zero.
TEST (ResamplingAudioSource, IdleFilterFollowsTheOutputForALaterRatioChange)
{
    for (const auto idleRatio : { 1.0, 1.00005 })
        for (const auto laterRatio : { 0.5, 2.0 })
        {
            SCOPED_TRACE (std::to_string (idleRatio) + " -> " + std::to_string (laterRatio));
            Resampler r ({ std::vector<float> (40000, 0.5f) }, idleRatio, ResamplingAudioSource::linear, 256);

            const auto idle = r.pull (2048, 256).front();
            for (auto v : idle)
                ASSERT_EQ (v, 0.5f); // unfiltered: a constant stays exact

            r.resampler->setResamplingRatio (laterRatio);
            const auto after = r.pull (256, 256).front();
            for (auto v : after)
                ASSERT_NEAR (v, 0.5f, 1.0e-3f);
        }
}

TEST (ResamplingAudioSource, LatencyMatchesWhereAnImpulseComesOut)
{
    constexpr int impulseAt = 300;
    std::vector<float> impulse (4000, 0.0f);
    impulse[impulseAt] = 1.0f;

    // The type chosen before prepareToPlay, or after it (a caller that reads the
    // latency before pulling the first block compensates with it).
    for (const auto chosenAfterPrepare : { false, true })
        for (const auto& [type, latency] : { std::pair { 0, 0 }, std::pair { 1, 2 }, std::pair { 2, 100 }, std::pair { 7, 100 } })
        {
            SCOPED_TRACE (std::to_string (type) + (chosenAfterPrepare ? " chosen after prepare" : ""));
            Resampler r ({ impulse }, 1.0, chosenAfterPrepare ? (type == 0 ? 2 : 0) : type, 512);
            if (chosenAfterPrepare)
                r.resampler->setInterpolationType (type);
            EXPECT_EQ (r.resampler->getLatencyInInputSamples(), (double) latency);

            const auto out = r.pull (3000, 512).front();
            const auto peak = std::max_element (out.begin(), out.end()) - out.begin();
            EXPECT_EQ (peak, impulseAt + latency);
            EXPECT_NEAR (out[(size_t) peak], 1.0f, 1.0e-3f);
            EXPECT_EQ (r.resampler->getLatencyInInputSamples(), (double) latency);
        }

    // Up-sampling by two: the delay doubles in output samples.
    Resampler r ({ impulse }, 0.5, ResamplingAudioSource::windowedSinc, 512);
    const auto out = r.pull (7000, 512).front();
    const auto peak = std::max_element (out.begin(), out.end()) - out.begin();
    EXPECT_NEAR ((double) peak, 2.0 * (impulseAt + 100), 3.0); // the low-pass adds a sample or two
}

// A switch keeps the stream's timing: the output after it matches a run that
// never switched, to within the interpolators' own difference on a 997 Hz tone.
// A fresh history or the new type's own latency would be a jump.
TEST (ResamplingAudioSource, SwitchingInterpolationMidStreamContinuesWithoutAJump)
{
    const auto input = sine (997.0, 48000.0, 60000);
    const auto ratio = 48000.0 / 44100.0;
    constexpr int block = 441, blocksBefore = 10, blocksAfter = 20;

    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
        {
            if (from == to)
                continue;

            SCOPED_TRACE (std::to_string (from) + " -> " + std::to_string (to));
            Resampler plain ({ input }, ratio, from, block), switched ({ input }, ratio, from, block);

            const auto reference = plain.pull (block * (blocksBefore + blocksAfter), block).front();
            auto result = switched.pull (block * blocksBefore, block).front();
            switched.resampler->setInterpolationType (to);
            const auto rest = switched.pull (block * blocksAfter, block).front();
            result.insert (result.end(), rest.begin(), rest.end());

            EXPECT_EQ (switched.resampler->getLatencyInInputSamples(), plain.resampler->getLatencyInInputSamples());

            double worst = 0;
            for (size_t i = (size_t) block * blocksBefore; i < result.size(); ++i)
                worst = std::max (worst, (double) std::abs (result[i] - reference[i]));

            // The sinc's gain here is about 1 % off the others' (0.005 on this
            // tone, all along); one sample out of step would be 0.065.
            EXPECT_LT (worst, 0.01);
        }
}

TEST (ResamplingAudioSource, UnpreparedOrReleasedGivesSilence)
{
    juce::AudioBuffer<float> source (2, 1000);
    source.clear();
    for (int i = 0; i < 1000; ++i)
        source.setSample (0, i, 0.25f);

    juce::AudioBuffer<float> out (2, 256);

    for (int type = 0; type < 3; ++type)
    {
        ResamplingAudioSource resampler (new juce::MemoryAudioSource (source, true), true, 2);
        resampler.setInterpolationType (type);
        resampler.setResamplingRatio (0.75);

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 9.0f, 256);

        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);

        resampler.prepareToPlay (128, 44100.0);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        EXPECT_GT (out.getMagnitude (0, 0, 256), 0.1f);

        resampler.releaseResources();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 9.0f, 256);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
    }
}

// A block far longer than the prepared one is made in pieces; the result is the
// same as pulling it in prepared-size blocks.
TEST (ResamplingAudioSource, OversizedBlockEqualsTheSameAudioInPreparedBlocks)
{
    const auto input = sine (1234.5, 48000.0, 40000, 0.7);

    for (const auto ratio : { 0.5, 48000.0 / 44100.0, 2.0 })
        for (int type = 0; type < 3; ++type)
        {
            SCOPED_TRACE (std::to_string (ratio) + " type " + std::to_string (type));
            Resampler big ({ input }, ratio, type, 64), small ({ input }, ratio, type, 64);

            const auto one = big.pull (5000, 5000).front();
            const auto many = small.pull (5000, 64).front();
            ASSERT_EQ (one, many);
        }
}

TEST (ResamplingAudioSource, DegenerateRatiosStayFinite)
{
    const auto input = sine (440.0, 48000.0, 48000);

    for (const auto ratio : { -3.0, 0.0, 1.0e-4, 700.0 })
        for (int type = 0; type < 3; ++type)
        {
            SCOPED_TRACE (std::to_string (ratio) + " type " + std::to_string (type));
            Resampler r ({ input }, ratio, type, 32);
            EXPECT_EQ (r.resampler->getResamplingRatio(), std::max (0.0, ratio));

            const auto out = r.pull (64, 32).front();
            for (auto v : out)
                ASSERT_TRUE (std::isfinite (v));
        }
}
