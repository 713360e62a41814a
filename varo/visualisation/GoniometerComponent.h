#pragma once

#include "varo/dsp/MeterBallistics.h"
#include "varo/visualisation/AudioVisualisationComponent.h"
#include "varo/visualisation/BallisticsClock.h"

#include <array>
#include <vector>

namespace juce
{
namespace varo
{
    /** Stereo phase scope with afterglow, and balance and correlation meters.

        Each stereo sample pair is drawn in polar form, turned so that mono
        is a vertical line, out-of-phase a horizontal one and one channel
        alone a diagonal (left: upper left to lower right). Every frame dims
        the previous picture by `fade` instead of erasing it. Each frame's
        points are scaled by 1 / (their largest radius), at most x8, and the
        largest then reaches half the scope square's side: a full-scale mono
        sine spans the square from edge to edge, quieter signals are zoomed
        up to 18 dB. The balance meter runs from left (+1, left end) to
        right; the correlation meter from +1 (top) to -1 (bottom). Both are
        smoothed by ballistics advanced with time.

        Input may be decimated (one sample in `decimation`) after a
        second-order Butterworth low-pass at 0.499 x rate / decimation. Blocks
        longer than the prepared size are filtered in pieces.

        Defaults: no decimation, fade 0.25, 60 Hz refresh, 300 ms attack and
        release for the meters (equal times: the meters read signed values, and
        a faster attack would pull them towards +1); queues of 16384 input
        samples and 4096 points; a dark scope with a translucent green trace,
        so dense parts of the picture glow brighter.

        Threads as the base: the audio thread writes the input queue only,
        without locks (the low-pass is our own loop: JUCE's IIRFilter takes a
        spin lock); processing and drawing run on the message thread.
        resetInput() also holds the display lock, since it empties the point
        queue that drawing reads.
    */
    class GoniometerComponent : public AudioVisualisationComponent
    {
    public:
        static constexpr int inputCapacity = 16384;
        static constexpr int pointCapacity = 4096;
        /** The most points processed or drawn in one frame. */
        static constexpr int maxPointsPerFrame = 1024;

        static VisualisationSettings getDefaultSettings();

        GoniometerComponent();
        ~GoniometerComponent() override;

        void resized() override;
        void resetInput() override;
        void resetProcessing() override;
        void resetDisplay() override {}
        void allocateInputFifos() override;
        /** Takes stereo blocks only; the channel argument is not used. */
        void pushSamples (const juce::dsp::AudioBlock<float>& block, int channel, float gain) override;
        void processPending() override;
        void drawVisualisation (juce::Graphics& g) override;
        void startDisplayTimer() override;

        /** Keep one sample in this many (1 or less: all). Waits for a push in
            progress; not from the audio thread.
        */
        void setDecimation (int newDecimation);
        int getDecimation() const noexcept { return decimation; }
        /** Opacity of the wash over the previous picture per display frame,
            0 to 1; paints closer together wash less, so the afterglow lasts
            the same time however often the window system repaints.
        */
        void setFade (float newFade) noexcept { fade = juce::jlimit (0.0f, 1.0f, newFade); }
        float getFade() const noexcept { return fade; }
        void setColours (juce::Colour background, juce::Colour trace, juce::Colour outline, juce::Colour marker);

        float getBalance() const noexcept { return balance.load(); }
        float getCorrelation() const noexcept { return correlation.load(); }
        int getNumInputSamplesReady() const noexcept { return inputFifo.getNumReady(); }
        int getNumPointsReady() const noexcept { return pointFifo.getNumReady(); }
        const juce::Image* getScopeImage() const noexcept { return scopeImage.get(); }

        /** The scope square of the current size: side s, trace scale s / 2. */
        juce::Rectangle<int> getScopeSquare() const noexcept;

    protected:
        MeterBallistics balanceBallistics;
        MeterBallistics correlationBallistics;
        float fade = 0.25f;
        std::unique_ptr<juce::Image> scopeImage;
        juce::Colour backgroundColour { 0xff101317 };
        juce::Colour traceColour { 0x996fe08d };
        juce::Colour outlineColour { 0xff4a515c };
        juce::Colour markerColour { 0xffffb74d };
        juce::AbstractFifo inputFifo { inputCapacity };
        juce::AbstractFifo pointFifo { pointCapacity };
        juce::AudioBuffer<float> inputFifoBuffer { 2, inputCapacity };
        juce::AudioBuffer<float> pointFifoBuffer { 2, pointCapacity };
        juce::AudioBuffer<float> workBuffer { 2, maxPointsPerFrame };
        juce::AudioBuffer<float> drawBuffer { 2, maxPointsPerFrame };
        juce::AudioBuffer<float> decimationBuffer;
        /** Second-order sections, transposed direct form II, one state pair per channel. */
        std::array<std::array<float, 5>, 2> filterCoefficients {};
        std::array<std::array<float, 2>, 2> filterStates {};
        int decimationPhase = 0;
        int decimation = 1;
        std::atomic<float> balance { 0.0f };
        std::atomic<float> correlation { 0.0f };
        BallisticsClock ballisticsClock;
        BallisticsClock fadeClock;

    private:
        void updateFilterCoefficients() noexcept;
        void writeToInputFifo (const float* left, const float* right, int numSamples, float gain) noexcept;

        // Sorting scratch, allocated once.
        std::vector<std::pair<float, int>> order;
        std::vector<float> radii;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GoniometerComponent)
    };
} // namespace varo
} // namespace juce
