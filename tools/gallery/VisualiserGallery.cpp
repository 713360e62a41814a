// Feeds every visualiser of the library a built-in test signal (a swept sine,
// pink noise, a stereo chord with some width), runs it for a few seconds of
// simulated display frames and writes what it draws as PNG files.

#include "varo/dsp/PinkNoiseInjector.h"
#include "varo/visualisation/GoniometerComponent.h"
#include "varo/visualisation/PlotComponent.h"
#include "varo/visualisation/SpectrogramComponent.h"
#include "varo/visualisation/SpectrumAnalyzerComponent.h"
#include "varo/visualisation/StereoMeterComponent.h"
#include "varo/visualisation/WaveformHistoryComponent.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <complex>
#include <iostream>

using namespace juce::varo;

namespace
{
// These four fix the simulation's timing. At 48000 Hz and 60 frames a second a frame is exactly
// 800 samples, which run() delivers as one block of 480 and one of 320. Rates that don't divide
// evenly would truncate samplesPerFrame, and the audio would drift against the simulated clock.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr int frameRate = 60;
constexpr int samplesPerFrame = (int) sampleRate / frameRate;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

const juce::Colour panelColour (0xff0d0f13);
const juce::Colour captionColour (0xffaab1bb);
const juce::Colour gridColour (0xff262b33);
const juce::Colour scaleTextColour (0xff8b929d);

//==============================================================================
// Test signals, stereo, at 48 kHz.

/** Logarithmic sweep from 20 Hz to 20 kHz at -6 dBFS, the same in both channels. */
juce::AudioBuffer<float> makeSweep (double seconds)
{
    const auto n = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> b (2, n);
    // The ratio is 1000, so k is about 6.908 and the frequency at time t is 20 * 1000^(t /
    // seconds). A 4 s sweep passes 2 kHz at two thirds of its length, about 2.67 s, which is where
    // the spectrum picture stops.
    const auto f0 = 20.0, f1 = 20000.0, k = std::log (f1 / f0);

    for (int i = 0; i < n; ++i)
    {
        // The phase below is the integral of that frequency over time, not frequency times t,
        // which would sweep too fast. The "- 1.0" makes the phase start at zero.
        const auto t = (double) i / sampleRate;
        // Phase of a sweep whose frequency is f0 e^(k t / T).
        const auto phase = twoPi * f0 * seconds / k * (std::exp (k * t / seconds) - 1.0);
        const auto x = (float) (0.5 * std::sin (phase));
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }

    return b;
}

/** Independent pink noise in each channel, about -12 dBFS RMS. */
juce::AudioBuffer<float> makePinkNoise (double seconds)
{
    const auto n = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> b (2, n);

    for (int ch = 0; ch < 2; ++ch)
    {
        PinkNoiseInjector noise;
        // Fixed seeds, 1234 for the left and 9153 for the right, give the channels different
        // sequences. The goniometer's "uncorrelated" picture depends on that difference.
        noise.setSeed (1234u + (juce::uint32) ch * 7919u);

        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, 1.1f * noise.nextPinkSample());
    }

    return b;
}

/** An A minor chord with its notes spread across the stereo field, struck
    again every `strikeSeconds` and decaying in between; the two sides differ
    by pan and a fraction of a millisecond, which gives the image some width.
*/
juce::AudioBuffer<float> makeChord (double seconds, double strikeSeconds = 1.0)
{
    struct Note
    {
        // pan runs from -1 (left) to 1 (right). delayMs is added to the right channel's oscillator
        // time only, so the left channel is the reference and the sign decides which side leads.
        double frequency, pan, delayMs;
    };

    const Note notes[] = { { 110.0, 0.0, 0.0 }, { 220.0, -0.5, 0.3 }, { 261.63, 0.45, -0.25 }, { 329.63, -0.25, 0.4 }, { 440.0, 0.6, -0.5 } };

    const auto n = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> b (2, n);
    // The buffer's constructor leaves its samples uninitialised, and the notes are summed with
    // addSample, so the sum has to start from zero.
    b.clear();

    for (const auto& note : notes)
    {
        // Equal-power panning: pan maps to an angle from 0 to 90 degrees, and the squares of the
        // two gains add up to 1. Pan 0 gives 0.707 on both sides; pan 0.6 gives 72 degrees, so
        // 0.309 left and 0.951 right.
        const auto gainLeft = (float) std::cos ((note.pan + 1.0) * juce::MathConstants<double>::pi / 4.0);
        const auto gainRight = (float) std::sin ((note.pan + 1.0) * juce::MathConstants<double>::pi / 4.0);
        const auto offset = note.delayMs * 0.001;

        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto sinceStrike = std::fmod (t, strikeSeconds);
            // The first factor is an attack with a 5 ms time constant, which lets a strike begin
            // at zero level; the second decays with a time constant of about 0.45 s. After one
            // second the level is down to about 0.11 when the next strike restarts it.
            const auto envelope = (1.0 - std::exp (-sinceStrike * 200.0)) * std::exp (-sinceStrike * 2.2);

            for (int ch = 0; ch < 2; ++ch)
            {
                // Only the oscillator is shifted. The envelope is computed from t, so both
                // channels are struck at the same instant, and the oscillators run on across
                // strikes without restarting their phase.
                const auto tc = t + (ch == 0 ? 0.0 : offset);
                // A little second and third harmonic, like a soft string.
                const auto x = std::sin (twoPi * note.frequency * tc) + 0.3 * std::sin (2.0 * twoPi * note.frequency * tc) + 0.12 * std::sin (3.0 * twoPi * note.frequency * tc);
                // The factor 0.19 keeps the sum of five notes below full scale. A note with its
                // harmonics can reach at most 1.42, and the right gains add up to about 3.5, the
                // larger of the two sides: 0.19 * 1.42 * 3.5 is about 0.95.
                b.addSample (ch, i, (float) (0.19 * envelope * x) * (ch == 0 ? gainLeft : gainRight));
            }
        }
    }

    return b;
}

//==============================================================================
/** A visualiser whose clock is the simulated display time, so ballistics and
    hold times run as they would on screen, however long a frame takes here.
*/
template <typename Visualiser>
struct Simulated : Visualiser
{
    using Visualiser::Visualiser;
    // Called here rather than left to the base destructor, because once this destructor has
    // finished, a virtual call to getClockMs() no longer reaches the override below.
    ~Simulated() override { this->releaseDisplay(); }

    double getClockMs() const override { return nowMs; }

    // Milliseconds since the start of the simulation. run() moves it on before each
    // processPending(); nothing here advances it by itself.
    double nowMs = 0.0;
};

/** The gallery's analyser: a frequency and level grid with its numbers inside
    the plot, then the library's curve or bars.
*/
struct GalleryAnalyzer : Simulated<SpectrumAnalyzerComponent>
{
    // One input is enough because the signal arrives through pushMixed. The second argument is the
    // number of points: 64 leaves room for distinct bars, 400 gives a fine curve.
    explicit GalleryAnalyzer (bool bars)
        : Simulated<SpectrumAnalyzerComponent> (1, bars ? 64 : 400), useBars (bars)
    {
    }

    // This class overrides drawSpectrum(), so the display is released while that override still
    // exists. The Simulated destructor then calls releaseDisplay() again, so the call has to
    // tolerate being repeated.
    ~GalleryAnalyzer() override { releaseDisplay(); }

    // The drawing order sets the layering: background and grid first, the spectrum over them, then
    // the shaded strip and frequency numbers on top, so a loud low end cannot hide the numbers.
    void drawSpectrum (juce::Graphics& g) override
    {
        const auto W = (float) getDisplayWidth(), H = (float) getDisplayHeight();
        const auto s = getSpectrumSettings();

        g.fillAll (juce::Colour (0xff121419));

        // Position is the share of the logarithmic range, so equal ratios take equal widths. With
        // a range of 20 Hz to 20 kHz, 200 Hz lies at one third of the width and 2 kHz at two
        // thirds.
        const auto xOf = [&] (double hz)
        { return (float) (std::log (hz / getMinFrequency()) / std::log (getMaxFrequency() / getMinFrequency())) * W; };
        // Level is linear in dB and flipped, since y grows downwards: maxDb maps to 0 and minDb to
        // H.
        const auto yOf = [&] (double db)
        { return (float) (1.0 - (db - s.minDb) / (s.maxDb - s.minDb)) * H; };

        g.setFont (juce::Font (12.0f));

        // Lines step down from maxDb, so the top line sits on the upper edge whatever the range
        // is. The loop starts at exactly that value, which is why the equality test that adds the
        // unit " dB" holds for the first label.
        for (auto db = (double) s.maxDb; db >= s.minDb; db -= 12.0)
        {
            // Rounding to a whole pixel keeps the one-pixel line sharp instead of spreading it
            // over two rows.
            const auto y = std::round (yOf (db));
            g.setColour (gridColour);
            g.fillRect (0.0f, y, W, 1.0f);

            // The bottom rows belong to the frequency numbers.
            if (y + 16.0f < H - 20.0f)
            {
                g.setColour (scaleTextColour);
                g.drawText (juce::String ((int) db) + (db == s.maxDb ? " dB" : ""), 6, (int) y + 2, 60, 14, juce::Justification::topLeft, false);
            }
        }

        const double marks[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

        for (auto hz : marks)
        {
            g.setColour (gridColour);
            g.fillRect (std::round (xOf (hz)), 0.0f, 1.0f, H);
        }

        if (useBars)
            drawBars (g);
        else
            drawCurve (g);

        // Frequency numbers go over the spectrum, on a shaded strip.
        g.setColour (juce::Colour (0xff121419).withAlpha (0.75f));
        g.fillRect (0.0f, H - 18.0f, W, 18.0f);
        g.setColour (scaleTextColour);

        for (auto hz : marks)
        {
            const auto x = (int) std::round (xOf (hz));
            const auto text = hz >= 1000 ? juce::String ((int) (hz / 1000)) + "k" : juce::String ((int) hz);
            // Exact comparison of doubles works here because both sides are the same literals,
            // never computed values.
            const auto first = hz == marks[0], last = hz == 20000;
            const auto justification = first ? juce::Justification::bottomLeft : (last ? juce::Justification::bottomRight : juce::Justification::centredBottom);
            // The box is 40 wide and normally centred on its line. The end marks would be cut off
            // at the plot's edges, so the first starts 4 pixels right of its line and the last
            // ends 4 pixels left of it.
            const auto boxX = first ? x + 4 : (last ? x - 44 : x - 20);
            g.drawText (text, boxX, (int) H - 16, 40, 14, justification, false);
        }
    }

    bool useBars;
};

//==============================================================================
struct Frame
{
    juce::Image image;
    // The visualiser's area, in the image's own coordinates. The image member is a handle: copying
    // a Frame shares the pixels, so drawing into a copy changes the same picture.
    juce::Rectangle<int> content;
};

/** A panel with a caption strip above the visualiser's area. */
Frame makeFrame (int width, int height, const juce::String& caption, const juce::String& detail)
{
    Frame f { juce::Image (juce::Image::ARGB, width, height, true), {} };
    juce::Graphics g (f.image);
    g.fillAll (panelColour);

    // The removeFromTop calls below cut pieces off this rectangle and shrink it, so their order is
    // the layout from top to bottom. For a 900 x 420 panel the margin, the 30-pixel strip and the
    // 6-pixel gap leave a content area of 868 x 352 at (16, 52).
    auto area = f.image.getBounds().reduced (16);
    auto strip = area.removeFromTop (30);
    g.setColour (juce::Colour (0xffe6e9ee));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (caption, strip.removeFromTop (18), juce::Justification::centredLeft, false);
    g.setColour (captionColour);
    g.setFont (juce::Font (12.0f));
    g.drawText (detail, strip, juce::Justification::centredLeft, false);

    area.removeFromTop (6);
    f.content = area;
    return f;
}

// Calls paint() directly, so no window is needed, but neither child components nor the usual
// clipping are handled. The component must already have the size of frame.content.
void paintInto (Frame& frame, juce::Component& component)
{
    juce::Graphics g (frame.image);
    // The origin has to move first, because the clip region after it is given in the component's
    // coordinates. The clip keeps the drawing from spilling over the caption and margins.
    g.setOrigin (frame.content.getTopLeft());
    g.reduceClipRegion (component.getLocalBounds());
    component.paint (g);
}

bool save (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so without this a second run would put the new
    // PNG behind the old one's data.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    // openedOk() is tested first, so nothing is written to a stream that failed to open. A failure
    // is reported and returned, and the callers go on with the remaining pictures.
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << "wrote " << file.getFullPathName() << "\n";
    return true;
}

using Push = void (*) (AudioVisualisationComponent&, const juce::dsp::AudioBlock<float>&);

/** The block's channels mixed into the visualiser's first input. */
void pushMixed (AudioVisualisationComponent& v, const juce::dsp::AudioBlock<float>& block)
{
    v.pushSamples (block, 0, 1.0f);
}

/** Left into the first input, right into the second. */
void pushEachChannel (AudioVisualisationComponent& v, const juce::dsp::AudioBlock<float>& block)
{
    // Needs a block with at least two channels and a visualiser with two inputs; the signals made
    // above are all stereo.
    v.pushSamples (block.getSingleChannelBlock (0), 0, 1.0f);
    v.pushSamples (block.getSingleChannelBlock (1), 1, 1.0f);
}

/** Runs a visualiser over a signal frame by frame, as its display would: the
    frame's samples are pushed, then it processes and draws. Returns after the
    frame that ends at `seconds`.
*/
template <typename V>
void run (V& visualiser, juce::AudioBuffer<float>& signal, double seconds, Push push, juce::Image& scratch)
{
    // Fractions of a frame are dropped: 2.67 s gives 160 frames, which end at 2.667 s.
    const auto frames = (int) (seconds * frameRate);
    int position = 0;

    for (int f = 0; f < frames; ++f)
    {
        for (int done = 0; done < samplesPerFrame;)
        {
            // The smallest of three limits: the block size announced in prepare(), what is left of
            // this frame, and what is left of the signal. Once the signal has run out n is 0 and
            // only the inner loop ends; later frames still advance the clock and draw, without new
            // samples.
            const auto n = juce::jmin (blockSize, samplesPerFrame - done, signal.getNumSamples() - position);

            if (n <= 0)
                break;

            push (visualiser, juce::dsp::AudioBlock<float> (signal).getSubBlock ((size_t) position, (size_t) n));
            position += n;
            done += n;
        }

        // The clock is set to the end of the frame whose samples were just pushed, 16.67 ms for
        // the first one, and it must be set before processPending() so that the processing sees
        // the new time.
        visualiser.nowMs = 1000.0 * (f + 1) / frameRate;
        visualiser.processPending();

        // The last frame is left unpainted, because the caller paints it into the real picture
        // with paintInto(). Earlier frames go to the scratch image so that a display which builds
        // on previous drawing, such as the goniometer's afterglow, gets one paint per frame.
        if (f + 1 < frames)
        {
            juce::Graphics g (scratch);
            visualiser.paint (g);
        }
    }
}

// Must come before run(). The area contributes only its size, since paintInto() supplies the
// position in the picture.
void prepare (AudioVisualisationComponent& visualiser, juce::Rectangle<int> area)
{
    visualiser.setBounds (area.withZeroOrigin());
    // blockSize is the promise that run() keeps by never pushing more than 480 samples at once.
    visualiser.prepareInput (sampleRate, blockSize, true);
    visualiser.prepareProcessing();
    visualiser.prepareDisplay();
    // Frames come from the simulation below, not from the timer.
    visualiser.stopTimer();
}

//==============================================================================
bool drawSpectra (const juce::File& folder)
{
    struct Case
    {
        const char* file;
        const char* caption;
        const char* detail;
        juce::AudioBuffer<float> signal;
        // How much of the signal to run, and so the moment the picture shows. It stays below the
        // signal's length, so the display is caught while sound is still arriving.
        double seconds;
        bool bars;
    };

    Case cases[] = {
        { "spectrum-pink-noise.png", "Spectrum analyser: pink noise", "Curve, 400 points, 4096-point transform, 1.5 s release", makePinkNoise (4.0), 4.0, false },
        { "spectrum-sweep.png", "Spectrum analyser: sine sweep at -6 dBFS", "Bars, 64 points; the sweep has just passed 2 kHz", makeSweep (4.0), 2.67, true },
        { "spectrum-chord.png", "Spectrum analyser: A minor chord", "Curve, 400 points; notes and their 2nd and 3rd harmonics", makeChord (4.0), 3.1, false },
    };

    bool ok = true;

    for (auto& c : cases)
    {
        auto frame = makeFrame (900, 420, c.caption, c.detail);
        // A fresh analyser per case, so no levels or held values carry over from the previous
        // signal.
        GalleryAnalyzer analyser (c.bars);
        prepare (analyser, frame.content);
        juce::Image scratch (juce::Image::ARGB, frame.content.getWidth(), frame.content.getHeight(), true);

        run (analyser, c.signal, c.seconds, pushMixed, scratch);

        paintInto (frame, analyser);
        // save() stands left of && so that it still runs after an earlier failure; with the
        // operands swapped, one failed file would suppress the rest.
        ok = save (frame.image, folder.getChildFile (c.file)) && ok;
    }

    return ok;
}

/** A dB scale left of a stereo meter, at the heights its bars use. */
void drawMeterScale (juce::Image& image, const StereoMeterComponent& meter, juce::Rectangle<int> meterArea)
{
    const auto settings = meter.getMeterSettings();
    const auto look = meter.getMeterLook();
    const auto readout = juce::roundToInt ((float) meterArea.getHeight() * look.readoutHeightFraction);
    // This repeats the meter's own layout, a readout on top and then 4 pixels of space above and
    // below the bars. If the meter's layout changes, these two lines must follow or the ticks no
    // longer match the bars.
    const auto barTop = meterArea.getY() + readout + 4;
    const auto barHeight = meterArea.getHeight() - readout - 8;

    juce::Graphics g (image);
    g.setFont (juce::Font (11.0f));

    for (auto db : { 0, -6, -12, -18, -24, -30, -40, -50, -60 })
    {
        // Linear in dB from maxDb at the top of the bars to minDb at the bottom. With a range of
        // -60 to 0, -30 dB falls at half the bar height. Values outside the meter's range would
        // land outside the bars, as nothing clips them.
        const auto y = barTop + juce::roundToInt ((1.0f - ((float) db - settings.minDb) / (settings.maxDb - settings.minDb)) * (float) barHeight);
        g.setColour (gridColour.brighter (0.4f));
        g.fillRect (meterArea.getX() - 5, y, 5, 1);
        g.setColour (scaleTextColour);
        // The label box ends 2 pixels left of the tick, and y - 7 centres its 14-pixel height on
        // it.
        g.drawText (juce::String (db), meterArea.getX() - 32, y - 7, 25, 14, juce::Justification::centredRight, false);
    }
}

bool drawStereoMeters (const juce::File& folder)
{
    auto frame = makeFrame (560, 420, "Stereo meters", "Peak with RMS inside, -60 to 0 dB; readouts show the held peak");

    struct Meter
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        double seconds;
    };

    Meter meters[] = { { "Chord", makeChord (3.0), 2.2 }, { "Pink noise", makePinkNoise (3.0), 2.0 }, { "Sweep", makeSweep (3.0), 2.0 } };

    bool ok = true;
    // The content is 528 wide, so the three columns get 176 each.
    const auto columnWidth = frame.content.getWidth() / 3;

    for (int i = 0; i < 3; ++i)
    {
        auto column = frame.content.withX (frame.content.getX() + i * columnWidth).withWidth (columnWidth);
        // The 22 pixels below hold the signal's name, and the 30 at each side make room for the dB
        // scale that drawMeterScale() puts left of the meter.
        auto meterArea = column.withTrimmedBottom (22).reduced (30, 0);

        Simulated<StereoMeterComponent> meter (2);
        prepare (meter, meterArea);
        juce::Image scratch (juce::Image::ARGB, meterArea.getWidth(), meterArea.getHeight(), true);

        run (meter, meters[i].signal, meters[i].seconds, pushEachChannel, scratch);

        // The cell is a second Frame on the same pixels with a smaller content area, so
        // paintInto() draws this meter straight into the shared picture.
        Frame cell { frame.image, meterArea };
        paintInto (cell, meter);
        drawMeterScale (frame.image, meter, meterArea);

        juce::Graphics g (frame.image);
        g.setColour (captionColour);
        g.setFont (juce::Font (13.0f));
        g.drawText (meters[i].name, column.removeFromBottom (20), juce::Justification::centred, false);
    }

    ok = save (frame.image, folder.getChildFile ("stereo-meter.png")) && ok;
    return ok;
}

bool drawGoniometers (const juce::File& folder)
{
    struct Case
    {
        const char* file;
        const char* caption;
        const char* detail;
        juce::AudioBuffer<float> signal;
        double seconds;
    };

    auto mono = makeSweep (2.0);
    auto outOfPhase = makeSweep (2.0);
    // Flipping the sign of channel 1 alone turns two identical channels into exact opposites.
    outOfPhase.applyGain (1, 0, outOfPhase.getNumSamples(), -1.0f);

    Case cases[] = {
        { "goniometer-chord.png", "Goniometer: A minor chord", "Afterglow fade 0.25; balance below, correlation at the right (+1 top)", makeChord (3.0), 2.3 },
        { "goniometer-pink-noise.png", "Goniometer: uncorrelated pink noise", "Independent channels fill the scope; correlation near 0", makePinkNoise (3.0), 2.0 },
        { "goniometer-mono.png", "Goniometer: mono sine sweep", "Identical channels: a vertical line, correlation +1", mono, 1.0 },
        { "goniometer-out-of-phase.png", "Goniometer: sweep with the right channel inverted", "Opposite channels: a horizontal line, correlation -1", outOfPhase, 1.0 },
    };

    bool ok = true;

    for (auto& c : cases)
    {
        auto frame = makeFrame (520, 570, c.caption, c.detail);
        Simulated<GoniometerComponent> scope;
        prepare (scope, frame.content);
        juce::Image scratch (juce::Image::ARGB, frame.content.getWidth(), frame.content.getHeight(), true);

        // The scope is handed both channels in a single block, whereas the meters above get one
        // single-channel block per input.
        run (scope, c.signal, c.seconds, pushMixed, scratch);

        paintInto (frame, scope);
        ok = save (frame.image, folder.getChildFile (c.file)) && ok;
    }

    return ok;
}

bool drawWaveformHistory (const juce::File& folder)
{
    auto frame = makeFrame (900, 400, "Waveform history: chord, left and right", "Two traces, 128 samples per column, one column per pixel (2.3 s); newest at the right");
    Simulated<WaveformHistoryComponent> history (2, 128.0f, true);
    auto settings = history.getSettings();
    // One column per pixel: 868 columns of 128 samples are 111104 samples, about 2.31 s. The
    // settings are read, changed and written back so the other fields keep their values, and this
    // happens before prepare().
    settings.inputLength = frame.content.getWidth();
    history.setSettings (settings);
    prepare (history, frame.content);
    juce::Image scratch (juce::Image::ARGB, frame.content.getWidth(), frame.content.getHeight(), true);

    auto chord = makeChord (3.0, 0.7);
    // 2.5 s is more than the 2.31 s the view holds, so its whole width is filled. With strikes 0.7
    // s apart, the ones at 0.7, 1.4 and 2.1 s are in view.
    run (history, chord, 2.5, pushEachChannel, scratch);

    paintInto (frame, history);
    return save (frame.image, folder.getChildFile ("waveform-history.png"));
}

/** Magnitudes of a Hann-windowed short-time transform, scaled so that a
    full-scale sine reads 1.
*/
juce::AudioBuffer<float> shortTimeSpectrum (const float* x, int length, int fftOrder, int hop)
{
    const auto n = 1 << fftOrder;
    // Only complete windows count, so length must be at least n. For 192000 samples, a window of
    // 2048 and a hop of 256 this gives 743 frames.
    const auto frames = (length - n) / hop + 1;
    // The buffer serves as a matrix: a channel is a time frame and a sample index is a frequency
    // bin, from 0 up to and including n / 2.
    juce::AudioBuffer<float> result (frames, n / 2 + 1);
    juce::dsp::FFT fft (fftOrder);
    // The transform works in place and needs room for 2n floats, although only the first n are
    // input.
    std::vector<float> window ((size_t) n), work ((size_t) (2 * n));
    // The final true normalises the window to an average of 1. A full-scale sine centred on a bin
    // then has magnitude n / 2, which the factor 2 / n below turns into 1.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) n, juce::dsp::WindowingFunction<float>::hann, true);

    for (int f = 0; f < frames; ++f)
    {
        // The previous transform left its results in this buffer, so all of it is cleared,
        // including the half the windowed samples don't overwrite.
        std::fill (work.begin(), work.end(), 0.0f);

        for (int i = 0; i < n; ++i)
            work[(size_t) i] = x[f * hop + i] * window[(size_t) i];

        fft.performFrequencyOnlyForwardTransform (work.data());

        for (int k = 0; k <= n / 2; ++k)
            result.setSample (f, k, 2.0f * work[(size_t) k] / (float) n);
    }

    return result;
}

bool drawSpectrogram (const juce::File& folder)
{
    // Built by hand instead of with makeFrame(), because the spectrogram draws its own title and
    // axes and takes the whole image.
    Frame frame { juce::Image (juce::Image::ARGB, 1000, 560, true), {} };
    {
        juce::Graphics g (frame.image);
        g.fillAll (panelColour);
    }
    frame.content = frame.image.getBounds();

    // A sweep over pink noise 30 dB down: a rising line on a textured floor.
    auto sweep = makeSweep (4.0);
    auto noise = makePinkNoise (4.0);
    // A gain of 0.03 is about -30.5 dB. Noise is added to channel 0 only, the one channel the
    // transform reads.
    sweep.addFrom (0, 0, noise, 0, 0, sweep.getNumSamples(), 0.03f);

    // Unlike the live visualisers this one receives its finished data in one call, so it needs
    // neither prepare() nor run().
    SpectrogramComponent view;
    view.setBounds (frame.content.withZeroOrigin());
    view.setTexts ("Spectrogram: sine sweep over pink noise", "Time (s)", "Frequency (kHz)", "Level (dB)");
    view.setTimeAxis (0.0, 4.0, 0.5);
    view.setFrequencyAxis (0.0, 24000.0, 2000.0);
    view.setLevelAxis (-120.0, 0.0, 20.0);
    view.setInterpolateFrames (true);
    // The 2048 must agree with the transform order 11 (2^11), and the axes set above with the
    // signal: 4 s long, and 24 kHz is half the sample rate.
    view.setSpectrogram (shortTimeSpectrum (sweep.getReadPointer (0), sweep.getNumSamples(), 11, 256), sampleRate, 2048);

    paintInto (frame, view);
    return save (frame.image, folder.getChildFile ("spectrogram.png"));
}

bool drawPlots (const juce::File& folder)
{
    bool ok = true;

    {
        auto frame = makeFrame (900, 520, "Plot: logarithmic frequency axis", "Four filter magnitudes; minor grid over three decades, legend bottom centre");
        PlotComponent plot;
        plot.setBounds (frame.content.withZeroOrigin());

        PlotComponent::PlotSettings s;
        s.title = "Filter responses";
        s.xLabel = "Frequency (Hz)";
        s.yLabel = "Gain (dB)";
        s.legendLabels = { "Low-pass, 1 pole, 1 kHz", "Low-pass, 2 poles, 1 kHz", "High-pass, 2 poles, 100 Hz", "Band-pass, Q 2, 3 kHz" };
        s.legendPosition = 5;
        s.xMin = 20.0;
        s.xMax = 20000.0;
        s.logX = true;
        s.yMin = -48.0;
        s.yMax = 6.0;
        s.yGridStep = 6.0;
        plot.setPlotSettings (s);

        juce::Array<float> x;
        juce::Array<juce::Array<float>> y;
        // The four curves must exist before the loop, since getReference() only reaches elements
        // already in the array.
        y.resize (4);

        for (int i = 0; i < 600; ++i)
        {
            // 600 points spaced evenly on the logarithmic axis. Dividing by 599.0 makes the last
            // exponent exactly 1, so the points run from 20 Hz to 20 kHz with both ends included.
            const auto f = 20.0 * std::pow (1000.0, i / 599.0);
            x.add ((float) f);

            // Magnitudes of the form 1 / sqrt(1 + r^(2 * poles)), with r the distance from the
            // cutoff as a ratio, inverted for the high-pass. At the cutoff each gives 0.707, or -3
            // dB.
            const auto lp1 = 1.0 / std::sqrt (1.0 + std::pow (f / 1000.0, 2.0));
            const auto lp2 = 1.0 / std::sqrt (1.0 + std::pow (f / 1000.0, 4.0));
            const auto hp2 = 1.0 / std::sqrt (1.0 + std::pow (100.0 / f, 4.0));
            const auto u = f / 3000.0;
            // u is the frequency relative to the 3 kHz centre and u / 2 is u / Q. At u = 1 the
            // real part vanishes and the gain is exactly 1, so the peak sits at 0 dB.
            const auto bp = (u / 2.0) / std::abs (std::complex<double> (1.0 - u * u, u / 2.0));

            // The gains are positive at every point, so the logarithm stays finite.
            for (auto [index, gain] : { std::pair<int, double> { 0, lp1 }, { 1, lp2 }, { 2, hp2 }, { 3, bp } })
                y.getReference (index).add ((float) (20.0 * std::log10 (gain)));
        }

        plot.setData (x, y);
        paintInto (frame, plot);
        ok = save (frame.image, folder.getChildFile ("plot-log.png")) && ok;
    }

    {
        auto frame = makeFrame (900, 520, "Plot: linear axes with markers", "Grid anchored at zero; a NaN leaves a gap in the second curve");
        PlotComponent plot;
        plot.setBounds (frame.content.withZeroOrigin());

        PlotComponent::PlotSettings s;
        s.title = "Damped oscillations";
        s.xLabel = "Time (ms)";
        s.yLabel = "Amplitude";
        s.legendLabels = { "f = 250 Hz", "f = 400 Hz (gap)" };
        s.legendPosition = 2;
        s.xMin = 0.0;
        s.xMax = 10.0;
        s.xGridStep = 1.0;
        s.yMin = -1.0;
        s.yMax = 1.0;
        s.yGridStep = 0.25;
        s.markerStyle = 4;
        plot.setPlotSettings (s);

        // Starts from the current layout so that only the marker size changes.
        auto layout = plot.getPlotLayout();
        layout.markerSize = 4.0f;
        plot.setPlotLayout (layout);

        juce::Array<float> x;
        juce::Array<juce::Array<float>> y;
        y.resize (2);

        for (int i = 0; i <= 80; ++i)
        {
            // Time in ms, 81 points from 0 to 10. The frequencies below are therefore in cycles
            // per ms: 0.25 stands for 250 Hz and 0.4 for 400 Hz.
            const auto t = i * 0.125;
            x.add ((float) t);
            y.getReference (0).add ((float) (std::exp (-t / 4.0) * std::sin (twoPi * 0.25 * t)));
            // Points 44 to 50, 5.5 to 6.25 ms, are NaN. They are still added, so the curve keeps
            // one value per x and the part after the gap stays at its right time.
            y.getReference (1).add (i >= 44 && i <= 50 ? std::numeric_limits<float>::quiet_NaN()
                                                       : (float) (0.8 * std::exp (-t / 6.0) * std::cos (twoPi * 0.4 * t)));
        }

        plot.setData (x, y);
        paintInto (frame, plot);
        ok = save (frame.image, folder.getChildFile ("plot-linear.png")) && ok;
    }

    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    // Has to outlive every component, image and font used below, so it is the first object in
    // main() and the last to be destroyed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // A relative name is resolved against the working directory; an absolute path is taken as it
    // is. This only builds the path, and nothing is created until the arguments have been checked.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? juce::String (argv[1]) : juce::String ("gallery"));

    if (argc > 2 || (argc == 2 && juce::String (argv[1]).startsWith ("-")))
    {
        std::cout << "usage: marivel_gallery [FOLDER]\n"
                     "  Writes PNGs of every visualiser, fed with built-in test signals, into FOLDER\n"
                     "  (default ./gallery).\n";
        // Asking for help counts as success; an unknown option or too many arguments returns 2,
        // which keeps usage errors apart from the 1 for failed output.
        return argc == 2 && juce::String (argv[1]) == "--help" ? 0 : 2;
    }

    // An existing folder counts as success, so the gallery can be written again over an earlier
    // one.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The draw functions run whatever the ones before them returned, and a single failed picture
    // is enough to make the exit code 1.
    bool ok = drawPlots (folder);
    ok = drawSpectra (folder) && ok;
    ok = drawStereoMeters (folder) && ok;
    ok = drawGoniometers (folder) && ok;
    ok = drawSpectrogram (folder) && ok;
    ok = drawWaveformHistory (folder) && ok;
    return ok ? 0 : 1;
}
