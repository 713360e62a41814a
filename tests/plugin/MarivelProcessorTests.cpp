/*
 * Drives the plugin processor the way a host does and checks its parameters, change flags,
 * settings file and audio processing. Each test creates a TemporaryHome before the processor,
 * because the processor reads its settings when constructed and writes them when destroyed;
 * declared in that order, the processor goes first and the home is still there for the write. The
 * audio tests set the stereo layout, prepare, and then call processBlock, which works in place on
 * the buffer. Panic and ping requests are atomic flags that a later block picks up.
 */
#include "plugin/processor/MarivelMarivelAudioProcessor.h"
#include "tests/support/StereoLayout.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
struct Flags
{
    bool parameters, engine, preset;
};

// Reads and lowers the three flags in one go, so a second call reports only what was raised since
// the first.
Flags takeFlags (MarivelMarivelAudioProcessor& p)
{
    return { p.parametersChanged.exchange (false), p.engineParametersChanged.exchange (false), p.presetModified.exchange (false) };
}

// The buffer is cleared before each block because processBlock leaves its output there, which
// would otherwise go back in as input. On return it holds the output of the last block.
void processSilence (MarivelMarivelAudioProcessor& p, juce::AudioBuffer<float>& buffer, int blocks)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

/** Prepared for 48 kHz stereo with a long decay, then an impulse sent in. */
void startTail (MarivelMarivelAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    p.decayParameter->setValue (0.9f);
    setStereoLayout (p, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    buffer.setSize (2, 512);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // 40 blocks of 512 samples are about 0.43 s at 48 kHz, so the buffer ends up holding decay
    // alone, long after the impulse.
    processSilence (p, buffer, 40);
}
} // namespace

TEST (MarivelProcessor, CallbacksRaiseTheirFlags)
{
    TemporaryHome home;
    MarivelMarivelAudioProcessor p;
    // Once stopped, this timer cannot run its callback between raising the flags and reading them.
    p.presetTimer.stopTimer();

    struct Case
    {
        juce::AudioProcessorParameter* parameter;
        Flags expected;
    };

    // The three flags are independent: decay raises the engine flag without the general one, input
    // does the reverse, and chaos raises both. Zoom and reset, which are kept in the settings
    // file, raise none, so they do not mark the preset as modified.
    const Case cases[] = {
        { p.decayParameter, { false, true, true } },
        { p.shimmerPitchParameter, { false, true, true } },
        { p.chaosParameter, { true, true, true } },
        { p.engineParameter, { true, true, true } },
        { p.inputParameter, { true, false, true } },
        { p.bypassParameter, { true, false, true } },
        { p.zoomParameter, { false, false, false } },
        { p.resetParameter, { false, false, false } },
    };

    for (auto& c : cases)
    {
        // Drops what construction or the previous case left raised.
        takeFlags (p);
        c.parameter->setValue (c.parameter->getValue()); // the callback runs even for the same value
        const auto f = takeFlags (p);
        EXPECT_EQ (f.parameters, c.expected.parameters) << c.parameter->getName (50);
        EXPECT_EQ (f.engine, c.expected.engine) << c.parameter->getName (50);
        EXPECT_EQ (f.preset, c.expected.preset) << c.parameter->getName (50);
    }
}

// What a host cannot see: identifiers, short labels and the value texts at
// both ends (ranges, decimals, the "OFF" ends), for the settings-only ones too.
TEST (MarivelProcessor, ParametersHaveTheirIdentifiersShortLabelsAndRanges)
{
    TemporaryHome home;
    MarivelMarivelAudioProcessor p;

    struct Case
    {
        juce::varo::CustomAudioParameterGeneral* parameter;
        const char *identifier, *name, *shortLabel, *minimumText, *maximumText;
    };

    // The order matters: the first 17 entries follow the host's parameter list index by index, and
    // the two settings-only parameters must stay at the end.
    const Case cases[] = {
        { p.inputParameter, "INPUT", "Input", "INPUT", "OFF", "80.0" },
        { p.outputParameter, "OUTPUT", "Output", "OUTPUT", "OFF", "60.0" },
        { p.feedParameter, "FEED", "Feed Input", "FEED", "OFF", "ON" },
        { p.decayParameter, "DECAY", "Decay", "DECAY", "0.0", "100.0" },
        { p.toneParameter, "TONE", "Tone", "TONE", "-100.0", "100.0" },
        { p.mixParameter, "MIX", "Mix", "MIX", "0.0", "100.0" },
        { p.exciterParameter, "EXCIT", "Exciter", "EXCITER", "-100.0", "100.0" },
        { p.chaosParameter, "CHAOS", "Chaos", "CHAOS", "0.0", "100.0" },
        { p.shimmerAmountParameter, "SHIMAMT", "Shimmer Amount", "SHIMMER", "0.0", "100.0" },
        { p.shimmerDelayParameter, "SHIMDLY", "Shimmer Delay", "DELAY", "200.0", "3000.0" },
        { p.shimmerPitchParameter, "SHIMP", "Shimmer Pitch", "PITCH", "-12.0", "12.0" },
        { p.lowCutParameter, "LC", "Low-Cut", "LOW CUT", "10.00", "1000.00" },
        { p.highCutParameter, "HC", "High-Cut", "HIGH CUT", "0.10", "22.00" },
        { p.engineParameter, "ENGINE", "Engine", "ENGINE", "Yellow", "Purple" },
        { p.droneFrequencyParameter, "DRONEF", "Frequency", "Frequency", "32.70", "110.00" },
        { p.droneSmoothTimeParameter, "DRONES", "Smooth Time", "Smooth Time", "10.00", "30000.00" },
        { p.bypassParameter, "BYPASS", "Bypass", "Bypass", "OFF", "ON" },
        { p.zoomParameter, "ZOOM", "Zoom factor", "Zoom factor", "60 %", "150 %" },
        { p.resetParameter, "RESET", "Reset Delay Lines", "Reset Delay Lines", "OFF", "ON" },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.identifier);
        ASSERT_NE (c.parameter, nullptr);
        EXPECT_EQ (c.parameter->getParameterID(), c.identifier);
        EXPECT_EQ (c.parameter->getName (100), c.name);
        EXPECT_EQ (c.parameter->shortLabel, c.shortLabel);
        // getText takes a normalised value, so 0 and 1 stand for the ends of the range: for the
        // shimmer pitch they give -12.0 and 12.0.
        EXPECT_EQ (c.parameter->getText (0.0f, 100), c.minimumText);
        EXPECT_EQ (c.parameter->getText (1.0f, 100), c.maximumText);

        // Zoom and reset are not in the host's list, so only the lookup by identifier below covers
        // them. A new host parameter has to raise this limit.
        if (i < 17)
        {
            EXPECT_EQ (p.getParameters()[(int) i], c.parameter);
        }
        EXPECT_EQ (p.getParameterByID (c.identifier, false), c.parameter);
    }
}

TEST (MarivelProcessor, NewInstanceStartsAtTheInitialValues)
{
    TemporaryHome home;
    MarivelMarivelAudioProcessor p;
    // get returns the value in the parameter's own units, not the normalised 0 to 1.
    EXPECT_FLOAT_EQ (p.mixParameter->get(), 100.0f);
    EXPECT_FLOAT_EQ (p.shimmerAmountParameter->get(), 10.0f);
    EXPECT_FLOAT_EQ (p.shimmerPitchParameter->get(), 10.0f);
    EXPECT_EQ (p.zoomParameter->getIndex(), 4);
    EXPECT_FALSE (p.resetParameter->get());
    EXPECT_EQ (p.getParameters().size(), 17);
    // With true as second argument the lookup leaves out the settings-only parameters; with false
    // it finds them as well.
    EXPECT_EQ (p.getParameterByID ("ZOOM", true), nullptr);
    EXPECT_EQ (p.getParameterByID ("ZOOM", false), p.zoomParameter);
}

TEST (MarivelProcessor, SettingsFileIsReadAtConstructionAndWrittenAtDestruction)
{
    TemporaryHome home;
    const auto settings = home.getDataFolder().getChildFile ("settings.prefs");
    ASSERT_TRUE (home.getDataFolder().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                           "<MarivelMarivel_SETTINGS ZOOM=\"6\" RESET=\"1.0\"/>\r\n"));
    {
        // The file holds the zoom as an index and the reset switch as a number. Both differ from a
        // new instance's 4 and off, so a match shows that the file was read.
        MarivelMarivelAudioProcessor p;
        EXPECT_EQ (p.zoomParameter->getIndex(), 6);
        EXPECT_EQ (p.zoomParameter->getCurrentValueAsText(), "125 %");
        EXPECT_TRUE (p.resetParameter->get());
        // Normalised 1.0 selects the last of the zoom steps, index 7. The end of this scope
        // destroys the processor, which writes the file before the next instance reads it.
        p.zoomParameter->setValue (1.0f); // 150 %
        p.resetParameter->setValue (0.0f);
    }
    MarivelMarivelAudioProcessor again;
    // 7 is neither the initial 4 nor the 6 written by hand, so it can only come from the first
    // instance's save.
    EXPECT_EQ (again.zoomParameter->getIndex(), 7);
    EXPECT_FALSE (again.resetParameter->get());
}

TEST (MarivelProcessor, WithoutAnApplicationDataFolderNoSettingsFileIsWritten)
{
    TemporaryHome home (false);
    {
        MarivelMarivelAudioProcessor p;
        // Moves the zoom away from its initial step, so there is a changed setting when the
        // processor is destroyed at the end of the scope.
        p.zoomParameter->setValue (0.0f);
    }
    // The folder itself must not appear either, so saving may not create it.
    EXPECT_FALSE (home.getApplicationData().exists());
}

TEST (MarivelProcessor, BeforePrepareTheBufferPassesUnchanged)
{
    TemporaryHome home;
    MarivelMarivelAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    // A ramp gives each sample its own value, so a delay, a gain change or a cleared buffer would
    // all show. Whole numbers up to 63 are exact in a float, which allows the exact comparison.
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, (float) i);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), (float) i);
}

TEST (MarivelProcessor, PanicClearsTheTailBeforeTheNextBlock)
{
    TemporaryHome home;
    MarivelMarivelAudioProcessor p;
    juce::AudioBuffer<float> buffer;
    startTail (p, buffer);
    // Makes sure there is a tail to clear; without it the zero check below would also pass on a
    // silent processor.
    ASSERT_GT (buffer.getMagnitude (0, 512), 1.0e-4f);

    // Only raises a request. The clearing happens inside the next processBlock, before it renders,
    // so that same block must already be exactly zero.
    p.clearRequested.exchange (true);
    processSilence (p, buffer, 1);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

TEST (MarivelProcessor, ResetSettingDecidesWhetherARestartKeepsTheTail)
{
    for (bool resetOn : { false, true })
    {
        TemporaryHome home;
        MarivelMarivelAudioProcessor p;
        p.resetParameter->setValue (resetOn ? 1.0f : 0.0f);
        juce::AudioBuffer<float> buffer;
        startTail (p, buffer);
        ASSERT_GT (buffer.getMagnitude (0, 512), 1.0e-4f);

        // reset keeps or clears the tail according to resetParameter. The silent block after it
        // shows which, since any sound in it can only be left over from before.
        p.reset(); // the host stops and restarts processing
        processSilence (p, buffer, 1);
        if (resetOn)
            EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
        else
            EXPECT_GT (buffer.getMagnitude (0, 512), 1.0e-4f);
    }
}

TEST (MarivelProcessor, PingRequestIsConsumedByOneBlockAndClearedByReset)
{
    TemporaryHome home;
    MarivelMarivelAudioProcessor p;
    setStereoLayout (p, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    // An exactly silent block first, so that sound in the later block can only come from the ping.
    processSilence (p, buffer, 1);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    // The request is a flag and not a counter: two requests before a block merge into one, and
    // that block lowers the flag.
    p.pingRequested.exchange (true);
    p.pingRequested.exchange (true);
    processSilence (p, buffer, 1);
    EXPECT_FALSE (p.pingRequested.load());
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);

    // A ping still waiting at a restart is dropped, even though the reset setting is at its
    // initial off here.
    p.pingRequested.exchange (true);
    p.reset();
    EXPECT_FALSE (p.pingRequested.load());
}

TEST (MarivelProcessor, HostBlocksLongerThanPreparedAreProcessedInPieces)
{
    TemporaryHome home;
    // Renders one second of an impulse with a new processor, so the two runs differ only in the
    // size of the blocks handed over.
    auto render = [] (int preparedSize, int blockSize)
    {
        MarivelMarivelAudioProcessor p;
        p.exciterParameter->setValue (0.25f);
        setStereoLayout (p, 48000.0, preparedSize);
        p.prepareToPlay (48000.0, preparedSize);
        juce::AudioBuffer<float> audio (2, 48000);
        audio.clear();
        audio.setSample (0, 10, 1.0f);
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // This buffer refers to a section of audio without copying it, so the output lands
            // directly in the result. jmin shortens the last block: with 256 it has 128 samples,
            // as 48000 is 187.5 blocks.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, audio.getNumSamples() - start));
            p.processBlock (block, midi);
        }
        return audio;
    };

    const auto reference = render (256, 256);
    // Each block of 4096 is 16 times the prepared size. Cut into pieces of 256, it gives the same
    // boundaries as the reference, so the samples must match exactly and not just closely.
    const auto pieces = render (256, 4096);
    for (int i = 0; i < reference.getNumSamples(); ++i)
        ASSERT_EQ (reference.getSample (0, i), pieces.getSample (0, i)) << i;
}
