#include "AllocationGuard.h"

#include "varo/dsp_extra/LoudnessMeter.h"
#include "varo/dsp_extra/ResamplingAudioSource.h"

#include <gtest/gtest.h>

using namespace juce::varo;

// Every interpolation, a block eight times the prepared size, a ratio change and
// a switch of interpolation: all inside the prepared ring.
TEST (DspExtraAllocation, ResamplerOversizedBlocksAndSwitches)
{
    juce::AudioBuffer<float> source (2, 200000);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, random.nextFloat() - 0.5f);

    ResamplingAudioSource resampler (new juce::MemoryAudioSource (source, false), true, 2);
    resampler.setResamplingRatio (48000.0 / 44100.0);
    resampler.prepareToPlay (256, 48000.0);
    juce::AudioBuffer<float> out (2, 2048);

    AllocationGuard guard;

    for (int round = 0; round < 6; ++round)
    {
        resampler.setInterpolationType (round % 3);
        resampler.setResamplingRatio (round < 3 ? 48000.0 / 44100.0 : 0.5);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 256));
    }

    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

// Gating blocks at many loudness values fill new histogram bins; a block far
// longer than the work buffer is split; a reset starts over.
TEST (DspExtraAllocation, LoudnessMeterProcessAndReset)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 512, juce::AudioChannelSet::create5point1());
    meter.setSilenceCheck (true);

    juce::AudioBuffer<float> block (6, 48000);
    juce::Random random (4);

    AllocationGuard guard;

    for (int round = 0; round < 8; ++round)
    {
        const auto gain = std::pow (10.0f, -0.5f * (float) round);
        for (int ch = 0; ch < 6; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, gain * (random.nextFloat() - 0.5f) * (float) (i % 4800) / 4800.0f);

        meter.process (juce::dsp::AudioBlock<const float> (block));
    }

    meter.reset();
    meter.process (juce::dsp::AudioBlock<const float> (block).getSubBlock (0, 100));

    EXPECT_EQ (guard.getAllocationCount(), 0u);
}
