/*
 * Shapes a block in two passes: the first derives one gain per sample from the loudest channel,
 * the second clamps each channel. The followers, the two smoother states and the amount ramps
 * carry over from block to block, so splitting a block does not change their course. process()
 * divides by the time table, which the constructor already fills for the default rate.
 */
#include "plugin/engine/TransientShaper.h"

#include <cmath>

TransientShaper::TransientShaper()
{
    attackRamp.setTargetValue (0.0f);
    sustainRamp.setTargetValue (0.0f);
    setSampleRate (sampleRate);
}

void TransientShaper::setSampleRate (double newSampleRate)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    // Follower and smoother time constants in samples; the last entry is the
    // prewarped-integrator constant of the adaptive smoother.
    static constexpr double millisecondTimes[9] = { 95.7, 0.026, 9.57, 0.004354, 1.768707, 0.002735, 1837.505, 0.62, 88.02 };

    // At 44100 Hz the first entry, 95.7 ms, becomes about 4220 samples.
    for (int k = 0; k < 9; ++k)
        times[k] = (float) (sampleRate / 1000.0 * millisecondTimes[k]);

    times[9] = (float) (3141.5928 / sampleRate);
    reset();
}

void TransientShaper::reset()
{
    fastFollower = slowFollower = releaseFollower = 0.0f;
    smoothers[0] = smoothers[1] = 0.0f;
    attackRamp.reset (sampleRate, 0.05, 1);
    sustainRamp.reset (sampleRate, 0.05, 1);
}

void TransientShaper::setAttackAmount (float amount) noexcept
{
    // The plain copy serves the getter, which reports the requested amount while the ramp is still
    // moving.
    attackAmount = amount;
    attackRamp.setTargetValue (amount);
}

void TransientShaper::setSustainAmount (float amount) noexcept
{
    sustainAmount = amount;
    sustainRamp.setTargetValue (amount);
}

// One-pole smoother in trapezoidal form whose time constant depends on its own state: the higher
// the state, the shorter the time. At d = 0.5 a fall uses 0.55 * fallTime + 10. The added 1 and 10
// keep T above zero as d nears 1.
float TransientShaper::adaptive (float input, float riseTime, float fallTime, int smootherIndex) noexcept
{
    auto& state = smoothers[smootherIndex];
    const auto d = state;
    const auto T = input >= d ? (1.0f - 0.999f * d) * riseTime + 1.0f
                              : (1.0f - 0.9f * d) * fallTime + 10.0f;
    const auto g = times[9] / T;
    const auto v = (input - d) * g / (g + 1.0f);
    state = d + 2.0f * v;
    return d + v;
}

void TransientShaper::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
            peak = juce::jmax (peak, std::abs (block.getSample (ch, i)));

        // A NaN peak would poison every follower for good.
        if (! std::isfinite (peak))
            peak = 0.0f;

        // The small exponent compresses the level: a peak of 1 gives 0.518, a peak of 0.1 still
        // 0.349, and silence gives 0.
        const auto e = std::pow (peak, 0.1717f) * 0.51814f;

        fastFollower += (e - fastFollower) / (fastFollower < e ? times[1] : times[0]);
        slowFollower += (e - slowFollower) / (e > slowFollower ? times[2] : times[0]);

        // Both followers fall at the same rate but rise at different ones, so a gap opens at
        // onsets. Gaps up to 0.0594 count as nothing; a gap of 0.1 leaves 0.0406.
        const auto onset = juce::jlimit (0.0f, 0.124f, fastFollower - slowFollower - 0.0594f);
        const auto attackEnvelope = adaptive (onset, times[3], times[4], 0);
        const auto sustainEnvelope = adaptive (e, times[5], times[6], 1);

        releaseFollower += (e - releaseFollower) / (e > releaseFollower ? times[7] : times[8]);
        const auto sustainTerm = juce::jmax (0.0f, (sustainEnvelope - releaseFollower - 0.001612f) * 1.182f);

        // Each ramp advances once per sample, not per channel. An attack amount of -0.5 with an
        // envelope of 0.1 gives -6.2 dB, a gain of about 0.49.
        const auto dB = juce::jmax (-126.0f,
                                    92.0f * sustainRamp.getNextValue (0) * sustainTerm
                                        + 124.0f * attackRamp.getNextValue (0) * attackEnvelope);
        // 0 dB (no onset, no body: most of the time) is a gain of exactly 1,
        // which is what the power gives there too.
        const auto gain = dB == 0.0f ? 1.0f : dB > -100.0f ? std::pow (10.0f, dB / 20.0f)
                                                           : 0.0f;

        if (gain != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                block.setSample (ch, i, block.getSample (ch, i) * gain);
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = block.getChannelPointer ((size_t) ch);

        // Written so that a NaN leaves as silence rather than as NaN.
        for (int i = 0; i < numSamples; ++i)
            samples[i] = samples[i] > -1.0f ? (samples[i] < 1.0f ? samples[i] : 1.0f)
                                            : (samples[i] <= -1.0f ? -1.0f : 0.0f);
    }
}
