/*
 * Designs first- and second-order filter coefficients and runs them over audio with two doubles of
 * state per channel. Setters only store a value and raise a flag; the next processing call sees
 * the flag, and updateCoefficients() then designs a new set or keeps the manual one. One set
 * serves all channels, while each channel has its own state and remembers the order that state
 * belongs to. prepare() has to come first, since process() leaves the block as it is until then.
 */
#include "varo/dsp/MultiModeIIR.h"

#include "varo/dsp/FilterCutoff.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        // A gain at or below 0 (or NaN) would put A = 0 into a division (peak) or
        // a pole onto the unit circle (shelves); -120 dB stands in for "off"
        double safeLinearGain (float gain) noexcept
        {
            constexpr double lowestGain = 1.0e-6;
            return gain > lowestGain ? (double) gain : lowestGain;
        }

        // The second-order makers share one denominator: the bilinear transform
        // of s^2 + s/Q + 1 with n = 1/tan(pi f/fs) (n = tan for the high-pass).
        struct SecondOrderTerms
        {
            // c1 is the reciprocal of the unnormalised a0, and a1 and a2 already contain it. That
            // is why the makers below pass 1.0 as their a0.
            double n, nSquared, c1, a1, a2;
        };

        SecondOrderTerms makeTerms (double sampleRate, float frequency, float Q, bool reciprocal) noexcept
        {
            // Where the limiter leaves the frequency alone, a quarter of the sample rate gives t =
            // 1. With Q = 0.7071 that makes c1 = 1 / 3.4142 = 0.2929, a1 = 0 and a2 = 0.2929 *
            // 0.5858 = 0.1716.
            const auto t = std::tan (pi * limitFilterFrequency ((double) frequency, sampleRate) / sampleRate);
            const auto n = reciprocal ? 1.0 / t : t;
            const auto nSquared = n * n;
            const auto invQ = 1.0 / (double) Q;
            const auto c1 = 1.0 / (1.0 + n * invQ + nSquared);
            // Replacing n by 1/n reverses the sign of 1 - n^2. With the sign chosen to match, both
            // forms give the same a1, so the makers share the same poles.
            const auto a1 = reciprocal ? 2.0 * c1 * (1.0 - nSquared) : 2.0 * c1 * (nSquared - 1.0);
            return { n, nSquared, c1, a1, c1 * (1.0 - n * invQ + nSquared) };
        }
    } // namespace

    // The number of arguments picks the constructor and with it the order. a0 must not be 0, as
    // every entry is divided by it.
    MultiModeIIR::Coefficients::Coefficients (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
        : b { { b0 / a0, b1 / a0, b2 / a0 } }, a { { a1 / a0, a2 / a0 } }, order (2)
    {
    }

    MultiModeIIR::Coefficients::Coefficients (double b0, double b1, double a0, double a1) noexcept
        : b { { b0 / a0, b1 / a0, 0.0 } }, a { { a1 / a0, 0.0 } }, order (1)
    {
    }

    MultiModeIIR::Coefficients MultiModeIIR::Coefficients::makeLowPass (double sampleRate, float frequency, float Q) noexcept
    {
        const auto t = makeTerms (sampleRate, frequency, Q, true);
        return { t.c1, 2.0 * t.c1, t.c1, 1.0, t.a1, t.a2 };
    }

    MultiModeIIR::Coefficients MultiModeIIR::Coefficients::makeHighPass (double sampleRate, float frequency, float Q) noexcept
    {
        const auto t = makeTerms (sampleRate, frequency, Q, false);
        // The numerator sums to 0, which removes a constant input completely.
        return { t.c1, -2.0 * t.c1, t.c1, 1.0, t.a1, t.a2 };
    }

    MultiModeIIR::Coefficients MultiModeIIR::Coefficients::makeBandPass (double sampleRate, float frequency, float Q) noexcept
    {
        const auto t = makeTerms (sampleRate, frequency, Q, true);
        // The factor n / Q brings the gain at the centre frequency to 1 whatever the Q.
        const auto b0 = t.c1 * t.n / (double) Q;
        return { b0, 0.0, -b0, 1.0, t.a1, t.a2 };
    }

    MultiModeIIR::Coefficients MultiModeIIR::Coefficients::makeNotch (double sampleRate, float frequency, float Q) noexcept
    {
        const auto t = makeTerms (sampleRate, frequency, Q, true);
        // 1 + a2 equals 2 * b0, so with a1 in the middle the gain is 1 both at 0 Hz and at
        // Nyquist, and the zeros sit on the unit circle at the centre frequency.
        const auto b0 = t.c1 * (1.0 + t.nSquared);
        return { b0, t.a1, b0, 1.0, t.a1, t.a2 };
    }

    MultiModeIIR::Coefficients MultiModeIIR::Coefficients::makeAllPass (double sampleRate, float frequency, float Q) noexcept
    {
        const auto t = makeTerms (sampleRate, frequency, Q, true);
        // The numerator is the denominator in reverse order, which keeps the magnitude at 1 for
        // every frequency and changes only the phase.
        return { t.a2, t.a1, 1.0, 1.0, t.a1, t.a2 };
    }

    MultiModeIIR::MultiModeIIR() = default;

    void MultiModeIIR::prepare (double newSampleRate, int numChannels)
    {
        sampleRate = newSampleRate;
        // Has to follow the new rate, which the design uses, and precede the loop below, which
        // copies the resulting order.
        updateCoefficients();
        states.resize ((size_t) std::max (1, numChannels));

        // New channels start with order 0. Without this copy the next redesign would take them for
        // changed and clear their state in the middle of the signal.
        for (auto& channel : states)
            channel.order = coefficients.order;

        reset (0.0f);
        prepared = true;
    }

    void MultiModeIIR::reset (float stateValue) noexcept
    {
        for (auto& channel : states)
            channel.s.fill ((double) stateValue);
    }

    void MultiModeIIR::setType (int newType) noexcept
    {
        // An unknown number is kept as it is; the design answers it with the order-0 set, so the
        // output is silent.
        type = newType;
        dirty = true;
    }

    void MultiModeIIR::setFrequency (float newFrequencyHz) noexcept
    {
        frequency = newFrequencyHz;
        dirty = true;
    }

    void MultiModeIIR::setQ (float newQ) noexcept
    {
        Q = newQ;
        dirty = true;
    }

    void MultiModeIIR::setGain (float newLinearGain) noexcept
    {
        gain = newLinearGain;
        dirty = true;
    }

    void MultiModeIIR::setCoefficients (const Coefficients& newCoefficients) noexcept
    {
        coefficients = newCoefficients;
        manualCoefficients = true;
        // Needed although the set is already in place: the next processing call must still compare
        // orders and clear states that no longer fit.
        dirty = true;
    }

    void MultiModeIIR::setUseManualCoefficients (bool shouldUseManualCoefficients) noexcept
    {
        // Switching on without setCoefficients() freezes the set stored last. Switching off
        // designs from the stored settings, which the setters keep updating in manual mode.
        manualCoefficients = shouldUseManualCoefficients;
        dirty = true;
    }

    MultiModeIIR::Coefficients MultiModeIIR::designCoefficients() const noexcept
    {
        if (type >= firstOrderLowPass && type <= firstOrderAllPass)
        {
            const auto n = std::tan (pi * limitFilterFrequency ((double) frequency, sampleRate) / sampleRate);
            // At a quarter of the sample rate n is 1, so plus = 2 and minus = 0: the low-pass
            // becomes b = 0.5, 0.5 with a1 = 0, the average of two neighbouring samples.
            const auto plus = n + 1.0, minus = n - 1.0;

            if (type == firstOrderLowPass)
                return { n, n, plus, minus };

            if (type == firstOrderHighPass)
                return { 1.0, -1.0, plus, minus };

            return { minus, plus, plus, minus };
        }

        switch (type)
        {
            case lowPass:
                return Coefficients::makeLowPass (sampleRate, frequency, Q);
            case bandPass:
                return Coefficients::makeBandPass (sampleRate, frequency, Q);
            case highPass:
                return Coefficients::makeHighPass (sampleRate, frequency, Q);
            case allPass:
                return Coefficients::makeAllPass (sampleRate, frequency, Q);
            case notch:
                return Coefficients::makeNotch (sampleRate, frequency, Q);
            default:
                break;
        }

        // Relies on peak to tilt being consecutive enum values. Any other number that gets here,
        // negative ones included, yields the silent set.
        if (type < peak || type > tilt)
            return {};

        // raised to 2 Hz, NaN included
        const auto raised = frequency > 2.0f ? (double) frequency : 2.0;
        const auto w = 2.0 * pi * limitFilterFrequency (raised, sampleRate) / sampleRate;
        const auto c = std::cos (w);
        const auto s = std::sin (w);
        const auto q = (double) Q;

        using C = Coefficients;

        if (type == peak)
        {
            // A on top and 1 / A below multiply to A * A = gain at the centre: a gain of 4 has A =
            // 2. A gain of 1 makes numerator and denominator equal, and the signal passes
            // unchanged.
            const auto A = std::sqrt (safeLinearGain (gain));
            const auto alpha = s / (2.0 * q);
            return C (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
        }

        if (type == lowShelf || type == highShelf)
        {
            // The root is taken because the response reaches A * A at the shelf end, 0 Hz for the
            // low shelf and Nyquist for the high shelf, and 1 at the opposite end.
            const auto A = std::sqrt (safeLinearGain (gain));
            const auto beta = s * std::sqrt (A) / q;

            if (type == lowShelf)
                return C (A * ((A + 1.0) - (A - 1.0) * c + beta),
                          2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                          A * ((A + 1.0) - (A - 1.0) * c - beta),
                          (A + 1.0) + (A - 1.0) * c + beta,
                          -2.0 * ((A - 1.0) + (A + 1.0) * c),
                          (A + 1.0) + (A - 1.0) * c - beta);

            return C (A * ((A + 1.0) + (A - 1.0) * c + beta),
                      -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                      A * ((A + 1.0) + (A - 1.0) * c - beta),
                      (A + 1.0) - (A - 1.0) * c + beta,
                      2.0 * ((A - 1.0) - (A + 1.0) * c),
                      (A + 1.0) - (A - 1.0) * c - beta);
        }

        // Takes the gain itself, not its root, and omits the leading factor of the high shelf: a
        // gain of 2 gives 0.5 at 0 Hz, 1 at the set frequency and 2 at Nyquist.
        const auto G = safeLinearGain (gain);
        const auto beta = s * std::sqrt (G) / q;

        return C ((G + 1.0) + (G - 1.0) * c + beta,
                  -2.0 * ((G + 1.0) * c + (G - 1.0)),
                  (G + 1.0) + (G - 1.0) * c - beta,
                  (G + 1.0) - (G - 1.0) * c + beta,
                  2.0 * ((G - 1.0) - (G + 1.0) * c),
                  (G + 1.0) - (G - 1.0) * c - beta);
    }

    void MultiModeIIR::updateCoefficients() noexcept
    {
        dirty = false;

        if (! manualCoefficients)
            coefficients = designCoefficients();

        for (auto& channel : states)
        {
            // States survive a redesign of the same order, so a sweep goes on without a gap. After
            // a change of order they must go: first-order processing never writes s[1], and an old
            // value there would return in a later second-order run.
            if (channel.order != coefficients.order)
            {
                channel.order = coefficients.order;
                channel.s.fill (0.0);
            }
        }
    }

    void MultiModeIIR::process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        if (! prepared)
            return;

        if (dirty)
            updateCoefficients();

        const auto numSamples = (int) block.getNumSamples();
        const auto& b = coefficients.b;
        const auto& a = coefficients.a;

        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            auto& s = states[ch].s;

            if (coefficients.order == 1)
            {
                const auto b0 = b[0], b1 = b[1], a1 = a[0];
                auto s0 = s[0];

                for (int n = 0; n < numSamples; ++n)
                {
                    const auto x = (double) samples[n];
                    // The output uses the state left by the previous sample. With b = 0.5, 0.5 and
                    // a1 = 0, an input of 1, 0 gives 0.5, 0.5.
                    const auto y = b0 * x + s0;
                    s0 = b1 * x - a1 * y;
                    samples[n] = (float) y;
                }

                s[0] = s0;
            }
            else if (coefficients.order == 2)
            {
                const auto b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
                auto s0 = s[0], s1 = s[1];

                for (int n = 0; n < numSamples; ++n)
                {
                    const auto x = (double) samples[n];
                    const auto y = b0 * x + s0;
                    // Must come before the next line: it needs s1 from the previous sample, and
                    // swapping the two would lose one sample of delay.
                    s0 = b1 * x - a1 * y + s1;
                    s1 = b2 * x - a2 * y;
                    samples[n] = (float) y;
                }

                // Written back so that the next block, or processSample(), goes on from here.
                s[0] = s0;
                s[1] = s1;
            }
            else
            {
                // An order-0 set has to overwrite the block, or the unfiltered input would pass
                // through.
                std::fill (samples, samples + numSamples, 0.0f);
            }
        }
    }

} // namespace varo
} // namespace juce
