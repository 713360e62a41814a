#pragma once

#include <complex>
#include <functional>

/** Small helpers for measuring a processor's response from audio. */
namespace measure
{

/** Processes a run of samples in place. */
using BlockProcess = std::function<void (float* samples, int numSamples)>;

/** Processes one sample. */
using SampleProcess = std::function<float (float)>;

/** Complex steady-state response at one frequency. A unit cosine (so DC and
    Nyquist work too) runs through the process for settleSamples; then the
    next measureSamples of input and output are each correlated with a
    Hann-windowed complex exponential at the frequency, and their ratio is
    returned: magnitude = gain, argument = phase shift in radians. Choose
    settleSamples beyond the ring-down and measureSamples over many periods.
*/
std::complex<double> sineResponse (const BlockProcess& process, double frequency, double sampleRate, int settleSamples, int measureSamples);

std::complex<double> sineResponse (const SampleProcess& process, double frequency, double sampleRate, int settleSamples, int measureSamples);

/** A measuring length covering at least `cycles` periods (and 4096 samples). */
int samplesForCycles (double frequency, double sampleRate, double cycles = 64.0);

/** 20 log10 |response|. */
double magnitudeDb (std::complex<double> response);

/** RMS of a run of samples. */
double rms (const float* samples, int numSamples);

} // namespace measure
