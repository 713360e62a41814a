/*
 * Runs convolutions, a linear-phase filter and an engine slot from several real threads at once
 * and checks what must hold however they interleave: finite output, real progress, no leftover
 * worker clients and a consistent hold length. In each test a helper thread loops on an atomic
 * flag while the test thread makes changes, asks questions or consumes engines. The test thread
 * then clears the flag and joins its helpers before the final checks, so no helper touches the
 * locals once they are judged or destroyed.
 */
#include "varo/dsp_extra/ConvolverBackgroundThread.h"
#include "varo/dsp_extra/EngineSlot.h"
#include "varo/dsp_extra/PartitionedConvolution.h"

#include "support/ConvolutionFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// Threads meeting for real: an audio thread, a thread loading responses,
// another asking questions, workers and the command queue. Run under
// ThreadSanitizer by tools/tsan.sh; here they only have to finish
// with sound output. Each runs for a fixed time, so a slow build runs fewer rounds.

using namespace juce::varo;
using convolutionFixtures::LinearPhaseTilt;
using convolutionFixtures::noise;

namespace
{
using Clock = std::chrono::steady_clock;

// A single NaN or infinity in any channel fails the whole buffer; a buffer without samples passes.
bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST (ConvolutionStress, ExchangesWhileAudioRunsInEveryMode)
{
    for (int mode : { 0, 2, 3 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        PartitionedConvolution convolution (1024, mode);
        // Times are in seconds: the 1 ms hold is 48 samples at 48 kHz. Loads come about every 3
        // ms, so one can land while an earlier exchange is still under way.
        convolution.setCrossfadeTimes (0.003, 0.001);
        convolution.loadImpulseResponse (noise (2, 4000, 1, 0.02f), 48000.0);
        convolution.prepare ({ 48000.0, 256, 2 });

        std::atomic<bool> running { true }, finite { true };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
                           {
                               auto buffer = noise (2, 256, 2, 0.5f);
                               juce::Random sizes (3);
                               while (running.load())
                               {
                                   // The range excludes its end, so blocks have 1 to 256 samples:
                                   // never empty, never past the buffer.
                                   auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) sizes.nextInt ({ 1, 257 }));
                                   juce::dsp::ProcessContextReplacing<float> context (block);
                                   // Bypasses every fourth stretch of 200 blocks: 600 to 799, then
                                   // 1400 to 1599, and so on.
                                   context.isBypassed = (blocks.load() / 200) % 4 == 3;
                                   convolution.process (context);
                                   // Scans the whole buffer, also the samples past a shorter
                                   // block. The flag only ever turns false, so one bad block is
                                   // remembered.
                                   if (! isFinite (buffer))
                                       finite = false;
                                   // Processing replaces the samples in place; without new noise
                                   // each block would filter the previous output again.
                                   buffer = noise (2, 256, blocks.load(), 0.5f);
                                   ++blocks;
                               } });

        std::thread loader ([&]
                            {
                                for (int i = 0; running.load(); ++i)
                                {
                                    // Lengths cycle from 2000 to 5000 samples in steps of 500, so
                                    // successive responses differ in size as well as content.
                                    convolution.loadImpulseResponse (noise (2, 2000 + 500 * (i % 7), 10 + i, 0.02f), 48000.0);
                                    std::this_thread::sleep_for (std::chrono::milliseconds (3));
                                } });

        const auto end = Clock::now() + std::chrono::milliseconds (1500);
        while (Clock::now() < end)
        {
            // The answers are dropped: these calls only have to overlap with the audio and loader
            // threads.
            convolution.isLoadPending();
            convolution.isCrossfading();
            convolution.setCrossfadeTimes (0.003, 0.001);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        running = false;
        loader.join();
        audio.join();

        // The finite flag starts true, so it proves something only if enough blocks ran.
        EXPECT_GT (blocks.load(), 100);
        EXPECT_TRUE (finite.load());
    }
}

TEST (ConvolutionStress, LinearPhaseFilterRedesignsWhileAudioRuns)
{
    LinearPhaseTilt filter (256, 0.002, 0.0f);
    filter.prepare (48000.0, 64, 1);

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           auto buffer = noise (1, 64, 4, 0.5f);
                           while (running.load())
                           {
                               juce::dsp::AudioBlock<float> block (buffer);
                               filter.process (juce::dsp::ProcessContextReplacing<float> (block));
                               filter.updateParameters(); // raised from the audio thread: the design thread finds it
                               std::this_thread::sleep_for (std::chrono::microseconds (100));
                           } });

    const auto end = Clock::now() + std::chrono::milliseconds (1000);
    for (int i = 0; Clock::now() < end; ++i)
    {
        // Cycles from 0 to 0.8 and is written before the request, so the design that follows can
        // find the new value.
        filter.coefficient = 0.1f * (float) (i % 9);
        filter.requestKernelUpdate();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    running = false;
    audio.join();
    // About 500 requests are made at most; the low bound leaves room for slow builds.
    EXPECT_GT (filter.getNumDesigns(), 3);
}

// Slot and shared worker from several threads: engines built, replaced, taken
// and destroyed while the worker runs their steps.
TEST (ConvolutionStress, SlotAndSharedWorkerUnderContention)
{
    // Declared before the slot and so destroyed after it: engines keep a pointer to this worker.
    ConvolverBackgroundThread worker;
    worker.startThread (juce::Thread::Priority::highest);
    EngineSlot slot;
    const auto response = noise (1, 3000, 5, 0.02f);
    std::atomic<bool> running { true };

    std::thread setter ([&]
                        {
                            while (running.load())
                                slot.set (std::make_unique<MultichannelConvolutionEngine> (response, 64, 64, 1, 512, 2, &worker)); });

    int taken = 0;
    auto buffer = noise (1, 64, 6, 0.5f);
    const auto end = Clock::now() + std::chrono::milliseconds (1000);
    while (Clock::now() < end)
    {
        // An empty slot just means another try. A taken engine belongs to this thread and is
        // destroyed at the end of this scope.
        if (auto engine = slot.take())
        {
            ++taken;
            for (int i = 0; i < 20; ++i)
                engine->process (juce::dsp::AudioBlock<float> (buffer));
        }
    }

    running = false;
    setter.join();
    // The setter may have left one last engine behind; taking and dropping it lets the client
    // count reach zero.
    slot.take();
    EXPECT_GT (taken, 0);
    EXPECT_EQ (worker.getNumClients(), 0);
}

// The crossfade times may be set from any thread, also while the host
// prepares for another rate; the hold is then the last time at the last rate.
TEST (ConvolutionStress, CrossfadeTimesSetWhilePreparing)
{
    PartitionedConvolution convolution (256, 0);
    std::atomic<bool> running { true };
    std::atomic<int> lastHoldMs { 0 };

    std::thread setter ([&]
                        {
                            for (int i = 0; running.load(); ++i)
                            {
                                convolution.setCrossfadeTimes (0.002, 0.001 * (i % 5));
                                // Stored after the call by the one thread that sets times, so
                                // after the join it names the last hold set.
                                lastHoldMs = i % 5;
                            } });

    // Even rounds use 48 kHz and odd ones 96 kHz; the last index, 299, is odd.
    for (int i = 0; i < 300; ++i)
        convolution.prepare ({ i % 2 == 0 ? 48000.0 : 96000.0, 256, 2 });

    running = false;
    setter.join();

    EXPECT_EQ (convolution.getHoldSamples(), 96 * lastHoldMs.load()); // the last prepare was at 96 kHz
    convolution.prepare ({ 48000.0, 256, 2 });
    // The time is kept and only its length in samples changes: a 3 ms hold goes from 288 samples
    // to 144.
    EXPECT_EQ (convolution.getHoldSamples(), 48 * lastHoldMs.load());
}
