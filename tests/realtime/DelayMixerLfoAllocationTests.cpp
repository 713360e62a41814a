/*
 * Checks that delay lines, the dry/wet mixer, the LFO and the noise injector take no heap memory
 * once prepared. Each test constructs and prepares its objects first, then opens an
 * AllocationGuard and runs them through parameter changes, processing and resets. Preparing again
 * with the same channel count also happens under the guard, so one final check of the count covers
 * both. Anything a test needs to allocate must therefore come before its guard.
 */
#include "AllocationGuard.h"

#include "varo/dsp/DelayLine.h"
#include "varo/dsp/DelayLineSlew.h"
#include "varo/dsp/DryWetMixer.h"
#include "varo/dsp/LFO.h"
#include "varo/dsp/PinkNoiseInjector.h"

#include <gtest/gtest.h>

using namespace juce::varo;

namespace
{
/** Everything an owner may do to a line on the audio thread, including freezing. */
template <typename Line>
void exerciseLine (Line& line, int numChannels)
{
    // Runs in four stages: normal up to sample 999, frozen from 1000 to 1999, running again from
    // 2000, and from 3000 on starting from a reset line.
    for (int n = 0; n < 4096; ++n)
    {
        if (n == 1000)
            line.setFrozen (true);
        if (n == 2000)
            line.setFrozen (false);
        if (n == 3000)
            line.reset();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            line.pushSample (ch, 0.001f * (float) (n % 100), n % 5, true);
            // The delay climbs from 10 to about 120.6 samples (10 + 0.37 * 299) and then jumps
            // back to 10. It is mostly fractional, so interpolation has work to do, and it stays
            // well below the 1000 given to the constructors.
            line.popSample (ch, 10.0f + 0.37f * (float) (n % 300), true);
        }

        // Sets a delay far from the one the next popSample call passes, so the delay keeps
        // changing from sample to sample.
        line.setDelay (5.5f);
    }
}
} // namespace

TEST (DspBlocksRealtime, DelayLinesDoNotAllocateAfterPrepare)
{
    // The interpolation type is a template argument, so each variant is separate code and has to
    // be run on its own.
    DelayLine<float, DelayLineInterpolationTypes::None> none (1000);
    DelayLine<float, DelayLineInterpolationTypes::Linear> linear (1000);
    DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd> lagrange (1000);
    DelayLine<float, DelayLineInterpolationTypes::Thiran> thiran (1000);
    DelayLineSlew<float, DelayLineInterpolationTypes::Linear> slewLinear (1000);
    DelayLineSlew<float, DelayLineInterpolationTypes::Lagrange3rd> slewLagrange (1000);

    none.prepare (48000.0, 512, 2);
    linear.prepare (48000.0, 512, 2);
    lagrange.prepare (48000.0, 512, 2);
    thiran.prepare (48000.0, 512, 2);
    slewLinear.prepare (48000.0, 512, 2);
    slewLagrange.prepare (48000.0, 512, 2);

    // Opened only after the prepare calls, which are where the lines may take their memory.
    AllocationGuard guard;
    exerciseLine (none, 2);
    exerciseLine (linear, 2);
    exerciseLine (lagrange, 2);
    exerciseLine (thiran, 2);
    slewLinear.setSlewTime (5.0);
    exerciseLine (slewLinear, 2);
    slewLagrange.setSlewTime (10.0);
    exerciseLine (slewLagrange, 2);

    // Preparing again at the same size must not reallocate either.
    none.prepare (44100.0, 256, 2);
    // The sample rate and block size differ from the first call, but the block is smaller and
    // there are still two channels.
    slewLagrange.prepare (44100.0, 256, 2);
    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

TEST (DspBlocksRealtime, MixerLfoAndNoiseDoNotAllocateAfterPrepare)
{
    DryWetMixer mixer;
    LFO lfo;
    PinkNoiseInjector noise;
    mixer.prepare (48000.0, 512);
    lfo.prepare (48000.0, 2);
    noise.prepare (48000.0, 2);
    lfo.reset (0.0);
    noise.reset();

    // Allocated before the guard opens. The block below only refers to this memory.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);

    AllocationGuard guard;
    for (int blockIndex = 0; blockIndex < 64; ++blockIndex)
    {
        // The remainders have different periods (9, 5, 2, 3, 4), so the settings meet in changing
        // combinations. Over 64 blocks each mixing rule from 0 to 8 comes up at least seven times.
        mixer.setMixingRule (blockIndex % 9);
        mixer.setMix ((float) (blockIndex % 5) / 4.0f);
        mixer.setUseMultiplicative (blockIndex % 2 == 0);
        noise.setGain ((float) (blockIndex % 3) / 2.0f);
        lfo.setAmplitude ((float) (blockIndex % 4) / 3.0f);
        lfo.setShape (blockIndex % 5);
        lfo.setSkew (0.3f);

        // The dry signal is handed over first, because the noise and the LFO then change the same
        // buffer before it is mixed as the wet signal.
        mixer.pushDrySamples (block, 0.5f);
        noise.process (block);
        for (int i = 0; i < 512; ++i)
        {
            // Changes the frequency for each sample, from 60 to 571, as an owner modulating it
            // would.
            lfo.setFrequency (60.0f + (float) i);
            buffer.addSample (0, i, lfo.getNextSample());
        }
        // Odd blocks mix only 100 of the 512 samples pushed, so the mixer also meets a wet block
        // shorter than the dry one.
        mixer.mixWetSamples (block.getSubBlock (0, (size_t) (blockIndex % 2 == 0 ? 512 : 100)));

        // Resets halfway, so 31 more blocks run from the reset state under the same guard.
        if (blockIndex == 32)
        {
            mixer.reset();
            lfo.reset (1.0);
            noise.reset();
            noise.setSeed (3);
        }
    }

    // Same sizes again: nothing to allocate.
    mixer.prepare (44100.0, 512);
    lfo.prepare (44100.0, 2);
    noise.prepare (44100.0, 2);
    EXPECT_EQ (guard.getAllocationCount(), 0u);
}
