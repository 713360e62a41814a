#include "varo/dsp/OnePoleFilterD.h"

#include "varo/dsp/FilterCutoff.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{

    OnePoleFilterD::OnePoleFilterD()
        : state (1, 0.0)
    {
        update();
    }

    void OnePoleFilterD::prepare (double newSampleRate, int numChannels)
    {
        sampleRate = newSampleRate;
        state.resize ((size_t) std::max (1, numChannels));
        update();
        reset();
    }

    void OnePoleFilterD::reset (double stateValue) noexcept
    {
        std::fill (state.begin(), state.end(), stateValue);
    }

    void OnePoleFilterD::update() noexcept
    {
        auto frequency = cutoff;

        // the shelves' cutoff is the centre of the shelf: move the corner by the gain
        if (type == lowShelf)
            frequency = std::min (0.49 * sampleRate, cutoff / gain);
        else if (type == highShelf)
            frequency = std::min (0.49 * sampleRate, cutoff * gain);

        frequency = limitFilterFrequency (frequency, sampleRate);

        auto theta = 3.14159265358979323846 * frequency / sampleRate;

        if (prewarp)
            theta = std::tan (theta);

        G = theta / (1.0 + theta);
    }

    double OnePoleFilterD::processSample (int channel, double x) noexcept
    {
        auto& s = state[(size_t) channel];

        const auto v = (x - s) * G;
        const auto lp = v + s;
        s = lp + v;
        const auto hp = x - lp;

        switch (type)
        {
            case lowPass:
                return lp;
            case highPass:
                return hp;
            case allPass:
                return 2.0 * lp - x;
            case lowShelf:
                return hp + gain * gain * lp;
            case highShelf:
                return lp + gain * gain * hp;
            default:
                return lp;
        }
    }

} // namespace varo
} // namespace juce
