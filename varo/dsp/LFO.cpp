/*
 * Prepares and controls an oscillator whose samples are computed in the header. The phase step is
 * derived from frequency and sample rate, so a change to either recomputes it. Call reset() after
 * prepare(), because it hands the ramps the current sample rate along with their glide time.
 */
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

        // Phases already present carry on; added channels start at 0.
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
        // Kept as well as passed on, so that ramps created by a later prepare() start at this
        // value.
        amplitude = newAmplitude;

        for (auto* ramp : amplitudeRamps)
            ramp->setTargetValue (newAmplitude);
    }

} // namespace varo
} // namespace juce
