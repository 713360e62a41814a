/*
 * Draws the visualisers at sizes down to zero pixels and with settings that leave nothing to
 * divide by or step through. Each test crosses a table of cases with the shared list of sizes and
 * builds a fresh component for each pair, so no state carries over. Audio visualisers go through
 * one routine that prepares, pushes, processes and paints; the plot and spectrogram are given
 * settings and data directly. There are no expectations here: a case passes by finishing, and the
 * sanitizers supply the finer checks.
 */
#include "varo/visualisation/GoniometerComponent.h"
#include "varo/visualisation/PlotComponent.h"
#include "varo/visualisation/SpectrogramComponent.h"
#include "varo/visualisation/SpectrumAnalyzerComponent.h"
#include "varo/visualisation/StereoMeterComponent.h"
#include "varo/visualisation/WaveformHistoryComponent.h"

#include "support/SyntheticMouseEvent.h"
#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace juce::varo;

// Degenerate sizes, steps and ranges: every case must draw (or decline to)
// without a crash, a hang or a division by zero; under the sanitizers these
// also catch reads past a buffer.

namespace
{
// Inherits the base constructors, so each case can choose its own arguments; the bar variant below
// differs only in the drawing call.
struct CurveAnalyzer : SpectrumAnalyzerComponent
{
    using SpectrumAnalyzerComponent::SpectrumAnalyzerComponent;
    // Must happen in the most derived destructor, while the drawSpectrum override can still be
    // called.
    ~CurveAnalyzer() override { releaseDisplay(); }
    void drawSpectrum (juce::Graphics& g) override { drawCurve (g); }
};

struct BarAnalyzer : SpectrumAnalyzerComponent
{
    using SpectrumAnalyzerComponent::SpectrumAnalyzerComponent;
    ~BarAnalyzer() override { releaseDisplay(); }
    void drawSpectrum (juce::Graphics& g) override { drawBars (g); }
};

using Maker = std::function<std::unique_ptr<AudioVisualisationComponent>()>;

// Keeps copies of the arguments, so the returned factory can be called again for each size after
// the original arguments are gone.
template <typename T, typename... Args>
Maker maker (Args... args)
{
    return [=]
    { return std::make_unique<T> (args...); };
}

/** Feeds a stereo sine the way each visualiser takes it, then processes and paints. */
void exercise (AudioVisualisationComponent& v, int width, int height)
{
    // Comes before the pushes so that samples arrive at a visualiser already prepared and sized.
    prepareVisualiser (v, width, height);
    auto audio = makeSine (997.0, 0.9f, 3000, 48000.0, 2);

    // A goniometer gets the whole stereo block in one push, the others a single channel per push.
    // Every channel receives the sine's first channel, so a visualiser with three channels needs
    // no third one in the source.
    for (int ch = 0; ch < v.getNumChannels(); ++ch)
        v.pushSamples (dynamic_cast<GoniometerComponent*> (&v) != nullptr ? blockOf (audio) : blockOf (audio).getSingleChannelBlock (0), ch, 1.0f);

    // The second pass below has no new samples, so it covers processing and painting when nothing
    // has arrived since the last frame.
    v.processPending();
    renderComponent (v);
    v.processPending();
    renderComponent (v);
}

// Besides the empty and one-pixel cases, the 1 x 300 and 300 x 1 strips are degenerate in one
// direction only, which a check on the area alone would let through.
const std::pair<int, int> sizes[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 1, 300 }, { 300, 1 }, { 21, 21 }, { 61, 41 } };
} // namespace

TEST (VisualiserDegenerateSizes, AudioVisualisersDrawAtEverySize)
{
    const std::pair<const char*, Maker> makers[] = {
        { "spectrum bars", maker<BarAnalyzer> (1, 64, 20.0f, 20000.0f) },
        { "spectrum curve, two channels", maker<CurveAnalyzer> (2, 2, 20.0f, 30000.0f) },
        { "stereo meter", maker<StereoMeterComponent> (2) },
        { "mono meter", maker<StereoMeterComponent> (1) },
        { "goniometer", maker<GoniometerComponent>() },
        { "waveform history, three traces", maker<WaveformHistoryComponent> (3, 2.5f, true, juce::Colours::white) },
        { "waveform history, outlines", maker<WaveformHistoryComponent> (1, 64.0f, false, juce::Colours::white) },
    };

    for (const auto& [name, make] : makers)
    {
        for (auto [w, h] : sizes)
        {
            SCOPED_TRACE (juce::String (name) + " at " + juce::String (w) + " x " + juce::String (h));
            auto v = make();
            exercise (*v, w, h);
        }
    }
}

// Each factory keeps its concrete type until the settings particular to it are applied, then hands
// over a base pointer. All of this happens before the component is prepared.
TEST (VisualiserDegenerateSizes, OddSettingsDrawWithoutFault)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<AudioVisualisationComponent>()> make;
    };

    const Case cases[] = {
        { "spectrum with a one-sample window and one point", []
          {
              // One point leaves no gap between points: spacing computed as width / (points - 1)
              // would divide by zero.
              auto a = std::make_unique<BarAnalyzer> (1, 1, 20.0f, 20000.0f);
              auto s = a->getSettings();
              s.inputLength = 1.0;
              s.refreshRate = 0;
              a->setSettings (s);
              auto look = a->getSpectrumSettings();
              // With both ends at -10 the range is zero, so scaling a level by maxDb - minDb would
              // divide by zero.
              look.minDb = look.maxDb = -10.0f;
              a->setSpectrumSettings (look);
              return std::unique_ptr<AudioVisualisationComponent> (std::move (a));
          } },
        { "meter with an empty scale in minimum mode", []
          {
              auto m = std::make_unique<StereoMeterComponent> (2);
              auto s = m->getMeterSettings();
              s.minDb = s.maxDb = 0.0f;
              s.minimumMode = true;
              m->setMeterSettings (s);
              return std::unique_ptr<AudioVisualisationComponent> (std::move (m));
          } },
        { "meter with a zero-length window", []
          {
              auto m = std::make_unique<StereoMeterComponent> (2);
              auto s = m->getSettings();
              // Zero samples leave nothing to average, so a mean over the window has a divisor of
              // zero.
              s.inputLength = 0.0;
              m->setSettings (s);
              return std::unique_ptr<AudioVisualisationComponent> (std::move (m));
          } },
        { "goniometer decimating, no fade", []
          {
              auto g = std::make_unique<GoniometerComponent>();
              // The 3000 samples pushed are not a multiple of 7: 7 x 428 = 2996, which leaves 4
              // over.
              g->setDecimation (7);
              g->setFade (0.0f);
              return std::unique_ptr<AudioVisualisationComponent> (std::move (g));
          } },
        { "waveform history with tiny columns and a one-column window", []
          {
              // Taken literally, 3000 samples at 1.0e-9 per column would need 3.0e12 columns, far
              // more than a 32-bit int can count.
              auto w = std::make_unique<WaveformHistoryComponent> (2, 1.0e-9f);
              auto s = w->getSettings();
              s.inputLength = 1.0;
              w->setSettings (s);
              return std::unique_ptr<AudioVisualisationComponent> (std::move (w));
          } },
    };

    for (const auto& c : cases)
    {
        for (auto [w, h] : sizes)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (w) + " x " + juce::String (h));
            auto v = c.make();
            exercise (*v, w, h);
        }
    }
}

TEST (VisualiserDegenerateSizes, PlotStepsAndRangesNeverHang)
{
    struct Case
    {
        const char* name;
        std::function<void (PlotComponent::PlotSettings&)> change;
    };

    // A loop that adds the step until it passes the maximum would never end with a step of zero or
    // less, and would take about a billion turns with the tiny one.
    const Case cases[] = {
        { "zero steps", [] (auto& s)
          { s.xGridStep = s.yGridStep = 0.0; } },
        { "negative steps", [] (auto& s)
          { s.xGridStep = s.yGridStep = -1.0; } },
        { "steps a billionth of the range", [] (auto& s)
          { s.xGridStep = s.yGridStep = 1.0e-9; } },
        { "a step too small to move the value", [] (auto& s)
          {
              // Doubles near 1.0e20 are 16384 apart, so adding 1.0 gives the same value back and a
              // loop that accumulates the step would stand still.
              s.xMin = 1.0e20;
              s.xMax = 2.0e20;
              s.xGridStep = 1.0;
              s.xGridFromZero = false;
          } },
        { "empty ranges", [] (auto& s)
          { s.xMax = s.xMin; s.yMax = s.yMin; } },
        { "reversed ranges", [] (auto& s)
          { std::swap (s.xMin, s.xMax); std::swap (s.yMin, s.yMax); } },
        { "log axes over 600 decades", [] (auto& s)
          {
              // The ratio of these ends is 1.0e600, which overflows a double to infinity, while
              // the difference of their logarithms is a plain 600. The limit on decades is set far
              // above that, so it does not cut the minor grid short.
              s.logX = s.logY = true;
              s.xMin = s.yMin = 1.0e-300;
              s.xMax = s.yMax = 1.0e300;
              s.maxDecadesForMinorGrid = 1.0e9;
          } },
        { "non-finite ranges", [] (auto& s)
          {
              s.xMax = std::numeric_limits<double>::infinity();
              // Every ordered comparison with NaN is false, so a test such as yMax <= yMin does
              // not catch this range.
              s.yMin = std::numeric_limits<double>::quiet_NaN();
          } },
    };

    for (const auto& c : cases)
    {
        for (auto [w, h] : sizes)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (w) + " x " + juce::String (h));
            PlotComponent plot;
            plot.setBounds (0, 0, w, h);

            // Title, labels and legend are set first, so text layout is also tried at one pixel,
            // and the case is applied last so that its values win.
            auto s = plot.getPlotSettings();
            s.title = "Title";
            s.xLabel = "x";
            s.yLabel = "y";
            s.legendLabels = { "a", "b" };
            s.markerStyle = 3;
            c.change (s);
            plot.setPlotSettings (s);

            auto colours = plot.getPlotColours();
            // Two curves are drawn with no colours to choose from; picking one by index modulo the
            // list size would be a modulo by zero.
            colours.curveColours.clear();
            plot.setPlotColours (colours);

            juce::Array<juce::Array<float>> curves;
            // The first curve has an infinite point between finite ones, and the second has one
            // value against three x positions, so neither finite data nor matching lengths can be
            // assumed.
            curves.add ({ 0.0f, std::numeric_limits<float>::infinity(), -1.0f });
            curves.add ({ 1.0f });
            plot.setData ({ 0.0f, 0.5f, 1.0f }, curves);
            renderComponent (plot);
        }
    }
}

TEST (VisualiserDegenerateSizes, SpectrogramStepsAndRangesNeverHang)
{
    struct Case
    {
        const char* name;
        std::function<void (SpectrogramComponent&)> change;
        // Number of rows in the data. A single row leaves interpolation without a neighbouring
        // frame.
        int frames;
    };

    const Case cases[] = {
        { "zero steps", [] (auto& v)
          {
              // Time, frequency and level all get the bad step, so the tick loop of each axis is
              // tried.
              v.setTimeAxis (0.0, 1.0, 0.0);
              v.setFrequencyAxis (0.0, 20000.0, 0.0);
              v.setLevelAxis (-100.0, 0.0, 0.0);
          },
          3 },
        { "negative steps", [] (auto& v)
          {
              v.setTimeAxis (0.0, 1.0, -1.0);
              v.setFrequencyAxis (0.0, 20000.0, -5.0);
              v.setLevelAxis (-100.0, 0.0, -10.0);
          },
          3 },
        { "empty ranges", [] (auto& v)
          {
              // The steps are valid here; it is the width of each range, used as a divisor when
              // placing a value, that is zero.
              v.setTimeAxis (1.0, 1.0, 0.1);
              v.setFrequencyAxis (100.0, 100.0, 10.0);
              v.setLevelAxis (-20.0, -20.0, 5.0);
          },
          3 },
        { "a single frame, interpolated", [] (auto& v)
          { v.setInterpolateFrames (true); },
          1 },
        { "frequencies past the data", [] (auto& v)
          { v.setFrequencyAxis (-50000.0, 96000.0, 1000.0); },
          4 },
        { "with every text", [] (auto& v)
          { v.setTexts ("Title", "Time", "Frequency", "Level"); },
          2 },
    };

    for (const auto& c : cases)
    {
        for (auto [w, h] : sizes)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (w) + " x " + juce::String (h));
            SpectrogramComponent view;
            view.setBounds (0, 0, w, h);
            // Axes are set before any data exists, so the setters must also work on an empty view.
            c.change (view);

            // At 48000 and 1024 the bins are 46.875 Hz apart, so the last of the 513 is bin 512 at
            // 24000 Hz. The case that asks for -50000 to 96000 therefore covers bins from about
            // -1067 to 2048, well outside the row at both ends.
            juce::AudioBuffer<float> frames (c.frames, 513);
            frames.clear();
            frames.setSample (0, 10, 1.0f);
            view.setSpectrogram (frames, 48000.0, 1024);
            renderComponent (view);
            // The centre of an empty view is (0, 0), so the pointer can be over a component with
            // no plot area.
            view.mouseMove (makeMouseMoveEvent (view, { 0.5f * (float) w, 0.5f * (float) h }));

            // A rate and transform size of zero make no bin; nothing is read past the data.
            view.setSpectrogram (frames, 0.0, 0);
            renderComponent (view);
        }
    }
}
