/*
 * Runs one benchmark body over every combination of four shapes, two orders and tables off or on,
 * 4 x 2 x 2 = 16 runs. makeShape turns the first argument into an object, and the rest works
 * through the common base class.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "varo/dsp_extra/ADAAAtanWaveshaper.h"
#include "varo/dsp_extra/ADAAErfWaveshaper.h"
#include "varo/dsp_extra/ADAAHardClipWaveshaper.h"
#include "varo/dsp_extra/ADAATanhWaveshaper.h"

using namespace juce::varo;

namespace
{
// The indices must match the shape numbers in the registration below; any value other than 0 to 2,
// so also 3, gives the hard clip.
std::unique_ptr<ADAAWaveshapers> makeShape (int index)
{
    switch (index)
    {
        case 0:
            return std::make_unique<ADAAAtanWaveshaper>();
        case 1:
            return std::make_unique<ADAAErfWaveshaper>();
        case 2:
            return std::make_unique<ADAATanhWaveshaper>();
        default:
            return std::make_unique<ADAAHardClipWaveshaper>();
    }
}
} // namespace

// One second of a 48 kHz sine driven to 10, per shape (atan, erf, tanh, hard
// clip) and ADAA order, with the closed forms or with Hermite tables of 4096
// points over [-12, 12].
static void BM_ADAAWaveshaper_OneSecond (benchmark::State& state)
{
    auto shape = makeShape ((int) state.range (0));
    shape->setOrder ((int) state.range (1));
    // The table range of 12 either way contains the sine's peak of 10.
    if (state.range (2) != 0)
        shape->initLookupTable (ADAAWaveshapers::hermiteTable, 4096, -12.0f, 12.0f);
    shape->resetState();

    std::vector<float> input (48000), block (48000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 10.0f * std::sin (0.327f * (float) i);

    for (auto _ : state)
    {
        // process works in place, so without this copy each pass would shape the previous output.
        // The copy is part of the measured time.
        block = input;
        shape->process (block.data(), (int) block.size());
        benchmark::DoNotOptimize (block[0]);
    }

    state.SetItemsProcessed (state.iterations() * (int64_t) input.size());
}

BENCHMARK (BM_ADAAWaveshaper_OneSecond)->ArgNames ({ "shape", "order", "tables" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
