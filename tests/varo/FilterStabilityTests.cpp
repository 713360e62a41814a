/*
 * Runs each of the five filter classes over noise and checks that the output stays finite, limited
 * in level and free of slow growth, from 1 Hz up to cutoffs far past Nyquist. everyFilter lists
 * one factory per filter type. A test calls the factory with a sample rate and frequency, then
 * hands the resulting in-place block process to largestOutput or growthOverRun, which feed it
 * seeded noise and reduce the output to one number. One test builds its filters by hand and
 * measures a 1 kHz sine instead, since a filter that fell silent would pass the limits on level.
 */
#include "support/Measure.h"
#include "varo/dsp/MultiModeIIR.h"
#include "varo/dsp/MultiModeSVF.h"
#include "varo/dsp/OnePoleFilter.h"
#include "varo/dsp/OnePoleFilterD.h"
#include "varo/dsp/TPTStateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace juce::varo;

namespace
{
// Builds a filter for (sample rate, frequency) and returns its one-channel
// block process; gain and Q are fixed per entry.
struct FilterUnderTest
{
    // Shown when an expectation fails. The gain test also matches on its start, so the class name
    // has to come first.
    std::string name;
    // Each call builds a new filter, so no state passes from one run to the next. Calling the
    // returned process repeatedly continues one stream through that same filter.
    std::function<measure::BlockProcess (double fs, float frequency)> make;
};

template <typename Filter>
measure::BlockProcess blockOf (std::shared_ptr<Filter> filter)
{
    // Capturing the shared pointer by value keeps the filter alive after the factory returns.
    // Copies of the process share that one filter and its state.
    return [filter] (float* samples, int numSamples)
    {
        // The block refers to the caller's samples, so the output overwrites the input.
        float* channels[] = { samples };
        filter->process (juce::dsp::AudioBlock<float> (channels, 1, (size_t) numSamples));
    };
}

// Gives 37 entries: 5 types for each of the two one-pole classes, 6 for TPTStateVariableFilter, 9
// for MultiModeSVF and 12 for MultiModeIIR. A class that takes no gain or no Q here still carries
// both in its name, so its entries differ between settings by name alone.
std::vector<FilterUnderTest> everyFilter (float gain, float Q)
{
    std::vector<FilterUnderTest> filters;
    const auto tag = [gain, Q] (const std::string& base, int type)
    {
        return base + " type " + std::to_string (type) + " gain " + std::to_string (gain) + " Q " + std::to_string (Q);
    };

    for (int type = 0; type <= 4; ++type)
    {
        // The factories capture type, gain and Q by value because they run after this function has
        // returned.
        filters.push_back ({ tag ("OnePoleFilter", type), [=] (double fs, float f)
                             {
                                 auto filter = std::make_shared<OnePoleFilter>();
                                 filter->setType (type);
                                 filter->setCutoffFrequency (f);
                                 filter->setGain (gain);
                                 filter->prepare (fs, 1);
                                 return blockOf (filter);
                             } });

        filters.push_back ({ tag ("OnePoleFilterD", type), [=] (double fs, float f)
                             {
                                 auto filter = std::make_shared<OnePoleFilterD>();
                                 filter->setType (type);
                                 filter->setCutoffFrequency (f);
                                 filter->setGain (gain);
                                 filter->prepare (fs, 1);
                                 // This class is driven sample by sample, so it needs its own
                                 // wrapper in place of blockOf.
                                 return measure::BlockProcess ([filter] (float* x, int n)
                                                               {
                                    for (int i = 0; i < n; ++i)
                                        x[i] = (float) filter->processSample (0, x[i]); });
                             } });
    }

    for (int type = 0; type <= 5; ++type)
        filters.push_back ({ tag ("TPTStateVariableFilter", type), [=] (double fs, float f)
                             {
                                 auto filter = std::make_shared<TPTStateVariableFilter>();
                                 // Here prepare comes before the setters, unlike the other
                                 // classes. The noise helpers feed at most 256 samples at a time,
                                 // within the 512 given here.
                                 filter->prepare (fs, 512, 1);
                                 filter->setType (type);
                                 filter->setCutoffFrequency (f);
                                 filter->setQ (Q);
                                 return blockOf (filter);
                             } });

    for (int type = 0; type <= 8; ++type)
        filters.push_back ({ tag ("MultiModeSVF", type), [=] (double fs, float f)
                             {
                                 auto filter = std::make_shared<MultiModeSVF>();
                                 filter->setType (type);
                                 filter->setQ (Q);
                                 filter->setGain (gain);
                                 filter->prepare (fs, 1);
                                 filter->setFrequency (f); // glides from 1 kHz to f
                                 return blockOf (filter);
                             } });

    for (int type = 0; type <= 11; ++type)
        filters.push_back ({ tag ("MultiModeIIR", type), [=] (double fs, float f)
                             {
                                 auto filter = std::make_shared<MultiModeIIR>();
                                 filter->setType (type);
                                 filter->setFrequency (f);
                                 filter->setQ (Q);
                                 filter->setGain (gain);
                                 filter->prepare (fs, 1);
                                 return blockOf (filter);
                             } });

    return filters;
}

// Largest |output| for white noise with an impulse in front; infinity when any
// output is not finite.
double largestOutput (const measure::BlockProcess& process, int numSamples)
{
    // The fixed seed gives each filter the same noise, so a failure can be repeated.
    juce::Random random (1);
    std::vector<float> x ((size_t) numSamples);

    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;

    x[0] = 1.0f;

    // Feeding pieces of 256 samples also runs the filter's state across block boundaries; 16384
    // samples make 64 blocks.
    for (int start = 0; start < numSamples; start += 256)
        process (x.data() + start, std::min (256, numSamples - start));

    double largest = 0.0;

    for (const auto v : x)
    {
        // Needed before the maximum: std::max (largest, NaN) returns largest, so a NaN would
        // otherwise go unnoticed. Infinity then fails the caller's upper limit.
        if (! std::isfinite (v))
            return std::numeric_limits<double>::infinity();

        largest = std::max (largest, (double) std::abs (v));
    }

    return largest;
}
} // namespace

TEST (FilterStability, EveryFilterStaysFiniteAndBoundedFromOneHertzToJustBelowNyquist)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };

    struct Setting
    {
        float gain, Q;
    };

    // The boost goes with the low Q and the high Q with the cut, which keeps gain times Q small:
    // about 2.8 and 1.25. The limit of 100 below relies on that.
    const Setting settings[] = { { 4.0f, 0.70710677f }, { 0.25f, 5.0f } };

    for (const auto& setting : settings)
    {
        for (const auto& filter : everyFilter (setting.gain, setting.Q))
        {
            for (const auto fs : rates)
            {
                // With the five fractions of the rate added below, each filter runs at 14
                // frequencies. Over 5 rates and 2 settings, one more entry in everyFilter adds 140
                // runs of 16384 samples.
                std::vector<double> frequencies { 1.0, 3.0, 10.0, 30.0, 100.0, 300.0, 1000.0, 3000.0, 10000.0 };

                for (const auto fraction : { 0.3, 0.45, 0.49, 0.495, 0.499 })
                    frequencies.push_back (fraction * fs);

                for (const auto f : frequencies)
                {
                    if (f >= 0.5 * fs)
                        continue;

                    // resonance x boost bounds any of these responses well below 100
                    EXPECT_LT (largestOutput (filter.make (fs, (float) f), 16384), 100.0)
                        << filter.name << " at " << f << " Hz, " << fs << " Hz";
                }
            }
        }
    }
}

TEST (FilterStability, FrequenciesAtOrBeyondNyquistAreHeldJustBelowIt)
{
    // among them the 20 kHz low-pass at 32 kHz
    struct Case
    {
        double fs;
        float frequency;
    };

    // In order: above Nyquist (16 kHz), exactly on it, equal to the sample rate, twice the sample
    // rate, and far beyond all of these.
    const Case cases[] = { { 32000.0, 20000.0f }, { 44100.0, 22050.0f }, { 22050.0, 22050.0f }, { 48000.0, 96000.0f }, { 44100.0, 1.0e9f } };

    for (const auto& c : cases)
        for (const auto& filter : everyFilter (2.0f, 0.70710677f))
            EXPECT_LT (largestOutput (filter.make (c.fs, c.frequency), 16384), 100.0)
                << filter.name << " at " << c.frequency << " Hz, " << c.fs << " Hz";
}

namespace
{
// Largest |output| over the last quarter of white noise divided by that over
// the first quarter: about 1 for a stable filter, huge or infinite when the
// recursion runs away.
double growthOverRun (const measure::BlockProcess& process, int numSamples)
{
    juce::Random random (7);
    std::vector<float> x ((size_t) numSamples);

    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;

    for (int start = 0; start < numSamples; start += 256)
        process (x.data() + start, std::min (256, numSamples - start));

    double early = 0.0, late = 0.0;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto v = (double) std::abs (x[(size_t) n]);

        if (! std::isfinite (v))
            return std::numeric_limits<double>::infinity();

        // For 65536 samples, early covers indices 0 to 16383 and late starts at 49152. The half
        // between them is checked only for being finite.
        if (n < numSamples / 4)
            early = std::max (early, v);
        else if (n >= numSamples - numSamples / 4)
            late = std::max (late, v);
    }

    // A ratio cancels the level, so a gain of 10^4 needs no limit of its own: peaks of 5000 early
    // and 5000 late give 1. The floor avoids 0 / 0, so output that is silent throughout gives 0
    // and passes.
    return late / std::max (early, 1.0e-30);
}
} // namespace

TEST (FilterStability, ExtremeGainsJustBelowNyquistDoNotRunAway)
{
    // Rounding can make a recursion run away slowly where the ideal filter is
    // stable: over 65536 samples of noise the output must not grow. A shelf or tilt of
    // gain 0 or 10^4 also scales the integrator gain of the state-variable core
    // far beyond that of its (already held) frequency.
    for (const auto gain : { 0.0f, 1.0e4f })
        for (const auto Q : { 0.1f, 0.6f, 0.70710677f, 2.56f, 20.0f })
            for (const auto& filter : everyFilter (gain, Q))
                for (const auto fs : { 22050.0, 44100.0 })
                    for (const auto frequency : { 0.499 * fs, 0.5 * fs, 1.0e9 })
                        EXPECT_LT (growthOverRun (filter.make (fs, (float) frequency), 65536), 10.0)
                            << filter.name << " at " << frequency << " Hz, " << fs << " Hz";
}

TEST (FilterStability, TheLowPassesStillPassTheAudioBandWhenAskedForTooHighACutoff)
{
    constexpr double fs = 32000.0;
    // At 32 kHz one cycle of 1 kHz is 32 samples, so 4096 samples span 128 cycles.
    const auto settle = 4096, length = measure::samplesForCycles (1000.0, fs);

    // Only the MultiModeIIR below is given a type. The other three rely on their default response
    // passing 1 kHz at unity gain.
    auto tpt = std::make_shared<TPTStateVariableFilter>();
    tpt->prepare (fs, 512, 1);
    tpt->setCutoffFrequency (20000.0f);

    auto svf = std::make_shared<MultiModeSVF>();
    // Set before prepare, whereas everyFilter sets it afterwards to make it glide.
    svf->setFrequency (20000.0f);
    svf->prepare (fs, 1);

    auto iir = std::make_shared<MultiModeIIR>();
    iir->setType (MultiModeIIR::lowPass);
    iir->setFrequency (20000.0f);
    iir->prepare (fs, 1);

    auto onePole = std::make_shared<OnePoleFilter>();
    onePole->setCutoffFrequency (20000.0f);
    onePole->prepare (fs, 1);

    // The tolerance of 0.05 dB allows an amplitude error of about 0.6 %.
    for (const auto& process : { blockOf (tpt), blockOf (svf), blockOf (iir), blockOf (onePole) })
        EXPECT_NEAR (measure::magnitudeDb (measure::sineResponse (process, 1000.0, fs, settle, length)), 0.0, 0.05);
}

TEST (FilterStability, GainsAtOrBelowZeroGiveFiniteOutput)
{
    for (const auto gain : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
        for (const auto& filter : everyFilter (gain, 0.70710677f))
        {
            // the one-pole shelves square the gain; their NaN is the caller's
            if (std::isnan (gain) && filter.name.rfind ("OnePole", 0) == 0)
                continue;

            // Only finiteness is tested, with no limit on level. largestOutput returns infinity
            // for a NaN sample as well, so this one check catches both.
            EXPECT_TRUE (std::isfinite (largestOutput (filter.make (44100.0, 1000.0f), 4096))) << filter.name;
        }
}
