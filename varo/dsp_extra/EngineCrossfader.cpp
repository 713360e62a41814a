/*
 * Fades from one block of audio to another, writing the result over the newer one. start() arms a
 * hold, during which only the old signal is heard, followed by a ramp from 0 to 1; process()
 * carries both across blocks and lowers the crossfading flag once they are over. Times and sample
 * rate are atomics that start() reads afresh, so new times take effect at the next fade.
 */
#include "varo/dsp_extra/EngineCrossfader.h"

#include <cmath>
#include <limits>

namespace juce
{
namespace varo
{

    EngineCrossfader::EngineCrossfader()
    {
        reset();
    }

    int EngineCrossfader::samplesFor (double seconds, double rate) noexcept
    {
        // 0.01 s at 44100 Hz gives 441. Negative, NaN or too large products give 0, which keeps
        // the cast to int defined.
        const auto samples = std::nearbyint (seconds * rate);
        return samples > 0.0 && samples < (double) std::numeric_limits<int>::max() ? (int) samples : 0;
    }

    void EngineCrossfader::prepare (const dsp::ProcessSpec& spec)
    {
        sampleRate.store (spec.sampleRate);
        ramp.reset (spec.sampleRate, rampTime.load());

        const auto numChannels = (int) spec.numChannels;
        const auto blockSize = (int) spec.maximumBlockSize;

        if (rampBuffer.getNumSamples() != blockSize)
            rampBuffer.setSize (1, blockSize);

        if (mixBuffer.getNumChannels() != numChannels || mixBuffer.getNumSamples() != blockSize)
            mixBuffer.setSize (numChannels, blockSize);

        reset();
    }

    void EngineCrossfader::reset() noexcept
    {
        // Resetting snaps the ramp to its target, so it rests at 1, where the new signal passes
        // alone.
        ramp.setTargetValue (1.0f);
        ramp.reset (sampleRate.load(), rampTime.load());
        holdCounter = 0;
        crossfading.store (false, std::memory_order_release);
    }

    void EngineCrossfader::setTimes (double rampSeconds, double holdSeconds) noexcept
    {
        rampTime.store (jmax (0.0, rampSeconds));
        holdTime.store (jmax (0.0, holdSeconds));
    }

    int EngineCrossfader::getHoldSamples() const noexcept
    {
        // From the time and the rate as they are now: a stored count could be
        // left from a rate that a prepare on another thread has just replaced.
        return samplesFor (holdTime.load(), sampleRate.load());
    }

    void EngineCrossfader::start() noexcept
    {
        // From exactly 0 (the snap of reset) up to 1, taking the ramp length set now.
        ramp.setTargetValue (0.0f);
        ramp.reset (sampleRate.load(), rampTime.load());
        ramp.setTargetValue (1.0f);
        holdCounter = getHoldSamples();
        // Raised last, with release order, so a thread that sees it through an acquire load also
        // sees the ramp and counter set above.
        crossfading.store (true, std::memory_order_release);
    }

    void EngineCrossfader::process (const dsp::AudioBlock<const float>& previous, const dsp::AudioBlock<float>& current) noexcept
    {
        const auto numSamples = jmin ((int) current.getNumSamples(), rampBuffer.getNumSamples());
        const auto numChannels = jmin (current.getNumChannels(), previous.getNumChannels());
        auto* weights = rampBuffer.getWritePointer (0);

        // Weights are computed once and shared by the channels, so the ramp advances once per
        // sample. With 300 hold samples left and a block of 512, indices 0 to 299 get 0 and the
        // ramp starts at index 300.
        for (int i = 0; i < numSamples; ++i)
        {
            if (holdCounter > 0)
            {
                --holdCounter;
                weights[i] = 0.0f;
            }
            else
            {
                weights[i] = ramp.getNextValue (0);
            }
        }

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* out = current.getChannelPointer (ch);
            const auto* old = previous.getChannelPointer (ch);

            // Computes old + weight * (new - old) in place: new 1.0, old 0.2 and weight 0.25 give
            // 0.4.
            FloatVectorOperations::subtract (out, old, numSamples);
            FloatVectorOperations::multiply (out, weights, numSamples);
            FloatVectorOperations::add (out, old, numSamples);
        }

        if (holdCounter == 0 && ! ramp.isSmoothing (0))
            crossfading.store (false, std::memory_order_release);
    }

} // namespace varo
} // namespace juce
