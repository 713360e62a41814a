#pragma once

#include "varo/dsp/DelayLine.h"
#include "varo/dsp/LinearSmoothedValues.h"
#include "varo/dsp/MultiplicativeSmoothedValues.h"

#include <juce_dsp/juce_dsp.h>

namespace juce
{
namespace varo
{

    /** Mixing laws of DryWetMixer: wet and dry gain as functions of the mix m. */
    enum class DryWetMixingRule
    {
        linear = 0, // m, 1 - m
        balanced, // 2 min (m, 0.5), 2 min (1 - m, 0.5): both at full level at 0.5
        sine3dB, // sin (m pi / 2), sin ((1 - m) pi / 2)
        sine4p5dB, // the same to the power 1.5
        sine6dB, // the same squared
        squareRoot3dB, // sqrt (m), sqrt (1 - m)
        squareRoot4p5dB, // the same to the power 1.5
        sine3p6dB // the sine law to the power 1.2
        // any other index: min (m, 0.5), min (1 - m, 0.5)
    };

    /** Keeps a dry copy of a block before processing and mixes it back in after,
    with wet and dry gains from a mix proportion and a mixing law. Both gains
    glide over 0.05 s, one curve for every channel.

    The dry path is a Thiran delay line held at 0 samples, where it returns its
    input exactly, so the dry copy is taken straight from the block.

    Per block: pushDrySamples() before the processing, mixWetSamples() after it,
    with blocks of the same size, at most two channels and maximumBlockSize samples.

    Threads: prepare() allocates; reset() belongs to the preparation calls; the
    setters and the two block calls are allocation- and lock-free for the audio thread.
*/
    class DryWetMixer
    {
    public:
        DryWetMixer();

        void prepare (double sampleRate, int maximumBlockSize);

        /** Snaps both gains to their targets and clears the dry path. */
        void reset();

        /** Proportion of wet signal, clamped to [0, 1]. */
        void setMix (float newMix);

        /** A DryWetMixingRule index; other values give at most half gain to each signal. */
        void setMixingRule (int newRule);
        void setMixingRule (DryWetMixingRule newRule) { setMixingRule (static_cast<int> (newRule)); }

        /** Glides the gains along a curve linear in decibels instead of in equal steps. */
        void setUseMultiplicative (bool shouldUseMultiplicative) noexcept { useMultiplicative = shouldUseMultiplicative; }

        /** Stores the block, times gain, as the dry signal. */
        void pushDrySamples (const dsp::AudioBlock<float>& block, float gain = 1.0f) noexcept;

        /** wet = wet x wetGain + dry x dryGain, in place. */
        void mixWetSamples (const dsp::AudioBlock<float>& wetBlock) noexcept;

        float getMix() const noexcept { return mix; }
        int getMixingRule() const noexcept { return mixingRule; }
        bool getUseMultiplicative() const noexcept { return useMultiplicative; }

        /** The law's target gains for the present mix. */
        float getWetGain() const noexcept { return wetGainLinear.getTargetValue (0); }
        float getDryGain() const noexcept { return dryGainLinear.getTargetValue (0); }

    private:
        void update();

        LinearSmoothedValues dryGainLinear, wetGainLinear;
        MultiplicativeSmoothedValues dryGainMultiplicative, wetGainMultiplicative;
        DelayLine<float, DelayLineInterpolationTypes::Thiran> dryDelay;
        AudioBuffer<float> dryBuffer;
        float mix = 1.0f;
        int32 mixingRule = static_cast<int32> (DryWetMixingRule::linear);
        double sampleRate = 44100.0;
        bool useMultiplicative = false;
        double rampLengthSeconds = 0.05;

        JUCE_LEAK_DETECTOR (DryWetMixer)
    };

} // namespace varo
} // namespace juce
