/*
 * Times one second of mono audio converted from 48 kHz to 44.1 kHz by ResamplingAudioSource and by
 * libsoxr, both fed the same sine. Each resampler is created and configured once, outside the
 * timed loop, so its state carries over between iterations. The first is pulled for output blocks;
 * the second is pushed input blocks. Both count output samples as items, so their rates compare
 * directly.
 */
#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <vector>

#include "varo/dsp_extra/ResamplingAudioSource.h"

using juce::varo::ResamplingAudioSource;

namespace
{
constexpr double inRate = 48000.0, outRate = 44100.0;
constexpr int outBlock = 441; // 10 ms

std::vector<float> tone()
{
    std::vector<float> x ((size_t) inRate);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::sin (0.0731f * (float) i);
    return x;
}
} // namespace

// One second of mono 48 kHz audio to 44.1 kHz in 10 ms blocks, the resampler
// streaming across iterations.
static void BM_Resampler_OneSecond48To44k (benchmark::State& state)
{
    const auto input = tone();
    juce::AudioBuffer<float> source (1, (int) input.size());
    source.copyFrom (0, 0, input.data(), (int) input.size());

    // The memory source reads the buffer without copying it, so source must outlive the resampler;
    // it loops, so the input never runs dry.
    ResamplingAudioSource resampler (new juce::MemoryAudioSource (source, false, true), true, 1);
    // Input samples per output sample, about 1.088: a block of 441 output samples uses about 480
    // input samples.
    resampler.setResamplingRatio (inRate / outRate);
    resampler.setInterpolationType ((int) state.range (0));
    resampler.prepareToPlay (outBlock, outRate);

    juce::AudioBuffer<float> out (1, outBlock);

    for (auto _ : state)
    {
        for (int block = 0; block < 100; ++block)
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        benchmark::DoNotOptimize (out.getReadPointer (0)[0]);
    }

    state.SetItemsProcessed (state.iterations() * (int64_t) outRate);
}

// The same conversion through libsoxr: quick (cubic), low and high quality
// stand beside linear, Lagrange and the sinc.
static void BM_Libsoxr_OneSecond48To44k (benchmark::State& state)
{
    const auto input = tone();
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec ((unsigned long) state.range (0), 0);
    soxr_error_t error = nullptr;
    auto* soxr = soxr_create (inRate, outRate, 1, &error, &io, &quality, nullptr);

    // 480 input samples make about 441 output samples; twice that leaves room for uneven delivery.
    std::vector<float> out (outBlock * 2);
    constexpr size_t inBlock = 480;

    for (auto _ : state)
    {
        // 48000 / 480 is exactly 100, so the last block ends at the end of the input.
        for (size_t start = 0; start < input.size(); start += inBlock)
        {
            size_t used = 0, made = 0;
            soxr_process (soxr, input.data() + start, inBlock, &used, out.data(), out.size(), &made);
        }
        benchmark::DoNotOptimize (out[0]);
    }

    soxr_delete (soxr);
    state.SetItemsProcessed (state.iterations() * (int64_t) outRate);
}

BENCHMARK (BM_Resampler_OneSecond48To44k)->ArgName ("interpolation")->Arg (ResamplingAudioSource::linear)->Arg (ResamplingAudioSource::lagrange)->Arg (ResamplingAudioSource::windowedSinc)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Libsoxr_OneSecond48To44k)->ArgName ("quality")->Arg (SOXR_QQ)->Arg (SOXR_LQ)->Arg (SOXR_HQ)->Unit (benchmark::kMillisecond);
