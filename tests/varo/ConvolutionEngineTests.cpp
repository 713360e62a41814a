/*
 * Runs partitioned convolution engines on noise bursts and impulses and compares the result with
 * directly computed convolution, a known response or the input itself. Helpers build scaled noise
 * responses, cut a signal into calls of fixed or random size and push it through an engine in
 * place, so that block boundaries fall at many points within the calls. Other tests check how
 * sizes and modes are chosen, how the block position and ring index move, how tails share a worker
 * thread, and that a reset removes earlier input.
 */
#include "support/DirectConvolution.h"
#include "varo/dsp_extra/ConvolutionEngine.h"
#include "varo/dsp_extra/ConvolverBackgroundThread.h"
#include "varo/dsp_extra/MultichannelConvolutionEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using juce::varo::ConvolutionEngine;
using juce::varo::ConvolverBackgroundThread;
using juce::varo::MultichannelConvolutionEngine;

namespace
{
constexpr int tenSeconds = 480000; // at 48 kHz

/** How a caller splits its signal into calls: a fixed size, or 0 for random sizes up to 512. */
using CallPattern = int;

// Lists call sizes that add up to exactly total. The fixed seed makes the random pattern the same
// on each run, so a failure can be repeated.
std::vector<int> callSizes (CallPattern pattern, int total)
{
    std::vector<int> sizes;
    std::mt19937 generator (7);
    std::uniform_int_distribution<int> distribution (1, 512);

    for (int done = 0; done < total;)
    {
        // The last call shrinks to what is left: 1000 samples in calls of 512 give 512 and 488.
        const auto size = std::min (total - done, pattern > 0 ? pattern : distribution (generator));
        sizes.push_back (size);
        done += size;
    }

    return sizes;
}

// Needs at least one channel, and no channel may be longer than the first, whose length sizes the
// buffer.
juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels.front().size());

    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());

    return buffer;
}

/** Runs the signal through the engine in calls of the pattern's sizes; returns every channel's output. */
std::vector<std::vector<float>> run (MultichannelConvolutionEngine& engine, std::vector<std::vector<float>> signal, CallPattern pattern)
{
    // The signal is passed by value, so the engine can overwrite this copy in place while the
    // caller's input stays intact for the reference.
    const auto total = (int) signal.front().size();
    int start = 0;

    for (auto size : callSizes (pattern, total))
    {
        // The pointers are rebuilt for each call because they must move on by the samples already
        // processed.
        std::vector<float*> pointers;
        for (auto& channel : signal)
            pointers.push_back (channel.data() + start);

        engine.process (juce::dsp::AudioBlock<float> (pointers.data(), pointers.size(), (size_t) size));
        start += size;
    }

    return signal;
}

/** A flat noise response: an error in any partition shows at about 1/S of the energy. */
std::vector<float> flatResponse (int length, unsigned seed)
{
    // Dividing by the square root of the length makes the sum of squares equal the mean square of
    // the noise, so long and short responses have comparable energy: 4096 samples are scaled by
    // 1/64. The lower limit of 1 avoids a division by zero for an empty response.
    auto h = direct::noise (length, seed);
    const auto scale = 1.0f / std::sqrt ((float) std::max (1, length));

    for (auto& v : h)
        v *= scale;

    return h;
}

std::vector<float> burstThenSilence (int burst, int total, unsigned seed)
{
    // The total must not be less than the burst, or the resize would cut the noise. The silence
    // gives the response room to ring out inside the compared range.
    auto x = direct::noise (burst, seed);
    x.resize ((size_t) total, 0.0f);
    return x;
}

struct AccuracyCase
{
    int length;
    CallPattern pattern;
    int mode;
};

// GoogleTest finds this overload by argument lookup and uses it to print readable parameters in
// failure messages.
void PrintTo (const AccuracyCase& c, std::ostream* os)
{
    *os << "length " << c.length << ", calls " << (c.pattern > 0 ? std::to_string (c.pattern) : std::string ("random")) << ", mode " << c.mode;
}

// GoogleTest accepts only letters, digits and underscores here, and each name must be unique, so
// all three fields go in. Length 64, pattern 0 and mode 2 give "length64_randomCalls_mode2".
std::string caseName (const ::testing::TestParamInfo<AccuracyCase>& info)
{
    const auto& c = info.param;
    return "length" + std::to_string (c.length) + "_" + (c.pattern > 0 ? "calls" + std::to_string (c.pattern) : std::string ("randomCalls")) + "_mode" + std::to_string (c.mode);
}

// The full cross product: 6 lengths, 5 call patterns and 4 modes make 120 cases. Lengths 63, 64
// and 65 lie on either side of a power of two.
std::vector<AccuracyCase> accuracyCases()
{
    std::vector<AccuracyCase> cases;

    for (int length : { 1, 63, 64, 65, 4096, tenSeconds })
        for (CallPattern pattern : { 1, 7, 64, 512, 0 })
            for (int mode : { 0, 1, 2, 3 })
                cases.push_back ({ length, pattern, mode });

    return cases;
}

class ConvolutionAccuracy : public ::testing::TestWithParam<AccuracyCase>
{
};
} // namespace

// Head size 2048 with 512-sample blocks keeps every mode (blocks below half the
// head size), and the 4096-sample and 10 s responses get tails. The output is
// compared without any shift: the convolution adds no latency.
TEST_P (ConvolutionAccuracy, EqualsDirectConvolutionInEveryMode)
{
    // The full convolution of burst and response ends after burst + length - 1 samples, so the
    // last 601 samples compared should be silent and would show output that runs on too long.
    const auto& c = GetParam();
    constexpr int maximumBlockSize = 512, headSize = 2048, burst = 1500;

    const std::vector<std::vector<float>> response { flatResponse (c.length, 1), flatResponse (c.length, 2) };
    const auto total = burst + c.length + 600; // past the end of the response, and one unaligned call more
    const std::vector<std::vector<float>> input { burstThenSilence (burst, total, 3), burstThenSilence (burst, total, 4) };

    // Each channel has its own response and its own input, so swapped or mixed channels would show
    // up as a large error.
    MultichannelConvolutionEngine engine (toBuffer (response), maximumBlockSize, maximumBlockSize, 2, headSize, c.mode);
    // A silent fallback to another mode would leave the requested one untested, so the test stops
    // here if the mode has changed.
    ASSERT_EQ (engine.getMode(), c.mode);
    ASSERT_EQ (engine.hasTail(), c.mode != 3 && c.length > headSize);

    const auto output = run (engine, input, c.pattern);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto reference = direct::convolve (input[ch], response[ch]);
        reference.resize ((size_t) total);
        const auto errorDb = direct::relativeErrorDb (output[ch], reference);
        EXPECT_LT (errorDb, -100.0) << "channel " << ch;
        // Stores the measured error in the test report, so the margin below the limit can be seen
        // even when the test passes.
        RecordProperty ("errorDbChannel" + std::to_string (ch), std::to_string (errorDb));
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ConvolutionAccuracy, ::testing::ValuesIn (accuracyCases()), caseName);

TEST (ConvolutionEngine, PartitionsFollowTheBlockSizeAndTheResponseLength)
{
    struct Case
    {
        int maximumBlockSize, length;
        int blockSize, fftSize, segments, inputSegments;
    };

    // The block size is rounded up to a power of two, so 100 becomes 128. With an FFT of 2B a
    // segment holds B samples: 5000 / 64 rounds up to 79. With an FFT of 4B it holds 3B: 10000 /
    // 192 rounds up to 53, and each segment needs three stored input spectra, hence 159. An empty
    // response still gets one segment.
    const Case cases[] = {
        { 512, 1000, 512, 1024, 2, 2 },
        { 64, 10000, 64, 256, 53, 159 }, // small blocks, long response: partitions of 3B
        { 64, 5000, 64, 128, 79, 79 },
        { 100, 10, 128, 256, 1, 1 },
        { 256, 20000, 256, 512, 79, 79 }, // above 128 the FFT stays at 2B
        { 1, 0, 1, 2, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.maximumBlockSize) + " length " + std::to_string (c.length));
        const auto h = flatResponse (c.length, 5);
        ConvolutionEngine engine (h.data(), c.length, c.maximumBlockSize);

        EXPECT_EQ (engine.getBlockSize(), c.blockSize);
        EXPECT_EQ (engine.getFFTSize(), c.fftSize);
        EXPECT_EQ (engine.getNumSegments(), c.segments);
        EXPECT_EQ (engine.getNumInputSegments(), c.inputSegments);
    }
}

// The 3B partitions against B-sample blocks (every third stored spectrum), and
// the tiniest engines, against the definition.
TEST (ConvolutionEngine, SmallBlocksWithLongResponsesEqualDirectConvolution)
{
    for (int maximumBlockSize : { 1, 7, 64, 128 })
    {
        SCOPED_TRACE ("block " + std::to_string (maximumBlockSize));
        const auto h = flatResponse (9000, 6);
        const auto total = 9000 + 700;
        const auto x = burstThenSilence (400, total, 7);

        // Head size 0 with mode 3 leaves no tail, so the head engine handles the whole response.
        MultichannelConvolutionEngine engine (toBuffer ({ h }), maximumBlockSize, maximumBlockSize, 1, 0, 3);
        // Confirms that the sizes chosen here do lead to 3B partitions. With an FFT of twice the
        // block size the comparison below could pass without testing them.
        EXPECT_EQ (engine.getHeadEngine (0)->getFFTSize(), 4 * engine.getHeadEngine (0)->getBlockSize());

        const auto y = run (engine, { x }, maximumBlockSize);
        auto reference = direct::convolve (x, h);
        reference.resize ((size_t) total);
        EXPECT_LT (direct::relativeErrorDb (y[0], reference), -100.0);
    }
}

TEST (ConvolutionEngine, AnImpulseReproducesTheResponse)
{
    const int length = 20000;
    const auto h = flatResponse (length, 8);
    // The extra 100 samples lie past the end of the response, where the loop below expects zero.
    std::vector<float> impulse ((size_t) length + 100, 0.0f);
    impulse[0] = 1.0f;

    for (int mode : { 0, 1, 2, 3 })
    {
        for (CallPattern pattern : { 64, 0 })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + " calls " + std::to_string (pattern));
            // Blocks of 512 are below half the head size of 4096, so modes 0 to 2 are kept, and
            // 20000 samples reach well into their tails. A fresh engine for each pattern starts
            // without history.
            MultichannelConvolutionEngine engine (toBuffer ({ h }), 512, 512, 1, 4096, mode);
            const auto y = run (engine, { impulse }, pattern);

            float worst = 0.0f;
            for (size_t i = 0; i < impulse.size(); ++i)
                worst = std::max (worst, std::abs (y[0][i] - (i < h.size() ? h[i] : 0.0f)));

            EXPECT_LT (worst, 1.0e-6f);
        }
    }
}

TEST (ConvolutionEngine, UnitAndEmptyResponsesPassTheInputThrough)
{
    const std::vector<float> unit { 1.0f };
    const auto x = direct::noise (3000, 9);

    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> impulse;
    };

    // The expected output is the input in all three cases: an impulse with no samples or no
    // channels must act as a unit sample, not as silence.
    Case cases[] = {
        { "unit sample", toBuffer ({ unit }) },
        { "no samples", juce::AudioBuffer<float> (1, 0) },
        { "no channels", juce::AudioBuffer<float> (0, 0) },
    };

    for (auto& c : cases)
    {
        for (CallPattern pattern : { 1, 7, 512, 0 })
        {
            SCOPED_TRACE (std::string (c.name) + " calls " + std::to_string (pattern));
            MultichannelConvolutionEngine engine (c.impulse, 512, 512, 1, 0, 3);
            const auto y = run (engine, { x }, pattern);

            float worst = 0.0f;
            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max (worst, std::abs (y[0][i] - x[i]));

            EXPECT_LT (worst, 1.0e-6f);
        }
    }
}

TEST (ConvolutionEngine, FinishingADoneBlockOnlyMovesThePosition)
{
    // With blocks of 512 this response takes two segments, so the ring has two slots.
    const auto h = flatResponse (1000, 10);
    ConvolutionEngine engine (h.data(), 1000, 512);
    ASSERT_EQ (engine.getStage(), 5); // before the first block nothing is scheduled

    std::vector<float> samples (512, 0.25f);
    auto* data = samples.data();

    // 300 samples do not fill the block of 512, so only the input position moves and the current
    // segment stays at 0.
    engine.finishBlock (juce::dsp::AudioBlock<float> (&data, 1, 300));
    EXPECT_EQ (engine.getInputPosition(), 300);
    EXPECT_EQ (engine.getCurrentSegment(), 0);
    EXPECT_EQ (samples[0], 0.25f) << "no stage ran";

    // 300 + 212 = 512 completes the block: the position wraps to 0 and the segment index steps
    // back from 0 to the last slot, here 1.
    engine.finishBlock (juce::dsp::AudioBlock<float> (&data, 1, 212));
    EXPECT_EQ (engine.getInputPosition(), 0);
    EXPECT_EQ (engine.getCurrentSegment(), engine.getNumInputSegments() - 1) << "the ring moved back one slot";
}

TEST (MultichannelConvolutionEngine, HeadAndTailFollowTheSizes)
{
    const auto mono = toBuffer ({ flatResponse (10000, 11) });

    struct Case
    {
        const char* name;
        int maximumBlockSize, headSize, mode, length;
        int expectedMode;
        bool expectTail, expectBackground, expectOwnWorker;
    };

    // A mode other than 3 survives only if the block size is below half the head size: 256 is
    // below 512 and keeps mode 2, while 512 is not and falls back to 0. Head size 0 fails the same
    // test. The tail needs a response strictly longer than the head, so 1024 samples with a head
    // of 1024 get none.
    const Case cases[] = {
        { "blocks at half the head size fall back to mode 0", 512, 1024, 2, 10000, 0, true, false, false },
        { "mode 2 keeps its worker", 256, 1024, 2, 10000, 2, true, true, true },
        { "mode 1 has no thread", 256, 1024, 1, 10000, 1, true, true, false },
        { "a response no longer than the head has no tail", 256, 1024, 2, 1024, 2, false, false, false },
        { "mode 3 is uniform", 256, 1024, 3, 10000, 3, false, false, false },
        { "head size 0 is uniform", 256, 0, 2, 10000, 0, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> impulse (1, c.length);
        // Takes the first samples of the shared noise, so a case's length may not exceed 10000.
        impulse.copyFrom (0, 0, mono, 0, 0, c.length);

        MultichannelConvolutionEngine engine (impulse, c.maximumBlockSize, c.maximumBlockSize, 2, c.headSize, c.mode);
        EXPECT_EQ (engine.getMode(), c.expectedMode);
        EXPECT_EQ (engine.hasTail(), c.expectTail);

        if (engine.hasTail())
        {
            // The tail works in blocks as long as the head, whatever the caller's block size is.
            EXPECT_EQ (engine.getTailEngine (0)->getBlockSize(), c.headSize);
            EXPECT_EQ (engine.getTailEngine (0)->isBackgroundMode(), c.expectBackground);
            EXPECT_EQ (engine.getTailEngine (0)->hasOwnWorker(), c.expectOwnWorker);
        }
    }
}

TEST (MultichannelConvolutionEngine, AMonoResponseServesEveryChannel)
{
    const auto h = flatResponse (6000, 12);
    const auto x = burstThenSilence (2000, 9000, 13);

    // The channel count comes from the constructor's argument 3, not from the one-channel impulse.
    // Calls of 100 do not line up with blocks of 256, so the third call already crosses a block
    // boundary.
    MultichannelConvolutionEngine engine (toBuffer ({ h }), 256, 256, 3, 1024, 0);
    const auto y = run (engine, { x, x, x }, 100);

    auto reference = direct::convolve (x, h);
    reference.resize (x.size());

    for (size_t ch = 0; ch < 3; ++ch)
        EXPECT_LT (direct::relativeErrorDb (y[ch], reference), -100.0) << "channel " << ch;
}

// One worker for every tail: each engine registers, and leaves the worker's
// list when it goes, so the worker never touches a dead engine.
TEST (ConvolverBackgroundThread, ASharedWorkerServesEveryTailAndForgetsThemWhenTheyGo)
{
    // Declared outside the inner scope so that it outlives both engines, which hold a pointer to
    // it and must leave its list while it still exists.
    ConvolverBackgroundThread worker;
    worker.startThread (juce::Thread::Priority::highest);

    const std::vector<std::vector<float>> response { flatResponse (30000, 14), flatResponse (30000, 15) };
    const auto total = 33000;
    const std::vector<std::vector<float>> input { burstThenSilence (1000, total, 16), burstThenSilence (1000, total, 17) };

    {
        MultichannelConvolutionEngine first (toBuffer (response), 256, 256, 2, 2048, 2, &worker);
        MultichannelConvolutionEngine second (toBuffer (response), 256, 256, 2, 2048, 2, &worker);
        // Two engines with a tail for each of two channels make four clients.
        EXPECT_EQ (worker.getNumClients(), 4);
        EXPECT_EQ (first.getTailEngine (0)->getSharedWorker(), &worker);
        // Mode 2 without a shared worker would give each tail its own, as the table of sizes above
        // expects.
        EXPECT_FALSE (first.getTailEngine (0)->hasOwnWorker());

        // The engines run one after the other with different call patterns, while the tails of
        // both stay registered with the worker.
        const auto a = run (first, input, 0);
        const auto b = run (second, input, 77);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto reference = direct::convolve (input[ch], response[ch]);
            reference.resize ((size_t) total);
            EXPECT_LT (direct::relativeErrorDb (a[ch], reference), -100.0) << "channel " << ch;
            EXPECT_LT (direct::relativeErrorDb (b[ch], reference), -100.0) << "channel " << ch;
        }
    }

    // Both engines were destroyed at the closing brace above, so the list must be empty while the
    // worker is still running.
    EXPECT_EQ (worker.getNumClients(), 0);
}

TEST (MultichannelConvolutionEngine, ResetClearsTheHistoryInEveryMode)
{
    const auto h = flatResponse (10000, 18);
    const auto x = burstThenSilence (3000, 14000, 19);

    for (int mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        MultichannelConvolutionEngine engine (toBuffer ({ h }), 256, 256, 1, 2048, mode);

        const auto first = run (engine, { x }, 100);
        // The output is dropped; this run only fills the engine with unrelated input. Its 5000
        // samples are not a multiple of the block size, so it also stops in the middle of a block.
        run (engine, { direct::noise (5000, 20) }, 333); // leaves history and a step in flight
        engine.reset();
        const auto again = run (engine, { x }, 100);

        // Compares for exact equality, without a tolerance: the same input in the same call sizes
        // must repeat the same arithmetic after a reset, so even a tiny remnant of the noise would
        // fail.
        EXPECT_EQ (again[0], first[0]);
    }
}
