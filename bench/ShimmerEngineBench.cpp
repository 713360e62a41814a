#include "plugin/engine/AllpassDiffuser.h"
#include "plugin/engine/ShimmerReverb.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

/** The engine and diffuser as the processor sets them up for a new instance:
    DECAY 50 %, TONE 0 %, SHIMMER 10 %, DELAY 1800 ms, PITCH +10, ENGINE Blue,
    CHAOS 0 %.
*/
struct ProductEngine
{
    explicit ProductEngine (double sampleRate = benchRate)
        : rate (sampleRate)
    {
        engine->setInputDiffusion1 (0.64f);
        engine->setInputDiffusion2 (0.77f);
        engine->setDecayDiffusion1 (0.8f);
        engine->setDecayDiffusion2 (0.8f);
        engine->setDecay (0.75f);
        engine->setDamping (0.0f);
        engine->setToneAmount (0.5f);
        engine->setShimmerAmount (0.095f);
        engine->setShimmerDelayMs (1800.0f);
        engine->setPitchSemitones (10.0f);
        engine->setShimmerLowPass (20000.0f);
        engine->setShimmerHighPass (30.0f);
        engine->setModeFlags (2);
        engine->setBandwidth (0.5f);
        engine->setShimmerDiffusion (0.6f);
        engine->setShortDelayAmount (0.0f);
        engine->setFrozen (false);
        engine->setModulationRate (1.0f);
        engine->setModulationDepth (0.05f);

        diffuser->setFeedback (0.35f);
        diffuser->setBaseDelaySeconds (0.5f);
        diffuser->setStageCount (6);

        engine->prepare (rate, benchBlock);
        diffuser->prepare (rate, benchBlock);
    }

    /** CHAOS 100 %: the processor's engine values for it, the tank frozen after
        a second of the input so that it loops a full memory.
    */
    void setChaosDrone (juce::Random& random)
    {
        engine->setShimmerDiffusion (0.92f);
        engine->setShortDelayAmount (1.0f);
        engine->setModulationRate (3.0f);
        engine->setModulationDepth (0.15f);

        for (int b = 0; b < (int) (rate / benchBlock); ++b)
            processBlock (random);

        engine->setFrozen (true);
    }

    void fillBlock (juce::Random& random)
    {
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.25f * (2.0f * random.nextFloat() - 1.0f);
    }

    juce::dsp::AudioBlock<float> getBlock()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return { pointers, 2, left.size() };
    }

    void processBlock (juce::Random& random)
    {
        fillBlock (random);
        auto block = getBlock();
        diffuser->process (block);
        engine->process (block);
    }

    double rate;
    float* pointers[2] = {};
    std::unique_ptr<ShimmerReverb> engine = std::make_unique<ShimmerReverb>();
    std::unique_ptr<AllpassDiffuser> diffuser = std::make_unique<AllpassDiffuser>();
    std::vector<float> left = std::vector<float> ((size_t) benchBlock), right = left;
};

size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

// One second of 48 kHz stereo through the diffuser and the engine; the time per
// iteration is the share of one core the engine takes (1 s = 100 %).
static void BM_ShimmerEngineSecondAt48k (benchmark::State& state)
{
    ProductEngine product;
    juce::Random random (1);
    const int blocksPerSecond = (int) (benchRate / benchBlock);

    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
            product.processBlock (random);

    state.SetItemsProcessed (state.iterations() * blocksPerSecond * benchBlock);
    state.counters["core_percent"] = benchmark::Counter ((double) state.iterations() / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ShimmerEngineSecondAt48k)->Unit (benchmark::kMillisecond);

namespace
{
enum class Part
{
    engine,
    diffuser
};

// One second of stereo through one part alone at the rate given by the first
// argument; the second argument 1 is the CHAOS 100 % drone (frozen tank). The
// input is made beforehand; only its copy into the block (some 0.1 us) is timed
// with the part.
void runPartAlone (benchmark::State& state, Part part)
{
    ProductEngine product ((double) state.range (0));
    juce::Random random (1);

    if (state.range (1) == 1)
        product.setChaosDrone (random);

    const int blocksPerSecond = (int) (product.rate / benchBlock);
    std::vector<std::vector<float>> inputs ((size_t) blocksPerSecond);

    for (auto& input : inputs)
    {
        product.fillBlock (random);
        input = product.left;
    }

    for (auto _ : state)
        for (auto& input : inputs)
        {
            std::copy (input.begin(), input.end(), product.left.begin());
            std::copy (input.begin(), input.end(), product.right.begin());
            auto block = product.getBlock();

            if (part == Part::engine)
                product.engine->process (block);
            else
                product.diffuser->process (block);
        }

    state.counters["core_percent"] = benchmark::Counter ((double) state.iterations() / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_EngineAloneSecond (benchmark::State& state) { runPartAlone (state, Part::engine); }
BENCHMARK (BM_EngineAloneSecond)->Unit (benchmark::kMillisecond)->ArgNames ({ "rate", "chaos_drone" })->Args ({ 48000, 0 })->Args ({ 96000, 0 })->Args ({ 48000, 1 });

static void BM_DiffuserAloneSecond (benchmark::State& state) { runPartAlone (state, Part::diffuser); }
BENCHMARK (BM_DiffuserAloneSecond)->Unit (benchmark::kMillisecond)->ArgNames ({ "rate", "chaos_drone" })->Args ({ 48000, 0 })->Args ({ 96000, 0 });

// Heap held by one engine and its diffuser once prepared at 48 kHz (target 40 MB).
static void BM_ShimmerEngineMemoryAt48k (benchmark::State& state)
{
    size_t bytes = 0;

    for (auto _ : state)
    {
        const auto before = heapInUse();
        auto product = std::make_unique<ProductEngine>();
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize (product.get());
    }

    state.counters["megabytes"] = (double) bytes / (1024.0 * 1024.0);
    state.counters["within_40MB"] = bytes <= (size_t) 40 * 1024 * 1024 ? 1.0 : 0.0;
}
BENCHMARK (BM_ShimmerEngineMemoryAt48k)->Unit (benchmark::kMillisecond)->Iterations (3);

// A panic clear of all DSP state (engine and diffuser) after the tank has run,
// as the processor does it on the audio thread (target 1 ms).
static void BM_ShimmerEngineClearAt48k (benchmark::State& state)
{
    ProductEngine product;
    juce::Random random (2);

    for (int b = 0; b < 100; ++b)
        product.processBlock (random);

    for (auto _ : state)
    {
        state.PauseTiming();
        product.processBlock (random);
        state.ResumeTiming();

        product.engine->reset();
        product.diffuser->reset();
    }
}
BENCHMARK (BM_ShimmerEngineClearAt48k)->Unit (benchmark::kMicrosecond);
