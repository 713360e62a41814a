/*
 * Runs LoudnessMeter on synthetic sines and noise and compares its readings with stated levels,
 * with libebur128 fed the same samples, or with a second run of the meter itself. The generators
 * append to a Signal, so a programme of several levels is built by calling them in sequence.
 * measureOurs and measureLibebur128 turn a whole Signal into Readouts at its end, while the tests
 * that need readings midway, a reset or unusual blocks drive a meter directly. In both cases the
 * order is prepare, process, then read. Audio is made at run time from fixed levels and seeds,
 * with no sound files.
 */
#include "varo/dsp_extra/LoudnessMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using juce::varo::LoudnessMeter;

namespace
{
constexpr double twoPi = 6.283185307179586476925;

/** Channels of audio, one vector each. */
using Signal = std::vector<std::vector<float>>;

/** Appends seconds of a 1 kHz sine with the given peak level per channel (dBFS
    as EBU Tech 3341 states it); a level below -200 is silence.
*/
void appendSine (Signal& signal, double sampleRate, double seconds, const std::vector<double>& levelsDb, double frequency = 1000.0)
{
    // The first append fixes the channel count. Later calls index the existing channels, so they
    // must not bring more levels than the first one did.
    if (signal.empty())
        signal.resize (levelsDb.size());

    // Counting from the samples already present keeps the sine's phase running across segments of
    // one frequency. A change of level is then a step in amplitude, without a phase jump that
    // would add energy of its own.
    const auto start = signal.front().size();
    // Rounding matters for lengths such as 20.1 s: the product with the rate can land a hair below
    // a whole number, and truncation would then lose a sample.
    const auto length = (size_t) std::llround (seconds * sampleRate);

    for (size_t ch = 0; ch < levelsDb.size(); ++ch)
    {
        // The level is a peak, not an RMS: -20 gives an amplitude of 0.1, whose RMS lies 3 dB
        // lower. Levels under -200 give exact zeros.
        const auto amplitude = levelsDb[ch] < -200.0 ? 0.0 : std::pow (10.0, levelsDb[ch] / 20.0);
        for (size_t i = 0; i < length; ++i)
            signal[ch].push_back ((float) (amplitude * std::sin (twoPi * frequency * (double) (start + i) / sampleRate)));
    }
}

/** Pink-ish noise (Voss: 16 octave rows of held random values), independent per channel, scaled to an RMS in dBFS. */
void appendPinkNoise (Signal& signal, size_t numChannels, double sampleRate, double seconds, double rmsDb, unsigned seed)
{
    if (signal.empty())
        signal.resize (numChannels);

    // One generator serves the channels in turn, so they get different stretches of the sequence,
    // and the fixed seed repeats the same noise on a later run.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const auto length = (size_t) std::llround (seconds * sampleRate);

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        // Row k is first drawn at sample 2^k - 1, so row 15 stays 0 until sample 32767 and the
        // lowest frequencies build up over that time.
        double rows[16] = {};
        std::vector<double> x (length);
        double power = 0;

        for (size_t i = 0; i < length; ++i)
        {
            // Row k changes every 2^k samples, when bit k of the counter flips.
            const auto changed = (i + 1) ^ i;
            // At i = 3, 4 ^ 3 = 7 redraws rows 0, 1 and 2; at i = 4, 5 ^ 4 = 1 redraws row 0
            // alone. Slow rows hold their value longer, which is what tilts the spectrum towards
            // the low end.
            for (int k = 0; k < 16; ++k)
                if ((changed >> k) & 1)
                    rows[k] = uniform (random);

            // A fresh value per sample on top of the rows fills in the highest octave.
            double sum = uniform (random);
            for (auto r : rows)
                sum += r;
            x[i] = sum;
            power += sum * sum;
        }

        // The gain comes from the power just measured, so each channel meets rmsDb over the
        // appended stretch whatever the random values were. This is why the samples are collected
        // in x first and written out afterwards.
        const auto gain = std::pow (10.0, rmsDb / 20.0) / std::sqrt (power / (double) length);
        for (auto v : x)
            signal[ch].push_back ((float) (gain * v));
    }
}

// Loudness in LUFS at the end of a signal. Both measuring functions return it, so their results
// compare field by field.
struct Readouts
{
    double momentary, shortTerm, integrated;
};

/** Feeds the signal to our meter in blocks of the given size and reads it at the end. */
Readouts measureOurs (const Signal& signal, double sampleRate, const juce::AudioChannelSet& layout, int blockSize = 512)
{
    // A new meter per call, so no filter state, window or gated block carries over from an earlier
    // signal.
    LoudnessMeter meter;
    meter.prepare (sampleRate, blockSize, layout);

    // The first channel stands for all of them, so the channels must be equally long.
    const auto length = signal.front().size();
    std::vector<const float*> pointers;
    for (auto& channel : signal)
        pointers.push_back (channel.data());

    // The last block may be short: 48000 samples in blocks of 512 make 93 full blocks and one of
    // 384.
    for (size_t start = 0; start < length; start += (size_t) blockSize)
    {
        const auto n = std::min ((size_t) blockSize, length - start);
        // The pointers stay at the start of the channels; the offset passed here moves the view
        // along.
        meter.process (juce::dsp::AudioBlock<const float> (pointers.data(), pointers.size(), start, n));
    }

    return { meter.getMomentaryLoudness(), meter.getShortTermLoudness(), meter.getIntegratedLoudness() };
}

// Gives libebur128 the channel roles of the JUCE layout, so that both meters weight the same
// channels alike. Call it after ebur128_init and before adding frames, because the weights are
// applied as the audio is summed. The LFE is mapped to unused and drops out of the sum; a type not
// listed below counts as a left channel, at weight 1.
void setChannelMap (ebur128_state* state, const juce::AudioChannelSet& layout)
{
    using T = juce::AudioChannelSet;

    for (int ch = 0; ch < layout.size(); ++ch)
    {
        const auto type = layout.getTypeOfChannel (ch);
        const auto mapped = type == T::LFE             ? EBUR128_UNUSED
                            : type == T::leftSurround  ? EBUR128_LEFT_SURROUND
                            : type == T::rightSurround ? EBUR128_RIGHT_SURROUND
                            : type == T::centre        ? EBUR128_CENTER
                            : type == T::right         ? EBUR128_RIGHT
                                                       : EBUR128_LEFT;
        ebur128_set_channel (state, (unsigned) ch, mapped);
    }
}

/** libebur128 over the same signal; its channel map follows the layout. */
Readouts measureLibebur128 (const Signal& signal, double sampleRate, const juce::AudioChannelSet& layout)
{
    const auto channels = (unsigned) signal.size();
    // A loudness query works only for a mode requested here, so a new readout needs its flag added
    // too.
    auto* state = ebur128_init (channels, (unsigned long) sampleRate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);

    setChannelMap (state, layout);

    const auto length = signal.front().size();
    // libebur128 takes interleaved frames: in stereo, sample 3 of channel 1 goes to index 3 * 2 +
    // 1 = 7.
    std::vector<float> interleaved (length * channels);
    for (size_t i = 0; i < length; ++i)
        for (unsigned ch = 0; ch < channels; ++ch)
            interleaved[i * channels + ch] = signal[ch][i];

    // The count is in frames, not in single samples, hence length without the factor of channels.
    ebur128_add_frames_float (state, interleaved.data(), length);

    Readouts r {};
    ebur128_loudness_momentary (state, &r.momentary);
    ebur128_loudness_shortterm (state, &r.shortTerm);
    ebur128_loudness_global (state, &r.integrated);
    // Frees the state and clears the pointer, so the queries have to come before it.
    ebur128_destroy (&state);
    return r;
}

// A level for appendSine that lies well under its -200 limit and so yields exact zeros.
constexpr double silence = -1000.0;
} // namespace

// EBU Tech 3341's 1 kHz cases 1-6, generated here; each within 0.1 LU of the
// stated value and of libebur128 on the same samples.
TEST (LoudnessMeter, EbuTech3341CasesAndLibebur128)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto fiveChannel = juce::AudioChannelSet::create5point0();

    // One programme and its layout. The generator takes the sample rate as an argument, so the
    // same programme can be built at both rates.
    struct Case
    {
        const char* name;
        std::function<void (Signal&, double)> generate;
        juce::AudioChannelSet layout;
        // True for the steady tones, whose last 400 ms and 3 s are as loud as the whole. Case 3,
        // by contrast, ends at -36 while its integrated loudness is -23.
        bool checkMomentaryAndShortTerm;
    };

    // A 1 kHz sine of equal peak level in both stereo channels reads about that level in LUFS: the
    // RMS is 3 dB below the peak, and summing two channels adds the 3 dB back.
    const Case cases[] = {
        { "1: -23 dBFS 20 s", [] (Signal& s, double fs)
          { appendSine (s, fs, 20, { -23, -23 }); },
          stereo,
          true },
        { "2: -33 dBFS 20 s", [] (Signal& s, double fs)
          { appendSine (s, fs, 20, { -33, -33 }); },
          stereo,
          true },
        { "3: -36/-23/-36", [] (Signal& s, double fs)
          {
              // The relative gate at work: the whole averages about -24.2, which puts the gate
              // near -34.2, so the -36 parts drop out and -23 remains.
              appendSine (s, fs, 10, { -36, -36 });
              appendSine (s, fs, 60, { -23, -23 });
              appendSine (s, fs, 10, { -36, -36 });
          },
          stereo,
          false },
        { "4: -72/-36/-23/-36/-72", [] (Signal& s, double fs)
          {
              // Needs both gates: the absolute one at -70 removes the -72 parts, then the relative
              // one removes the -36 parts as in case 3.
              for (auto [level, seconds] : { std::pair { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } })
                  appendSine (s, fs, seconds, { level, level });
          },
          stereo,
          false },
        { "5: -26/-20/-26", [] (Signal& s, double fs)
          {
              // Here nothing is gated, and the result is a plain energy average: 40 s at -26 and
              // 20.1 s at -20 come to -23.0. The extra 0.1 s is part of that balance.
              appendSine (s, fs, 20, { -26, -26 });
              appendSine (s, fs, 20.1, { -20, -20 });
              appendSine (s, fs, 20, { -26, -26 });
          },
          stereo,
          false },
        { "6: 5.0 channels", [] (Signal& s, double fs)
          { appendSine (s, fs, 20, { -28, -28, -24, -30, -30 }); },
          fiveChannel,
          false },
    };

    // The K-weighting filters and window lengths depend on the sample rate, so agreement at 48 kHz
    // alone would say little about 44.1 kHz.
    for (const auto sampleRate : { 48000.0, 44100.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) sampleRate));
            Signal signal;
            c.generate (signal, sampleRate);

            const auto ours = measureOurs (signal, sampleRate, c.layout);
            const auto reference = measureLibebur128 (signal, sampleRate, c.layout);
            // The first character of the name picks the target, so names must keep their leading
            // number. Case 6 also comes to -23: its channel powers, with the -30 surrounds
            // weighted by 1.41, add up to what two channels at -23 give.
            const auto expected = c.name[0] == '2' ? -33.0 : -23.0;

            std::printf ("Tech 3341 case %-24s %5.0f Hz: I %7.3f (libebur128 %7.3f)  M %7.3f (%7.3f)  S %7.3f (%7.3f)\n", c.name, sampleRate, ours.integrated, reference.integrated, ours.momentary, reference.momentary, ours.shortTerm, reference.shortTerm);

            EXPECT_NEAR (ours.integrated, expected, 0.1);
            EXPECT_NEAR (ours.integrated, reference.integrated, 0.1);

            if (c.checkMomentaryAndShortTerm)
            {
                EXPECT_NEAR (ours.momentary, expected, 0.1);
                EXPECT_NEAR (ours.shortTerm, expected, 0.1);
            }
        }
}

// Momentary, short-term and integrated loudness beside libebur128, read every
// 100 ms (where both windows end on the same sample) and at the end.
TEST (LoudnessMeter, FollowsLibebur128OnSinesNoiseBurstsAndSurround)
{
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case
    {
        const char* name;
        std::function<void (Signal&, double)> generate;
        juce::AudioChannelSet layout;
    };

    // The rows stress different parts: +70 dBFS is an amplitude of about 3162, far over full
    // scale; 60 Hz lies where the high-pass cuts, 9 kHz where the shelf lifts; the 1 s tone is
    // shorter than the short-term window.
    const Case cases[] = {
        { "sine at +70 dBFS", [] (Signal& s, double fs)
          { appendSine (s, fs, 4, { 70, 70 }); },
          stereo },
        { "sine 60 Hz", [] (Signal& s, double fs)
          { appendSine (s, fs, 8, { -20, -20 }, 60.0); },
          stereo },
        { "sine 1.8 kHz", [] (Signal& s, double fs)
          { appendSine (s, fs, 8, { -18, -24 }, 1800.0); },
          stereo },
        { "sine 9 kHz", [] (Signal& s, double fs)
          { appendSine (s, fs, 8, { -30, -30 }, 9000.0); },
          stereo },
        { "pink noise", [] (Signal& s, double fs)
          { appendPinkNoise (s, 2, fs, 8, -25, 1); },
          stereo },
        { "1 s tone alone", [] (Signal& s, double fs)
          { appendSine (s, fs, 1, { -23, -23 }); },
          stereo },
        { "bursts", [] (Signal& s, double fs)
          {
              // The level changes after 0.7 s and again after 1.3 s, so many 400 ms windows
              // straddle an edge and the momentary loudness keeps moving.
              for (int i = 0; i < 5; ++i)
              {
                  appendSine (s, fs, 0.7, { -14, -14 }, 440.0);
                  appendSine (s, fs, 1.3, { -45, -45 }, 440.0);
              }
          },
          stereo },
        { "near the absolute gate", [] (Signal& s, double fs)
          {
              // The 8 s at -73 fall below the absolute gate of -70, so the integrated value rests
              // on the first 4 s and the blocks that overlap the edge.
              appendSine (s, fs, 4, { -65, -65 });
              appendSine (s, fs, 8, { -73, -73 });
          },
          stereo },
        { "5.1 pink noise", [] (Signal& s, double fs)
          { appendPinkNoise (s, 6, fs, 8, -28, 2); },
          juce::AudioChannelSet::create5point1() },
    };

    for (const auto sampleRate : { 48000.0, 44100.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) sampleRate));
            Signal signal;
            c.generate (signal, sampleRate);

            const auto channels = (unsigned) signal.size();
            const auto length = signal.front().size();
            // 100 ms is 4800 samples at 48 kHz and 4410 at 44.1 kHz. Both are three of the meter's
            // sub-blocks (1600 and 1470 samples), so its windows end exactly at a step.
            const auto step = (size_t) std::llround (sampleRate / 10.0);

            LoudnessMeter meter;
            // The blocks fed below are one step long, well over the 512 announced here, so the
            // test also relies on process accepting longer blocks.
            meter.prepare (sampleRate, 512, c.layout);
            auto* reference = ebur128_init (channels, (unsigned long) sampleRate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);
            setChannelMap (reference, c.layout);

            std::vector<float> interleaved (step * channels);
            std::vector<const float*> pointers (channels);
            // The largest gaps over the run, so one bad reading midway fails the case. They start
            // at 0: the 1 s tone never fills a 3 s window, and its short-term check passes without
            // a comparison.
            double worstMomentary = 0, worstShortTerm = 0;

            // Whole steps only; a remainder shorter than a step would reach neither meter.
            for (size_t start = 0; start + step <= length; start += step)
            {
                for (unsigned ch = 0; ch < channels; ++ch)
                {
                    pointers[ch] = signal[ch].data() + start;
                    for (size_t i = 0; i < step; ++i)
                        interleaved[i * channels + ch] = signal[ch][start + i];
                }

                meter.process (juce::dsp::AudioBlock<const float> (pointers.data(), channels, step));
                ebur128_add_frames_float (reference, interleaved.data(), step);

                double m = 0, s = 0;
                ebur128_loudness_momentary (reference, &m);
                ebur128_loudness_shortterm (reference, &s);

                // Windows of silence read -inf there and the floor here; both are "nothing".
                if (start + step >= (size_t) (0.4 * sampleRate) && m > -70)
                    worstMomentary = std::max (worstMomentary, std::abs (meter.getMomentaryLoudness() - m));
                // Until 3 s have been fed the window is partly empty, and the two meters need not
                // treat that alike. The test against -70 also keeps -inf out of the subtraction,
                // which would make the gap infinite.
                if (start + step >= (size_t) (3.0 * sampleRate) && s > -70)
                    worstShortTerm = std::max (worstShortTerm, std::abs (meter.getShortTermLoudness() - s));
            }

            double integrated = 0;
            ebur128_loudness_global (reference, &integrated);
            ebur128_destroy (&reference);

            std::printf ("%-24s %5.0f Hz: I %7.3f (libebur128 %7.3f), worst |dM| %.3f, |dS| %.3f\n", c.name, sampleRate, meter.getIntegratedLoudness(), integrated, worstMomentary, worstShortTerm);

            EXPECT_NEAR (meter.getIntegratedLoudness(), integrated, 0.1);
            EXPECT_LT (worstMomentary, 0.1);
            EXPECT_LT (worstShortTerm, 0.1);
        }
}

// The sub-block count per second depends on the rate. 48000 / 30 = 1600 is whole, but 8000 / 30 is
// not, and that row expects 40 sub-blocks of 200. For 11025 the row expects 10, with 1102.5 cut to
// 1102. The counts are multiples of 10, so 100 ms is a whole number of sub-blocks.
TEST (LoudnessMeter, SubBlocksDivideTheRate)
{
    const struct
    {
        double rate;
        int subBlocksPerSecond, subBlockLength;
    } cases[] = { { 48000, 30, 1600 }, { 44100, 30, 1470 }, { 96000, 30, 3200 }, { 11025, 10, 1102 }, { 22050, 30, 735 }, { 8000, 40, 200 } };

    for (const auto& c : cases)
    {
        LoudnessMeter meter;
        meter.prepare (c.rate, 512, 2);
        EXPECT_EQ (meter.getSubBlocksPerSecond(), c.subBlocksPerSecond) << c.rate;
        EXPECT_EQ (meter.getSubBlockLength(), c.subBlockLength) << c.rate;
    }
}

// Surround channels weigh 1.41 (+1.49 dB), the LFE nothing, wherever the layout puts them.
TEST (LoudnessMeter, ChannelWeightsFollowTheLayout)
{
    const auto five = juce::AudioChannelSet::create5point0(), fiveOne = juce::AudioChannelSet::create5point1();

    // Puts a -20 dBFS tone on one channel and silence on the others. Subtracting two such readings
    // cancels the level and the filter gain and leaves the difference in channel weight.
    const auto readingWithToneOn = [] (const juce::AudioChannelSet& layout, int channel)
    {
        std::vector<double> levels ((size_t) layout.size(), silence);
        levels[(size_t) channel] = -20.0;
        Signal signal;
        appendSine (signal, 48000, 5, levels);
        return measureOurs (signal, 48000, layout).momentary;
    };

    const auto front = readingWithToneOn (five, 0);
    // 10 * log10 (1.41) is about 1.49 dB. The index of Ls moves from 3 to 4 in the next line
    // because the LFE takes place 3 in 5.1.
    EXPECT_NEAR (readingWithToneOn (five, 3) - front, 10.0 * std::log10 (1.41), 0.01); // Ls in L R C Ls Rs
    EXPECT_NEAR (readingWithToneOn (fiveOne, 4) - front, 10.0 * std::log10 (1.41), 0.01); // Ls in L R C LFE Ls Rs
    EXPECT_NEAR (readingWithToneOn (fiveOne, 2) - front, 0.0, 0.01); // centre
    EXPECT_EQ (readingWithToneOn (fiveOne, 3), LoudnessMeter::floor); // the LFE alone reads nothing

    // A bare channel count of 6 is 5.1: the fourth channel is the LFE.
    LoudnessMeter meter;
    meter.prepare (48000, 512, 6);
    EXPECT_EQ (meter.getChannelWeights(), (std::vector<double> { 1, 1, 1, 0, 1.41, 1.41 }));
    // Preparing the same meter again must replace the six weights, not add to them or keep the
    // LFE's zero.
    meter.prepare (48000, 512, 5);
    EXPECT_EQ (meter.getChannelWeights(), (std::vector<double> { 1, 1, 1, 1.41, 1.41 }));
}

TEST (LoudnessMeter, QuietSignalsAndResetReadTheFloor)
{
    // About -75 LUFS: measured, but never past the absolute gate.
    Signal quiet;
    appendSine (quiet, 48000, 6, { -75, -75 });
    const auto r = measureOurs (quiet, 48000, juce::AudioChannelSet::stereo());
    // Momentary loudness is not gated, so it still shows the tone that the integrated value leaves
    // out.
    EXPECT_NEAR (r.momentary, -75.0, 0.2);
    EXPECT_EQ (r.integrated, LoudnessMeter::floor);

    // Exact zeros have no logarithm; the readings must be the floor itself, not -inf.
    Signal none;
    appendSine (none, 48000, 2, { silence, silence });
    EXPECT_EQ (measureOurs (none, 48000, juce::AudioChannelSet::stereo()).integrated, LoudnessMeter::floor);
    EXPECT_EQ (measureOurs (none, 48000, juce::AudioChannelSet::stereo()).momentary, LoudnessMeter::floor);

    LoudnessMeter meter;
    meter.prepare (48000, 512, 2);
    Signal loud;
    appendSine (loud, 48000, 1, { -10, -10 });
    const float* pointers[] = { loud[0].data(), loud[1].data() };
    meter.process (juce::dsp::AudioBlock<const float> (pointers, 2, loud[0].size()));
    // Makes sure there was a reading to clear; without it the checks after the reset could pass on
    // a meter that never measured anything.
    ASSERT_GT (meter.getMaximumMomentaryLoudness(), -20.0f);

    meter.reset();
    // The maxima are included because they hold their value as the audio goes on and have to be
    // cleared on their own.
    for (auto v : { meter.getIntegratedLoudness(), meter.getShortTermLoudness(), meter.getMaximumShortTermLoudness(), meter.getMomentaryLoudness(), meter.getMaximumMomentaryLoudness() })
        EXPECT_EQ (v, LoudnessMeter::floor);
}

// Block sizes do not change the result: single samples, 512 + 488, one long
// block, and a block with more channels than prepared (the extra one unread).
TEST (LoudnessMeter, ReadingsDoNotDependOnHowTheAudioIsCut)
{
    // Three independent channels for a meter prepared for two: the third is as loud as the others,
    // so reading it by mistake would change the result.
    Signal signal;
    appendPinkNoise (signal, 3, 48000, 4, -20, 5);
    const float* pointers[] = { signal[0].data(), signal[1].data(), signal[2].data() };
    const auto length = signal[0].size();

    // Cuts the signal by cycling through the pattern and feeds it to a new meter. { 512, 488 }
    // repeats every 1000 samples, and the last piece is shortened to fit.
    const auto feed = [&] (const std::vector<size_t>& pattern, size_t channels)
    {
        LoudnessMeter meter;
        meter.prepare (48000, 512, 2);
        for (size_t start = 0, k = 0; start < length; ++k)
        {
            const auto n = std::min (pattern[k % pattern.size()], length - start);
            meter.process (juce::dsp::AudioBlock<const float> (pointers, channels, start, n));
            start += n;
        }
        return std::vector<float> { meter.getIntegratedLoudness(), meter.getShortTermLoudness(), meter.getMomentaryLoudness(), meter.getMaximumShortTermLoudness(), meter.getMaximumMomentaryLoudness() };
    };

    // The vectors are compared for exact equality, with no tolerance. Sums inside the meter
    // therefore may not be grouped by block, as even a different rounding order would fail here.
    const auto reference = feed ({ 512 }, 2);
    EXPECT_EQ (feed ({ 1 }, 2), reference);
    EXPECT_EQ (feed ({ 512, 488 }, 2), reference);
    EXPECT_EQ (feed ({ length }, 2), reference);
    EXPECT_EQ (feed ({ 700 }, 3), reference);
}

TEST (LoudnessMeter, SilenceCheck)
{
    LoudnessMeter meter;
    meter.prepare (48000, 512, 2);
    meter.setSilenceCheck (true);

    std::vector<float> zeros (256, 0.0f), tiny (256, 0.0f);
    // One negative sample of about -180 dBFS, in the middle of the second channel. A check that
    // used a threshold, looked for positive peaks or read just the first channel would miss it.
    tiny[100] = -1.0e-9f;
    const float* silentBlock[] = { zeros.data(), zeros.data() };
    const float* quietBlock[] = { zeros.data(), tiny.data() };

    meter.process (juce::dsp::AudioBlock<const float> (silentBlock, 2, 256));
    EXPECT_TRUE (meter.isSilent());
    // The answer must follow the latest block: the earlier silent one may not keep it true.
    meter.process (juce::dsp::AudioBlock<const float> (quietBlock, 2, 256));
    EXPECT_FALSE (meter.isSilent());
}

// Samples whose squares overflow a float (a runaway stage upstream) make an
// infinite gating block; it must not reach the histogram's index, and a reset
// measures again as if nothing had happened.
TEST (LoudnessMeter, OverflowingInputIsNotGatedAndResetRecovers)
{
    Signal tone;
    appendSine (tone, 48000, 2, { -23, -23 });
    const float* tonePointers[] = { tone[0].data(), tone[1].data() };
    const juce::dsp::AudioBlock<const float> toneBlock (tonePointers, 2, tone[0].size());

    // The reference: the same tone through a meter that never meets an overflow.
    LoudnessMeter clean;
    clean.prepare (48000, 512, 2);
    clean.process (toneBlock);

    // 1e20 is a valid float, but its square, 1e40, exceeds the float maximum of about 3.4e38.
    // Infinity covers input that is not finite to begin with.
    for (const auto huge : { 1.0e20f, std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (huge);
        LoudnessMeter meter;
        meter.prepare (48000, 512, 2);
        meter.process (toneBlock);

        std::vector<float> loud (48000, huge);
        for (size_t i = 1; i < loud.size(); i += 2)
            loud[i] = -huge; // at the Nyquist frequency, which K-weighting passes
        const float* loudPointers[] = { loud.data(), loud.data() };
        meter.process (juce::dsp::AudioBlock<const float> (loudPointers, 2, loud.size()));
        // Exact equality: the blocks touched by the loud second must add nothing, not even a
        // slight shift.
        EXPECT_EQ (meter.getIntegratedLoudness(), clean.getIntegratedLoudness());

        // The reset has to clear the filters' memory as well, since a recursive filter that has
        // taken in an infinity keeps giving non-finite output.
        meter.reset();
        meter.process (toneBlock);
        EXPECT_EQ (meter.getIntegratedLoudness(), clean.getIntegratedLoudness());
        EXPECT_EQ (meter.getMomentaryLoudness(), clean.getMomentaryLoudness());
    }
}
