#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "varo/dsp/PhaseVocoderPitchShifter.h"

// One second of 48 kHz audio through the shifter at the shimmer engine's
// settings (2048 points, overlap 8, an octave up): the time per iteration is
// the cost per second of audio.
static void BM_PitchShifter_OneSecondAt48k (benchmark::State& state)
{
    constexpr int sampleRate = 48000;
    PhaseVocoderPitchShifter shifter;
    shifter.setFFTSize (2048);
    shifter.setParameters (2.0f, 8, sampleRate, 0.0f, 0.0f, 0.25f);
    shifter.reset();

    std::vector<float> input (sampleRate), output (sampleRate);
    for (int i = 0; i < sampleRate; ++i)
        input[(size_t) i] = 0.5f * std::sin (2.0f * 3.14159265f * 440.0f * (float) i / (float) sampleRate);

    for (auto _ : state)
    {
        for (int i = 0; i < sampleRate; ++i)
            shifter.processSample (&input[(size_t) i], &output[(size_t) i]);
        benchmark::DoNotOptimize (output.data());
    }

    state.SetItemsProcessed (state.iterations() * sampleRate);
    // Elapsed time over iterations / 100: the share of one core that real time takes, in percent.
    state.counters["percent_of_one_core"] = benchmark::Counter ((double) state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_PitchShifter_OneSecondAt48k)->Unit (benchmark::kMillisecond);
