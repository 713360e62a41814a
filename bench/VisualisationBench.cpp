/*
 * Times visualiser components without a window or message loop: each benchmark sizes a component,
 * feeds it synthetic data and calls it directly. The push benchmarks share pushPerBlock, which
 * prepares the component, times the pushes and drains them outside the timing. The others do their
 * setup before the loop and time processing, an image update or a paint into an off-screen image.
 */
#include <benchmark/benchmark.h>

#include "varo/visualisation/GoniometerComponent.h"
#include "varo/visualisation/PlotComponent.h"
#include "varo/visualisation/SpectrogramComponent.h"
#include "varo/visualisation/SpectrumAnalyzerComponent.h"
#include "varo/visualisation/StereoMeterComponent.h"
#include "varo/visualisation/WaveformHistoryComponent.h"

#include <cmath>
#include <memory>

// The visualisers' two costs: the audio thread's push per block, and the
// message thread's work per displayed frame (processing and painting).

namespace
{
using namespace juce::varo;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Analyzer : SpectrumAnalyzerComponent
{
    Analyzer (int channels, int points) : SpectrumAnalyzerComponent (channels, points) {}
    // Releasing here still finds the drawSpectrum override in place; by the time the base
    // destructor runs, virtual calls no longer reach this class.
    ~Analyzer() override { releaseDisplay(); }
    void drawSpectrum (juce::Graphics& g) override { drawCurve (g); }
};

// The channels differ in frequency, 0.05 and 0.031 radians per sample, which is about 382 and 237
// Hz at 48 kHz, so left and right are not identical.
juce::AudioBuffer<float> stereoSine (int n)
{
    juce::AudioBuffer<float> b (2, n);

    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
        b.setSample (1, i, 0.5f * (float) std::sin (0.031 * i));
    }

    return b;
}

void prepare (AudioVisualisationComponent& v, int width, int height)
{
    v.setBounds (0, 0, width, height);
    v.prepareInput (rate, blockSize, true);
    v.prepareProcessing();
    v.prepareDisplay();
    // Comes after the prepare calls, so that the benchmark's own processPending calls decide when
    // pending samples are handled.
    v.stopTimer();
}

/** One stereo block of 512 samples handed to a visualiser the way it takes
    them: both channels per call (spectrum, goniometer) or one per call.
*/
void pushPerBlock (benchmark::State& state, AudioVisualisationComponent& v, bool stereoBlocks)
{
    prepare (v, 400, 300);
    auto audio = stereoSine (blockSize);
    // The block only refers to the buffer's memory, so audio has to stay alive for the whole loop.
    const juce::dsp::AudioBlock<float> block (audio);
    int sinceDrain = 0;

    for (auto _ : state)
    {
        if (stereoBlocks)
        {
            v.pushSamples (block, 0, 1.0f);
        }
        else
        {
            v.pushSamples (block.getSingleChannelBlock (0), 0, 1.0f);
            v.pushSamples (block.getSingleChannelBlock (1), 1, 1.0f);
        }

        // The goniometer's queue would fill and make later pushes free.
        if (++sinceDrain == 16)
        {
            // Up to 16 blocks, or 8192 samples per channel, wait between drains. The pause keeps
            // the drain out of the result, and draining on every 16th pass only keeps the pausing
            // itself rare.
            state.PauseTiming();
            v.processPending();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }

    // Counts sample frames, 512 per iteration, whether the two channels went in one call or in
    // two.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_PushSpectrumStereoBlock (benchmark::State& state)
{
    // A single analyser channel receives the whole two-channel block.
    Analyzer v (1, 1024);
    pushPerBlock (state, v, true);
}

void BM_PushStereoMeter (benchmark::State& state)
{
    StereoMeterComponent v (2);
    pushPerBlock (state, v, false);
}

void BM_PushGoniometer (benchmark::State& state)
{
    GoniometerComponent v;
    v.setDecimation ((int) state.range (0));
    pushPerBlock (state, v, true);
}

void BM_PushWaveformHistory (benchmark::State& state)
{
    WaveformHistoryComponent v (2, 64.0f);
    pushPerBlock (state, v, false);
}

/** Processing and painting one frame of the spectrum at 4096 points and two
    channels (4096-point transforms), drawn 1000 x 400.
*/
void BM_SpectrumFrame4096Points2Channels (benchmark::State& state)
{
    Analyzer v (2, 4096);
    prepare (v, 1000, 400);
    auto audio = stereoSine (4096);
    const juce::dsp::AudioBlock<float> block (audio);
    // Each channel gets 4096 samples, as many as the analyser has points, before the timing
    // starts.
    v.pushSamples (block.getSingleChannelBlock (0), 0, 1.0f);
    v.pushSamples (block.getSingleChannelBlock (1), 1, 1.0f);

    juce::Image image (juce::Image::ARGB, 1000, 400, true);

    // Nothing is pushed inside the loop, so the time covers processPending, the creation of the
    // graphics context and the paint.
    for (auto _ : state)
    {
        v.processPending();
        juce::Graphics g (image);
        v.paint (g);
    }
}

/** A spectrogram image of 1000 x 500 pixels from 2000 frames of 1025 bins. */
struct SpectrogramSetup
{
    SpectrogramSetup()
    {
        // The view is 130 pixels wider and 60 higher than the 1000 x 500 image.
        view.setBounds (0, 0, 1130, 560);
        // The audio buffer serves as a plain matrix: channels are frames and samples are bins.
        // 1025 is 2048 / 2 + 1, which fits the 2048 passed to setSpectrogram.
        juce::AudioBuffer<float> frames (2000, 1025);

        // Values fall by three decades across the bins, from 1 at bin 0 to about 0.001 at bin
        // 1024, times a ripple between 0 and 1 that varies with both frame and bin.
        for (int f = 0; f < frames.getNumChannels(); ++f)
            for (int k = 0; k < frames.getNumSamples(); ++k)
                frames.setSample (f, k, (float) std::pow (10.0, -3.0 * (k / 1025.0)) * (0.5f + 0.5f * (float) std::sin (0.01 * f * k)));

        view.setSpectrogram (frames, rate, 2048);
    }

    SpectrogramComponent view;
};

void BM_SpectrogramImage1000x500 (benchmark::State& state)
{
    SpectrogramSetup s;

    for (auto _ : state)
        s.view.updateImage();
}

void BM_SpectrogramPaint1000x500 (benchmark::State& state)
{
    SpectrogramSetup s;
    // As large as the view, so the image's edges clip nothing from the paint.
    juce::Image image (juce::Image::ARGB, 1130, 560, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        s.view.paint (g);
    }
}

/** Ten curves of 10 000 points each painted 1000 x 600, every point or only
    those a pixel apart.
*/
void BM_PlotPaint10Curves10000Points (benchmark::State& state)
{
    PlotComponent plot;
    plot.setBounds (0, 0, 1000, 600);

    // Starts from the plot's current settings, so the fields not set here keep their values.
    auto settings = plot.getPlotSettings();
    settings.title = "Ten curves";
    settings.xMax = 10000.0;
    settings.xGridStep = 1000.0;
    settings.yMin = -1.0;
    settings.yGridStep = 0.25;
    plot.setPlotSettings (settings);

    juce::Array<float> x;
    juce::Array<juce::Array<float>> y;
    // The ten inner arrays must exist before getReference is called on them below.
    y.resize (10);

    for (int i = 0; i < 10000; ++i)
    {
        x.add ((float) i);

        // Curve c runs at c + 1 times the base frequency: over 10 000 points the first makes about
        // 3 cycles and the last about 32.
        for (int c = 0; c < 10; ++c)
            y.getReference (c).add ((float) std::sin (0.002 * i * (c + 1)) * 0.9f);
    }

    plot.setData (x, y);
    // With 10 000 points across at most 1000 pixels, ten or more share a pixel on average, which
    // is where skipping makes a difference.
    plot.setSkipDensePoints (state.range (0) != 0);
    juce::Image image (juce::Image::ARGB, 1000, 600, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        plot.paint (g);
    }
}
} // namespace

BENCHMARK (BM_PushSpectrumStereoBlock);
BENCHMARK (BM_PushStereoMeter);
BENCHMARK (BM_PushGoniometer)->Arg (1)->Arg (4);
BENCHMARK (BM_PushWaveformHistory);
BENCHMARK (BM_SpectrumFrame4096Points2Channels)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrogramImage1000x500)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpectrogramPaint1000x500)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlotPaint10Curves10000Points)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
