#include "support/DirectConvolution.h"
#include "varo/dsp_extra/ConvolutionCommandQueue.h"
#include "varo/dsp_extra/ConvolutionDryWet.h"
#include "varo/dsp_extra/ConvolverBackgroundThread.h"
#include "varo/dsp_extra/EngineSlot.h"
#include "varo/dsp_extra/PartitionedConvolution.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace juce::varo;

namespace
{
using Clock = std::chrono::steady_clock;

juce::AudioBuffer<float> noiseResponse (int channels, int length, unsigned seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto noise = direct::noise (length, seed + (unsigned) ch);
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, noise[(size_t) i] / std::sqrt ((float) length));
    }
    return buffer;
}

juce::AudioBuffer<float> scaledUnit (float value)
{
    juce::AudioBuffer<float> unit (1, 1);
    unit.setSample (0, 0, value);
    return unit;
}

/** Processes `signal` in blocks; returns the output. */
juce::AudioBuffer<float> run (PartitionedConvolution& convolution, juce::AudioBuffer<float> signal, int blockSize, bool bypassed = false)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        auto block = juce::dsp::AudioBlock<float> (signal).getSubBlock ((size_t) start, (size_t) std::min (blockSize, signal.getNumSamples() - start));
        juce::dsp::ProcessContextReplacing<float> context (block);
        context.isBypassed = bypassed;
        convolution.process (context);
    }
    return signal;
}

juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, length);
    return buffer;
}

/** Processes silence until every load has landed and no fade runs (or ten seconds pass). */
bool settle (PartitionedConvolution& convolution, int channels, int blockSize)
{
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    while (Clock::now() < deadline)
    {
        // Nothing pending before a block means a built engine waits in the slot; the block collects it.
        const auto wasPending = convolution.isLoadPending();
        run (convolution, constant (channels, blockSize, 0.0f), blockSize);
        if (! wasPending && ! convolution.isLoadPending() && ! convolution.isCrossfading())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

std::vector<float> channel (const juce::AudioBuffer<float>& buffer, int ch)
{
    return { buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples() };
}

#if JUCE_LINUX
/** Threads of this process named "Convolution": one per tail engine on a worker of its own. */
int countConvolutionThreads()
{
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "Convolution")
            ++count;
    return count;
}

/** The count once it reaches `expected` (threads name themselves, and leave, a moment late), or after 2 s. */
int convolutionThreadsOnceThere (int expected)
{
    const auto deadline = Clock::now() + std::chrono::seconds (2);
    auto count = countConvolutionThreads();
    while (count != expected && Clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        count = countConvolutionThreads();
    }
    return count;
}
#endif
} // namespace

// A response loaded as a buffer and as a WAV file, both installed by prepare,
// both with a tail (longer than the 4096-sample head): direct convolution,
// without latency.
TEST (PartitionedConvolution, LoadedResponsesEqualDirectConvolution)
{
    const auto response = noiseResponse (2, 20000, 1);

    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (wav, false), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    const auto file = juce::File::createTempFile (".wav");
    file.replaceWithData (wav.getData(), wav.getSize());

    for (const auto* source : { "buffer", "file" })
    {
        SCOPED_TRACE (source);
        PartitionedConvolution convolution;

        if (std::string (source) == "buffer")
            ASSERT_TRUE (convolution.loadImpulseResponse (juce::AudioBuffer<float> (response), 48000.0));
        else
            ASSERT_TRUE (convolution.loadImpulseResponse (file));

        convolution.prepare ({ 48000.0, 512, 2 });
        ASSERT_NE (convolution.getCurrentEngine(), nullptr);
        EXPECT_EQ (convolution.getCurrentEngine()->getImpulseLength(), 20000);
        EXPECT_TRUE (convolution.getCurrentEngine()->hasTail());

        juce::AudioBuffer<float> input (2, 24000);
        input.clear();
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto burst = direct::noise (2000, 10u + (unsigned) ch);
            input.copyFrom (ch, 0, burst.data(), 2000);
        }

        const auto output = run (convolution, input, 300);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto reference = direct::convolve (channel (input, ch), channel (response, ch));
            reference.resize (24000);
            EXPECT_LT (direct::relativeErrorDb (channel (output, ch), reference), -100.0) << "channel " << ch;
        }
    }

    file.deleteFile();
}

// DC through a unit impulse, then through half of one: the output is the
// crossfade itself. It glides from 1 to 0.5 over the 0.1 s ramp in steps far
// below a click, where a plain switch would jump by 0.5.
TEST (PartitionedConvolution, SwapsCrossfadeWithoutAClick)
{
    constexpr int blockSize = 256;
    PartitionedConvolution convolution;
    convolution.prepare ({ 48000.0, blockSize, 1 });

    const auto before = run (convolution, constant (1, 4800, 1.0f), blockSize);
    EXPECT_NEAR (before.getSample (0, 4799), 1.0f, 1.0e-6f);

    ASSERT_TRUE (convolution.loadImpulseResponse (scaledUnit (0.5f), 48000.0));

    // Until a block that began with the new engine built (nothing pending) ends with no fade running.
    std::vector<float> output;
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    for (bool done = false; ! done && Clock::now() < deadline;)
    {
        const auto wasPending = convolution.isLoadPending();
        const auto block = run (convolution, constant (1, blockSize, 1.0f), blockSize);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        done = output.size() >= 48000 && ! wasPending && ! convolution.isCrossfading();
    }

    ASSERT_NEAR (output.back(), 0.5f, 1.0e-6f);

    size_t first = 0, last = 0;
    float largestStep = 0.0f;
    for (size_t i = 1; i < output.size(); ++i)
    {
        const auto step = output[i - 1] - output[i];
        EXPECT_GE (step, -1.0e-6f) << "the fade only falls, sample " << i;
        largestStep = std::max (largestStep, step);
        if (first == 0 && output[i] < 1.0f - 1.0e-6f)
            first = i;
        if (output[i] > 0.5f + 1.0e-6f)
            last = i;
    }

    EXPECT_LT (largestStep, 0.002f);
    EXPECT_NEAR ((double) (last - first + 1), 4800.0, 2.0) << "the fade lasts the ramp";
}

// With a hold the old response stays exactly for the hold samples after the
// exchange; then the fade starts.
TEST (PartitionedConvolution, HoldKeepsThePreviousEngineForTheHoldTime)
{
    constexpr int blockSize = 128;
    PartitionedConvolution convolution;
    convolution.prepare ({ 48000.0, blockSize, 1 });
    convolution.setCrossfadeTimes (0.1, 0.0105);
    EXPECT_EQ (convolution.getHoldSamples(), 504);

    ASSERT_TRUE (convolution.loadImpulseResponse (scaledUnit (0.5f), 48000.0));

    std::vector<float> output;
    size_t exchange = 0;
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    while (Clock::now() < deadline && (exchange == 0 || output.size() < exchange + 8000))
    {
        const auto block = run (convolution, constant (1, blockSize, 1.0f), blockSize);
        if (exchange == 0 && convolution.isCrossfading())
            exchange = output.size();
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    ASSERT_GT (exchange, 0u);
    // The first step of the fade takes 1e-4 of the way: far more than the rounding of the held output.
    for (size_t i = exchange; i < exchange + 504; ++i)
        ASSERT_NEAR (output[i], 1.0f, 2.0e-6f) << "held, sample " << i - exchange;
    EXPECT_LT (output[exchange + 504], 1.0f - 2.0e-5f);
    EXPECT_NEAR (output.back(), 0.5f, 1.0e-6f);
}

TEST (PartitionedConvolution, BypassGlidesToTheDrySignalOnEveryChannel)
{
    constexpr int channels = 6, blockSize = 64;
    PartitionedConvolution convolution;
    ASSERT_TRUE (convolution.loadImpulseResponse (scaledUnit (0.0f), 48000.0)); // wet is silence
    convolution.prepare ({ 48000.0, blockSize, channels });

    EXPECT_EQ (run (convolution, constant (channels, 640, 1.0f), blockSize).getMagnitude (0, 640), 0.0f);

    // floor (48000 x 0.05) = 2400 linear steps to the dry signal.
    const auto bypassing = run (convolution, constant (channels, 4800, 1.0f), blockSize, true);
    for (int ch = 0; ch < channels; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        EXPECT_NEAR (bypassing.getSample (ch, 0), 1.0f / 2400.0f, 1.0e-6f);
        EXPECT_NEAR (bypassing.getSample (ch, 1199), 0.5f, 1.0e-4f);
        EXPECT_NEAR (bypassing.getSample (ch, 2399), 1.0f, 1.0e-6f);
        EXPECT_EQ (bypassing.getSample (ch, 4799), 1.0f);
    }

    const auto back = run (convolution, constant (channels, 4800, 1.0f), blockSize);
    for (int ch = 0; ch < channels; ++ch)
        EXPECT_NEAR (back.getSample (ch, 4799), 0.0f, 1.0e-6f) << "channel " << ch;

    ConvolutionDryWet dryWet;
    dryWet.prepare ({ 48000.0, 64, 6 });
    EXPECT_EQ (dryWet.getNumChannels(), 6);
}

#if JUCE_LINUX
// Tails on workers of their own make old engines visible as threads: after many
// exchanges only the current engine's two workers are left.
TEST (PartitionedConvolution, EveryOldEngineIsDestroyed)
{
    const auto before = countConvolutionThreads();
    {
        PartitionedConvolution convolution (1024, 2);
        convolution.setCrossfadeTimes (0.005, 0.0);
        convolution.loadImpulseResponse (noiseResponse (2, 5000, 3), 48000.0);
        convolution.prepare ({ 48000.0, 256, 2 });
        ASSERT_TRUE (convolution.getCurrentEngine()->hasTail());
        EXPECT_EQ (convolutionThreadsOnceThere (before + 2) - before, 2);

        for (int i = 0; i < 12; ++i)
        {
            ASSERT_TRUE (convolution.loadImpulseResponse (noiseResponse (2, 5000 + 100 * i, 4u + (unsigned) i), 48000.0));
            ASSERT_TRUE (settle (convolution, 2, 256));
            EXPECT_EQ (convolution.getCurrentEngine()->getImpulseLength(), 5000 + 100 * i);
        }

        EXPECT_EQ (convolutionThreadsOnceThere (before + 2) - before, 2);
    }
    EXPECT_EQ (convolutionThreadsOnceThere (before), before);
}
#endif

#if JUCE_LINUX
// The audio thread never destroys an engine: with the queue full, the old one
// is kept (silent) and handed over once there is room.
TEST (PartitionedConvolution, AnOldEngineWaitsForRoomInTheQueue)
{
    ConvolutionCommandQueue queue (2); // not started: the test runs it
    const auto runQueue = [&]
    {
        const juce::ScopedLock lock (queue.getLock());
        queue.popAll();
    };

    const auto before = countConvolutionThreads();
    PartitionedConvolution convolution (1024, 2, &queue);
    convolution.setCrossfadeTimes (0.002, 0.0);
    convolution.loadImpulseResponse (noiseResponse (2, 5000, 40), 48000.0);
    convolution.prepare ({ 48000.0, 256, 2 });
    EXPECT_EQ (convolutionThreadsOnceThere (before + 2) - before, 2);

    ASSERT_TRUE (convolution.loadImpulseResponse (noiseResponse (2, 6000, 41), 48000.0));
    runQueue(); // builds the new engine into the slot

    ConvolutionCommandQueue::Command filler1 ([] {}), filler2 ([] {});
    ASSERT_TRUE (queue.push (filler1));
    ASSERT_TRUE (queue.push (filler2));

    for (int i = 0; i < 20; ++i)
        run (convolution, constant (2, 256, 0.0f), 256);
    EXPECT_FALSE (convolution.isCrossfading());
    EXPECT_EQ (convolution.getCurrentEngine()->getImpulseLength(), 6000);
    EXPECT_EQ (convolutionThreadsOnceThere (before + 4) - before, 4) << "the old engine is still alive";

    runQueue(); // room again
    run (convolution, constant (2, 256, 0.0f), 256);
    runQueue(); // the old engine goes here, not on the audio thread
    EXPECT_EQ (convolutionThreadsOnceThere (before + 2) - before, 2);
}
#endif

// The worker may be running a load when the front end goes: destruction waits
// for that command only; what did not run is dropped.
TEST (PartitionedConvolution, DestructionDoesNotWaitForQueuedLoads)
{
    auto convolution = std::make_unique<PartitionedConvolution>();
    convolution->prepare ({ 48000.0, 512, 2 });
    const auto response = noiseResponse (2, 20000, 50);
    for (int i = 0; i < 20; ++i)
        convolution->loadImpulseResponse (juce::AudioBuffer<float> (response), 44100.0);

    const auto start = Clock::now();
    convolution.reset();
    EXPECT_LT (std::chrono::duration<double> (Clock::now() - start).count(), 5.0) << "a hang, not a speed target";
}

TEST (PartitionedConvolution, ResetThenPrepareReturnsAndLoadsFinish)
{
    PartitionedConvolution convolution;
    convolution.prepare ({ 44100.0, 128, 2 });

    for (int i = 0; i < 3; ++i)
        convolution.loadImpulseResponse (noiseResponse (2, 3000, 20u + (unsigned) i), 44100.0);

    convolution.reset();
    convolution.prepare ({ 48000.0, 256, 2 });
    EXPECT_EQ (convolution.getCurrentEngine()->getImpulseLength(), 3265) << "the last load, resampled to 48 kHz";

    const auto deadline = Clock::now() + std::chrono::seconds (5);
    while (convolution.isLoadPending() && Clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_FALSE (convolution.isLoadPending());
}

TEST (ConvolutionCommandQueue, RunsInOrderRefusesWhenFullAndSurvivesBadCommands)
{
    ConvolutionCommandQueue queue (2); // not started: the test is the consumer
    std::vector<int> ran;

    ConvolutionCommandQueue::Command first ([&]
                                            { ran.push_back (1); });
    ConvolutionCommandQueue::Command throwing ([&]
                                               { ran.push_back (2); throw std::runtime_error ("failed"); });
    ConvolutionCommandQueue::Command third ([&]
                                            { ran.push_back (3); });
    ConvolutionCommandQueue::Command empty;

    EXPECT_FALSE (queue.isPending());
    EXPECT_FALSE (queue.push (empty)) << "an empty command is never queued";
    EXPECT_TRUE (queue.isPending()) << "a refused push raises the flag all the same";
    EXPECT_TRUE (queue.push (first));
    EXPECT_TRUE (queue.push (throwing));
    EXPECT_FALSE (queue.push (third)) << "full";
    EXPECT_TRUE (third != nullptr) << "the caller keeps what was refused";
    EXPECT_TRUE (queue.isPending());

    {
        const juce::ScopedLock lock (queue.getLock());
        EXPECT_EQ (queue.popAll(), 2);
    }
    EXPECT_EQ (ran, (std::vector<int> { 1, 2 }));

    EXPECT_TRUE (queue.push (third));
    queue.startThread();

    const auto deadline = Clock::now() + std::chrono::seconds (5);
    while (queue.isPending() && Clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_FALSE (queue.isPending()) << "the worker lowers the flag once it has run everything";
    EXPECT_EQ (ran, (std::vector<int> { 1, 2, 3 }));
}

// Pushed while the worker is busy with the ones before: not one command may
// look done (nothing pending) before it has run.
TEST (ConvolutionCommandQueue, StaysPendingFromAPushUntilItsCommandHasRun)
{
    ConvolutionCommandQueue queue;
    queue.startThread();

    int pushes = 0, seenDoneTooEarly = 0;
    const auto end = Clock::now() + std::chrono::milliseconds (1000);
    while (Clock::now() < end)
    {
        auto ran = std::make_shared<std::atomic<bool>> (false);
        ConvolutionCommandQueue::Command command ([ran]
                                                  { ran->store (true); });
        if (! queue.push (command))
            continue;

        ++pushes;
        if (! queue.isPending() && ! ran->load())
            ++seenDoneTooEarly;
    }

    EXPECT_GT (pushes, 1000);
    EXPECT_EQ (seenDoneTooEarly, 0) << "of " << pushes << " pushes";
}

TEST (ConvolutionCommandQueue, CommandsThatDidNotRunAreDestroyedWithTheQueue)
{
    auto token = std::make_shared<int> (0);
    {
        ConvolutionCommandQueue queue;
        for (int i = 0; i < 5; ++i)
        {
            ConvolutionCommandQueue::Command command ([token] {});
            ASSERT_TRUE (queue.push (command));
        }
        EXPECT_EQ (token.use_count(), 6);
    }
    EXPECT_EQ (token.use_count(), 1);
}

// Tails registered with a shared worker count the engines alive.
TEST (EngineSlot, SetReplacesTheHeldEngineAndTakeEmptiesTheSlot)
{
    ConvolverBackgroundThread worker;
    const auto response = noiseResponse (1, 3000, 30);
    const auto makeEngine = [&]
    { return std::make_unique<MultichannelConvolutionEngine> (response, 128, 128, 1, 1024, 2, &worker); };

    EngineSlot slot;
    EXPECT_TRUE (slot.isEmpty());
    EXPECT_EQ (slot.take(), nullptr);

    slot.set (makeEngine());
    EXPECT_EQ (worker.getNumClients(), 1);
    slot.set (makeEngine());
    EXPECT_EQ (worker.getNumClients(), 1) << "the replaced engine is destroyed";

    auto taken = slot.take();
    EXPECT_NE (taken, nullptr);
    EXPECT_TRUE (slot.isEmpty());
    EXPECT_EQ (slot.take(), nullptr);
    taken.reset();
    EXPECT_EQ (worker.getNumClients(), 0);
}
