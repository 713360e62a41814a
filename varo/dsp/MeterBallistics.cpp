/*
 * Smooths meter levels with a one-pole recursion per channel that moves a stored level towards the
 * input, with one coefficient to rise and others to fall. updateCoefficients() derives these from
 * the rate and the times, so processSample() does not notice a changed time until it has run.
 * snapToZero() is a separate call that processSample() does not make.
 */
#include "varo/dsp/MeterBallistics.h"

#include <cmath>

namespace juce
{
namespace varo
{
    void MeterBallistics::setNumChannels (int numChannels)
    {
        const auto size = (size_t) (numChannels > 0 ? numChannels : 0);
        state.resize (size, 0.0f);
        state2.resize (size, 0.0f);
        state3.resize (size, 0.0f);
    }

    void MeterBallistics::reset (float value) noexcept
    {
        for (auto* v : { &state, &state2, &state3 })
            for (auto& s : *v)
                s = value;
    }

    float MeterBallistics::processSample (int channel, float x) noexcept
    {
        const auto ch = (size_t) channel;

        // All three sizes are checked even for a single path, since the vectors are public and can
        // be resized apart.
        if (channel < 0 || ch >= state.size() || ch >= state2.size() || ch >= state3.size())
            return x;

        if (! dualPath)
        {
            auto y = state[ch];
            // The coefficient is the share of the distance that remains: with 0.9, a level of 1
            // and an input of 0 give 0.9, then 0.81.
            y = (y - x) * (x > y ? attackCoefficient : releaseCoefficient) + x;
            state[ch] = y;
            return y;
        }

        // Both paths attack together but fall at their own speeds; the attack
        // decision follows the displayed sum, not each path.
        const auto rising = x > state[ch];
        const auto a = (state2[ch] - x) * (rising ? attackCoefficient : releaseCoefficient) + x;
        const auto b = (state3[ch] - x) * (rising ? attackCoefficient : secondReleaseCoefficient) + x;
        state2[ch] = a;
        state3[ch] = b;
        state[ch] = a + b;
        return a + b;
    }

    void MeterBallistics::updateCoefficients() noexcept
    {
        attackCoefficient = calculateCoefficient (rate, attackMs);
        releaseCoefficient = calculateCoefficient (rate, releaseMs);
        secondReleaseCoefficient = calculateCoefficient (rate, secondReleaseMs);
    }

    void MeterBallistics::snapToZero() noexcept
    {
        for (auto* v : { &state, &state2, &state3 })
            for (auto& s : *v)
                if (s >= -1.0e-8f && s <= 1.0e-8f)
                    s = 0.0f;
    }

    float MeterBallistics::calculateCoefficient (double rate, float ms) noexcept
    {
        // The negated comparisons also catch NaN.
        if (! (rate > 0.0) || ! (ms > 0.0f) || ! std::isfinite (rate))
            return 0.0f;

        constexpr double twoPi = 6.283185307179586476925286766559;
        // At 60 updates per second, 1000 ms gives exp (-0.105), about 0.90, and 1 ms gives
        // practically 0.
        return (float) std::exp (-twoPi * 1000.0 / (rate * (double) ms));
    }
} // namespace varo
} // namespace juce
