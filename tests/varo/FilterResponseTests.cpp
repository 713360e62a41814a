/*
 * Measures the frequency response of the one-pole and state-variable filters with sine waves and
 * compares it with analogue formulas. Most tests build a filter, wrap it as a callable and hand it
 * to the measure helpers, which return a complex response that is then checked in decibels, in
 * amplitude or by phase. Expected values come from tables, from svfPrototype evaluated at warpedS,
 * or from a biquad evaluated on the unit circle. The remaining tests go sample by sample, for what
 * a steady sine can't show: glides, exact silence, and agreement between block and sample
 * processing.
 */
#include "support/Measure.h"
#include "varo/dsp/MultiModeSVF.h"
#include "varo/dsp/OnePoleFilter.h"
#include "varo/dsp/OnePoleFilterD.h"
#include "varo/dsp/TPTStateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using juce::varo::MultiModeSVF;
using juce::varo::OnePoleFilter;
using juce::varo::OnePoleFilterD;
using juce::varo::TPTStateVariableFilter;

namespace
{
constexpr double pi = 3.14159265358979323846;
// 1/sqrt 2. At the corner s = j, so 1/(s^2 + s/Q + 1) has the magnitude Q, and 20 log10 (0.7071)
// gives the -3.0103 dB that the tables expect there.
constexpr float butterworthQ = 0.70710678f;

// Every trapezoidal filter here is the bilinear transform of an analogue
// prototype: at frequency f it answers like the prototype at s = jW, with W
// the frequency warped and normalised to the corner fc.
std::complex<double> warpedS (double f, double fc, double fs)
{
    // At f = fc the two tangents cancel and s is exactly j. For f = 2000, fc = 1000 and fs = 44100
    // this is 0.14345 / 0.07136 = 2.0102, slightly more than the plain ratio 2; that is why the
    // first-order low-pass is listed as -7.0252 dB there and not as the analogue -6.99.
    return { 0.0, std::tan (pi * f / fs) / std::tan (pi * fc / fs) };
}

// A response of exactly zero gives minus infinity, so a caller that may meet a null has to compare
// amplitudes instead.
double db (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }

// Runs a block-processing filter over one channel of a run of samples.
template <typename Filter>
measure::BlockProcess blockProcess (std::shared_ptr<Filter> filter)
{
    // The lambda holds its own shared_ptr, so the filter lives as long as the callable does. The
    // filter's state also carries over from one call to the next, and the measurement sees one
    // continuous signal however it is cut into blocks.
    return [filter] (float* samples, int numSamples)
    {
        // AudioBlock refers to these samples without owning them, so the filter's output replaces
        // the input in the caller's buffer.
        float* channels[] = { samples };
        filter->process (juce::dsp::AudioBlock<float> (channels, 1, (size_t) numSamples));
    };
}

// A quarter of a second is given for settling, 11025 samples at 44.1 kHz. That outlasts the 50 ms
// glide of MultiModeSVF, so the measured stretch shows the final settings.
std::complex<double> measureBlock (const measure::BlockProcess& process, double f, double fs)
{
    return measure::sineResponse (process, f, fs, (int) (0.25 * fs), measure::samplesForCycles (f, fs));
}
} // namespace

//==============================================================================
TEST (OnePoleFilter, MagnitudeAgainstTheAnalogueFirstOrderResponse)
{
    struct Case
    {
        int type;
        // The shelves use the square of the gain: 2 stands for 4, or 12.04 dB. For the low shelf
        // at 1000 Hz the corner is 1000 / 2 = 500 Hz, so s = 2.0025j and the magnitude is sqrt
        // ((16 + 4.01) / (1 + 4.01)) = 1.9985, or 6.0140 dB. Frequency warping is what keeps it
        // from being exactly half of 12.0412.
        float cutoff, gain;
        double frequency, expectedDb, toleranceDb;
    };

    // expected: 1/(1+s), s/(1+s), shelves (s + g^2)/(1 + s) and (1 + g^2 s)/(1 + s)
    // with the corner at cutoff/g or cutoff*g; DC and Nyquist are exact
    const Case cases[] = {
        { OnePoleFilter::lowPass, 1000.0f, 1.0f, 1000.0, -3.0103, 0.01 },
        { OnePoleFilter::lowPass, 1000.0f, 1.0f, 100.0, -0.0431, 0.005 },
        { OnePoleFilter::lowPass, 1000.0f, 1.0f, 2000.0, -7.0252, 0.01 },
        { OnePoleFilter::lowPass, 1000.0f, 1.0f, 0.0, 0.0, 0.001 },
        { OnePoleFilter::highPass, 1000.0f, 1.0f, 1000.0, -3.0103, 0.01 },
        { OnePoleFilter::highPass, 1000.0f, 1.0f, 500.0, -6.9985, 0.01 },
        { OnePoleFilter::highPass, 1000.0f, 1.0f, 22050.0, 0.0, 0.001 },
        { OnePoleFilter::allPass, 1000.0f, 1.0f, 100.0, 0.0, 0.005 },
        { OnePoleFilter::allPass, 1000.0f, 1.0f, 1000.0, 0.0, 0.005 },
        { OnePoleFilter::allPass, 1000.0f, 1.0f, 15000.0, 0.0, 0.005 },
        // a low shelf of gain 2 has 4 (12.04 dB) at DC, 1 at high frequencies and
        // half its decibels at the cutoff, the shelf's geometric centre
        { OnePoleFilter::lowShelf, 1000.0f, 2.0f, 0.0, 12.0412, 0.005 },
        { OnePoleFilter::lowShelf, 1000.0f, 2.0f, 1000.0, 6.0140, 0.01 },
        { OnePoleFilter::lowShelf, 1000.0f, 2.0f, 22050.0, 0.0, 0.005 },
        { OnePoleFilter::highShelf, 1000.0f, 2.0f, 0.0, 0.0, 0.005 },
        { OnePoleFilter::highShelf, 1000.0f, 2.0f, 1000.0, 5.9940, 0.01 },
        { OnePoleFilter::highShelf, 1000.0f, 2.0f, 22050.0, 12.0412, 0.005 },
        // cutoff x gain = 30 kHz is beyond Nyquist: the corner stays at 0.49 fs
        { OnePoleFilter::highShelf, 15000.0f, 2.0f, 10000.0, 0.0477, 0.01 },
        { OnePoleFilter::highShelf, 15000.0f, 2.0f, 20000.0, 2.1876, 0.02 },
        { OnePoleFilter::highShelf, 15000.0f, 2.0f, 22050.0, 12.0412, 0.01 },
    };

    // Half of this is 22050 Hz, where tan (pi f / fs) grows without bound. The rows at that
    // frequency therefore expect the prototype's limit for infinite s.
    constexpr double fs = 44100.0;

    for (const auto& c : cases)
    {
        // All settings are made before prepare, so the expected values hold only if prepare
        // applies them at the rate it is given.
        auto single = std::make_shared<OnePoleFilter>();
        single->setType (c.type);
        single->setCutoffFrequency (c.cutoff);
        single->setGain (c.gain);
        single->prepare (fs, 1);

        OnePoleFilterD doubleFilter;
        doubleFilter.setType (c.type);
        doubleFilter.setCutoffFrequency (c.cutoff);
        doubleFilter.setGain (c.gain);
        doubleFilter.prepare (fs, 1);

        // The same settling time and length as in measureBlock, so the float and the double filter
        // are measured under equal conditions.
        const auto settle = (int) (0.25 * fs), length = measure::samplesForCycles (c.frequency, fs);
        const auto singleDb = measure::magnitudeDb (measureBlock (blockProcess (single), c.frequency, fs));
        // The double filter is run one sample at a time and rounded to float only at its output.
        // Capturing by reference is enough here because the measurement ends before doubleFilter
        // goes out of scope.
        const auto doubleDb = measure::magnitudeDb (measure::sineResponse (
            [&] (float x)
            { return (float) doubleFilter.processSample (0, x); },
            c.frequency,
            fs,
            settle,
            length));

        EXPECT_NEAR (singleDb, c.expectedDb, c.toleranceDb) << "float, type " << c.type << ", cutoff " << c.cutoff << ", at " << c.frequency << " Hz";
        EXPECT_NEAR (doubleDb, c.expectedDb, c.toleranceDb) << "double, type " << c.type << ", cutoff " << c.cutoff << ", at " << c.frequency << " Hz";
    }
}

TEST (OnePoleFilter, WithoutPrewarpTheCornerFallsBelowTheCutoff)
{
    // unwarped, the integrator gain comes from pi fc / fs itself, so the filter is
    // the bilinear 1/(1 + s) with s = j tan (pi f / fs) / (pi fc / fs)
    struct Case
    {
        float cutoff;
        double frequency;
    };

    // The 10 kHz rows show the effect clearly. There pi fc / fs = 0.7124 while its tangent is
    // 0.8637, so at the cutoff s = 1.2124j and the level is -3.93 dB instead of -3.01. At 1 kHz
    // the two differ by about 0.007 dB.
    const Case cases[] = { { 1000.0f, 1000.0 }, { 10000.0f, 10000.0 }, { 10000.0f, 3000.0 } };
    constexpr double fs = 44100.0;

    for (const auto& c : cases)
    {
        // No type or gain is set for either filter, so the expected 1/(1 + s) also relies on both
        // starting out as a low-pass.
        auto single = std::make_shared<OnePoleFilter>();
        OnePoleFilterD doubleFilter;

        single->setPrewarp (false);
        single->setCutoffFrequency (c.cutoff);
        single->prepare (fs, 1);
        doubleFilter.setPrewarp (false);
        doubleFilter.setCutoffFrequency (c.cutoff);
        doubleFilter.prepare (fs, 1);

        // The numerator keeps its tangent because the bilinear transform itself warps the signal's
        // frequency. Leaving out the prewarp changes only the denominator, the filter's own
        // coefficient.
        const std::complex<double> s (0.0, std::tan (pi * c.frequency / fs) / (pi * c.cutoff / fs));
        const auto expectedDb = db (1.0 / (1.0 + s));

        EXPECT_NEAR (measure::magnitudeDb (measureBlock (blockProcess (single), c.frequency, fs)), expectedDb, 0.01) << "float, cutoff " << c.cutoff << " at " << c.frequency << " Hz";
        EXPECT_NEAR (measure::magnitudeDb (measure::sineResponse ([&] (float x)
                                                                  { return (float) doubleFilter.processSample (0, x); },
                                                                  c.frequency,
                                                                  fs,
                                                                  (int) (0.25 * fs),
                                                                  measure::samplesForCycles (c.frequency, fs))),
                     expectedDb,
                     0.01)
            << "double, cutoff " << c.cutoff << " at " << c.frequency << " Hz";
    }
}

TEST (OnePoleFilter, AllPassTurnsNinetyDegreesAtTheCutoff)
{
    auto filter = std::make_shared<OnePoleFilter>();
    filter->setType (OnePoleFilter::allPass);
    filter->setCutoffFrequency (3000.0f);
    filter->prepare (48000.0, 1);

    // At the cutoff s = j, and (1 - s)/(1 + s) = -j, a quarter turn backwards. The opposite
    // polarity, (s - 1)/(s + 1), would give +90 degrees with the same flat magnitude, so this
    // angle is what tells them apart. It is also far from the jump of std::arg at 180 degrees, so
    // no unwrapping is needed.
    const auto response = measureBlock (blockProcess (filter), 3000.0, 48000.0);
    EXPECT_NEAR (std::arg (response) * 180.0 / pi, -90.0, 0.1);
}

TEST (OnePoleFilter, StatesCanStartAtAValueWithoutAGlide)
{
    OnePoleFilterD smoother;
    smoother.setCutoffFrequency (10.0);
    smoother.prepare (44100.0, 2);
    // Sets the state of both channels to the value of the input that follows. Started from zero, a
    // 10 Hz low-pass would only have reached about 33 of the 250 after these 100 samples, or 2.3
    // ms.
    smoother.reset (250.0);

    for (int i = 0; i < 100; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_DOUBLE_EQ (smoother.processSample (ch, 250.0), 250.0);
}

//==============================================================================
TEST (TPTStateVariableFilter, MagnitudeAgainstTheAnalogueSecondOrderResponse)
{
    struct Case
    {
        int type;
        float Q;
        // For the low-pass with Q 5 at 2000 Hz, s = 2.0102j, so D = 1 - 4.041 + 0.402j. Its
        // magnitude is 3.0675, which gives -9.736 dB. Tolerances are wider where the response is
        // steep or resonant.
        double frequency, expectedDb, toleranceDb;
    };

    // cutoff 1 kHz at 44.1 kHz; D = s^2 + s/Q + 1: low-pass 1/D, band-pass s/D,
    // normalised band-pass (s/Q)/D, high-pass s^2/D, notch (s^2 + 1)/D
    const Case cases[] = {
        // Butterworth: -3 dB at the cutoff, -12 dB an octave beyond, flat in the pass band
        { TPTStateVariableFilter::lowPass, butterworthQ, 1000.0, -3.0103, 0.01 },
        { TPTStateVariableFilter::lowPass, butterworthQ, 2000.0, -12.3880, 0.01 },
        { TPTStateVariableFilter::lowPass, butterworthQ, 4000.0, -24.5475, 0.02 },
        { TPTStateVariableFilter::lowPass, butterworthQ, 250.0, -0.0168, 0.005 },
        { TPTStateVariableFilter::lowPass, butterworthQ, 50.0, 0.0, 0.005 },
        { TPTStateVariableFilter::lowPass, butterworthQ, 0.0, 0.0, 0.001 },
        { TPTStateVariableFilter::highPass, butterworthQ, 1000.0, -3.0103, 0.01 },
        { TPTStateVariableFilter::highPass, butterworthQ, 500.0, -12.3253, 0.01 },
        { TPTStateVariableFilter::highPass, butterworthQ, 4000.0, -0.0153, 0.005 },
        { TPTStateVariableFilter::highPass, butterworthQ, 15000.0, 0.0, 0.005 },
        { TPTStateVariableFilter::highPass, butterworthQ, 22050.0, 0.0, 0.001 },
        // resonance: the low-pass and band-pass peak at Q, the normalised band-pass at 1
        { TPTStateVariableFilter::lowPass, 5.0f, 1000.0, 13.9794, 0.02 },
        { TPTStateVariableFilter::lowPass, 5.0f, 2000.0, -9.7357, 0.02 },
        { TPTStateVariableFilter::bandPass, 2.0f, 1000.0, 6.0206, 0.01 },
        { TPTStateVariableFilter::bandPass, 2.0f, 500.0, -3.9959, 0.01 },
        { TPTStateVariableFilter::bandPassNormalised, 5.0f, 1000.0, 0.0, 0.01 },
        { TPTStateVariableFilter::bandPassNormalised, 5.0f, 2000.0, -17.6502, 0.02 },
        { TPTStateVariableFilter::bandPassNormalised, butterworthQ, 500.0, -3.2833, 0.01 },
        { TPTStateVariableFilter::notch, 2.0f, 30.0, 0.0, 0.01 },
        { TPTStateVariableFilter::notch, 2.0f, 20000.0, 0.0, 0.01 },
        // the sum of the outputs is the input itself
        { TPTStateVariableFilter::allOutputsSum, 3.0f, 100.0, 0.0, 0.001 },
        { TPTStateVariableFilter::allOutputsSum, 3.0f, 1000.0, 0.0, 0.001 },
        { TPTStateVariableFilter::allOutputsSum, 3.0f, 12000.0, 0.0, 0.001 },
    };

    constexpr double fs = 44100.0;

    for (const auto& c : cases)
    {
        auto filter = std::make_shared<TPTStateVariableFilter>();
        // Here prepare comes first and the settings follow, so each setter has to bring the
        // coefficients up to date by itself.
        filter->prepare (fs, 512, 1);
        filter->setType (c.type);
        filter->setCutoffFrequency (1000.0f);
        filter->setQ (c.Q);

        EXPECT_NEAR (measure::magnitudeDb (measureBlock (blockProcess (filter), c.frequency, fs)), c.expectedDb, c.toleranceDb)
            << "type " << c.type << ", Q " << c.Q << ", at " << c.frequency << " Hz";
    }
}

TEST (TPTStateVariableFilter, NotchRemovesTheCutoffAndTheSumReturnsTheInput)
{
    auto notch = std::make_shared<TPTStateVariableFilter>();
    notch->prepare (48000.0, 512, 1);
    notch->setType (TPTStateVariableFilter::notch);
    notch->setCutoffFrequency (2500.0f);
    // At the cutoff s^2 + 1 is zero whatever Q is, so Q is left alone. In theory the level is
    // minus infinity; an upper limit leaves room for the rounding residue of a float filter.
    EXPECT_LT (measure::magnitudeDb (measureBlock (blockProcess (notch), 2500.0, 48000.0)), -60.0);

    // Low-pass, normalised band-pass and high-pass add up to (1 + s/Q + s^2)/D = 1. Comparing
    // every sample also rules out a delay or a phase shift, which the magnitude rows for this type
    // would let through.
    TPTStateVariableFilter sum;
    sum.prepare (48000.0, 512, 1);
    sum.setType (TPTStateVariableFilter::allOutputsSum);
    sum.setCutoffFrequency (700.0f);
    sum.setQ (4.0f);
    // A fixed seed makes the noise, and so any failing sample index, repeatable.
    juce::Random random (11);

    for (int i = 0; i < 4800; ++i)
    {
        const auto x = random.nextFloat() * 2.0f - 1.0f;
        ASSERT_NEAR (sum.processSample (0, x), x, 1.0e-5f) << "sample " << i;
    }
}

TEST (TPTStateVariableFilter, CutoffChangesTakeEffectAtOnce)
{
    auto filter = std::make_shared<TPTStateVariableFilter>();
    filter->prepare (44100.0, 512, 1);
    filter->setType (TPTStateVariableFilter::highPass);
    filter->setCutoffFrequency (100.0f);
    // No audio runs between the two calls. With the corner still at 100 Hz the high-pass would
    // read about 0 dB at 5000 Hz, so -3.01 dB shows that the second value replaced the first. The
    // level also relies on the initial Q being 1/sqrt 2.
    filter->setCutoffFrequency (5000.0f);
    EXPECT_NEAR (measure::magnitudeDb (measureBlock (blockProcess (filter), 5000.0, 44100.0)), -3.0103, 0.01);
}

//==============================================================================
namespace
{
// Gives the response that MultiModeSVF is expected to have for a type, where s is already
// normalised so that the corner lies at s = j. The gain is linear and must be above zero, because
// the tilt, the bell and the shelves divide by it or its root at some frequency.
std::complex<double> svfPrototype (int type, std::complex<double> s, double Q, double gain)
{
    // analogue prototypes with the corner at the set frequency; A^2 = gain
    const auto A = std::sqrt (gain);
    const auto D = s * s + s / Q + 1.0;

    switch (type)
    {
        case MultiModeSVF::lowPass:
            return 1.0 / D;
        case MultiModeSVF::bandPass:
            // Divided by Q, so the peak at the corner is 1 for any Q, like bandPassNormalised of
            // the TPT filter and unlike its plain bandPass, which peaks at Q.
            return (s / Q) / D;
        case MultiModeSVF::highPass:
            return s * s / D;
        case MultiModeSVF::bell:
            // At s = j the terms s^2 + 1 vanish and (A/Q) / (1/(A Q)) = A^2 is left, so the peak
            // is the gain itself. At s = 0 and for large s the fraction tends to 1.
            return (s * s + s * A / Q + 1.0) / (s * s + s / (A * Q) + 1.0);
        case MultiModeSVF::lowShelf:
            // At s = 0 this is A * A = gain and for large s it is A / A = 1. At s = j numerator
            // and denominator have equal magnitudes, which leaves the factor A, half the shelf's
            // decibels.
            return A * (s * s + std::sqrt (A) / Q * s + A) / (A * s * s + std::sqrt (A) / Q * s + 1.0);
        case MultiModeSVF::highShelf:
            // The mirror image of the low shelf: 1 at s = 0, the full gain for large s and again A
            // at the corner.
            return A * (A * s * s + std::sqrt (A) / Q * s + 1.0) / (s * s + std::sqrt (A) / Q * s + A);
        case MultiModeSVF::notch:
            return (s * s + 1.0) / D;
        case MultiModeSVF::allPass:
            // For imaginary s the numerator is the complex conjugate of D, so the magnitude is 1
            // at every frequency and only the phase turns.
            return (s * s - s / Q + 1.0) / D;
        case MultiModeSVF::tilt:
            // from 1/gain to gain, unity at the corner
            return (gain * s * s + A / Q * s + 1.0) / (s * s + A / Q * s + gain);
        default:
            // Zero is also what the filter must put out for a type it doesn't know, as
            // UnknownTypesAreSilent checks.
            return 0.0;
    }
}
} // namespace

TEST (MultiModeSVF, EachTypeMatchesItsAnaloguePrototype)
{
    struct Case
    {
        int type;
        float frequency, Q, gain;
        double fs;
    };

    const Case cases[] = {
        { MultiModeSVF::lowPass, 1000.0f, butterworthQ, 1.0f, 44100.0 },
        { MultiModeSVF::bandPass, 2000.0f, 3.0f, 1.0f, 48000.0 },
        { MultiModeSVF::highPass, 300.0f, butterworthQ, 1.0f, 44100.0 },
        { MultiModeSVF::bell, 1500.0f, 1.5f, 4.0f, 48000.0 },
        { MultiModeSVF::bell, 800.0f, butterworthQ, 0.25f, 96000.0 },
        { MultiModeSVF::lowShelf, 278.0f, butterworthQ, 0.35f, 44100.0 },
        { MultiModeSVF::highShelf, 3400.0f, butterworthQ, 1.3f, 44100.0 },
        { MultiModeSVF::highShelf, 5000.0f, 1.0f, 0.2f, 48000.0 },
        { MultiModeSVF::notch, 1000.0f, 2.0f, 1.0f, 44100.0 },
        { MultiModeSVF::allPass, 1000.0f, butterworthQ, 1.0f, 44100.0 },
        { MultiModeSVF::tilt, 700.0f, butterworthQ, 2.0f, 44100.0 },
    };

    for (const auto& c : cases)
    {
        auto filter = std::make_shared<MultiModeSVF>();
        filter->prepare (c.fs, 1);
        filter->setType (c.type);
        filter->setFrequency (c.frequency);
        filter->setQ (c.Q);
        filter->setGain (c.gain);
        filter->reset (0.0f); // no glide for the measurement

        // For the high shelves at 3400 and 5000 Hz the ratio 8 lands beyond Nyquist. 40 kHz
        // sampled at 48 kHz is an alias of 8 kHz, and warpedS follows suit: tan (150 degrees) =
        // -tan (30 degrees), so s becomes the conjugate of its value at 8 kHz. The magnitude stays
        // the same, and the magnitude is all that is compared.
        for (const auto ratio : { 0.125, 0.5, 0.8, 1.0, 1.25, 2.0, 8.0 })
        {
            const auto f = c.frequency * ratio;
            const auto expected = svfPrototype (c.type, warpedS (f, c.frequency, c.fs), c.Q, c.gain);
            const auto measured = measureBlock (blockProcess (filter), f, c.fs);

            // The notch at ratio 1 expects exactly zero, which db would turn into minus infinity.
            // Such a null is checked as an amplitude below 0.001, or -60 dB.
            if (std::abs (expected) < 1.0e-3)
                EXPECT_LT (std::abs (measured), 1.0e-3) << "type " << c.type << " at " << f << " Hz";
            else
                EXPECT_NEAR (measure::magnitudeDb (measured), db (expected), 0.02) << "type " << c.type << " at " << f << " Hz";
        }
    }
}

TEST (MultiModeSVF, GainLandmarks)
{
    struct Case
    {
        int type;
        float gain;
        // The notch has rows only at DC and Nyquist, since its null at the corner has no finite
        // level in decibels.
        double frequency, expectedDb;
    };

    // corner 1 kHz, Q 1/sqrt 2, 48 kHz; gain 4 is +12.04 dB
    const Case cases[] = {
        { MultiModeSVF::bell, 4.0f, 1000.0, 12.0412 },
        { MultiModeSVF::bell, 4.0f, 0.0, 0.0 },
        { MultiModeSVF::bell, 4.0f, 24000.0, 0.0 },
        { MultiModeSVF::lowShelf, 4.0f, 0.0, 12.0412 },
        { MultiModeSVF::lowShelf, 4.0f, 1000.0, 6.0206 },
        { MultiModeSVF::lowShelf, 4.0f, 24000.0, 0.0 },
        { MultiModeSVF::highShelf, 4.0f, 0.0, 0.0 },
        { MultiModeSVF::highShelf, 4.0f, 1000.0, 6.0206 },
        { MultiModeSVF::highShelf, 4.0f, 24000.0, 12.0412 },
        { MultiModeSVF::tilt, 4.0f, 0.0, -12.0412 },
        { MultiModeSVF::tilt, 4.0f, 1000.0, 0.0 },
        { MultiModeSVF::tilt, 4.0f, 24000.0, 12.0412 },
        { MultiModeSVF::allPass, 1.0f, 0.0, 0.0 },
        { MultiModeSVF::allPass, 1.0f, 1000.0, 0.0 },
        { MultiModeSVF::allPass, 1.0f, 24000.0, 0.0 },
        { MultiModeSVF::notch, 1.0f, 0.0, 0.0 },
        { MultiModeSVF::notch, 1.0f, 24000.0, 0.0 },
        { MultiModeSVF::bandPass, 1.0f, 1000.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto filter = std::make_shared<MultiModeSVF>();
        filter->setType (c.type);
        // Q is left at its initial value, and none of these landmarks depends on it. The bell with
        // gain 4 has A = 2, and at the corner (2/Q) / (1/(2Q)) = 4 for any Q.
        filter->setFrequency (1000.0f);
        filter->setGain (c.gain);
        filter->prepare (48000.0, 1);

        EXPECT_NEAR (measure::magnitudeDb (measureBlock (blockProcess (filter), c.frequency, 48000.0)), c.expectedDb, 0.01)
            << "type " << c.type << " at " << c.frequency << " Hz";
    }
}

TEST (MultiModeSVF, UnknownTypesAreSilent)
{
    // Values that belong to no type, one of them negative, so a check of the upper bound alone
    // would not be enough.
    for (const auto type : { 9, 12, -1 })
    {
        MultiModeSVF filter;
        filter.setType (type);
        filter.prepare (44100.0, 1);

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (filter.processSample (0, i == 0 ? 1.0f : std::sin ((float) i)), 0.0f) << "type " << type;
    }
}

TEST (MultiModeSVF, BiquadModeReproducesTheBiquad)
{
    struct Case
    {
        float b0, b1, b2, a1, a2;
        double frequency, expectedDb;
    };

    // identity, and a Butterworth low-pass at 1 kHz / 44.1 kHz from the
    // bilinear transform of 1/(s^2 + sqrt2 s + 1), -3 dB at its corner
    const auto n = 1.0 / std::tan (pi * 1000.0 / 44100.0);
    const auto c1 = 1.0 / (1.0 + std::sqrt (2.0) * n + n * n);
    // Multiplying out gives the numerator c1 (1 + z^-1)^2, hence b0 = b2 and b1 = 2 b0. Here c1 =
    // 0.004604, a1 = -1.799 and a2 = 0.8175. Since 1 + a1 + a2 = 4 c1 equals the sum of the
    // numerator, the gain at DC is 1.
    const auto lb0 = (float) c1, lb1 = (float) (2.0 * c1), la1 = (float) (2.0 * c1 * (1.0 - n * n));
    const auto la2 = (float) (c1 * (1.0 - std::sqrt (2.0) * n + n * n));

    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0, 0.0 },
        { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 15000.0, 0.0 },
        { lb0, lb1, lb0, la1, la2, 1000.0, -3.0103 },
        { lb0, lb1, lb0, la1, la2, 2000.0, -12.3880 },
        { lb0, lb1, lb0, la1, la2, 100.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto filter = std::make_shared<MultiModeSVF>();
        filter->prepare (44100.0, 1);
        // No type is set, so this call alone has to switch the filter to the biquad. The
        // coefficients are already divided by a0, with the denominator written as 1 + a1 z^-1 + a2
        // z^-2.
        filter->setBiquadCoefficients (c.b0, c.b1, c.b2, c.a1, c.a2);
        filter->reset();

        EXPECT_NEAR (measure::magnitudeDb (measureBlock (blockProcess (filter), c.frequency, 44100.0)), c.expectedDb, 0.01)
            << "b0 " << c.b0 << " at " << c.frequency << " Hz";
    }

    // The identity rows above only compare magnitudes. Here each output must equal the input of
    // the same sample, so a delay or an inverted sign would fail.
    MultiModeSVF identity;
    identity.prepare (44100.0, 1);
    identity.setBiquadCoefficients (1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    identity.reset();
    juce::Random random (3);

    for (int i = 0; i < 1000; ++i)
    {
        const auto x = random.nextFloat() - 0.5f;
        ASSERT_NEAR (identity.processSample (0, x), x, 1.0e-6f);
    }
}

TEST (MultiModeSVF, BiquadModeMatchesTheBiquadsOwnResponseWithABandMix)
{
    // a peak and a band-pass: both need the band-pass mix 2 (b0 - b2) / r, which
    // the low-pass above leaves at 0. Expected: the biquad evaluated on the unit circle.
    struct Biquad
    {
        const char* name;
        double b0, b1, b2, a1, a2;
    };

    constexpr double fs = 48000.0;
    // 2 kHz at 48 kHz is an angle of 15 degrees, which gives alpha = 0.0995. A is the square root
    // of the linear gain: 10^(9/40) = 1.679, and its square 2.818 is the +9 dB at the centre.
    const auto w = 2.0 * pi * 2000.0 / fs, alpha = std::sin (w) / (2.0 * 1.3), A = std::pow (10.0, 9.0 / 40.0);
    const auto peakA0 = 1.0 + alpha / A, bandA0 = 1.0 + alpha;

    const Biquad biquads[] = {
        { "peak +9 dB", (1.0 + alpha * A) / peakA0, -2.0 * std::cos (w) / peakA0, (1.0 - alpha * A) / peakA0, -2.0 * std::cos (w) / peakA0, (1.0 - alpha / A) / peakA0 },
        { "band-pass", alpha / bandA0, 0.0, -alpha / bandA0, -2.0 * std::cos (w) / bandA0, (1.0 - alpha) / bandA0 },
    };

    for (const auto& q : biquads)
    {
        for (const auto f : { 100.0, 1000.0, 2000.0, 5000.0, 15000.0 })
        {
            auto filter = std::make_shared<MultiModeSVF>();
            filter->prepare (fs, 1);
            filter->setBiquadCoefficients ((float) q.b0, (float) q.b1, (float) q.b2, (float) q.a1, (float) q.a2);
            filter->reset();

            // One sample of delay at frequency f, z^-1 on the unit circle; the negative angle
            // makes it a lag.
            const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
            const auto expected = (q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 + q.a1 * z1 + q.a2 * z1 * z1);
            const auto measured = measureBlock (blockProcess (filter), f, fs);

            EXPECT_NEAR (measure::magnitudeDb (measured), db (expected), 0.01) << q.name << " at " << f << " Hz";
            // Two equal phases can sit on either side of the jump at pi, one read as 3.14 and the
            // other as -3.14. Taking the remainder by 2 pi brings their difference back near 0.
            // The limit of 0.002 radians is about 0.11 degrees.
            EXPECT_NEAR (std::remainder (std::arg (measured) - std::arg (expected), 2.0 * pi), 0.0, 0.002) << q.name << " at " << f << " Hz";
        }
    }
}

TEST (MultiModeSVF, BiquadModeWithAZeroAtDCOrNyquistInTheDenominatorStaysFinite)
{
    // 1 + a1 + a2 or 1 - a1 + a2 at zero has no state-variable form (r = 0):
    // the filter falls silent instead of dividing by zero
    struct Case
    {
        float a1, a2;
    };

    // The first pair makes both sums zero: 1 + 0 - 1 and 1 - 0 - 1. The second has its zero at DC,
    // 1 - 2 + 1, and the third at Nyquist, 1 - 2 + 1 again once a1 changes sign. These values are
    // exact in float, so the sums are truly zero and not just small.
    const Case cases[] = { { 0.0f, -1.0f }, { -2.0f, 1.0f }, { 2.0f, 1.0f } };

    for (const auto& c : cases)
    {
        MultiModeSVF filter;
        filter.prepare (44100.0, 1);
        // The numerator is not zero, so the silence can only come from how the denominator is
        // handled. A NaN would fail the comparison below as well, because it equals nothing.
        filter.setBiquadCoefficients (0.5f, 0.2f, 0.1f, c.a1, c.a2);
        filter.reset();
        juce::Random random (4);

        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (filter.processSample (0, random.nextFloat() - 0.5f), 0.0f) << "a1 " << c.a1 << ", a2 " << c.a2 << ", sample " << i;
    }
}

TEST (MultiModeSVF, SettingsGlideOverFiftyMillisecondsWithoutAStep)
{
    // DC through a low shelf whose gain goes from 1 to 4: the output moves from
    // 1 to 4 over 0.05 s and never steps, also where the glide ends
    constexpr double fs = 44100.0;
    // 0.05 s at 44.1 kHz, the number of samples the gain takes to get from 1 to 4.
    constexpr int glide = 2205;

    for (const auto useBlocks : { false, true })
    {
        MultiModeSVF filter;
        filter.setType (MultiModeSVF::lowShelf);
        filter.setFrequency (200.0f);
        filter.prepare (fs, 1);
        filter.reset (0.0f);

        // The buffer holds the DC input and is overwritten with the output. Its 8000 samples make
        // 80 whole blocks of 100, so no sub-block reaches past the end.
        std::vector<float> y (8000, 1.0f);
        float* channels[] = { y.data() };

        // settle on DC before the change
        for (int i = 0; i < 4000; ++i)
            filter.processSample (0, 1.0f);

        filter.setGain (4.0f);

        // The glide's length is no multiple of the block size: its last sample, index 2204, is the
        // fifth of the block starting at 2200. The block path therefore has to change from gliding
        // to steady settings inside a block.
        if (useBlocks)
            for (size_t start = 0; start < y.size(); start += 100)
                filter.process (juce::dsp::AudioBlock<float> (channels, 1, y.size()).getSubBlock (start, 100));
        else
            for (auto& v : y)
                v = filter.processSample (0, v);

        EXPECT_NEAR (y[0], 1.0f, 0.01f) << "blocks " << useBlocks;
        // Halfway through, a linear ramp stands near 2.5. The wide limits allow for the lag of the
        // 200 Hz corner but reject a gain that jumped at once or has not moved yet.
        EXPECT_GT (y[glide / 2], 1.5f) << "blocks " << useBlocks;
        EXPECT_LT (y[glide / 2], 3.5f) << "blocks " << useBlocks;
        EXPECT_NEAR (y[glide + 2000], 4.0f, 0.01f) << "blocks " << useBlocks;

        float largestStep = 0.0f;

        for (size_t i = 1; i < y.size(); ++i)
            largestStep = std::max (largestStep, std::abs (y[i] - y[i - 1]));

        // a straight 3/2205 per sample glide would step 0.0014
        EXPECT_LT (largestStep, 0.005f) << "blocks " << useBlocks;
    }
}

TEST (MultiModeSVF, TheGlideIsLinearAndLastsFiftyMilliseconds)
{
    // At DC a low shelf passes its low mix A^2 = gain; with the corner at 5 kHz
    // the states follow within a sample, so DC in shows the mix's ramp from 1 to
    // 4: 1 + 3 (i + 1) / n at sample i, n = floor (0.05 fs), then 4.
    struct Case
    {
        double fs;
        double fractionOfGlide, expected;
    };

    const Case cases[] = {
        { 44100.0, 0.25, 1.75 },
        { 44100.0, 0.5, 2.5 },
        { 44100.0, 0.9, 3.7 },
        { 44100.0, 1.0, 4.0 },
        { 44100.0, 1.2, 4.0 },
        { 96000.0, 0.25, 1.75 },
        { 96000.0, 0.5, 2.5 },
        { 96000.0, 0.9, 3.7 },
        { 96000.0, 1.0, 4.0 },
    };

    for (const auto& c : cases)
    {
        MultiModeSVF filter;
        // No gain is set before prepare. The expected ramp starts at 1, so the test relies on that
        // being the initial gain.
        filter.setType (MultiModeSVF::lowShelf);
        filter.setFrequency (5000.0f);
        filter.prepare (c.fs, 1);

        for (int i = 0; i < 2000; ++i)
            filter.processSample (0, 1.0f);

        filter.setGain (4.0f);

        const auto glide = (int) std::floor (0.05 * c.fs);
        // At 44.1 kHz the glide has 2205 samples and a quarter of it is 551.25, rounded to 551, so
        // index 550 is read. The ramp there is 1 + 3 * 551 / 2205 = 1.7497, and the tolerance of
        // 0.005 covers this rounding.
        const auto index = (int) std::lround (c.fractionOfGlide * glide) - 1; // the sample that ends that stretch
        float y = 0.0f;

        for (int i = 0; i <= index; ++i)
            y = filter.processSample (0, 1.0f);

        EXPECT_NEAR (y, c.expected, 0.005) << c.fs << " Hz, " << c.fractionOfGlide << " of the glide";
    }
}

TEST (MultiModeSVF, BlockAndSampleProcessingAgreeWhileGlidingAndAfter)
{
    for (const auto saturation : { MultiModeSVF::noSaturation, MultiModeSVF::tanhSaturation, MultiModeSVF::atanSaturation })
    {
        MultiModeSVF bySample, byBlock;

        // Both filters get the same settings in the same order, so any difference in the outputs
        // comes from the way they are run.
        for (auto* f : { &bySample, &byBlock })
        {
            f->setType (MultiModeSVF::bell);
            f->setGain (3.0f);
            f->setSaturation (saturation);
            f->prepare (48000.0, 2);
            f->setFrequency (4000.0f); // starts a glide
        }

        juce::Random random (5);
        std::vector<float> left (6000), right (6000);

        for (size_t i = 0; i < left.size(); ++i)
        {
            // Noise between -2 and 2 is loud enough to bend the tanh and atan curves, so the
            // saturating paths are compared where they matter.
            left[i] = random.nextFloat() * 4.0f - 2.0f;
            right[i] = random.nextFloat() * 4.0f - 2.0f;
        }

        auto expectedLeft = left, expectedRight = right;

        // The channels take turns, so both receive sample i at the same stage of the glide, as
        // they do within a block.
        for (size_t i = 0; i < left.size(); ++i)
        {
            expectedLeft[i] = bySample.processSample (0, expectedLeft[i]);
            expectedRight[i] = bySample.processSample (1, expectedRight[i]);
        }

        float* channels[] = { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, left.size());

        // The glide lasts 2400 samples at 48 kHz and ends inside the block that starts at 2304.
        // The last block holds just 112 samples, since 23 * 256 = 5888, and std::min keeps it
        // within the buffer.
        for (size_t start = 0; start < left.size(); start += 256)
            byBlock.process (block.getSubBlock (start, std::min<size_t> (256, left.size() - start)));

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], expectedLeft[i], 1.0e-4f) << "saturation " << saturation << ", sample " << i;
            ASSERT_NEAR (right[i], expectedRight[i], 1.0e-4f) << "saturation " << saturation << ", sample " << i;
        }
    }
}

TEST (MultiModeSVF, SaturationKeepsTheStatesBounded)
{
    // a loud, resonant filter: unsaturated states grow with the input, saturated ones stay within 1
    for (const auto saturation : { MultiModeSVF::tanhSaturation, MultiModeSVF::atanSaturation })
    {
        auto filter = std::make_shared<MultiModeSVF>();
        filter->setType (MultiModeSVF::lowPass);
        filter->setQ (8.0f);
        filter->setSaturation (saturation);
        filter->prepare (44100.0, 1);

        // The input is raised 20 times and the output is not scaled back, so the measured response
        // contains this factor.
        const auto loud = [filter] (float x)
        { return filter->processSample (0, 20.0f * x); };
        const auto response = measure::sineResponse (loud, 1000.0, 44100.0, 4410, 44100);

        // the linear filter would give 20 x Q = 160 at its corner
        EXPECT_LT (std::abs (response), 20.0) << "saturation " << saturation;
        // Rules out a filter that meets the upper limit by falling silent. A NaN fails both
        // comparisons.
        EXPECT_GT (std::abs (response), 0.0) << "saturation " << saturation;
    }
}

TEST (MultiModeSVF, SaturationLeavesQuietSignalsLinear)
{
    // both curves have unit slope at 0, so at -60 dB the resonant low-pass keeps
    // its analogue response (Q 4 at 2 kHz, 48 kHz)
    constexpr double fs = 48000.0;
    constexpr float Q = 4.0f;

    for (const auto saturation : { MultiModeSVF::tanhSaturation, MultiModeSVF::atanSaturation })
    {
        for (const auto f : { 500.0, 2000.0, 4000.0 })
        {
            auto filter = std::make_shared<MultiModeSVF>();
            filter->setType (MultiModeSVF::lowPass);
            filter->setFrequency (2000.0f);
            filter->setQ (Q);
            filter->setSaturation (saturation);
            filter->prepare (fs, 1);

            // The input is lowered by 60 dB and the output raised by the same factor, so the
            // result compares directly with the linear prototype. Even at the resonance the output
            // is only about 0.004, where tanh falls short of its argument by some 5 parts in a
            // million, far less than the 0.01 dB allowed.
            const auto quiet = [filter] (float x)
            { return 1000.0f * filter->processSample (0, 0.001f * x); };

            // The gain of 1 has no effect here, because the low-pass prototype doesn't use it. At
            // 2000 Hz the expected level is that of Q itself, 12.04 dB.
            const auto expected = svfPrototype (MultiModeSVF::lowPass, warpedS (f, 2000.0, fs), Q, 1.0);
            const auto measured = measure::sineResponse (quiet, f, fs, (int) (0.25 * fs), measure::samplesForCycles (f, fs));

            EXPECT_NEAR (measure::magnitudeDb (measured), db (expected), 0.01) << "saturation " << saturation << " at " << f << " Hz";
        }
    }
}
