#include "MarivelMarivelAudioProcessor.h"

MarivelMarivelAudioProcessor::MarivelMarivelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarivelMarivelAudioProcessor();
}
