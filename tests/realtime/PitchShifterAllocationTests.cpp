/*
 * Checks that the pitch shifter and the FFT leave the heap alone once they are set up. Each test
 * builds its objects and buffers first and only then starts an AllocationGuard, so the count
 * covers the processing calls and not the preparation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "AllocationGuard.h"
#include "varo/dsp/FFT.h"
#include "varo/dsp/PhaseVocoderPitchShifter.h"

TEST (PhaseVocoderPitchShifterRealtime, ProcessingAndParameterChangesDoNotAllocate)
{
    PhaseVocoderPitchShifter shifter;
    shifter.setFFTSize (2048);
    shifter.setParameters (2.0f, 8, 48000.0, 0.0f, 0.0f, 0.25f);
    shifter.reset();

    AllocationGuard guard;

    float phase = 0.0f;
    for (int block = 0; block < 64; ++block)
    {
        // What an owner does on the audio thread: new ratio, gain, overlap and
        // randomisation, and a reset now and then.
        const float ratio = std::pow (2.0f, (float) (block % 25 - 12) / 12.0f);
        // Blocks 8, 24, 40 and 56 use an overlap of 4, the others 8. The last argument below
        // follows it as 2 / overlap: 0.5 or 0.25.
        const int overlap = block % 16 == 8 ? 4 : 8;
        shifter.setParameters (ratio, overlap, 48000.0, block % 3 == 0 ? 0.3f : 0.0f, block % 5 == 0 ? 0.5f : 0.0f, 2.0f / (float) overlap);
        if (block % 20 == 19)
            shifter.reset();

        for (int i = 0; i < 512; ++i)
        {
            const float x = std::sin (phase);
            // Radians per sample: at 48 kHz this is a sine of about 439 Hz.
            phase += 0.0575f;
            float y;
            shifter.processSample (&x, &y);
        }
    }

    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

TEST (FFTRealtime, TransformsDoNotAllocate)
{
    // Orders 6, 11 and 13 give transforms of 64, 2048 and 8192 points.
    for (int order : { 6, 11, 13 })
    {
        juce::varo::FFT fft (order);
        const int n = 1 << order;
        std::vector<float> data ((size_t) (2 * n), 0.25f);
        std::vector<std::complex<float>> values ((size_t) n, { 0.5f, -0.5f });

        AllocationGuard guard;
        fft.performRealOnlyForwardTransform (data.data(), false);
        fft.performRealOnlyInverseTransform (data.data());
        // Input and output are the same array, so the complex transforms are tested in place,
        // forward and then inverse.
        fft.perform (values.data(), values.data(), false);
        fft.perform (values.data(), values.data(), true);
        EXPECT_EQ (guard.getAllocationCount(), 0u) << "order " << order;
    }
}
