#pragma once

#include "varo/dsp/FilterCutoff.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{
    namespace detail
    {
        // The arithmetic of the trapezoidal one-pole, shared by OnePoleFilter
        // (float) and OnePoleFilterD (double). Filter is the class whose Type
        // numbers the filter types. Audio-thread safe.

        /** The coefficient G = g / (1 + g) with g = tan (pi f / fs), or pi f / fs
            without prewarping. */
        template <typename Filter, typename Sample>
        Sample onePoleCoefficient (int type, Sample cutoff, Sample gain, double sampleRate, bool prewarp) noexcept
        {
            auto frequency = (double) cutoff;

            // the shelves' cutoff is the centre of the shelf: move the corner by the gain
            if (type == Filter::lowShelf)
                frequency = std::min (0.49 * sampleRate, (double) (cutoff / gain));
            else if (type == Filter::highShelf)
                frequency = std::min (0.49 * sampleRate, (double) (cutoff * gain));

            frequency = limitFilterFrequency (frequency, sampleRate);

            auto theta = 3.14159265358979323846 * frequency / sampleRate;

            if (prewarp)
                theta = std::tan (theta);

            return (Sample) (theta / (1.0 + theta));
        }

        /** One sample through state s; shelfGain is gain^2. With a constant type
            the choice of output folds away once inlined. */
        template <typename Filter, typename Sample>
        Sample onePoleSample (int type, Sample x, Sample& s, Sample G, Sample shelfGain) noexcept
        {
            const auto v = (x - s) * G;
            const auto lp = v + s;
            s = lp + v;
            const auto hp = x - lp;

            switch (type)
            {
                case Filter::highPass:
                    return hp;
                case Filter::allPass:
                    return (Sample) 2 * lp - x;
                case Filter::lowShelf:
                    return hp + shelfGain * lp;
                case Filter::highShelf:
                    return lp + shelfGain * hp;
                default:
                    return lp;
            }
        }
    } // namespace detail

} // namespace varo
} // namespace juce
