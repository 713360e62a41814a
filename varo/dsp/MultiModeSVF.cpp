/*
 * Filters audio with two integrators per channel whose low, band and high outputs are mixed by
 * three weights. The setters here call update() at once, which derives g, k, h and the weights
 * from the settings or from a given biquad and hands all but h to ramps as targets. process() then
 * asks channel by channel whether a ramp is running: if so, samples go one at a time through
 * processSample(), otherwise the targets serve as constants for the block. h and gPlusK are single
 * values shared by all channels and change without a ramp.
 */
#include "varo/dsp/MultiModeSVF.h"

#include "varo/dsp/FilterCutoff.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        // Past the integrator gain of a corner at 0.499 fs the single-precision
        // recursion can run away within seconds (a 20 kHz low-pass at 22.05 kHz,
        // Q 0.6). The shelves and the tilt scale g by the gain, so they get there
        // even from frequencies well below Nyquist: g is held at this value.
        constexpr float highestIntegratorGain = 318.30883f; // tan (pi * 0.499)

        inline float limitIntegratorGain (float g) noexcept
        {
            // A NaN fails the comparison and so comes out as the limit too.
            return g < highestIntegratorGain ? g : highestIntegratorGain;
        }
    } // namespace

    float computeSVFCoefficients (int type, float frequency, float Q, float gain, double sampleRate, float& g, float& k, float& h, float& mLow, float& mBand, float& mHigh) noexcept
    {
        // A = 0 (a gain at or below 0, or NaN) would divide by zero in the bell,
        // shelves and tilt; -120 dB stands in for "off"
        constexpr float lowestGain = 1.0e-6f;
        // A is the root of the linear gain, so A * A in the weights below is the gain itself.
        const auto A = std::sqrt (gain > lowestGain ? gain : lowestGain);

        const auto t = (float) std::tan (3.14159265358979323846 * limitFilterFrequency ((double) frequency, sampleRate) / sampleRate);
        // The damping for most types; the bell and the unknown type replace it below.
        k = 1.0f / Q;

        switch (type)
        {
            case MultiModeSVF::lowPass:
                g = t, mLow = 1.0f, mBand = 0.0f, mHigh = 0.0f;
                break;
            case MultiModeSVF::bandPass:
                // The band output peaks at Q, so the weight 1 / Q brings the gain at the centre to
                // 1.
                g = t, mLow = 0.0f, mBand = 1.0f / Q, mHigh = 0.0f;
                break;
            case MultiModeSVF::highPass:
                g = t, mLow = 0.0f, mBand = 0.0f, mHigh = 1.0f;
                break;
            case MultiModeSVF::bell:
                // The commas run left to right, so mBand already uses the new k. At the centre low
                // and high cancel and the band output is 1 / k: gain 4 and Q 1 give A = 2, k =
                // 0.5, mBand = 2 and a peak of 2 * 2 = 4.
                g = t, k = 1.0f / (A * Q), mLow = 1.0f, mBand = A * A * k, mHigh = 1.0f;
                break;
            case MultiModeSVF::lowShelf:
                // mLow sets the gain at 0 Hz and mHigh the gain at Nyquist. Dividing g by the root
                // of A moves the integrator corner so that the transition stays centred on the set
                // frequency; the high shelf multiplies instead.
                g = t / std::sqrt (A), mLow = A * A, mBand = A * k, mHigh = 1.0f;
                break;
            case MultiModeSVF::highShelf:
                g = t * std::sqrt (A), mLow = 1.0f, mBand = A * k, mHigh = A * A;
                break;
            case MultiModeSVF::notch:
                // Low and high are equal and opposite at the corner, so their sum vanishes there
                // and is 1 at both ends.
                g = t, mLow = 1.0f, mBand = 0.0f, mHigh = 1.0f;
                break;
            case MultiModeSVF::allPass:
                // The band weight is the damping with its sign reversed, which mirrors numerator
                // and denominator and leaves the magnitude at 1.
                g = t, mLow = 1.0f, mBand = -k, mHigh = 1.0f;
                break;
            case MultiModeSVF::tilt:
                // A gain of 4 gives 0.25 at 0 Hz, 4 at Nyquist and 1 at the set frequency.
                g = t * A, mLow = 1.0f / (A * A), mBand = 1.0f / Q, mHigh = A * A;
                break;
            default:
                g = 0.0f, k = 0.0f, mLow = 0.0f, mBand = 0.0f, mHigh = 0.0f;
                break;
        }

        // Has to precede h, which is only right for the g that the recursion really uses. With g =
        // 1 and k = 1.4142, h = 1 / 3.4142 = 0.2929.
        g = limitIntegratorGain (g);
        const auto gSquared = g * g;
        h = 1.0f / (1.0f + g * k + gSquared);
        return gSquared;
    }

    MultiModeSVF::MultiModeSVF()
        : s1 (1, 0.0f), s2 (1, 0.0f)
    {
        update();
    }

    void MultiModeSVF::prepare (double newSampleRate, int numChannels)
    {
        sampleRate = newSampleRate;
        const auto channels = (size_t) std::max (1, numChannels);
        s1.resize (channels);
        s2.resize (channels);
        // update() first, reset() second: the ramps then snap to targets made for the new rate.
        // The other way round, playback would start with a glide from the old values.
        update();
        reset (0.0f);
    }

    void MultiModeSVF::reset (float stateValue) noexcept
    {
        std::fill (s1.begin(), s1.end(), stateValue);
        std::fill (s2.begin(), s2.end(), stateValue);

        // allocates only if the channel count changed, i.e. when called from prepare
        const auto numChannels = (int) s1.size();

        // 0.05 s is 2400 steps at 48 kHz; a later change of a setting glides over that time.
        for (auto* ramp : { &mLowRamp, &mBandRamp, &mHighRamp, &gRamp, &kRamp })
            ramp->reset (sampleRate, 0.05, numChannels);
    }

    void MultiModeSVF::setType (int newType) noexcept
    {
        type = newType;
        // The last setter called decides the mode: this one returns to the designed response, and
        // the biquad values stay stored but unused.
        biquadMode = false;
        update();
    }

    void MultiModeSVF::setFrequency (float newFrequencyHz) noexcept
    {
        frequency = newFrequencyHz;
        biquadMode = false;
        update();
    }

    void MultiModeSVF::setQ (float newQ) noexcept
    {
        Q = newQ;
        biquadMode = false;
        update();
    }

    void MultiModeSVF::setGain (float newLinearGain) noexcept
    {
        gain = newLinearGain;
        biquadMode = false;
        update();
    }

    void MultiModeSVF::setBiquadCoefficients (float b0, float b1, float b2, float a1, float a2) noexcept
    {
        // Expects values already divided by a0, since update() puts 1 in its place.
        biquadB0 = b0;
        biquadB1 = b1;
        biquadB2 = b2;
        biquadA1 = a1;
        biquadA2 = a2;
        biquadMode = true;
        update();
    }

    void MultiModeSVF::update() noexcept
    {
        float g = 0.0f, k = 0.0f, mLow = 0.0f, mBand = 0.0f, mHigh = 0.0f;

        if (biquadMode)
        {
            // map the biquad onto the state-variable structure through its values
            // at DC (P) and Nyquist (M)
            const auto P = 1.0f + biquadA1 + biquadA2;
            const auto M = 1.0f - biquadA1 + biquadA2;

            if (P > 0.0f && M > 0.0f)
            {
                // The quarter-rate low-pass b = 0.2929, 0.5858, 0.2929, a1 = 0, a2 = 0.1716 has P
                // = M = 1.1716. That gives g = 1, k = 2 * 0.8284 / 1.1716 = 1.4142, mLow = 1 and 0
                // for the other two weights.
                g = limitIntegratorGain (std::sqrt (P / M));
                const auto r = std::sqrt (P * M);
                k = 2.0f * (1.0f - biquadA2) / r;
                // Numerator over denominator at z = 1, the gain at 0 Hz; mHigh is the same ratio
                // at z = -1, the gain at Nyquist.
                mLow = (biquadB0 + biquadB1 + biquadB2) / P;
                mBand = 2.0f * (biquadB0 - biquadB2) / r;
                mHigh = (biquadB0 - biquadB1 + biquadB2) / M;
                h = 1.0f / (1.0f + g * k + g * g);
            }
            else if (P < 0.0f && M < 0.0f)
            {
                // both strictly negative: at zero the square roots give r = 0
                g = limitIntegratorGain (std::sqrt (-P) / std::sqrt (-M));
                const auto r = std::sqrt (-P) * std::sqrt (-M);
                // The root r is positive although P and M are negative here, so k and mBand take
                // the opposite sign from the branch above. mLow and mHigh divide by P and M
                // themselves and need no change.
                k = 2.0f * (biquadA2 - 1.0f) / r;
                mLow = (biquadB0 + biquadB1 + biquadB2) / P;
                mBand = -2.0f * (biquadB0 - biquadB2) / r;
                mHigh = (biquadB0 - biquadB1 + biquadB2) / M;
                h = 1.0f / (1.0f + g * k + g * g);
            }
            else
            {
                // Reached when P and M differ in sign, or when one is 0 or NaN, where no real g
                // exists. With g = 0 the integrators stand still, and an idle channel without
                // saturation puts out its held second state, 0 after reset (0.0f).
                g = 0.0f, k = 2.0f, mLow = 1.0f, mBand = 0.0f, mHigh = 0.0f;
                h = 1.0f;
            }
        }
        else
        {
            // Fills the locals but writes h straight to the member; the returned square of g is
            // not needed here.
            computeSVFCoefficients (type, frequency, Q, gain, sampleRate, g, k, h, mLow, mBand, mHigh);
        }

        // Jumps to its new value while g and k still glide. The idle path may use it because it
        // runs only when those ramps have arrived.
        gPlusK = g + k;

        mLowRamp.setTargetValue (mLow);
        mBandRamp.setTargetValue (mBand);
        mHighRamp.setTargetValue (mHigh);
        gRamp.setTargetValue (g);
        kRamp.setTargetValue (k);
    }

    template <int saturationMode, int numChannels>
    void MultiModeSVF::processIdleChannels (float* const* channels, int numSamples, int firstChannel) noexcept
    {
        // States in locals (through references every store to the samples would
        // reload them); with two channels the two recursions run side by side,
        // each with exactly its own arithmetic.
        float g[numChannels], mLow[numChannels], mBand[numChannels], mHigh[numChannels];
        float state1[numChannels], state2[numChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            const auto channel = firstChannel + c;
            // On an idle channel the ramp rests on its target, so one read holds for the whole
            // block.
            g[c] = gRamp.getTargetValue (channel);
            mLow[c] = mLowRamp.getTargetValue (channel);
            mBand[c] = mBandRamp.getTargetValue (channel);
            mHigh[c] = mHighRamp.getTargetValue (channel);
            state1[c] = s1[(size_t) channel];
            state2[c] = s2[(size_t) channel];
        }

        const auto gk = gPlusK;
        const auto hh = h;

        for (int n = 0; n < numSamples; ++n)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto* samples = channels[c];
                // The high output is solved first, with h resolving the loop in which all three
                // outputs depend on each other. For g = 1, gk = 2.4142, h = 0.2929, zero states
                // and an input of 1, hp, bp and lp are all 0.2929 and both states become 0.5858.
                const auto hp = (samples[n] - gk * state1[c] - state2[c]) * hh;
                const auto bp = g[c] * hp + state1[c];
                state1[c] = g[c] * hp + bp;
                const auto lp = g[c] * bp + state2[c];
                state2[c] = g[c] * bp + lp;

                // Bends only the stored states, after lp, bp and hp are fixed, so it is heard from
                // the next sample on.
                if constexpr (saturationMode == tanhSaturation)
                {
                    state1[c] = saturateTanhValue (state1[c]);
                    state2[c] = saturateTanhValue (state2[c]);
                }
                else if constexpr (saturationMode == atanSaturation)
                {
                    state1[c] = saturateAtanValue (state1[c]);
                    state2[c] = saturateAtanValue (state2[c]);
                }

                // Written last, because hp above reads the input from the same place.
                samples[n] = mLow[c] * lp + mBand[c] * bp + mHigh[c] * hp;
            }
        }

        // Stored for the next block, which may take the ramping path or a different pairing.
        for (int c = 0; c < numChannels; ++c)
        {
            s1[(size_t) (firstChannel + c)] = state1[c];
            s2[(size_t) (firstChannel + c)] = state2[c];
        }
    }

    // Chooses the saturation once per block, so the sample loop is built without that branch. Any
    // value other than the two named modes runs without saturation.
    template <int numChannels>
    void MultiModeSVF::processIdle (float* const* channels, int numSamples, int firstChannel) noexcept
    {
        if (saturation == tanhSaturation)
            processIdleChannels<tanhSaturation, numChannels> (channels, numSamples, firstChannel);
        else if (saturation == atanSaturation)
            processIdleChannels<atanSaturation, numChannels> (channels, numSamples, firstChannel);
        else
            processIdleChannels<noSaturation, numChannels> (channels, numSamples, firstChannel);
    }

    bool MultiModeSVF::isRamping (int channel) const noexcept
    {
        // One running ramp is enough to rule out the idle path, which treats all five values as
        // constant.
        return mLowRamp.isSmoothing (channel) || mBandRamp.isSmoothing (channel)
               || mHighRamp.isSmoothing (channel) || gRamp.isSmoothing (channel)
               || kRamp.isSmoothing (channel);
    }

    void MultiModeSVF::processRampingChannel (float* samples, int numSamples, int channel) noexcept
    {
        // The path is chosen per block, so a ramp that ends partway still finishes the block here.
        for (int n = 0; n < numSamples; ++n)
            samples[n] = processSample (channel, samples[n]);
    }

    void MultiModeSVF::process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto numSamples = (int) block.getNumSamples();
        const auto numChannels = (int) block.getNumChannels();

        // Each branch advances ch itself, by 2 for a pair. With three idle channels, 0 and 1 run
        // together and 2 alone; if only channel 1 is ramping, each of the three runs by itself.
        for (int ch = 0; ch < numChannels;)
        {
            auto* samples = block.getChannelPointer ((size_t) ch);

            if (isRamping (ch))
            {
                processRampingChannel (samples, numSamples, ch);
                ++ch;
            }
            else if (ch + 1 < numChannels && ! isRamping (ch + 1))
            {
                float* const pair[] = { samples, block.getChannelPointer ((size_t) ch + 1) };
                processIdle<2> (pair, numSamples, ch);
                ch += 2;
            }
            else
            {
                float* const single[] = { samples };
                processIdle<1> (single, numSamples, ch);
                ++ch;
            }
        }
    }

} // namespace varo
} // namespace juce
