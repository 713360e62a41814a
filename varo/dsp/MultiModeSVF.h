#pragma once

#include "varo/dsp/LinearSmoothedValues.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace juce
{
namespace varo
{

    /** Coefficients of the mixed state-variable filter for one response type:
        integrator gain g, damping k, h = 1 / (1 + g k + g^2) and the mixes of the
        low-, band- and high-pass outputs. Gain is linear; the shelves reach it at
        the shelved end, the tilt runs from 1/gain at DC to gain at Nyquist.
        An unknown type gives all zeros (silence). Returns g^2.
    */
    float computeSVFCoefficients (int type, float frequency, float Q, float gain, double sampleRate, float& g, float& k, float& h, float& mLow, float& mBand, float& mHigh) noexcept;

    /** State-variable filter whose output is a mix of its low-, band- and
        high-pass outputs, giving nine response types. The two tuning and three
        mixing coefficients glide to new settings over 0.05 s, so tone changes never
        click. Optional saturation of the integrator states; optionally the
        coefficients can come from a biquad (b0, b1, b2, a1, a2 with a0 = 1).

        prepare() allocates: call it off the audio thread. Setters, reset(),
        processSample() and process() are audio-thread safe.
    */
    class MultiModeSVF
    {
    public:
        enum Type
        {
            lowPass = 0,
            bandPass = 1,
            highPass = 2,
            bell = 3,
            lowShelf = 4,
            highShelf = 5,
            notch = 6,
            allPass = 7,
            tilt = 8
        };

        enum Saturation
        {
            noSaturation = 0,
            tanhSaturation = 1,
            atanSaturation = 2
        };

        MultiModeSVF();
        virtual ~MultiModeSVF() = default;

        /** Sizes the states, computes the coefficients and resets to silence. */
        void prepare (double sampleRate, int numChannels);

        /** Sets every state to the value and snaps the coefficients to their
            targets (the ramps are given their 0.05 s length here).
        */
        void reset (float stateValue = 0.0f) noexcept;

        /** Each of these leaves biquad mode and glides to the new response. */
        void setType (int newType) noexcept;
        void setFrequency (float newFrequencyHz) noexcept;
        void setQ (float newQ) noexcept;
        void setGain (float newLinearGain) noexcept;

        void setSaturation (int newSaturation) noexcept { saturation = newSaturation; }

        /** Enters biquad mode with these coefficients (a0 = 1). */
        void setBiquadCoefficients (float b0, float b1, float b2, float a1, float a2) noexcept;

        /** Recomputes the target coefficients and hands them to the ramps. */
        void update() noexcept;

        /** Inline: the tone filters call it per sample. */
        float processSample (int channel, float x) noexcept
        {
            const auto i = (size_t) channel;
            const auto k = kRamp.getNextValue (channel);
            const auto g = gRamp.getNextValue (channel);
            const auto mLow = mLowRamp.getNextValue (channel);
            const auto mBand = mBandRamp.getNextValue (channel);
            const auto mHigh = mHighRamp.getNextValue (channel);

            auto& state1 = s1[i];
            auto& state2 = s2[i];
            const auto hp = (x - (g + k) * state1 - state2) / (1.0f + g * k + g * g);
            const auto bp = g * hp + state1;
            state1 = g * hp + bp;
            const auto lp = g * bp + state2;
            state2 = g * bp + lp;

            if (saturation == tanhSaturation)
            {
                state1 = saturateTanhValue (state1);
                state2 = saturateTanhValue (state2);
            }
            else if (saturation == atanSaturation)
            {
                state1 = saturateAtanValue (state1);
                state2 = saturateAtanValue (state2);
            }

            return mLow * lp + mBand * bp + mHigh * hp;
        }

        /** Filters every channel of the block in place with that channel's states;
            the block must not have more channels than were prepared.
        */
        void process (const juce::dsp::AudioBlock<float>& block) noexcept;

        int getType() const noexcept { return type; }
        float getFrequency() const noexcept { return frequency; }
        float getQ() const noexcept { return Q; }
        float getGain() const noexcept { return gain; }
        int getSaturation() const noexcept { return saturation; }
        bool isBiquadMode() const noexcept { return biquadMode; }
        double getSampleRate() const noexcept { return sampleRate; }
        int getNumChannels() const noexcept { return (int) s1.size(); }

    private:
        static float saturateTanhValue (float x) noexcept { return std::tanh (x); }
        static float saturateAtanValue (float x) noexcept
        {
            constexpr float halfPi = 1.5707964f;
            return std::atan (x * halfPi) / halfPi;
        }

        template <int saturationMode, int numChannels>
        void processIdleChannels (float* const* channels, int numSamples, int firstChannel) noexcept;
        template <int numChannels>
        void processIdle (float* const* channels, int numSamples, int firstChannel) noexcept;
        bool isRamping (int channel) const noexcept;
        void processRampingChannel (float* samples, int numSamples, int channel) noexcept;

        float gPlusK = 0.0f;
        float h = 1.0f;
        std::vector<float> s1, s2;
        LinearSmoothedValues mLowRamp, mBandRamp, mHighRamp, gRamp, kRamp;
        float biquadB0 = 1.0f, biquadB1 = 0.0f, biquadB2 = 0.0f, biquadA1 = 0.0f, biquadA2 = 0.0f;
        double sampleRate = 44100.0;
        int type = lowPass;
        float frequency = 1000.0f;
        float Q = 0.70710677f;
        float gain = 1.0f;
        int saturation = noSaturation;
        bool biquadMode = false;
    };

} // namespace varo
} // namespace juce
