#pragma once

#include "varo/dsp/MeterBallistics.h"
#include "varo/visualisation/AudioVisualisationComponent.h"
#include "varo/visualisation/BallisticsClock.h"

#include <memory>

namespace juce
{
namespace varo
{
    /** Real-time spectrum analyser on the visualisation base.

        Per refresh, the newest input window of each channel is Hann-windowed
        (normalised to a mean of 1), transformed and turned into one frame of
        single-sided amplitudes in dB relative to a full-scale sine (-160 dB
        for silence). At display time the newest frame is resampled onto a
        logarithmic axis of numPoints points: cubic Hermite interpolation
        where a point's band meets at most one bin boundary, the loudest bin
        of its band elsewhere; each point is smoothed by its own ballistics,
        advanced by the time since the previous display update.

        A concrete analyser supplies drawSpectrum(), normally by calling
        drawBars() or drawCurve(), which show the first channel, and calls
        releaseDisplay() first in its destructor (the timer thread calls
        through the vtable).

        Defaults: one channel, 256 points from 20 Hz to 20 kHz, an input
        window of 4096 samples (a 4096-point transform), 60 Hz refresh, an
        immediate rise and a 1500 ms release; bars from -90 to 0 dB.

        Threads as the base: setters of the axis and the settings run on the
        message thread; the point count and range take effect when the
        display is prepared next.
    */
    class SpectrumAnalyzerComponent : public AudioVisualisationComponent
    {
    public:
        struct SpectrumSettings
        {
            /** Bottom and top of the level axis. */
            float minDb = -90.0f, maxDb = 0.0f;
            juce::Colour lineColour { 0xff7fd4ff };
            juce::Colour fillColour { 0x803a8fc4 };
        };

        static VisualisationSettings getDefaultSettings();

        explicit SpectrumAnalyzerComponent (int numChannels = 1,
                                            int numPoints = 256,
                                            float minFrequency = 20.0f,
                                            float maxFrequency = 20000.0f);
        ~SpectrumAnalyzerComponent() override;

        void allocateProcessingFifos() override;
        void resetProcessing() override;
        void resetDisplay() override;
        void processPending() override;
        void drawVisualisation (juce::Graphics& g) override;
        void startDisplayTimer() override;

        virtual void drawSpectrum (juce::Graphics& g) = 0;

        /** Bars of the first channel's smoothed levels, filled and outlined. */
        void drawBars (juce::Graphics& g);
        /** A filled curve through the first channel's smoothed levels. */
        void drawCurve (juce::Graphics& g);

        /** At least 2; the smoothers grow to match. */
        void setNumPoints (int newNumPoints);
        int getNumPoints() const noexcept { return numPoints; }
        void setFrequencyRange (float newMinFrequency, float newMaxFrequency);
        float getMinFrequency() const noexcept { return minFrequency; }
        float getMaxFrequency() const noexcept { return maxFrequency; }

        void setSpectrumSettings (const SpectrumSettings& newSettings);
        SpectrumSettings getSpectrumSettings() const;

        int getFftSize() const noexcept { return fftSize; }
        /** Smoothed level of a point in dB (-300 before the first frame). */
        float getLevel (int channel, int point) const noexcept;
        /** Position of a point on the axis, 0 to 1. */
        float getPointPosition (int point) const noexcept;
        /** Frequency of a point: minFrequency x ratio^point. */
        float getPointFrequency (int point) const noexcept;

    protected:
        /** Resamples and smooths the newest frame of every channel. */
        void updateSpectrum();

        int numSmoothers = 0;
        int numPoints = 0;
        juce::Array<float> pointPositions;
        juce::Array<juce::Array<float>> spectra;
        SpectrumSettings spectrumSettings;
        float minFrequency = 20.0f, maxFrequency = 20000.0f;
        std::unique_ptr<juce::dsp::FFT> fft;
        std::unique_ptr<juce::Array<float>> window;
        int fftSize = 0;
        juce::AudioBuffer<float> fftBuffer;
        juce::AudioBuffer<float> frameBuffer;
        juce::AudioBuffer<float> slopeBuffer;
        juce::OwnedArray<MeterBallistics> pointBallistics;
        juce::CriticalSection spectrumLock;
        BallisticsClock ballisticsClock;

    private:
        float levelAtPoint (int point) const noexcept;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzerComponent)
    };
} // namespace varo
} // namespace juce
