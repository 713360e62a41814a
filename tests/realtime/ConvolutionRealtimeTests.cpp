/*
 * Runs convolution code as an audio thread would and checks that the processing calls neither
 * touch the heap nor take locks. Set-up such as building engines and noise stays outside the
 * measured calls, and AudioThreadCounts sums what happens inside them. The tests go from bare
 * engines, over engines exchanged while another thread posts responses, to a linear phase filter
 * whose kernels change as it runs. Each test also makes sure that the interesting work took place
 * where zero counts alone would prove little.
 */
#include "AllocationGuard.h"
#include "LockCounter.h"

#include "varo/dsp_extra/MultichannelConvolutionEngine.h"
#include "varo/dsp_extra/PartitionedConvolution.h"

#include "support/ConvolutionFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace juce::varo;
using convolutionFixtures::LinearPhaseTilt;
using convolutionFixtures::noise;

namespace
{
/** What the audio thread did, and what it should not have done. */
struct AudioThreadCounts
{
    // Sums over all the measured calls, so a test can measure block by block and check once at the
    // end.
    size_t allocations = 0, frees = 0, locks = 0;

    template <typename Function>
    void measure (Function&& function)
    {
        // The lock counter is made before the guard and destroyed after it, so its own set-up and
        // clean-up stay out of the heap counts. Both are read while still alive.
        LockCounter lockCounter;
        AllocationGuard guard;
        function();
        allocations += guard.getAllocationCount();
        frees += guard.getDeallocationCount();
        locks += lockCounter.getCount();
    }
};
} // namespace

// Every mode, calls of every size up to the block size, resets between: the
// engines' processing takes nothing from the heap and, but for mode 2's
// signal to its workers, no lock.
TEST (ConvolutionRealtime, EnginesNeitherAllocateNorFreeNorLock)
{
    const auto response = noise (2, 30000, 1, 0.01f);

    for (int mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        // A new engine for each mode, built outside the measured part because construction may
        // take memory.
        MultichannelConvolutionEngine engine (response, 512, 512, 2, 2048, mode);
        auto audio = noise (2, 512, 2, 0.5f);
        // The fixed seed repeats the same sequence of block sizes for each mode and each run, so a
        // failure can be reproduced.
        juce::Random sizes (3);
        AudioThreadCounts counts;

        counts.measure ([&]
                        {
                            for (int call = 0; call < 2000; ++call)
                            {
                                // The upper end of a JUCE range is exclusive, so sizes run from 1
                                // to 512, the full length of the audio buffer.
                                engine.process (juce::dsp::AudioBlock<float> (audio).getSubBlock (0, (size_t) sizes.nextInt ({ 1, 513 })));
                                // Resets after call indexes 699 and 1399, so each reset is
                                // followed by hundreds more calls of changing size.
                                if (call % 700 == 699)
                                    engine.reset();
                            } });

        EXPECT_EQ (counts.allocations, 0u);
        EXPECT_EQ (counts.frees, 0u);
        if (mode == 2)
            EXPECT_GT (counts.locks, 0u) << "the worker's event is signalled: this is where mode 2 touches a mutex";
        else
            EXPECT_EQ (counts.locks, 0u);
    }
}

// The audio thread runs blocks while another thread posts new responses: each
// exchange (taking the engine, the crossfade, handing the old engine to the
// worker) and a reset happen on the audio thread without heap or locks.
TEST (ConvolutionRealtime, ExchangingEnginesWhileProcessingNeitherAllocatesNorFreesNorLocks)
{
    // Mode 2 is left out because signalling its workers takes a lock, as the test above expects,
    // and this test demands none.
    for (int mode : { 0, 1, 3 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        PartitionedConvolution convolution (4096, mode);
        convolution.setCrossfadeTimes (0.02, 0.0);
        convolution.prepare ({ 48000.0, 256, 2 });

        constexpr int loads = 8;
        // Counts the loads that were accepted, and tells the audio loop when no more will come.
        std::atomic<int> posted { 0 };
        // Building the noise allocates on this thread, which is fine: the guard counts only the
        // thread it lives on. The lambda refers to locals of the loop body, so the thread must be
        // joined before they go out of scope.
        std::thread loader ([&]
                            {
                                for (int i = 0; i < loads; ++i)
                                {
                                    // A load can be refused, so it is tried again after a short
                                    // sleep until it is accepted. The size argument grows from
                                    // 12000 to 19000 over the eight loads, so the responses
                                    // differ.
                                    while (! convolution.loadImpulseResponse (noise (2, 12000 + 1000 * i, 10 + i, 0.01f), 48000.0))
                                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                    ++posted;
                                    std::this_thread::sleep_for (std::chrono::milliseconds (15));
                                } });

        auto audio = noise (2, 256, 4, 0.5f);
        // Made ahead of time, since building it inside the measured call further down would count
        // as an allocation.
        auto kernel = noise (2, 3000, 5, 0.01f);
        AudioThreadCounts counts;
        int exchanges = 0;
        bool wasFading = false;
        // Keeps the loop from running forever if a load never lands. Each mode gets its own twenty
        // seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        // Until the last load has landed: a block that began with nothing pending ends with no fade.
        for (bool done = false; ! done && std::chrono::steady_clock::now() < deadline;)
        {
            // Read before isLoadPending(), and the order matters. The other way round, the last
            // load could arrive between the two reads: pending would be false, posted would be 8,
            // and the loop would stop before that load was taken up.
            const auto allPosted = posted.load() == loads;
            const auto wasPending = convolution.isLoadPending();

            counts.measure ([&]
                            {
                                juce::dsp::AudioBlock<float> block (audio);
                                convolution.process (juce::dsp::ProcessContextReplacing<float> (block)); });

            // Counts the start of a fade, not its blocks. States of no, yes, yes, no over four
            // blocks make one exchange.
            exchanges += convolution.isCrossfading() && ! wasFading ? 1 : 0;
            wasFading = convolution.isCrossfading();
            done = allPosted && ! wasPending && ! wasFading;
        }

        // From here on no other thread posts responses, so the reset and load measured next run
        // without competition.
        loader.join();

        counts.measure ([&]
                        {
                            convolution.reset();
                            convolution.loadImpulseResponseFromAudioThread (kernel, 48000.0); });

        // Without at least one exchange the zero counts would say nothing about exchanging. The
        // bound is loose because the number seen depends on thread timing.
        EXPECT_GE (exchanges, 1);
        EXPECT_EQ (counts.allocations, 0u);
        EXPECT_EQ (counts.frees, 0u);
        EXPECT_EQ (counts.locks, 0u);
    }
}

TEST (ConvolutionRealtime, LinearPhaseFilterCollectsKernelsWithoutHeapOrLocks)
{
    LinearPhaseTilt filter (512, 0.005, 0.1f);
    filter.prepare (48000.0, 128, 1);

    auto audio = noise (1, 128, 6, 0.5f);
    AudioThreadCounts counts;

    for (int round = 0; round < 20; ++round)
    {
        // Steps through 0, 0.05 and so on up to 0.3, then starts again at 0, so neighbouring
        // rounds always differ and updateParameters() meets a new value each time. Both lines are
        // outside the measured part.
        filter.coefficient = 0.05f * (float) (round % 7);
        filter.updateParameters();

        for (int block = 0; block < 40; ++block)
        {
            counts.measure ([&]
                            {
                                juce::dsp::AudioBlock<float> b (audio);
                                filter.process (juce::dsp::ProcessContextReplacing<float> (b)); });
            // Leaves other threads time to run between blocks: forty pauses make at least 8 ms in
            // each round.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    // Shows that the filter designed kernels repeatedly while it ran, without which the zero
    // counts below would be empty.
    EXPECT_GT (filter.getNumDesigns(), 2);
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.frees, 0u);
    EXPECT_EQ (counts.locks, 0u);
}
