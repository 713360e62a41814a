#include "HostFixture.h"

namespace
{
std::unique_ptr<HostedPlugin> loadWith (std::initializer_list<std::pair<const char*, const char*>> settings)
{
    juce::String error;
    auto plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), 48000.0, 512, error);
    if (plugin == nullptr)
        return nullptr;
    for (auto& [id, text] : settings)
        plugin->setParameterFromText (id, text, error);
    plugin->prepare (48000.0, 512, 2);
    return plugin;
}
} // namespace

//==============================================================================
struct SoakCase
{
    const char* pitch;
    const char* excite;
};

void PrintTo (const SoakCase& c, std::ostream* os)
{
    *os << "SHIMP " << c.pitch << ", EXCIT " << c.excite;
}

class Soak : public ::testing::TestWithParam<SoakCase>
{
};

// Ten minutes with every feedback control at its end: the self-oscillating
// loop must stay finite and inside the output clip.
TEST_P (Soak, TenMinutesAtTheExtremesStayFiniteAndBounded)
{
    auto plugin = loadWith ({ { "DECAY", "100" }, { "TONE", "100" }, { "SHIMAMT", "100" }, { "SHIMP", GetParam().pitch }, { "CHAOS", "100" }, { "EXCIT", GetParam().excite } });
    ASSERT_NE (plugin, nullptr);

    juce::AudioBuffer<float> audio (2, 48000 * 10);
    juce::Random random (6);
    float loudest = 0.0f;

    for (int chunk = 0; chunk < 60; ++chunk)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, chunk == 0 && i < 4800 ? random.nextFloat() - 0.5f : 0.0f);

        // Leaving and re-entering the frozen state halfway through.
        if (chunk == 30)
            plugin->setParameterNormalised ("CHAOS", 0.9f);
        if (chunk == 31)
            plugin->setParameterNormalised ("CHAOS", 1.0f);

        plugin->process (audio, 512);
        ASSERT_TRUE (isWellBehaved (audio, 2.0f)) << "at " << chunk * 10 << " s";
        loudest = juce::jmax (loudest, audio.getMagnitude (0, audio.getNumSamples()));
    }

    RecordProperty ("loudest", juce::String (loudest).toStdString());
}

INSTANTIATE_TEST_SUITE_P (Extremes, Soak, ::testing::Values (SoakCase { "12", "100" }, SoakCase { "12", "-100" }, SoakCase { "-12", "100" }, SoakCase { "-12", "-100" }), [] (const auto& testInfo)
                          { return std::string (testInfo.param.pitch[0] == '-' ? "Down" : "Up") + (testInfo.param.excite[0] == '-' ? "Drone" : "Noise"); });

//==============================================================================
// At CHAOS 100 % the tank loops what it holds. Moving the other engine knobs
// must not touch that loop (no unfreeze and refreeze on every update, which
// drained it by tens of dB). The frozen lines have different lengths, so the
// loop beats slowly by itself (about +-1.5 dB over a minute in 5 s windows):
// a second instance left alone is the reference, window by window.
TEST (HostFreeze, FrozenDroneHoldsItsLevelWhileOtherKnobsMove)
{
    const std::initializer_list<std::pair<const char*, const char*>> settings { { "EXCIT", "-60" }, { "DECAY", "85" }, { "SHIMAMT", "30" } };
    auto moved = loadWith (settings), still = loadWith (settings);
    ASSERT_NE (moved, nullptr);
    ASSERT_NE (still, nullptr);

    juce::AudioBuffer<float> audio (2, 60000);
    juce::Random random (9);
    const char* knobs[] = { "DECAY", "TONE", "SHIMAMT", "SHIMDLY", "SHIMP", "EXCIT", "DRONEF" };

    // One window of silence in; with automate, a knob moves before every block,
    // as host automation does.
    auto power = [&] (HostedPlugin& plugin, bool automate = false)
    {
        audio.clear();
        for (int start = 0; start < audio.getNumSamples(); start += 500)
        {
            if (automate)
                plugin.setParameterNormalised (knobs[random.nextInt ((int) std::size (knobs))], random.nextFloat());
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 500);
            plugin.processBlock (block);
        }
        const auto rms = measureChannel (audio, 0).rms;
        return (double) rms * rms;
    };

    for (int s = 0; s < 5; ++s)
        power (*moved), power (*still); // the tanks fill with the drone
    moved->setParameterNormalised ("CHAOS", 1.0f);
    still->setParameterNormalised ("CHAOS", 1.0f);
    power (*moved), power (*still);

    auto dB = [] (double p)
    { return 10.0 * std::log10 (p); };

    std::vector<double> windows;
    double window = 0.0;
    for (int s = 0; s < 48; ++s) // 60 s
    {
        const auto p = power (*moved, true), reference = power (*still);
        EXPECT_NEAR (dB (p), dB (reference), 1.0) << "at " << s * 1.25 << " s";
        window += p;
        if (s % 4 == 3)
        {
            windows.push_back (window / 4.0);
            window = 0.0;
        }
    }

    ASSERT_GT (dB (windows[0]), -60.0);
    for (auto w : windows)
        EXPECT_NEAR (dB (w), dB (windows[0]), 3.0); // nothing drains
}

// Frozen, the tank holds its drone after the drone and the decay are gone; at
// 99 % (or after leaving 100 %) it dies away.
TEST (HostFreeze, FreezesOnlyAtExactlyHundredPercent)
{
    auto levelAfterStopping = [] (const char* chaos, bool leaveFreeze)
    {
        auto plugin = loadWith ({ { "EXCIT", "-60" }, { "DECAY", "85" }, { "SHIMAMT", "0" } });
        juce::AudioBuffer<float> audio (2, 48000);
        auto run = [&]
        {
            audio.clear();
            plugin->process (audio, 512);
            return juce::Decibels::gainToDecibels (measureChannel (audio, 0).rms, -300.0f);
        };

        juce::String error;
        for (int s = 0; s < 4; ++s)
            run();
        plugin->setParameterFromText ("CHAOS", chaos, error);
        run();
        const auto before = run();

        plugin->setParameterFromText ("EXCIT", "0", error);
        plugin->setParameterFromText ("DECAY", "0", error);
        if (leaveFreeze)
            plugin->setParameterFromText ("CHAOS", "99", error);

        float after = 0.0f;
        for (int s = 0; s < 12; ++s)
            after = run();
        return after - before;
    };

    EXPECT_GT (levelAfterStopping ("100", false), -3.0f) << "frozen";
    EXPECT_LT (levelAfterStopping ("99", false), -10.0f);
    EXPECT_LT (levelAfterStopping ("100", true), -10.0f);
}
