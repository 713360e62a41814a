/*
 * Turns elapsed time into a fractional frame count and applies that many frames of smoothing in
 * one step. advance() holds the only state, the time of the last call; the smoothed levels belong
 * to the caller.
 */
#include "varo/visualisation/BallisticsClock.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{
    namespace
    {
        float power (float coefficient, double frames) noexcept
        {
            // Exactly the stored coefficient for one frame.
            return frames == 1.0 ? coefficient : (float) std::pow ((double) coefficient, frames);
        }
    } // namespace

    double BallisticsClock::advance (double nowMs, double rate) noexcept
    {
        const auto previous = lastMs;
        lastMs = nowMs;

        if (previous < 0.0)
            return 1.0;

        // At 60 frames per second, 20 ms gives 1.2 frames. A clock that steps back gives 0 after
        // the clamp, which leaves a level where it was, since any non-zero coefficient to the
        // power 0 is 1.
        const auto frames = (nowMs - previous) * rate / 1000.0;
        return std::isfinite (frames) ? std::clamp (frames, 0.0, maxFrames) : 1.0;
    }

    float BallisticsClock::step (MeterBallistics& b, int channel, float x, double frames) noexcept
    {
        const auto ch = (size_t) channel;

        // A channel without state in all three arrays gets its input back unsmoothed.
        if (channel < 0 || ch >= b.state.size() || ch >= b.state2.size() || ch >= b.state3.size())
            return x;

        const auto attack = power (b.attackCoefficient, frames);

        if (! b.dualPath)
        {
            auto& y = b.state[ch];
            // The gap to x shrinks by coefficient^frames: from 1 towards 0 with a release of 0.9,
            // two frames give 0.81.
            y = (y - x) * (x > y ? attack : power (b.releaseCoefficient, frames)) + x;
            return y;
        }

        const auto rising = x > b.state[ch];
        const auto a = (b.state2[ch] - x) * (rising ? attack : power (b.releaseCoefficient, frames)) + x;
        const auto c = (b.state3[ch] - x) * (rising ? attack : power (b.secondReleaseCoefficient, frames)) + x;
        b.state2[ch] = a;
        b.state3[ch] = c;
        b.state[ch] = a + c;
        return a + c;
    }

    float BallisticsClock::step (float& state, float target, float attackCoefficient, float releaseCoefficient, double frames) noexcept
    {
        const auto c = target > state ? attackCoefficient : releaseCoefficient;
        state = (state - target) * power (c, frames) + target;
        return state;
    }
} // namespace varo
} // namespace juce
