#pragma once

#include "varo/visualisation/AudioVisualisationComponent.h"

#include <vector>

namespace juce
{
namespace varo
{
    /** Scrolling min/max envelope of one or more traces, newest at the right.

        The audio thread reduces each trace's signal to columns, each the
        minimum and maximum of samplesPerColumn samples (fractional counts
        carry over; below one sample a column, the columns a sample completes
        all hold that sample), and queues the pairs; each refresh copies the newest
        window of columns out, and paint() stretches them across the width,
        every trace in its own band (the last rows stay empty when the height
        does not divide). The envelope is drawn as two outlines or as two
        filled areas around the band's centre line, clipped to the band.

        The window, in columns, is the base's input window: inputLength, or
        inputLength x rate / 1000 when inputLengthInMs. A one-column window
        draws its column at the right edge.

        Defaults: one trace, 64 samples per column (clamped to at least 0.01),
        a window of 1024 columns at 60 Hz, filled, light blue.

        Threads as the base. The trace count and samplesPerColumn wait for a
        push in progress before they change; the trace count takes effect at
        the next prepareInput().
    */
    class WaveformHistoryComponent : public AudioVisualisationComponent
    {
    public:
        static VisualisationSettings getDefaultSettings();

        explicit WaveformHistoryComponent (int numTraces = 1,
                                           float samplesPerColumn = 64.0f,
                                           bool filled = true,
                                           juce::Colour traceColour = juce::Colour (0xff4fc3f7));
        ~WaveformHistoryComponent() override;

        /** The block's first channel is the trace's signal. Audio thread. */
        void pushSamples (const juce::dsp::AudioBlock<float>& block, int trace, float gain) override;
        void resetInput() override;
        void allocateInputFifos() override;
        void allocateProcessingFifos() override;
        void resetProcessing() override;
        void processPending() override;
        void drawVisualisation (juce::Graphics& g) override;

        void setNumTraces (int newNumTraces);
        int getNumTraces() const noexcept { return getNumChannels(); }
        void setSamplesPerColumn (float newSamplesPerColumn);
        float getSamplesPerColumn() const noexcept { return samplesPerColumn; }
        void setFilled (bool shouldFill);
        bool isFilled() const noexcept { return filled; }
        void setTraceColour (juce::Colour newColour);
        juce::Colour getTraceColour() const noexcept { return traceColour; }

        /** Columns copied for drawing, oldest first. */
        int getNumColumns() const noexcept { return minimumColumns.getNumSamples(); }
        float getColumnMinimum (int trace, int column) const noexcept;
        float getColumnMaximum (int trace, int column) const noexcept;

    protected:
        juce::AudioBuffer<float> minimumColumns;
        juce::AudioBuffer<float> maximumColumns;
        std::vector<float> runningMinimum;
        std::vector<float> runningMaximum;
        std::vector<float> columnCountdown;
        juce::Colour traceColour;
        bool filled = true;
        float samplesPerColumn = 64.0f;

    private:
        void sizeRunningValues();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformHistoryComponent)
    };
} // namespace varo
} // namespace juce
