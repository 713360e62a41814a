/*
 * Measures a processor by running a cosine through it and comparing input and output at that one
 * frequency, after the settling part has been skipped. The per-sample overload wraps its function
 * in a block loop and shares the same measurement; the other helpers choose a measuring length and
 * turn results into levels.
 */
#include "Measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace measure
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925;
}

std::complex<double> sineResponse (const BlockProcess& process, double frequency, double sampleRate, int settleSamples, int measureSamples)
{
    const auto total = settleSamples + measureSamples;
    const auto w = twoPi * frequency / sampleRate;

    std::vector<float> input ((size_t) total), output ((size_t) total);

    for (int n = 0; n < total; ++n)
        input[(size_t) n] = (float) std::cos (w * n);

    // The process works in place, so the input is kept apart for the correlation below.
    output = input;

    // in chunks, so block processors see more than one call
    constexpr int chunk = 512;

    for (int start = 0; start < total; start += chunk)
        process (output.data() + start, std::min (chunk, total - start));

    std::complex<double> in, out;

    for (int n = 0; n < measureSamples; ++n)
    {
        const auto i = (size_t) (settleSamples + n);
        // The half-sample offset keeps the window symmetric: 4 samples give about 0.15, 0.85,
        // 0.85, 0.15.
        const auto window = 0.5 - 0.5 * std::cos (twoPi * (n + 0.5) / measureSamples);
        const auto e = std::polar (window, -w * (settleSamples + n));
        in += (double) input[i] * e;
        out += (double) output[i] * e;
    }

    // Window gain and cosine amplitude are common to both sums and cancel here.
    return out / in;
}

std::complex<double> sineResponse (const SampleProcess& process, double frequency, double sampleRate, int settleSamples, int measureSamples)
{
    return sineResponse (
        [&process] (float* samples, int numSamples)
        {
            for (int n = 0; n < numSamples; ++n)
                samples[n] = process (samples[n]);
        },
        frequency,
        sampleRate,
        settleSamples,
        measureSamples);
}

int samplesForCycles (double frequency, double sampleRate, double cycles)
{
    // Written as a negation so that NaN takes this branch too, along with DC, which has no period.
    if (! (frequency > 0.0))
        return 4096;

    // 64 cycles of 100 Hz at 48000 Hz need 30720 samples; at 1000 Hz the 3072 are raised to 4096.
    return std::max (4096, (int) std::ceil (cycles * sampleRate / frequency));
}

double magnitudeDb (std::complex<double> response)
{
    // The floor keeps a zero response finite, at -600 dB.
    return 20.0 * std::log10 (std::max (std::abs (response), 1.0e-30));
}

double rms (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int n = 0; n < numSamples; ++n)
        sum += (double) samples[n] * samples[n];

    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

} // namespace measure
