#pragma once

#include "varo/visualisation/AudioVisualisationComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** A visualiser whose ballistics and hold times read a clock the test moves,
    so a descheduled test never passes for elapsed display time.
*/
template <typename Visualiser>
struct ManualClock : Visualiser
{
    using Visualiser::Visualiser;
    ~ManualClock() override { this->releaseDisplay(); }

    double getClockMs() const override { return nowMs; }

    double nowMs = 1000.0;
};

/** Sizes the visualiser and prepares all three stages; the timer is stopped
    again so that only the test drives processing and drawing.
*/
inline void prepareVisualiser (juce::varo::AudioVisualisationComponent& v, int width, int height, double sampleRate = 48000.0, int blockSize = 512)
{
    v.setBounds (0, 0, width, height);
    v.prepareInput (sampleRate, blockSize, true);
    v.prepareProcessing();
    v.prepareDisplay();
    v.stopTimer();
}

/** What the component paints, on a transparent image of its size. */
inline juce::Image renderComponent (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

/** One channel of a sine. */
inline juce::AudioBuffer<float> makeSine (double frequency, float amplitude, int numSamples, double sampleRate, int numChannels = 1, double phase = 0.0)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate + phase);

        for (int ch = 0; ch < numChannels; ++ch)
            b.setSample (ch, i, x);
    }

    return b;
}

inline juce::dsp::AudioBlock<float> blockOf (juce::AudioBuffer<float>& buffer)
{
    return juce::dsp::AudioBlock<float> (buffer);
}
