#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What a host does before prepareToPlay: JUCE's default buses start
    disabled, and enabling them one by one passes through in/out layouts the
    processor refuses, so the whole stereo layout is set at once. */
inline bool setStereoLayout (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    const auto accepted = processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    return accepted;
}
