#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace juce
{
namespace varo
{
    /** A precomputed spectrogram (magnitudes over time frames and frequency
        bins) drawn as a colour image with a colour bar, time, frequency and
        level axes, a title, axis labels and a read-out of the level under
        the mouse. Nothing is analysed here: the owner hands over the data.

        The image is rendered at exactly the size of the image area that
        paint() lays out (which depends on the texts present), so it is drawn
        pixel for pixel and the hover maps the mouse straight onto it. The
        colour of a level L is the scale at (L - minDb) / (maxDb - minDb), the
        same position the colour bar shows for L and the hover reads back.

        Degenerate input draws without fault: no frames leaves the image as
        it was; a one-pixel image or a single frame uses that frame or row; a
        step that is not positive draws no ticks on that axis, and no axis
        draws more than maxTicks ticks.

        Defaults: 0 to 20 kHz in 2 kHz steps, 0 to 1 s in 0.1 s steps, -100 to
        0 dB in 20 dB steps with numbers, hover on, no interpolation, a dark
        to bright-yellow scale and light text (the component paints no
        background of its own).

        Threads: the data and the image are guarded by imageLock, so another
        thread may call the setters that take it (their repaint is then posted
        to the message thread) or fill the data and call updateImage(), which
        does not repaint; not the audio thread, as setSpectrogram() copies the
        data and updateImage() may allocate a new image. Paint, the mouse and
        setTextColour are the message thread's, and the hover only tries the
        lock (a move while another thread holds it changes nothing).
    */
    class SpectrogramComponent : public juce::Component
    {
    public:
        static constexpr int maxTicks = 1000;

        SpectrogramComponent();
        ~SpectrogramComponent() override;

        /** Rebuilds the image from the data at the image area's size. */
        void updateImage();

        void paint (juce::Graphics& g) override;
        /** The image follows the size: calls updateImage(). */
        void resized() override;
        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;

        /** Draws text turned by -90 degrees (reading upwards) into an area, at most two lines. */
        static void drawRotatedText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Justification justification);

        /** One channel per time frame, one sample per bin (fftSize / 2 + 1
            bins): linear magnitudes. Rebuilds the image and repaints.
        */
        void setSpectrogram (const juce::AudioBuffer<float>& magnitudes, double sampleRate, int fftSize);
        void setTexts (const juce::String& title, const juce::String& xLabel, const juce::String& yLabel, const juce::String& colourBarLabel);
        void setFrequencyAxis (double minFrequency, double maxFrequency, double frequencyStep);
        void setTimeAxis (double minTime, double maxTime, double timeStep);
        void setLevelAxis (double minDb, double maxDb, double dbStep);
        void setShowNumbers (bool shouldShow);
        void setInterpolateFrames (bool shouldInterpolate);
        void setShowHoverValue (bool shouldShow);
        void setColourScale (const juce::ColourGradient& newScale);
        void setTextColour (juce::Colour newColour);

        /** Level under the mouse in dB, -300 when none. Any thread. */
        double getHoveredDb() const noexcept { return hoveredDb.load(); }

        juce::Rectangle<int> getImageArea() const;
        juce::Rectangle<int> getColourBarArea() const;
        /** A copy of the rendered image (invalid before the first render). */
        juce::Image getImage() const;

    private:
        struct Layout
        {
            juce::Rectangle<int> title, xLabel, yLabel, colourBarLabel, image, colourBar;
        };

        /** Repaints the component from the message thread, whichever thread asks. */
        struct Repainter : juce::AsyncUpdater
        {
            explicit Repainter (juce::Component& componentToRepaint) : component (componentToRepaint) {}
            void handleAsyncUpdate() override { component.repaint(); }
            juce::Component& component;
        };

        Layout layOut() const;
        /** Colour-scale position of a level: 0 at minDb, 1 at maxDb. */
        double positionOfLevel (double db) const noexcept;
        void rebuildImage();
        void requestRepaint();

        juce::CriticalSection imageLock;
        juce::AudioBuffer<float> spectrogram;
        juce::String title, xLabel, yLabel, colourBarLabel;
        double minFrequency = 0.0, maxFrequency = 20000.0, frequencyStep = 2000.0;
        double minTime = 0.0, maxTime = 1.0, timeStep = 0.1;
        double minDb = -100.0, maxDb = 0.0, dbStep = 20.0;
        bool showNumbers = true;
        double sampleRate = 44100.0;
        bool interpolateFrames = false;
        bool showHoverValue = true;
        std::atomic<double> hoveredDb { -300.0 };
        juce::ColourGradient colourScale;
        std::unique_ptr<juce::Image> image;
        juce::Colour textColour { 0xffd8dce2 };
        int fftSize = 1024;
        // The size as of the last resize, so another thread's updateImage()
        // never asks the Component.
        std::atomic<int> componentWidth { 0 }, componentHeight { 0 };
        // Declared last: destroyed first, cancelling a repaint still pending.
        Repainter repainter { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramComponent)
    };
} // namespace varo
} // namespace juce
