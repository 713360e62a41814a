/*
 * Times a forward and inverse real FFT round trip on noise, for the project's FFT at two
 * maximumPriority values and for FFTW. Each round trip leaves its result in the buffer that the
 * next one starts from, so the scaling must cancel out or the signal would grow with every
 * iteration.
 */
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

#include "varo/dsp/FFT.h"

// A real forward transform (non-negative bins) and its inverse, the pair a
// spectral processor runs per frame.

namespace
{
std::vector<float> noise (int length)
{
    std::mt19937 generator (1);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> signal ((size_t) length);
    for (auto& x : signal)
        x = distribution (generator);
    return signal;
}

void realForwardInverse (benchmark::State& state, int maximumPriority)
{
    const int order = (int) state.range (0), n = 1 << order;
    juce::varo::FFT fft (order, maximumPriority);
    // Both transforms work in place on this one array of 2 n floats, twice the transform length.
    auto data = noise (2 * n);

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        // Together these two make the compiler treat the buffer as read and changed, so no
        // transform can be dropped.
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * n);
}

void BM_RealFFT_Ours (benchmark::State& state) { realForwardInverse (state, 2); }
void BM_RealFFT_Fallback (benchmark::State& state) { realForwardInverse (state, -1); }

void BM_RealFFT_FFTW (benchmark::State& state)
{
    const int n = 1 << (int) state.range (0);
    // FFTW's allocators give memory aligned for its SIMD code, to be released with fftwf_free. A
    // real signal of n samples needs only n / 2 + 1 bins: 1025 for 2048.
    auto* samples = fftwf_alloc_real ((size_t) n);
    auto* bins = fftwf_alloc_complex ((size_t) n / 2 + 1);

    auto forward = fftwf_plan_dft_r2c_1d (n, samples, bins, FFTW_MEASURE);
    auto inverse = fftwf_plan_dft_c2r_1d (n, bins, samples, FFTW_MEASURE);

    // Planning with FFTW_MEASURE overwrites the arrays: fill them afterwards.
    const auto input = noise (n);
    std::copy (input.begin(), input.end(), samples);
    // FFTW does not scale, so forward plus inverse multiplies the signal by n.
    const float scale = 1.0f / (float) n;

    for (auto _ : state)
    {
        fftwf_execute (forward);
        // This may overwrite bins, which does no harm because the forward transform refills them
        // each time.
        fftwf_execute (inverse);
        // Keeps the signal bounded as our inverse does with its 1/N; cheap next to the transforms.
        for (int i = 0; i < n; ++i)
            samples[i] *= scale;
        benchmark::DoNotOptimize (samples);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * n);
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (samples);
    fftwf_free (bins);
}
} // namespace

// Orders 11 and 12 are 2048 and 4096 points; keep them alike in all three so the results stay
// comparable.
BENCHMARK (BM_RealFFT_Ours)->Arg (11)->Arg (12);
BENCHMARK (BM_RealFFT_FFTW)->Arg (11)->Arg (12);
BENCHMARK (BM_RealFFT_Fallback)->Arg (11)->Arg (12);
