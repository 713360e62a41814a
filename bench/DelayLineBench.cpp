/*
 * Compares the cost of DelayLine and DelayLineSlew under different interpolation types by
 * instantiating one benchmark template per line type. Signal and delay curve are computed before
 * timing, so the loop holds little more than the line's own work. The line is prepared once and
 * carries its contents from one iteration into the next.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "varo/dsp/DelayLine.h"
#include "varo/dsp/DelayLineSlew.h"

using namespace juce::varo;

// One second of 48 kHz stereo through one line, push and pop per sample, with
// the delay moving every sample (as under modulation); the time per iteration
// is the cost per line and second of audio.
template <typename Line>
static void BM_DelayLine_OneSecondStereoAt48k (benchmark::State& state)
{
    constexpr int sampleRate = 48000;
    // The capacity has to stay above the longest delay requested below, 1016 samples.
    Line line (20000);
    line.prepare (sampleRate, 512, 2);

    std::vector<float> input (sampleRate), delays (sampleRate);
    for (int i = 0; i < sampleRate; ++i)
    {
        input[(size_t) i] = 0.5f * std::sin (0.0576f * (float) i);
        // Swings between 984 and 1016 samples, about one full cycle over the 48000 samples, so
        // most reads fall between two samples.
        delays[(size_t) i] = 1000.0f + 16.0f * std::sin (0.000131f * (float) i);
    }

    for (auto _ : state)
    {
        float sum = 0;
        for (int i = 0; i < sampleRate; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                line.pushSample (ch, input[(size_t) i]);
                sum += line.popSample (ch, delays[(size_t) i]);
            }
        // Using the sum of all popped samples keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize (sum);
    }

    state.SetItemsProcessed (state.iterations() * sampleRate * 2);
}

BENCHMARK_TEMPLATE (BM_DelayLine_OneSecondStereoAt48k, DelayLine<float, DelayLineInterpolationTypes::None>)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_DelayLine_OneSecondStereoAt48k, DelayLine<float, DelayLineInterpolationTypes::Linear>)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_DelayLine_OneSecondStereoAt48k, DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd>)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_DelayLine_OneSecondStereoAt48k, DelayLine<float, DelayLineInterpolationTypes::Thiran>)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_DelayLine_OneSecondStereoAt48k, DelayLineSlew<float, DelayLineInterpolationTypes::Linear>)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_DelayLine_OneSecondStereoAt48k, DelayLineSlew<float, DelayLineInterpolationTypes::Lagrange3rd>)->Unit (benchmark::kMillisecond);
