/*
 * Measures the cost of a stereo convolution in several engines that get the same noise and the
 * same responses, and the slowest callback while responses are being exchanged. Each engine
 * benchmark builds and loads its convolver before timing, then hands runSeconds a callable that
 * works on one block in place. Block and response sizes come from sizes, applied at registration,
 * and are read back through state.range in the same order. The swap benchmark stands apart: it
 * keeps real-time pace while a second thread does the loading.
 */
#include "varo/dsp_extra/PartitionedConvolution.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// 48 kHz stereo (each channel through its own response) for one second of
// audio per iteration, in blocks of 64, 256 and 1024 (and 512, the target's),
// with responses of 0.1 s, 2 s and 10 s: ours as a processor gets it (head and
// tail on the audio thread) and uniform, beside juce::dsp::Convolution (its
// default, uniform, and non-uniform with the same head) and zita-convolver
// (which runs its later partitions on threads of its own). Process CPU time
// counts every thread: cpu_per_audio_second is the share of a core.

namespace
{
// The same rate twice, as a double for preparing and loading and as an int for counting samples;
// change both together.
constexpr double rate = 48000.0;
constexpr int secondOfAudio = 48000;

juce::AudioBuffer<float> decayingNoise (int length, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.05f * (2.0f * random.nextFloat() - 1.0f) * std::exp (-6.9f * (float) i / (float) length));
    return buffer;
}

juce::AudioBuffer<float> input (int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Tenths keep the benchmark argument an integer: 1 gives 4800 samples, 20 gives 96000 and 100
// gives 480000.
int lengthOf (int64_t tenthsOfASecond) { return (int) (tenthsOfASecond * secondOfAudio / 10); }

// An inverted rate is time divided by iterations, and an iteration is one second of audio: 10
// iterations in 0.5 s of CPU time give 0.05.
void reportShare (benchmark::State& state)
{
    state.counters["cpu_per_audio_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Runs one second of audio per iteration through process (block). */
template <typename Process>
void runSeconds (benchmark::State& state, int blockSize, Process&& process)
{
    auto buffer = input (blockSize);
    for (auto _ : state)
    {
        // Only whole blocks are run, so the second is rounded up: 64 fits exactly in 750 blocks,
        // whereas 256 takes 188 blocks, or 48128 samples.
        for (int done = 0; done < secondOfAudio; done += blockSize)
        {
            process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    reportShare (state);
}

void ours (benchmark::State& state, int headSize, int mode)
{
    const auto blockSize = (int) state.range (0);
    juce::varo::PartitionedConvolution convolution (headSize, mode);
    convolution.loadImpulseResponse (decayingNoise (lengthOf (state.range (1)), 1), rate);
    convolution.prepare ({ rate, (juce::uint32) blockSize, 2 });

    runSeconds (state, blockSize, [&] (juce::AudioBuffer<float>& buffer)
                {
                    juce::dsp::AudioBlock<float> block (buffer);
                    convolution.process (juce::dsp::ProcessContextReplacing<float> (block)); });
}

void juceConvolution (benchmark::State& state, std::unique_ptr<juce::dsp::Convolution> convolution)
{
    const auto blockSize = (int) state.range (0);
    const auto length = lengthOf (state.range (1));
    convolution->prepare ({ rate, (juce::uint32) blockSize, 2 });
    // Trimming stays off because the wait below compares the loaded size with length; a trimmed
    // response would never match. Without normalising, the gain stays that of the response the
    // other engines get.
    convolution->loadImpulseResponse (decayingNoise (length, 1), rate, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    // It loads on a thread of its own and fades the new response in while processing.
    auto buffer = input (blockSize);
    // The deadline turns a load that never arrives into a reported error instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (convolution->getCurrentIRSize() != length && std::chrono::steady_clock::now() < deadline)
    {
        // Blocks have to be processed during the wait, since it is process that takes over the
        // newly loaded engine.
        juce::dsp::AudioBlock<float> block (buffer);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    if (convolution->getCurrentIRSize() != length)
    {
        state.SkipWithError ("juce::dsp::Convolution did not load the response");
        return;
    }
    // One untimed second lets the fade finish, so that its extra work stays out of the
    // measurement.
    for (int i = 0; i < secondOfAudio; i += blockSize)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    runSeconds (state, blockSize, [&] (juce::AudioBuffer<float>& b)
                {
                    juce::dsp::AudioBlock<float> block (b);
                    convolution->process (juce::dsp::ProcessContextReplacing<float> (block)); });
}

void BM_Convolution_Ours (benchmark::State& state)
{
    ours (state, juce::varo::ConvolutionEngineBuilder::defaultHeadSize, juce::varo::ConvolutionEngineBuilder::defaultEngineMode);
}

void BM_Convolution_OursUniform (benchmark::State& state) { ours (state, 0, 3); }

void BM_Convolution_Juce (benchmark::State& state)
{
    juceConvolution (state, std::make_unique<juce::dsp::Convolution>());
}

void BM_Convolution_JuceNonUniform (benchmark::State& state)
{
    juceConvolution (state, std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { juce::varo::ConvolutionEngineBuilder::defaultHeadSize }));
}

void BM_Convolution_Zita (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto length = lengthOf (state.range (1));
    auto response = decayingNoise (length, 1);

    Convproc zita;
    // The first partition may be smaller neither than zita's MINPART nor than the block, hence the
    // max. Inputs 0 and 1 go only to outputs 0 and 1, without cross paths. The calls must come in
    // this order, and the first non-zero result skips the rest.
    if (zita.configure (2, 2, (uint32_t) length, (uint32_t) blockSize, (uint32_t) std::max (blockSize, (int) Convproc::MINPART), Convproc::MAXPART, 0.0f) != 0
        || zita.impdata_create (0, 0, 1, response.getWritePointer (0), 0, length) != 0
        || zita.impdata_create (1, 1, 1, response.getWritePointer (1), 0, length) != 0
        || zita.start_process (0, SCHED_OTHER) != 0)
    {
        state.SkipWithError ("zita-convolver refused the configuration");
        return;
    }

    runSeconds (state, blockSize, [&] (juce::AudioBuffer<float>& buffer)
                {
                    // zita works in buffers of its own, and its position in them moves, so the
                    // pointers are fetched anew for every block.
                    for (int ch = 0; ch < 2; ++ch)
                        std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize, zita.inpdata ((uint32_t) ch));
                    // With true it waits for its partition threads; blocks arrive here faster than
                    // real time, and late partitions would otherwise be left out.
                    zita.process (true);
                    for (int ch = 0; ch < 2; ++ch)
                        std::copy (zita.outdata ((uint32_t) ch), zita.outdata ((uint32_t) ch) + blockSize, buffer.getWritePointer (ch)); });

    // This only asks the threads to stop. They must have ended before cleanup frees the buffers
    // they work on.
    zita.stop_process();
    while (! zita.check_stop())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    zita.cleanup();
}

void sizes (benchmark::internal::Benchmark* b)
{
    // Nine combinations, plus one at block 512 with 2 s; the argument order must match range (0)
    // and range (1) in the benchmarks.
    for (int block : { 64, 256, 1024 })
        for (int tenths : { 1, 20, 100 })
            b->Args ({ block, tenths });
    b->Args ({ 512, 20 });
    b->ArgNames ({ "block", "ir_tenths_s" });
    b->Unit (benchmark::kMillisecond);
    b->MeasureProcessCPUTime();
}

/** The slowest callback while 2 s responses are exchanged every 0.25 s, against the slowest without. */
void BM_Convolution_WorstCallbackDuringSwaps (benchmark::State& state)
{
    constexpr int blockSize = 256;
    const auto swapping = state.range (0) != 0;
    const auto length = lengthOf (20);

    juce::varo::PartitionedConvolution convolution;
    convolution.loadImpulseResponse (decayingNoise (length, 1), rate);
    convolution.prepare ({ rate, blockSize, 2 });

    std::atomic<bool> running { true };
    // Building and loading responses happens here, off the timed thread. Seeds from 2 up make each
    // response differ from the first. The wait is cut into 25 steps of 10 ms so that join returns
    // soon after running is cleared; without swapping the thread ends at once.
    std::thread loader ([&]
                        {
                            for (int i = 0; swapping && running.load(); ++i)
                            {
                                convolution.loadImpulseResponse (decayingNoise (length, 2 + i), rate);
                                for (int wait = 0; wait < 25 && running.load(); ++wait)
                                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                            } });

    auto buffer = input (blockSize);
    std::vector<double> times;
    // The single iteration records 750 callbacks, so push_back never has to reallocate between
    // them.
    times.reserve (200000);
    int exchanges = 0;
    bool wasFading = false;

    // Paced like a host: one block per block period, so the exchanges land while audio runs.
    const auto period = std::chrono::duration<double> (blockSize / rate);
    auto next = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        for (int done = 0; done < 4 * secondOfAudio; done += blockSize)
        {
            // Advancing from the previous target, not from the current time, keeps a late wake-up
            // from shifting all later blocks.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);

            juce::dsp::AudioBlock<float> block (buffer);
            const auto start = std::chrono::steady_clock::now();
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
            times.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());

            // Counts the change from not fading to fading as seen after each callback, so a fade
            // spanning several blocks counts once.
            exchanges += convolution.isCrossfading() && ! wasFading ? 1 : 0;
            wasFading = convolution.isCrossfading();
        }
    }

    // The loader uses this function's locals by reference, so it must be joined before they go out
    // of scope.
    running = false;
    loader.join();

    std::sort (times.begin(), times.end());
    state.counters["worst_us"] = times.back();
    state.counters["p99_9_us"] = times[(size_t) ((double) times.size() * 0.999)];
    state.counters["median_us"] = times[times.size() / 2];
    // The time available to a callback, about 5333 us for 256 samples at 48 kHz, to hold worst_us
    // against.
    state.counters["block_us"] = 1.0e6 * blockSize / rate;
    state.counters["exchanges"] = exchanges;
}
} // namespace

BENCHMARK (BM_Convolution_Ours)->Apply (sizes);
BENCHMARK (BM_Convolution_OursUniform)->Apply (sizes);
BENCHMARK (BM_Convolution_Juce)->Apply (sizes);
BENCHMARK (BM_Convolution_JuceNonUniform)->Apply (sizes);
BENCHMARK (BM_Convolution_Zita)->Apply (sizes);
// One iteration already lasts 4 s because it is paced, and wall time is reported since the thread
// mostly sleeps. Argument 0 is the baseline without exchanges.
BENCHMARK (BM_Convolution_WorstCallbackDuringSwaps)->Arg (0)->Arg (1)->ArgName ("swapping")->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
