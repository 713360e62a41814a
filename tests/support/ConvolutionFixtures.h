#pragma once

#include "varo/dsp_extra/FIRLinearPhaseFilterProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Signals and filters the convolution tests that run threads against each
    other share. */
namespace convolutionFixtures
{

/** Uniform noise of the given peak level from a fixed seed, every channel its own. */
inline juce::AudioBuffer<float> noise (int channels, int length, int seed, float level)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

/** A gentle tilt (x[n] + a x[n-1]) whose design the tests ask to redo by
    changing `coefficient` and calling updateParameters. */
class LinearPhaseTilt final : public juce::varo::FIRLinearPhaseFilterProcessor
{
public:
    LinearPhaseTilt (int size, double smoothingTime, float initialCoefficient)
        : FIRLinearPhaseFilterProcessor (size, smoothingTime), coefficient (initialCoefficient)
    {
    }

    ~LinearPhaseTilt() override { stopDesignThread(); }

    void processDesignImpulse (float* samples, int numSamples) override
    {
        const auto a = coefficient.load();
        float previous = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            samples[i] = x + a * previous;
            previous = x;
        }
    }

    void updateParameters() override { updateRequested.store (1); }

    std::atomic<float> coefficient;
};

} // namespace convolutionFixtures
