#include "HostFixture.h"
#include "varo/dsp/LFO.h"
#include "varo/dsp/PinkNoiseInjector.h"

#include <map>

namespace
{
constexpr int channels = 2;

/** Noise burst, then an impulse, then silence: wakes every path of the chain. */
juce::AudioBuffer<float> makeTestInput (double sampleRate, double seconds)
{
    const auto length = (int) (sampleRate * seconds);
    const auto burst = (int) (sampleRate * 0.1);
    juce::Random random (3);
    return makeBuffer (channels, length, [&] (int, int i)
                       {
                           if (i < burst)
                               return 0.5f * (random.nextFloat() * 2.0f - 1.0f);
                           return i == burst + 100 ? 1.0f : 0.0f; });
}

std::vector<int> randomBlockLengths (int seed, int maximum)
{
    juce::Random random (seed);
    std::vector<int> lengths;
    for (int i = 0; i < 257; ++i)
        lengths.push_back (1 + random.nextInt (maximum));
    return lengths;
}

enum class Setting
{
    minimum,
    maximum,
    random
};

/** Every host parameter but BYPASS at its minimum, maximum or a random value. */
void applySetting (HostedPlugin& plugin, Setting setting, int seed)
{
    juce::Random random (seed);
    for (auto* p : plugin.getInstance().getParameters())
    {
        if (p == plugin.findParameter ("BYPASS"))
            continue;
        p->setValueNotifyingHost (setting == Setting::minimum   ? 0.0f
                                  : setting == Setting::maximum ? 1.0f
                                                                : random.nextFloat());
    }
}

juce::AudioBuffer<float> render (double sampleRate, int maximumBlockSize, const std::vector<int>& blocks, const std::map<juce::String, juce::String>& settings, double seconds, int numChannels = channels)
{
    juce::String error;
    auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), sampleRate, maximumBlockSize, error);
    jassert (plugin != nullptr);
    for (auto& [id, text] : settings)
        plugin->setParameterFromText (id, text, error);
    plugin->prepare (sampleRate, maximumBlockSize, numChannels);
    auto audio = makeTestInput (sampleRate, seconds);
    audio.setSize (numChannels, audio.getNumSamples(), true);
    plugin->process (audio, blocks);
    return audio;
}

float maximumDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}
} // namespace

//==============================================================================
class ProcessingSweep : public ::testing::TestWithParam<double>
{
};

TEST_P (ProcessingSweep, OutputIsFiniteNormalAndWithinTwoAtEveryBlockSizeAndExtreme)
{
    const auto sampleRate = GetParam();
    const int maximumBlockSize = 4096;

    const std::pair<const char*, std::vector<int>> blockPatterns[] = {
        { "1", { 1 } },
        { "7", { 7 } },
        { "64", { 64 } },
        { "512", { 512 } },
        { "4096", { 4096 } },
        { "random", randomBlockLengths (11, maximumBlockSize) },
    };

    int seed = 100;
    for (auto setting : { Setting::minimum, Setting::maximum, Setting::random })
        for (auto& [name, blocks] : blockPatterns)
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, block " + name + ", setting " + juce::String ((int) setting));
            juce::String error;
            auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), sampleRate, maximumBlockSize, error);
            ASSERT_NE (plugin, nullptr) << error;
            applySetting (*plugin, setting, ++seed);
            ASSERT_TRUE (plugin->prepare (sampleRate, maximumBlockSize, channels));

            auto audio = makeTestInput (sampleRate, 0.5);
            plugin->process (audio, blocks);
            EXPECT_TRUE (isWellBehaved (audio, 2.0f));
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, ProcessingSweep, ::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0), [] (const auto& testInfo)
                          { return std::to_string ((int) testInfo.param); });

TEST (HostMono, MonoInMonoOutProcessesAtEveryRate)
{
    for (double rate : { 22050.0, 48000.0, 192000.0 })
    {
        juce::String error;
        auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), rate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_TRUE (plugin->prepare (rate, 512, 1));
        applySetting (*plugin, Setting::random, 7);

        auto audio = makeTestInput (rate, 0.5);
        juce::AudioBuffer<float> mono (audio.getArrayOfWritePointers(), 1, audio.getNumSamples());
        plugin->process (mono, 512);
        EXPECT_TRUE (isWellBehaved (mono, 2.0f)) << rate;
        EXPECT_GT (mono.getMagnitude (0, mono.getNumSamples()), 0.0f) << rate;
    }
}

//==============================================================================
// With constant parameters the chain does the same arithmetic whatever the
// partition, so every partition gives the block-512 output bit for bit. The
// one exception is the exciter noise in stereo: the pink-noise generator
// fills a block channel after channel, so the block length decides which
// noise values land in which channel. That noise is as loud and as pink
// either way, so there the level per channel is compared instead.
TEST (HostBlockPartition, AnyPartitionGivesTheBlock512Output)
{
    struct Case
    {
        std::map<juce::String, juce::String> settings;
        int numChannels;
        bool bitForBit;
    };

    const Case cases[] = {
        { {}, 2, true },
        { { { "EXCIT", "-60" }, { "CHAOS", "70" }, { "SHIMAMT", "80" }, { "SHIMP", "-12" }, { "ENGINE", "Green" } }, 2, true },
        { { { "EXCIT", "-100" }, { "DECAY", "100" }, { "TONE", "100" }, { "ENGINE", "Purple" }, { "LC", "500" } }, 2, true },
        { { { "EXCIT", "60" }, { "CHAOS", "40" }, { "SHIMAMT", "60" } }, 1, true },
        { { { "EXCIT", "60" }, { "CHAOS", "40" }, { "SHIMAMT", "60" } }, 2, false },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE ("case " + std::to_string (i) + ", " + std::to_string (c.numChannels) + " channels");
        const auto reference = render (48000.0, 4096, { 512 }, c.settings, 1.0, c.numChannels);
        ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 1.0e-3f);

        for (auto& blocks : std::vector<std::vector<int>> { { 1 }, { 7 }, { 64 }, { 4096 }, randomBlockLengths (5, 4096) })
        {
            const auto other = render (48000.0, 4096, blocks, c.settings, 1.0, c.numChannels);

            if (c.bitForBit)
            {
                EXPECT_EQ (maximumDifference (reference, other), 0.0f) << "first block length " << blocks[0];
                continue;
            }

            // Measured: within 0.03 dB over the last half second.
            const auto half = reference.getNumSamples() / 2;
            for (int ch = 0; ch < c.numChannels; ++ch)
                EXPECT_NEAR (juce::Decibels::gainToDecibels (measureChannel (other, ch, half).rms),
                             juce::Decibels::gainToDecibels (measureChannel (reference, ch, half).rms),
                             0.2f)
                    << "first block length " << blocks[0] << ", channel " << ch;
        }
    }
}

//==============================================================================
TEST_F (HostFixture, BypassGivesTheClippedInputAfterItsFiftyMillisecondCrossfade)
{
    const double rate = 48000.0;
    set ("EXCIT", "100"); // noise on, so the wet signal differs from the input
    ASSERT_TRUE (plugin->prepare (rate, 480, channels));

    // The last part is too loud for the output clip.
    const int loudFrom = 40000;
    juce::Random random (4);
    auto input = makeBuffer (channels, (int) rate, [&] (int, int i)
                             { return (random.nextFloat() - 0.5f) * (i < loudFrom ? 1.0f : 8.0f); });
    auto audio = input;

    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), channels, 0, 4800);
    plugin->process (first, 480);
    set ("BYPASS", "ON");
    juce::AudioBuffer<float> rest (audio.getArrayOfWritePointers(), channels, 4800, audio.getNumSamples() - 4800);
    plugin->process (rest, 480);

    auto worstDifference = [&] (int from, int to)
    {
        float worst = 0.0f;
        for (int c = 0; c < channels; ++c)
            for (int i = from; i < to; ++i)
                worst = juce::jmax (worst, std::abs (audio.getSample (c, i) - juce::jlimit (-2.0f, 2.0f, input.getSample (c, i))));
        return worst;
    };

    // The 2400-sample ramp starts with the block after the change.
    const auto settled = 4800 + 480 + 2400;
    EXPECT_GT (worstDifference (4800 + 480, 4800 + 480 + 1200), 1.0e-3f);
    EXPECT_LE (worstDifference (settled, audio.getNumSamples()), 1.0e-7f);
    EXPECT_EQ (audio.getMagnitude (loudFrom, audio.getNumSamples() - loudFrom), 2.0f);
}

TEST_F (HostFixture, InputOffAndFeedOffPaths)
{
    struct Case
    {
        std::map<juce::String, juce::String> settings;
        float expectedInputShare; // output = share x input, or -1: silence
    };

    const Case cases[] = {
        { { { "INPUT", "OFF" } }, 0.0f },
        { { { "INPUT", "OFF" }, { "BYPASS", "ON" } }, 1.0f },
        { { { "FEED", "OFF" }, { "MIX", "100" } }, 0.0f },
        { { { "FEED", "OFF" }, { "MIX", "50" } }, 1.0f },
        { { { "FEED", "OFF" }, { "MIX", "0" } }, 1.0f },
        { { { "FEED", "OFF" }, { "MIX", "0" }, { "INPUT", "-6" } }, std::pow (10.0f, -6.0f / 20.0f) },
    };

    for (auto& c : cases)
    {
        auto hosted = load();
        juce::String error;
        for (auto& [id, text] : c.settings)
            ASSERT_TRUE (hosted->setParameterFromText (id, text, error)) << error;
        ASSERT_TRUE (hosted->prepare (48000.0, 512, channels));

        auto input = makeBuffer (channels, 48000, [] (int, int i)
                                 { return 0.5f * (float) std::sin (0.05 * i); });
        auto audio = input;
        hosted->process (audio, 512);

        float worst = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (audio.getSample (ch, i) - c.expectedInputShare * input.getSample (ch, i)));
        EXPECT_LE (worst, 1.0e-6f) << c.settings.begin()->first << " " << c.settings.size();
    }
}

// With the input removed from the reverb (INPUT OFF, or FEED off at MIX
// 100 %) the drone and the noise still sound, and the input leaves no trace.
TEST (HostInputPaths, InputOffAndFeedOffKeepTheExciterButNotTheInput)
{
    const std::map<juce::String, juce::String> cases[] = {
        { { "INPUT", "OFF" }, { "EXCIT", "-60" } },
        { { "INPUT", "OFF" }, { "EXCIT", "60" } },
        { { "FEED", "OFF" }, { "MIX", "100" }, { "EXCIT", "-60" } },
        { { "FEED", "OFF" }, { "MIX", "100" }, { "EXCIT", "60" } },
    };

    for (auto& settings : cases)
    {
        auto withInput = [&] (bool input)
        {
            juce::String error;
            auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), 48000.0, 512, error);
            for (auto& [id, text] : settings)
                plugin->setParameterFromText (id, text, error);
            plugin->prepare (48000.0, 512, channels);
            auto audio = makeBuffer (channels, 48000, [input] (int, int i)
                                     { return input ? 0.5f * (float) std::sin (0.05 * i) : 0.0f; });
            plugin->process (audio, 512);
            return audio;
        };

        const auto excited = withInput (true);
        SCOPED_TRACE (juce::String (settings.begin()->first) + ", EXCIT " + settings.at ("EXCIT"));
        EXPECT_GT (excited.getMagnitude (0, excited.getNumSamples()), 1.0e-4f);
        EXPECT_EQ (maximumDifference (excited, withInput (false)), 0.0f);
    }
}

TEST_F (HostFixture, ExciterAtZeroAddsNothing)
{
    ASSERT_TRUE (plugin->prepare (48000.0, 512, channels));
    juce::AudioBuffer<float> audio (channels, 96000);
    audio.clear();
    plugin->process (audio, 512);
    EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
}

// With the shimmer path and chaos off the chain is linear in the exciter
// signal, so output levels compare as the exciter gains do: the drone is
// +12 dB at -100 % and -34 dB at -50 %, the noise +6 dB at +100 % and -37 dB
// at +50 %.
TEST (HostExciter, GainLawAtTheEnds)
{
    auto level = [] (const char* excite)
    {
        const std::map<juce::String, juce::String> settings { { "EXCIT", excite }, { "SHIMAMT", "0" }, { "OUTPUT", "-30" }, { "DECAY", "30" } };
        juce::String error;
        auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), 48000.0, 512, error);
        for (auto& [id, text] : settings)
            plugin->setParameterFromText (id, text, error);
        plugin->prepare (48000.0, 512, channels);
        juce::AudioBuffer<float> audio (channels, 48000 * 6);
        audio.clear();
        plugin->process (audio, 512);
        EXPECT_TRUE (isWellBehaved (audio, 1.9f)) << excite; // not clipped, so still linear
        return juce::Decibels::gainToDecibels (measureChannel (audio, 0, 48000 * 2).rms, -300.0f);
    };

    EXPECT_NEAR (level ("-100") - level ("-50"), 46.0f, 0.3f);
    EXPECT_NEAR (level ("100") - level ("50"), 43.0f, 0.6f);
}

// The absolute point of both laws: at EXCIT -65.2174 % the drone is -20 dB
// (-80 - 184 (e - 0.5) with e = 0.173913), at +69.7674 % the noise is -20 dB
// (172 (e - 0.5) - 80 with e = 0.848837). Each must then sound like an input
// of the same waveform at 0.1: the drone's skewed negative cosine at DRONEF
// 60 Hz, or the noise generator's own sequence (mono, so one channel draws it
// all). Green keeps the transient stage at unity.
TEST (HostExciter, DroneAndNoiseAreTheirGainTimesTheirWaveform)
{
    const int length = 48000 * 4;

    auto render = [&] (const char* excite, const std::function<float()>& input)
    {
        const std::map<juce::String, juce::String> settings { { "EXCIT", excite }, { "SHIMAMT", "0" }, { "DECAY", "30" }, { "ENGINE", "Green" } };
        juce::String error;
        auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), 48000.0, 512, error);
        for (auto& [id, text] : settings)
            plugin->setParameterFromText (id, text, error);
        plugin->prepare (48000.0, 512, 1);
        auto audio = makeBuffer (1, length, [&] (int, int)
                                 { return input(); });
        plugin->process (audio, 512);
        return audio;
    };

    auto silence = []
    { return 0.0f; };
    juce::varo::LFO drone;
    drone.prepare (48000.0, 1);
    drone.setFrequency (60.0f);
    drone.setSkew (0.6f);
    drone.setShape (juce::varo::LFO::negativeCosine);
    drone.reset (0.0);
    juce::varo::PinkNoiseInjector noise;

    const std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> pairs[] = {
        { render ("-65.2174", silence), render ("0", [&]
                                                { return 0.1f * drone.getNextSample(); }) },
        { render ("69.7674", silence), render ("0", [&]
                                               { return 0.1f * noise.nextPinkSample(); }) },
    };

    for (auto& [excited, reference] : pairs)
    {
        // Past the 50 ms glides and the tail of the start: the last two seconds.
        const auto start = length / 2;
        auto difference = excited;
        difference.addFrom (0, 0, reference, 0, 0, length, -1.0f);
        const auto level = measureChannel (reference, 0, start).rms;
        ASSERT_GT (level, 1.0e-3f);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (measureChannel (excited, 0, start).rms), juce::Decibels::gainToDecibels (level), 0.05f);
        EXPECT_LT (measureChannel (difference, 0, start).rms, 1.0e-3f * level);
    }
}
