#include "varo/dsp/LFO.h"

#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        constexpr double twoPi = MathConstants<double>::twoPi;
    }

    LFO::LFO()
    {
        prepare (44100.0, 1);
    }

    void LFO::prepare (double newSampleRate, int numChannels)
    {
        // The generator always reads channel 0.
        numChannels = jmax (1, numChannels);
        sampleRate = newSampleRate;

        if (amplitudeRamps.size() != numChannels)
        {
            amplitudeRamps.clear();

            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* ramp = amplitudeRamps.add (new LinearSmoothedValues());
                ramp->setTargetValue (amplitude); // ramp length is still 0: a jump
            }
        }

        phases.resize ((size_t) numChannels, 0.0);
        phaseIncrement = twoPi * frequency / sampleRate;
    }

    void LFO::reset (double phase)
    {
        for (auto* ramp : amplitudeRamps)
            ramp->reset (sampleRate, 0.05, 1);

        std::fill (phases.begin(), phases.end(), jlimit (0.0, twoPi, phase));
    }

    void LFO::setFrequency (float newFrequencyHz) noexcept
    {
        frequency = newFrequencyHz;
        phaseIncrement = twoPi * frequency / sampleRate;
    }

    void LFO::setAmplitude (float newAmplitude) noexcept
    {
        amplitude = newAmplitude;

        for (auto* ramp : amplitudeRamps)
            ramp->setTargetValue (newAmplitude);
    }

    float LFO::getNextSample() noexcept
    {
        auto& p = phases.front();
        const auto s = (double) skew;

        auto theta = p;
        if (s != 0.5)
            theta = p < twoPi * s ? p / (2.0 * s) : twoPi - (twoPi - p) / (2.0 * (1.0 - s));

        constexpr auto pi = MathConstants<double>::pi;
        double value = 0.0;

        switch (shape)
        {
            case negativeCosine:
                value = -std::cos (theta);
                break;
            case triangle:
                value = theta < pi ? 2.0 * theta / pi - 1.0 : 3.0 - 2.0 * theta / pi;
                break;
            case sawtooth:
                value = theta / pi - 1.0;
                break;
            case square:
                value = theta < pi ? 1.0 : -1.0;
                break;
            default:
                break;
        }

        advancePhase (p);

        return (float) value * amplitudeRamps.getUnchecked (0)->getNextValue (0);
    }

} // namespace varo
} // namespace juce
