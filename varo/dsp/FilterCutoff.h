#pragma once

namespace juce
{
namespace varo
{

    /** Keeps a filter frequency inside (0, Nyquist) before it meets tan(): at or
        above Nyquist the tangent goes huge or negative and the filters blow up (a
        20 kHz low-pass at 32 kHz), and at 0 the reciprocal forms divide by zero.
        NaN is taken as the lowest frequency.
    */
    inline double limitFilterFrequency (double frequency, double sampleRate) noexcept
    {
        constexpr double lowestFrequency = 1.0e-3;
        constexpr double highestFractionOfRate = 0.4999;

        const auto highest = highestFractionOfRate * sampleRate;

        if (! (frequency > lowestFrequency))
            return lowestFrequency;

        return frequency < highest ? frequency : highest;
    }

} // namespace varo
} // namespace juce
