#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <vector>

#include "varo/dsp_extra/LoudnessMeter.h"

namespace
{
constexpr int sampleRate = 48000, channels = 2, block = 512;

juce::AudioBuffer<float> noise()
{
    juce::AudioBuffer<float> buffer (channels, sampleRate);
    juce::Random random (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < sampleRate; ++i)
            buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
    return buffer;
}
} // namespace

// One second of stereo noise at 48 kHz in 512-sample blocks, momentary,
// short-term and integrated loudness; items are samples per channel, so the
// time per item is the cost per sample and channel.
static void BM_LoudnessMeter_OneSecondStereo (benchmark::State& state)
{
    const auto input = noise();
    juce::varo::LoudnessMeter meter;
    meter.prepare (sampleRate, block, channels);

    for (auto _ : state)
    {
        for (int start = 0; start < sampleRate; start += block)
            meter.process (juce::dsp::AudioBlock<const float> (input).getSubBlock ((size_t) start, (size_t) juce::jmin (block, sampleRate - start)));
        benchmark::DoNotOptimize (meter.getIntegratedLoudness());
    }

    state.SetItemsProcessed (state.iterations() * sampleRate * channels);
}

// libebur128 on the same audio, interleaved as it takes it.
static void BM_Libebur128_OneSecondStereo (benchmark::State& state)
{
    const auto input = noise();
    const bool readEverySubBlock = state.range (0) != 0;
    std::vector<float> interleaved ((size_t) (sampleRate * channels));
    for (int i = 0; i < sampleRate; ++i)
        for (int ch = 0; ch < channels; ++ch)
            interleaved[(size_t) (i * channels + ch)] = input.getSample (ch, i);

    // Its histogram mode, as ours: the default block list grows with every run.
    auto* meter = ebur128_init (channels, sampleRate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);

    for (auto _ : state)
    {
        for (int start = 0; start < sampleRate; start += block)
        {
            ebur128_add_frames_float (meter, interleaved.data() + start * channels, (size_t) juce::jmin (block, sampleRate - start));

            // With the argument set, read as often as our meter publishes (every
            // sub-block of about 1600 samples); it sums its windows on each read.
            if (readEverySubBlock && (start / block) % 3 == 0)
            {
                double m = 0, s = 0;
                ebur128_loudness_momentary (meter, &m);
                ebur128_loudness_shortterm (meter, &s);
                benchmark::DoNotOptimize (m + s);
            }
        }

        double integrated = 0;
        ebur128_loudness_global (meter, &integrated);
        benchmark::DoNotOptimize (integrated);
    }

    ebur128_destroy (&meter);
    state.SetItemsProcessed (state.iterations() * sampleRate * channels);
}

BENCHMARK (BM_LoudnessMeter_OneSecondStereo)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Libebur128_OneSecondStereo)->ArgName ("readMS")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
