/*
 * Gives each test a freshly loaded plug-in, held in a member that the helpers reach parameters
 * through by identifier. Two free functions serve the audio side: one builds input blocks from a
 * formula, the other checks a block's samples.
 */
#pragma once

#include "tests/support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

/** Loads the built VST3 ($MARIVEL_VST3) the way a host does. */
class HostFixture : public ::testing::Test
{
protected:
    void SetUp() override { plugin = load(); }

    /* Static and independent of the member, so a test can load further instances at other rates or
       block sizes. */
    static std::unique_ptr<HostedPlugin> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto hosted = HostedPlugin::load (HostedPlugin::getDefaultBundle(), sampleRate, blockSize, error);
        EXPECT_NE (hosted, nullptr) << error;
        return hosted;
    }

    juce::AudioProcessorParameter& parameter (const juce::String& identifier)
    {
        auto* p = plugin->findParameter (identifier);
        EXPECT_NE (p, nullptr) << identifier;
        return *p;
    }

    void set (const juce::String& identifier, const juce::String& text)
    {
        juce::String error;
        /* A failed ASSERT returns from this helper only; the calling test runs on. */
        ASSERT_TRUE (plugin->setParameterFromText (identifier, text, error)) << error;
    }

    std::unique_ptr<HostedPlugin> plugin;
};

/** A buffer filled by f (channel, sample index). */
inline juce::AudioBuffer<float> makeBuffer (int channels, int samples, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    /* Channel by channel: a stateful f sees all of channel 0 before channel 1. */
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, f (c, i));
    return buffer;
}

/** Every sample finite, not subnormal, within +-limit; reports the first offender. */
inline ::testing::AssertionResult isWellBehaved (const juce::AudioBuffer<float>& buffer, float limit)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (c, i);
            /* NaN compares false with any limit, so isfinite must catch it. Zero passes, 1e-40f
               fails as subnormal. */
            if (! std::isfinite (x) || std::abs (x) > limit || std::fpclassify (x) == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << "sample " << x << " at channel " << c << ", index " << i;
        }
    return ::testing::AssertionSuccess();
}
