#include "AllocationGuard.h"
#include "LockCounter.h"
#include "plugin/processor/MarivelMarivelAudioProcessor.h"
#include "tests/support/StereoLayout.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

// Everything the audio thread does after prepareToPlay: blocks of every size
// up to (and past) the prepared one, parameter automation with its callbacks
// (every parameter at its minimum and its maximum too), pings, panics and the
// RESET restart, at each sample rate.
TEST (MarivelProcessorRealtime, ProcessBlockDoesNotAllocateOrLock)
{
    TemporaryHome home;

#if defined(__GLIBC__)
    {
        juce::CriticalSection lock;
        LockCounter counter;
        const juce::ScopedLock sl (lock);
        ASSERT_EQ (counter.getCount(), 1u) << "the lock counter does not see locks";
    }
#endif

    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        MarivelMarivelAudioProcessor p;
        setStereoLayout (p, rate, 512);
        p.prepareToPlay (rate, 512);

        juce::AudioBuffer<float> buffer (2, 2048);
        juce::MidiBuffer midi;
        juce::Random random (2);
        const auto& parameters = p.getParameters();
        const int blockSizes[] = { 1, 7, 64, 512, 333, 2048 };

        size_t allocations = 0, locks = 0;
        {
            AllocationGuard guard;
            LockCounter lockCounter;

            for (int block = 0; block < 120; ++block)
            {
                if (block % 3 == 0)
                    parameters[random.nextInt (parameters.size())]->setValue (block % 2 == 0 ? random.nextFloat() : (float) (block % 4 == 0));
                if (block == 40 || block == 80) // every knob at one end, then at the other
                    for (auto* parameter : parameters)
                        parameter->setValue (block == 40 ? 0.0f : 1.0f);
                if (block % 17 == 0)
                    p.pingRequested.exchange (true);
                if (block % 29 == 0)
                    p.clearRequested.exchange (true);
                if (block % 41 == 0)
                {
                    p.resetParameter->setValue (1.0f);
                    p.reset();
                }

                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, blockSizes[block % 6]);
                for (int i = 0; i < view.getNumSamples(); ++i)
                    view.setSample (0, i, random.nextFloat() - 0.5f);
                p.processBlock (view, midi);
            }

            allocations = guard.getAllocationCount();
            locks = lockCounter.getCount();
        }

        EXPECT_EQ (allocations, 0u) << rate << " Hz";
        EXPECT_EQ (locks, 0u) << rate << " Hz";
    }
}
