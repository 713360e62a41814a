#include <benchmark/benchmark.h>

#include "plugin/processor/MarivelMarivelAudioProcessor.h"
#include "tests/support/StereoLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <ctime>
#include <malloc.h>

// The plug-in as a host runs it: the built VST3 ($MARIVEL_VST3, else the
// bundle beside this build), loaded through JUCE's VST3 hosting.
namespace
{
juce::File findBundle()
{
    auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("MARIVEL_VST3", {});
    if (fromEnvironment.isNotEmpty())
        return juce::File (fromEnvironment);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("MarivelMarivel_artefacts/Release/VST3/Marivel Marivel.vst3");
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, findBundle().getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin != nullptr)
    {
        setStereoLayout (*plugin, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
    }
    return plugin;
}

/** Quiet noise, a few seconds of it, copied block by block. */
juce::AudioBuffer<float> makeInput (int numSamples)
{
    juce::Random random (1);
    juce::AudioBuffer<float> input (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f));
    return input;
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

void copyBlock (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& input, int index)
{
    const auto start = (index * block.getNumSamples()) % (input.getNumSamples() - block.getNumSamples());
    for (int c = 0; c < 2; ++c)
        block.copyFrom (c, 0, input, c, start, block.getNumSamples());
}
} // namespace

namespace
{
/** Sets a hosted parameter by its name from a text in real units. */
void setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            p->setValueNotifyingHost (p->getValueForText (text));
}

enum class Setting
{
    initial,
    chaosDrone
};

/** The plug-in loaded and prepared at the setting. The CHAOS 100 % drone gets a
    second at CHAOS 80 % first, so that the frozen tank loops a full memory.
*/
std::unique_ptr<juce::AudioPluginInstance> loadAt (double rate, int block, Setting setting, const juce::AudioBuffer<float>& input)
{
    auto plugin = loadPlugin (rate, block);

    if (plugin == nullptr || setting == Setting::initial)
        return plugin;

    setParameter (*plugin, "Exciter", "-100");
    setParameter (*plugin, "Chaos", "80");

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int b = 0; b < (int) rate / block; ++b)
    {
        copyBlock (buffer, input, b);
        plugin->processBlock (buffer, midi);
    }

    setParameter (*plugin, "Chaos", "100");
    return plugin;
}

// Stereo, block 512, one thread, 4 s of audio per iteration, at the rate of the
// first argument and the setting of the second. share_of_core is the CPU time
// per second of audio (target: 0.02 at 48 kHz and the initial settings).
void runPluginShareOfCore (benchmark::State& state, double rate, Setting setting)
{
    constexpr int block = 512;
    const auto input = makeInput ((int) rate * 4);
    auto plugin = loadAt (rate, block, setting, input);
    if (plugin == nullptr)
    {
        state.SkipWithError ("no VST3 bundle; set MARIVEL_VST3");
        return;
    }

    const auto blocksPerIteration = (int) (rate * 4.0) / block;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (auto _ : state)
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            copyBlock (buffer, input, b);
            plugin->processBlock (buffer, midi);
        }

    const auto audioSeconds = (double) state.iterations() * blocksPerIteration * block / rate;
    state.counters["share_of_core"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    plugin->releaseResources();
}

// The slowest of many 64-sample blocks (4 s of audio per iteration), against the
// time a block lasts.
void runPluginWorstBlock (benchmark::State& state, double rate, Setting setting)
{
    constexpr int block = 64;
    const auto input = makeInput ((int) rate * 4);
    auto plugin = loadAt (rate, block, setting, input);
    if (plugin == nullptr)
    {
        state.SkipWithError ("no VST3 bundle; set MARIVEL_VST3");
        return;
    }

    const auto blocksPerIteration = (int) (rate * 4.0) / block;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double worst = 0.0, worstCpu = 0.0;

    for (auto _ : state)
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            copyBlock (buffer, input, b);
            const auto cpuStart = threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            plugin->processBlock (buffer, midi);
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            worst = std::max (worst, seconds);
            worstCpu = std::max (worstCpu, threadCpuSeconds() - cpuStart);
        }

    state.counters["worst_block_us"] = worst * 1.0e6;
    state.counters["worst_share_of_block"] = worst / (block / rate);
    // The thread's own CPU time leaves out the time a busy machine takes the core away.
    state.counters["worst_block_cpu_us"] = worstCpu * 1.0e6;
    plugin->releaseResources();
}
} // namespace

// Initial settings, 48 kHz stereo, block 512, one thread (target: 2 % of a core).
static void BM_PluginViaVST3_48kStereoBlock512 (benchmark::State& state) { runPluginShareOfCore (state, 48000.0, Setting::initial); }
BENCHMARK (BM_PluginViaVST3_48kStereoBlock512)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_PluginViaVST3_96kStereoBlock512 (benchmark::State& state) { runPluginShareOfCore (state, 96000.0, Setting::initial); }
BENCHMARK (BM_PluginViaVST3_96kStereoBlock512)->Unit (benchmark::kMillisecond)->UseRealTime();

// CHAOS 100 % with the drone at EXCIT -100 %: the frozen tank.
static void BM_PluginViaVST3_ChaosDrone48kStereoBlock512 (benchmark::State& state) { runPluginShareOfCore (state, 48000.0, Setting::chaosDrone); }
BENCHMARK (BM_PluginViaVST3_ChaosDrone48kStereoBlock512)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_PluginViaVST3_WorstBlockAt64 (benchmark::State& state) { runPluginWorstBlock (state, 48000.0, Setting::initial); }
BENCHMARK (BM_PluginViaVST3_WorstBlockAt64)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_PluginViaVST3_WorstBlockAt64_96k (benchmark::State& state) { runPluginWorstBlock (state, 96000.0, Setting::initial); }
BENCHMARK (BM_PluginViaVST3_WorstBlockAt64_96k)->Unit (benchmark::kMillisecond)->Iterations (3);

static void BM_PluginViaVST3_WorstBlockAt64_ChaosDrone (benchmark::State& state) { runPluginWorstBlock (state, 48000.0, Setting::chaosDrone); }
BENCHMARK (BM_PluginViaVST3_WorstBlockAt64_ChaosDrone)->Unit (benchmark::kMillisecond)->Iterations (3);

// Heap held by one instance after prepareToPlay at 48 kHz (target: 48 MB).
static void BM_ProcessorMemoryAfterPrepare48k (benchmark::State& state)
{
    double megabytes = 0.0;

    for (auto _ : state)
    {
        const auto before = mallinfo2();
        auto processor = std::make_unique<MarivelMarivelAudioProcessor>();
        setStereoLayout (*processor, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        const auto after = mallinfo2();
        megabytes = (double) ((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd)) / (1024.0 * 1024.0);
        processor.reset();
    }

    state.counters["MB_per_instance"] = megabytes;
}
BENCHMARK (BM_ProcessorMemoryAfterPrepare48k)->Unit (benchmark::kMillisecond)->Iterations (1);

// The panic: every tail and filter state cleared at 48 kHz (target: 1 ms).
static void BM_ProcessorClearState48k (benchmark::State& state)
{
    MarivelMarivelAudioProcessor processor;
    setStereoLayout (processor, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    for (auto _ : state)
        processor.clearState();
}
BENCHMARK (BM_ProcessorClearState48k)->Unit (benchmark::kMicrosecond);

#if JUCE_PLUGINHOST_LV2
namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& uri, double sampleRate, int blockSize)
{
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin != nullptr)
    {
        setStereoLayout (*plugin, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
    }
    return plugin;
}

/** Seconds of processing per second of audio, over the given blocks. */
double shareOfCore (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    for (int b = 0; b < numBlocks; ++b)
    {
        copyBlock (buffer, input, b);
        const auto start = std::chrono::steady_clock::now();
        plugin.processBlock (buffer, midi);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    return seconds / (numBlocks * blockSize / 48000.0);
}
} // namespace

// Our plug-in against two reference plug-ins of the system, hosted alike
// (48 kHz stereo, block 512, one thread): Dragonfly Plate at its defaults and
// Rubber Band's pitch shifter an octave up. Targets: at most 5x the plate,
// at most 1/5 of the pitch shifter.
static void BM_PluginAgainstLv2References (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = 375;
    auto ours = loadPlugin (rate, block);
    auto plate = loadLv2 ("urn:dragonfly:plate", rate, block);
    auto shifter = loadLv2 ("http://breakfastquay.com/rdf/lv2-rubberband#stereo", rate, block);

    if (ours == nullptr || plate == nullptr || shifter == nullptr)
    {
        state.SkipWithError ("needs the VST3 and the Debian packages dragonfly-reverb-lv2 and rubberband-lv2");
        return;
    }

    juce::String pitch = "not found";
    for (auto* p : shifter->getParameters())
        if (p->getName (100) == "Semitones")
        {
            p->setValueNotifyingHost (p->getValueForText ("12"));
            pitch = p->getCurrentValueAsText();
        }
    state.SetLabel ("Rubber Band semitones " + pitch.toStdString());

    const auto input = makeInput (48000 * 4);
    double oursShare = 0.0, plateShare = 0.0, shifterShare = 0.0;

    for (auto _ : state)
    {
        oursShare += shareOfCore (*ours, input, block, blocks);
        plateShare += shareOfCore (*plate, input, block, blocks);
        shifterShare += shareOfCore (*shifter, input, block, blocks);
    }

    // A reference that produced nothing was not really processing.
    for (auto* plugin : { plate.get(), shifter.get() })
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        float loudest = 0.0f;
        for (int b = 0; b < 200; ++b)
        {
            copyBlock (buffer, input, b);
            plugin->processBlock (buffer, midi);
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, block));
        }
        if (loudest == 0.0f)
            state.SkipWithError ("a reference plug-in gave silence");
    }

    const auto n = (double) state.iterations();
    state.counters["ours_share"] = oursShare / n;
    state.counters["plate_share"] = plateShare / n;
    state.counters["rubberband_share"] = shifterShare / n;
    state.counters["ours_per_plate"] = oursShare / plateShare;
    state.counters["ours_per_rubberband"] = oursShare / shifterShare;
}
BENCHMARK (BM_PluginAgainstLv2References)->Unit (benchmark::kMillisecond)->Iterations (3);
#endif
