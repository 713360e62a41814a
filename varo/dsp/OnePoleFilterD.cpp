/*
 * Double-precision one-pole filter with the same setup as OnePoleFilter: prepare sizes the states,
 * and update derives the coefficient that processSample reads.
 */
#include "varo/dsp/OnePoleFilterD.h"

#include "varo/dsp/OnePoleFilterCore.h"

#include <algorithm>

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
        // Keeps at least one state, so channel 0 exists even for numChannels 0.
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
        G = detail::onePoleCoefficient<OnePoleFilterD> (type, cutoff, gain, sampleRate, prewarp);
    }

} // namespace varo
} // namespace juce
