#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace juce
{
namespace varo
{

    /** Multichannel first- or second-order recursive filter in transposed direct
        form II, designed from a response type, a frequency, a Q and a linear gain.
        Coefficients are recomputed lazily, in the first processing call after a
        setter.

        prepare() allocates: call it off the audio thread. Setters, reset(),
        processSample() and process() are audio-thread safe: coefficient sets have
        fixed storage, so a redesign allocates nothing, also when the order changes.

        Coefficients and states are double while samples stay float: at a few hertz
        1 + a1 + a2 falls below float resolution (a 3 Hz shelf at 96 kHz would put
        its pole on z = 1).
    */
    class MultiModeIIR
    {
    public:
        /** A coefficient set normalised by a0: b[0..order] feed-forward and
            a[0..order-1] feedback (a1/a0, a2/a0). The default set has order 0 and
            b0 = 0: silence.
        */
        struct Coefficients
        {
            static constexpr int maximumOrder = 2;

            Coefficients() = default;

            /** Second order; divides by a0. */
            Coefficients (double b0, double b1, double b2, double a0, double a1, double a2) noexcept;

            /** First order; divides by a0. */
            Coefficients (double b0, double b1, double a0, double a1) noexcept;

            int getOrder() const noexcept { return order; }

            static Coefficients makeLowPass (double sampleRate, float frequency, float Q) noexcept;
            static Coefficients makeHighPass (double sampleRate, float frequency, float Q) noexcept;
            static Coefficients makeBandPass (double sampleRate, float frequency, float Q) noexcept;
            static Coefficients makeNotch (double sampleRate, float frequency, float Q) noexcept;
            static Coefficients makeAllPass (double sampleRate, float frequency, float Q) noexcept;

            std::array<double, maximumOrder + 1> b { { 0.0, 0.0, 0.0 } };
            std::array<double, maximumOrder> a { { 0.0, 0.0 } };
            int order = 0;
        };

        enum Type
        {
            firstOrderLowPass = 0,
            firstOrderHighPass = 1,
            firstOrderAllPass = 2,
            lowPass = 3,
            bandPass = 4,
            highPass = 5,
            allPass = 6,
            notch = 7,
            peak = 8,
            lowShelf = 9,
            highShelf = 10,
            tilt = 11
        };

        MultiModeIIR();

        /** Designs the coefficients, sizes and zeroes the states. Allocates. */
        void prepare (double sampleRate, int numChannels);

        /** Sets every state entry of every channel to the value. */
        void reset (float stateValue = 0.0f) noexcept;

        void setType (int newType) noexcept;
        void setFrequency (float newFrequencyHz) noexcept;
        void setQ (float newQ) noexcept;
        void setGain (float newLinearGain) noexcept;

        /** Uses this set as it stands; type, frequency, Q and gain are then ignored
            until setUseManualCoefficients (false).
        */
        void setCoefficients (const Coefficients& newCoefficients) noexcept;
        void setUseManualCoefficients (bool shouldUseManualCoefficients) noexcept;

        /** Designs the set for the present settings (unless manual) and zeroes the
            states of channels whose order changed.
        */
        void updateCoefficients() noexcept;

        /** Returns 0 before prepare and for an order-0 set. */
        float processSample (int channel, float x) noexcept;

        /** Filters every channel of the block in place; does nothing before
            prepare. The block must not have more channels than were prepared.
        */
        void process (const juce::dsp::AudioBlock<float>& block) noexcept;

        int getType() const noexcept { return type; }
        float getFrequency() const noexcept { return frequency; }
        float getQ() const noexcept { return Q; }
        float getGain() const noexcept { return gain; }
        int getOrder() const noexcept { return coefficients.order; }
        const Coefficients& getCoefficients() const noexcept { return coefficients; }
        double getSampleRate() const noexcept { return sampleRate; }
        int getNumChannels() const noexcept { return (int) states.size(); }

    private:
        struct ChannelState
        {
            std::array<double, Coefficients::maximumOrder> s { { 0.0, 0.0 } };
            int order = 0;
        };

        Coefficients designCoefficients() const noexcept;

        double sampleRate = 44100.0;
        bool prepared = false;
        bool dirty = false;
        int32 type = lowPass;
        float frequency = 1000.0f;
        float Q = 0.70710677f;
        float gain = 1.0f;
        bool manualCoefficients = false;
        Coefficients coefficients;
        std::vector<ChannelState> states;
    };

    // In the header: the bucket-brigade delay calls it per sample.
    inline float MultiModeIIR::processSample (int channel, float x) noexcept
    {
        if (! prepared)
            return 0.0f;

        if (dirty)
            updateCoefficients();

        const auto& b = coefficients.b;
        const auto& a = coefficients.a;
        auto& s = states[(size_t) channel].s;

        if (coefficients.order == 1)
        {
            const auto y = b[0] * (double) x + s[0];
            s[0] = b[1] * (double) x - a[0] * y;
            return (float) y;
        }

        if (coefficients.order == 2)
        {
            const auto y = b[0] * (double) x + s[0];
            s[0] = b[1] * (double) x - a[0] * y + s[1];
            s[1] = b[2] * (double) x - a[1] * y;
            return (float) y;
        }

        return 0.0f;
    }

} // namespace varo
} // namespace juce
