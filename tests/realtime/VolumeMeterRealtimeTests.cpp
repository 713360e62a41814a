#include "AllocationGuard.h"

#include "varo/dsp/VolumeMeter.h"

#include <gtest/gtest.h>

// The audio thread's side of the meter: pushing blocks (also past a full
// FIFO, and mono blocks into the stereo meter) and the panic reset.
TEST (VolumeMeterRealtime, PushSamplesAndResetDoNotAllocate)
{
    juce::varo::VolumeMeter meter;
    meter.prepare (48000.0);

    juce::AudioBuffer<float> stereo (2, 4096), mono (1, 333);
    stereo.clear();
    mono.clear();
    const juce::dsp::AudioBlock<float> stereoBlock (stereo), monoBlock (mono);

    AllocationGuard guard;
    int queued = 0;

    for (int i = 0; i < 200; ++i)
    {
        queued += meter.pushSamples (stereoBlock);
        queued += meter.pushSamples (monoBlock);

        if (i % 50 == 49)
            meter.reset (true, true, 0.0f);
    }

    EXPECT_EQ (guard.getAllocationCount(), 0u);
    EXPECT_EQ (queued, juce::varo::VolumeMeter::fifoCapacity - 1); // nothing drains: it fills and then drops
}
