#include "HostFixture.h"

#include <cstring>
#include <map>

// Renders through the built VST3 against checksums of the output bits as this
// build gave them when they were stored. Speed work keeps the engine's
// arithmetic, so these never move; a change that alters any sample, however
// slightly, shows here. Should a change mean to alter the sound, the new
// checksums are printed to be stored with it.
//
// The bits depend on the processor's code paths: the FFT takes its eight-lane
// stages and glibc's libm its FMA variants on x86-64 processors with AVX2 and
// FMA, where the checksums were taken.
namespace
{
/** Noise burst, an impulse, then silence, at every rate the same in seconds. */
juce::AudioBuffer<float> makeChecksumInput (int numChannels, double sampleRate, double seconds)
{
    const auto length = (int) (sampleRate * seconds);
    const auto burst = (int) (sampleRate * 0.25);
    juce::Random random (19);
    auto input = makeBuffer (1, length, [&] (int, int i)
                             {
                                 if (i < burst)
                                     return 0.5f * (random.nextFloat() * 2.0f - 1.0f);
                                 return i == burst + 1000 ? 1.0f : 0.0f; });
    input.setSize (numChannels, length, true);

    // The right channel a little quieter, so the mono sum is not a copy of either.
    if (numChannels == 2)
    {
        input.copyFrom (1, 0, input, 0, 0, length);
        input.applyGain (1, 0, length, 0.5f);
    }

    return input;
}

/** FNV-1a over every sample's bit pattern, channel after channel. */
juce::String checksum (const juce::AudioBuffer<float>& audio)
{
    juce::uint64 hash = 14695981039346656037ull;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto value = audio.getSample (c, i);
            juce::uint32 bits;
            std::memcpy (&bits, &value, sizeof (bits));

            for (int b = 0; b < 4; ++b)
            {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }

    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

bool processorTakesTheStoredPaths()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
} // namespace

TEST (HostRenderChecksum, RendersKeepTheStoredOutputBitForBit)
{
    if (! processorTakesTheStoredPaths())
        GTEST_SKIP() << "the checksums are of an x86-64 processor with AVX2 and FMA";

    struct Case
    {
        const char* name;
        double sampleRate;
        int numChannels, blockSize;
        std::map<juce::String, juce::String> settings;
        std::map<juce::String, juce::String> settingsAfterTwoSeconds;
        const char* expected;
    };

    // Six seconds each, prepared for blocks of 512; a later setting takes effect
    // at the block that starts at two seconds (a new shimmer delay glides there).
    const Case cases[] = {
        { "initial settings", 48000.0, 2, 512, {}, {}, "3391fe9e260a37ac" },
        { "maximum decay and shimmer", 48000.0, 2, 512, { { "DECAY", "100" }, { "SHIMAMT", "100" }, { "SHIMP", "12" } }, {}, "9dba76b2babdd721" },
        { "CHAOS 100 % over the drone", 48000.0, 2, 512, { { "EXCIT", "-100" }, { "CHAOS", "80" } }, { { "CHAOS", "100" } }, "8c2f9b8342c459d8" },
        { "mono, Green", 48000.0, 1, 512, { { "ENGINE", "Green" } }, {}, "f214e0499eed5b04" },
        { "96 kHz, Purple, CHAOS 50 %", 96000.0, 2, 512, { { "ENGINE", "Purple" }, { "CHAOS", "50" }, { "SHIMAMT", "60" } }, {}, "25b22d51b035d835" },
        { "unfrozen from CHAOS 100 % while the shimmer delay glides, blocks of 333", 44100.0, 2, 333, { { "EXCIT", "-100" }, { "CHAOS", "100" }, { "SHIMDLY", "400" } }, { { "CHAOS", "80" }, { "SHIMDLY", "2500" } }, "c5b7fa063be4d409" },
        { "22.05 kHz mono, blocks of 7, the shimmer delay gliding up", 22050.0, 1, 7, { { "SHIMDLY", "200" }, { "CHAOS", "30" }, { "SHIMAMT", "100" } }, { { "SHIMDLY", "3000" } }, "e49b23bd18f52bb0" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), c.sampleRate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;

        for (auto& [id, text] : c.settings)
            ASSERT_TRUE (plugin->setParameterFromText (id, text, error)) << error;

        ASSERT_TRUE (plugin->prepare (c.sampleRate, 512, c.numChannels));

        auto audio = makeChecksumInput (c.numChannels, c.sampleRate, 6.0);
        const auto split = (int) (2.0 * c.sampleRate) / c.blockSize * c.blockSize;
        juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), c.numChannels, 0, split);
        juce::AudioBuffer<float> rest (audio.getArrayOfWritePointers(), c.numChannels, split, audio.getNumSamples() - split);

        plugin->process (first, c.blockSize);

        for (auto& [id, text] : c.settingsAfterTwoSeconds)
            ASSERT_TRUE (plugin->setParameterFromText (id, text, error)) << error;

        plugin->process (rest, c.blockSize);

        // The tail runs to the end, so every second of it is pinned.
        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_GT (measureChannel (audio, ch, audio.getNumSamples() - (int) c.sampleRate).rms, 1.0e-4f) << "channel " << ch;

        EXPECT_EQ (checksum (audio), juce::String (c.expected));
    }
}
