/*
 * Tests how impulse responses are read, cut, resampled, made minimum-phase and normalised, and how
 * convolution engines are built from them. Inputs are synthesised by the helpers, so that lengths,
 * levels and timing can be worked out independently of the code under test. Bad files come mostly
 * from damaging an encoded good one. In the builder tests, setting or loading a response leaves an
 * engine in a slot, from which the test takes it to run audio through it. Loudness is measured by
 * libebur128 and spectra by a plain Fourier sum, as separate references.
 */
#include "support/DirectConvolution.h"
#include "varo/dsp_extra/ConvolutionEngineBuilder.h"
#include "varo/dsp_extra/ImpulseResponsePreparation.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#if defined(__GLIBC__)
    #include <malloc.h>
#endif
#include <functional>
#include <string>
#include <vector>

using namespace juce::varo;

namespace
{
constexpr double twoPi = 6.283185307179586476925;

// Encodes in memory and returns an empty block if the format refuses the combination of rate,
// channels and bits.
juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock data;
    {
        auto* stream = new juce::MemoryOutputStream (data, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        if (writer == nullptr)
        {
            // The writer takes over the stream only when it is created, so after a refusal the
            // stream still belongs to this function.
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    // The block is complete only here: leaving the inner scope destroys the writer, which finishes
    // the header and deletes the stream, and the stream trims the block to the bytes written.
    return data;
}

// Each channel gets a sine of its own frequency, so swapped or mixed channels show up in a
// comparison. The phase starts one step in, which makes the first sample non-zero, and the peak of
// 0.5 stays clear of integer clipping.
juce::AudioBuffer<float> rampSignal (int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (i + 1) * (float) (ch + 1)));
    return audio;
}

/** Index of the four bytes after the first occurrence of tag. */
size_t afterTag (const juce::MemoryBlock& data, const char* tag)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    for (size_t i = 0; i + 4 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, tag, 4) == 0)
            return i + 4;
    // Without a match the result is the block's size, which is no valid place to patch. The patch
    // functions check no bounds, so the tag has to be present.
    return data.getSize();
}

// Writes the low byte first, as WAV headers need, whatever the byte order of the machine:
// 0x7ffffff0 becomes f0 ff ff 7f.
void patch32 (juce::MemoryBlock& data, size_t offset, uint32_t value)
{
    auto* bytes = static_cast<uint8_t*> (data.getData());
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (uint8_t) (value >> (8 * i));
}

void patch16 (juce::MemoryBlock& data, size_t offset, uint16_t value)
{
    auto* bytes = static_cast<uint8_t*> (data.getData());
    bytes[offset] = (uint8_t) value;
    bytes[offset + 1] = (uint8_t) (value >> 8);
}

/** A folder of its own for the files a test writes, removed afterwards. */
struct ScratchFolder
{
    // Picks a name not yet in use, so the destructor's recursive delete removes nothing that was
    // there before.
    ScratchFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("impulse-responses", "")) { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& data) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    juce::File folder;
};

// Compares exactly: one channel with a single sample of 1 is the response that leaves a signal
// unchanged.
bool isUnitImpulse (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumChannels() == 1 && buffer.getNumSamples() == 1 && buffer.getSample (0, 0) == 1.0f;
}

/** Energy per second and the energy's centre in seconds. */
struct EnergyAndTime
{
    double energyPerSecond, centreSeconds;
};

// Uses channel 0 only. Dividing by the rate makes energies comparable between sample rates. The
// centre is the energy-weighted mean index: samples 0, 1, 1 at 1 Hz give energy 2 and moment 3, so
// 1.5 s. The buffer must not be silent, or the centre becomes 0/0.
EnergyAndTime energyAndTime (const juce::AudioBuffer<float>& buffer, double rate)
{
    double energy = 0.0, moment = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto e = (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        energy += e;
        moment += e * i;
    }
    return { energy / rate, moment / energy / rate };
}

/** A 1 kHz tone under a Gaussian envelope centred at 10 ms, sampled at the rate. */
juce::AudioBuffer<float> toneBurst (double rate, double seconds)
{
    const auto length = (int) std::round (seconds * rate);
    juce::AudioBuffer<float> burst (1, length);
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate - 0.01;
        // The envelope has a standard deviation of 2 ms, so the start lies five deviations before
        // the centre, where the burst is down to about 4e-6 and begins without an audible step.
        burst.setSample (0, i, (float) (std::exp (-t * t / (2.0 * 0.002 * 0.002)) * std::sin (twoPi * 1000.0 * t)));
    }
    return burst;
}

/** Magnitudes in dB of the first `length` samples, zero-padded to n, bins 0..n/2. */
std::vector<double> magnitudesDb (const float* x, int length, int n)
{
    // Sums the transform directly, which is slow but does not depend on the FFT class that the
    // minimum-phase code uses.
    std::vector<double> result ((size_t) n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < length; ++i)
            sum += (double) x[i] * std::polar (1.0, -twoPi * (double) k * i / n);
        // The floor of 1e-30 turns an exact zero into -600 dB rather than minus infinity, so that
        // differences between bins stay finite.
        result[(size_t) k] = 20.0 * std::log10 (std::max (std::abs (sum), 1.0e-30));
    }
    return result;
}

/** The largest short-term loudness on the 1/30 s grid, by libebur128. */
double referenceMaximumShortTerm (const juce::AudioBuffer<float>& buffer, double rate)
{
    const auto channels = (unsigned) buffer.getNumChannels();
    auto* state = ebur128_init (channels, (unsigned long) rate, EBUR128_MODE_S);
    // At 48000 Hz a step is 1600 samples.
    const auto step = (int) std::round (rate / 30.0);
    std::vector<float> interleaved;
    double largest = -HUGE_VAL;

    for (int start = 0; start < buffer.getNumSamples(); start += step)
    {
        const auto count = std::min (step, buffer.getNumSamples() - start);
        // libebur128 takes interleaved frames, while the JUCE buffer holds its channels
        // separately.
        interleaved.assign ((size_t) count * channels, 0.0f);
        for (int i = 0; i < count; ++i)
            for (unsigned ch = 0; ch < channels; ++ch)
                interleaved[(size_t) i * channels + ch] = buffer.getSample ((int) ch, start + i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) count);

        // A last, incomplete step is fed in but not measured, since it ends off the grid. With no
        // full step at all, the result stays at minus infinity.
        double shortTerm;
        if (count == step && ebur128_loudness_shortterm (state, &shortTerm) == EBUR128_SUCCESS)
            largest = std::max (largest, shortTerm);
    }

    ebur128_destroy (&state);
    return largest;
}

// The amplitude falls by a factor of e every samplesPerNeper samples: 1000 samples at 200 per
// neper end near exp(-5), about 0.7 % of the start.
juce::AudioBuffer<float> decayingNoise (int length, unsigned seed, double samplesPerNeper)
{
    const auto noise = direct::noise (length, seed);
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, noise[(size_t) i] * (float) std::exp (-i / samplesPerNeper));
    return buffer;
}
} // namespace

// Every bad file gives a failed result with a reason and leaves the builder
// with a unit impulse: audio passes through, as for any unreadable source.
TEST (ImpulseResponseReading, BadFilesAreRefusedWithAReasonAndPassAudioThrough)
{
    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    const auto good = encode (wav, rampSignal (1, 4000), 48000.0, 16);

    auto truncated = good;
    // The header still announces all 8000 bytes of samples, but about half of them are gone.
    truncated.setSize (good.getSize() / 2);

    auto lyingLength = good;
    // Announces almost 2 GiB of samples where 8000 bytes follow, so a reader that trusts the
    // header would allocate far too much.
    patch32 (lyingLength, afterTag (lyingLength, "data"), 0x7ffffff0u);

    auto noChannels = good;
    // After the tag come four bytes of chunk size and two of format code, then the channel count.
    patch16 (noChannels, afterTag (noChannels, "fmt ") + 4 + 2, 0);

    auto zeroRate = good;
    // Skips the chunk size, then the format code and the channel count, two bytes each, to reach
    // the sample rate.
    patch32 (zeroRate, afterTag (zeroRate, "fmt ") + 4 + 4, 0);

    // 61 s at a rate of 1000 Hz: a small file, but longer than any response read.
    const auto tooLong = encode (wav, rampSignal (1, 61000), 1000.0, 16);

    juce::MemoryBlock garbage (3000);
    // The fixed seed gives the same bytes on every run.
    juce::Random random (3);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    struct Case
    {
        const char* name;
        juce::File file;
    };

    const Case cases[] = {
        { "truncated", scratch.write ("truncated.wav", truncated) },
        { "lying data length", scratch.write ("lying.wav", lyingLength) },
        { "zero channels", scratch.write ("channels.wav", noChannels) },
        { "zero rate", scratch.write ("rate.wav", zeroRate) },
        { "over 60 s", scratch.write ("long.wav", tooLong) },
        { "garbage", scratch.write ("garbage.wav", garbage) },
        { "empty", scratch.write ("empty.wav", {}) },
        { "a folder", scratch.folder },
        { "missing", scratch.folder.getChildFile ("missing.wav") },
        { "no path", juce::File() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConvolutionEngineBuilder builder;
        // A good response goes in first. Without it, a builder that ignored the failed load and
        // still held its initial state could pass the unit impulse check below.
        loadImpulseResponseFromFile (builder, scratch.write ("good.wav", good), 0, 0, 0, 0, 0, -23.0f);
        ASSERT_EQ (builder.getImpulseResponse().getNumSamples(), 4000);

        const auto result = loadImpulseResponseFromFile (builder, c.file, 0, 0, 0, 0, 0, -23.0f);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        EXPECT_TRUE (isUnitImpulse (builder.getImpulseResponse()));

        // The engine it made passes audio through.
        auto engine = builder.getEngineSlot().take();
        ASSERT_NE (engine, nullptr);
        juce::AudioBuffer<float> audio (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            audio.setSample (0, i, std::sin (0.1f * (float) i));
            audio.setSample (1, i, std::cos (0.1f * (float) i));
        }
        auto expected = audio;
        // Processing works in place, so the input was copied beforehand. Comparing equal indices
        // also requires that the engine adds no delay, and sine against cosine shows swapped
        // channels.
        engine->process (juce::dsp::AudioBlock<float> (audio));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (audio.getSample (ch, i), expected.getSample (ch, i), 1.0e-6f);
    }
}

TEST (ImpulseResponseReading, ReadsEveryBasicFormatWithOneOrTwoChannels)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    struct Case
    {
        const char* name;
        juce::AudioFormat* format;
        int bits, channels, length, maxLength;
        int expectedChannels, expectedLength;
    };

    // A maxLength of 0 sets no limit and any other value is an upper bound only: 600 samples stay
    // 600 under a limit of 1000, while 5000 are cut to 1000. Of three channels the first two are
    // kept as they are, not mixed.
    const Case cases[] = {
        { "WAV float, mono", &wav, 32, 1, 3000, 0, 1, 3000 },
        { "WAV 24-bit, three channels read as two", &wav, 24, 3, 3000, 0, 2, 3000 },
        { "AIFF 16-bit stereo", &aiff, 16, 2, 3000, 0, 2, 3000 },
        { "FLAC 24-bit stereo", &flac, 24, 2, 3000, 0, 2, 3000 },
        { "maxLength above the length reads it all", &wav, 32, 1, 600, 1000, 1, 600 },
        { "maxLength below the length cuts", &wav, 32, 1, 5000, 1000, 1, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto audio = rampSignal (c.channels, c.length);
        const auto data = encode (*c.format, audio, 44100.0, c.bits);
        ASSERT_GT (data.getSize(), 0u);

        // The stream refers to the encoded block without copying it, so the block has to outlive
        // the call.
        const auto response = readImpulseResponse (std::make_unique<juce::MemoryInputStream> (data, false), c.maxLength);
        ASSERT_TRUE (response.result.wasOk()) << response.result.getErrorMessage();
        EXPECT_EQ (response.sampleRate, 44100.0);
        ASSERT_EQ (response.buffer.getNumChannels(), c.expectedChannels);
        ASSERT_EQ (response.buffer.getNumSamples(), c.expectedLength);

        // 32-bit float must come back exactly. Integer formats may be off by two quantisation
        // steps: for 16 bits that is 2 / 32768, about 6e-5.
        const auto tolerance = c.bits == 32 ? 0.0f : 2.0f / (float) (1 << (c.bits - 1));
        for (int ch = 0; ch < c.expectedChannels; ++ch)
            for (int i = 0; i < c.expectedLength; i += 97)
                ASSERT_NEAR (response.buffer.getSample (ch, i), audio.getSample (ch, i), tolerance) << "channel " << ch << " sample " << i;
    }
}

TEST (ImpulseResponseReading, MemoryIsReadInPlaceAndGarbageIsRefused)
{
    juce::WavAudioFormat wav;
    const auto data = encode (wav, rampSignal (2, 2000), 96000.0, 32);

    ConvolutionEngineBuilder builder;
    EXPECT_TRUE (loadImpulseResponseFromMemory (builder, data.getData(), data.getSize(), 0, 0, 0, 0, 0, -23.0f).wasOk());
    EXPECT_EQ (builder.getImpulseResponse().getNumSamples(), 2000);
    // The rate of the file is kept, not the 44100 Hz the builder runs at by default, and with
    // these settings the 2000 samples are not resampled.
    EXPECT_EQ (builder.getSourceSampleRate(), 96000.0);

    const char text[] = "not audio at all";
    // sizeof counts the terminating zero too, which makes no difference to bytes that no format
    // recognises.
    EXPECT_TRUE (loadImpulseResponseFromMemory (builder, text, sizeof (text), 0, 0, 0, 0, 0, -23.0f).failed());
    EXPECT_TRUE (isUnitImpulse (builder.getImpulseResponse()));
    EXPECT_TRUE (loadImpulseResponseFromMemory (builder, nullptr, 0, 0, 0, 0, 0, 0, -23.0f).failed());
}

TEST (ImpulseResponseShaping, FitAndTrimCutWhatTheyShould)
{
    juce::AudioBuffer<float> lone (1, 1000);
    lone.clear();
    lone.setSample (0, 100, 0.5f);
    // Cuts both ends: 100 zeros in front and 899 behind go, and the single sample is left.
    const auto trimmed = trimImpulseResponse (lone, 1.0e-5f);
    ASSERT_EQ (trimmed.getNumSamples(), 1);
    EXPECT_EQ (trimmed.getSample (0, 0), 0.5f);

    // Each side keeps what the channel reaching furthest needs.
    juce::AudioBuffer<float> two (2, 1000);
    two.clear();
    two.setSample (0, 200, 1.0f);
    two.setSample (0, 300, 1.0f);
    two.setSample (1, 250, 1.0f);
    two.setSample (1, 700, 1.0e-5f); // exactly at the threshold counts
    const auto both = trimImpulseResponse (two, 1.0e-5f);
    ASSERT_EQ (both.getNumChannels(), 2);
    // The earliest sample that counts is 200, in channel 0, and the latest is 700, in channel 1,
    // so 700 - 200 + 1 = 501 remain. Both channels shift by the same 200, which keeps their timing
    // relative to each other.
    ASSERT_EQ (both.getNumSamples(), 501);
    EXPECT_EQ (both.getSample (0, 0), 1.0f);
    EXPECT_EQ (both.getSample (1, 500), 1.0e-5f);

    juce::AudioBuffer<float> silent (2, 700);
    silent.clear();
    // Below the threshold, so the whole buffer counts as silent. Trimming then leaves one sample
    // per channel, and that sample must be exactly zero, not this remnant.
    silent.setSample (1, 3, 1.0e-6f);
    const auto silence = trimImpulseResponse (silent, 1.0e-5f);
    EXPECT_EQ (silence.getNumChannels(), 2);
    EXPECT_EQ (silence.getNumSamples(), 1);
    EXPECT_EQ (silence.getMagnitude (0, 1), 0.0f);

    // The length is a limit, not a target: 300 cuts, 3000 does not pad, and 0 keeps everything. A
    // buffer without samples becomes the mono unit impulse even if it has two channels, so later
    // steps never meet an empty response.
    EXPECT_EQ (fitImpulseResponse (lone, 300).getNumSamples(), 300);
    EXPECT_EQ (fitImpulseResponse (lone, 3000).getNumSamples(), 1000);
    EXPECT_EQ (fitImpulseResponse (lone, 0).getNumSamples(), 1000);
    EXPECT_TRUE (isUnitImpulse (fitImpulseResponse (juce::AudioBuffer<float> (2, 0), 0)));
    EXPECT_TRUE (isUnitImpulse (fitImpulseResponse (juce::AudioBuffer<float>(), 10)));
}

TEST (ImpulseResponseResampling, LengthsFollowTheRatio)
{
    const auto response = decayingNoise (1000, 1, 200.0);

    EXPECT_EQ (resampleImpulseResponse (response, 48000.0, 44100.0, 1000, 2).getNumSamples(), 919); // 918.75
    EXPECT_EQ (resampleImpulseResponse (response, 44100.0, 88200.0, 1000, 0).getNumSamples(), 2000);

    struct Unchanged
    {
        const char* name;
        double from, to;
        int interpolation;
    };

    // These cases must give an exact copy, hence the comparison without tolerance. An
    // interpolation of -1 turns resampling off, and a source rate of 0 gives no usable ratio.
    const Unchanged unchanged[] = {
        { "equal rates", 48000.0, 48000.0, 2 },
        { "quality 0", 48000.0, 44100.0, -1 },
        { "unknown source rate", 0.0, 44100.0, 2 },
    };

    for (const auto& c : unchanged)
    {
        SCOPED_TRACE (c.name);
        const auto copy = resampleImpulseResponse (response, c.from, c.to, 1000, c.interpolation);
        ASSERT_EQ (copy.getNumSamples(), 1000);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (copy.getSample (0, i), response.getSample (0, i));
    }
}

// A tone burst sampled at one rate and resampled matches the same burst sampled
// at the other: energy per second within 0.1 dB, the energy's centre within a
// tenth of a millisecond (the interpolator's latency is taken out).
TEST (ImpulseResponseResampling, KeepsEnergyAndTiming)
{
    struct Case
    {
        double from, to;
        int interpolation;
    };

    // Covers lower and higher target rates. The 1 kHz tone is far below half of even the lowest
    // rate, 16 kHz, so the resampler has no reason to remove any of it.
    const Case cases[] = {
        { 48000.0, 44100.0, 0 },
        { 48000.0, 44100.0, 1 },
        { 48000.0, 44100.0, 2 },
        { 44100.0, 96000.0, 1 },
        { 44100.0, 96000.0, 2 },
        { 96000.0, 32000.0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string ((int) c.from) + " -> " + std::to_string ((int) c.to) + " interpolation " + std::to_string (c.interpolation));
        const auto source = toneBurst (c.from, 0.03);
        const auto resampled = resampleImpulseResponse (source, c.from, c.to, source.getNumSamples(), c.interpolation);
        const auto expected = toneBurst (c.to, 0.03);

        // Allows one sample for rounding the length.
        EXPECT_NEAR (resampled.getNumSamples(), expected.getNumSamples(), 1);

        const auto got = energyAndTime (resampled, c.to), want = energyAndTime (expected, c.to);
        // Energies are compared, so the factor is 10 and not 20; 0.1 dB is a difference of about
        // 2.3 %.
        EXPECT_NEAR (10.0 * std::log10 (got.energyPerSecond / want.energyPerSecond), 0.0, 0.1);
        EXPECT_NEAR (got.centreSeconds, want.centreSeconds, 1.0e-4);
    }
}

TEST (ImpulseResponseMinimumPhase, TransformSizeFollowsTheLength)
{
    // The size is 80 times the length, rounded up to a power of two: 100 gives 8000 and so 8192,
    // 4096 gives 327680 and so 524288. An empty response still gets 32 points.
    const std::pair<int, int> cases[] = { { 0, 32 }, { 1, 128 }, { 100, 8192 }, { 4096, 524288 }, { 300000, 1 << 25 } };

    for (const auto& [length, size] : cases)
        EXPECT_EQ (getMinimumPhaseTransformSize (length), size) << "length " << length;

    juce::AudioBuffer<float> small (1, 100);
    small.clear();
    small.setSample (0, 0, 1.0f);
    // Starts out empty: the function creates the transform itself, in the size that fits the
    // length.
    std::unique_ptr<FFT> transform;
    std::vector<FFT::Complex> a, b;
    makeMinimumPhaseImpulseResponse (small, 100, transform, a, b);
    ASSERT_NE (transform, nullptr);
    EXPECT_EQ (transform->getSize(), 8192);
}

TEST (ImpulseResponseMinimumPhase, KeepsTheMagnitudeAndMovesTheEnergyForward)
{
    // Transform and work arrays are shared by both calls below. The first needs 8192 points for 64
    // samples and the second 65536 for 600, so the function has to replace what no longer fits.
    std::unique_ptr<FFT> transform;
    std::vector<FFT::Complex> a, b;

    juce::AudioBuffer<float> delayed (1, 64);
    delayed.clear();
    // A lone delayed sample has a flat magnitude, so its minimum-phase form is the same sample
    // without the delay.
    delayed.setSample (0, 20, 0.7f);
    makeMinimumPhaseImpulseResponse (delayed, 64, transform, a, b);
    EXPECT_NEAR (delayed.getSample (0, 0), 0.7f, 1.0e-4f);
    for (int i = 1; i < 64; ++i)
        EXPECT_NEAR (delayed.getSample (0, i), 0.0f, 1.0e-4f) << "sample " << i;

    // Echoes behind a later main peak, two channels.
    juce::AudioBuffer<float> response (2, 600);
    response.clear();
    const auto noise = decayingNoise (600, 2, 120.0);
    // Channel 1 gets the same noise rotated by 37 samples, so the two channels differ and each
    // needs its own result.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 600; ++i)
            response.setSample (ch, i, 0.3f * noise.getSample (0, (i + 37 * ch) % 600));
    response.addSample (0, 150, 1.0f);
    response.addSample (1, 90, -1.0f);

    // The conversion works in place; the original is needed for the comparison.
    auto minimum = response;
    makeMinimumPhaseImpulseResponse (minimum, 600, transform, a, b);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        const auto before = magnitudesDb (response.getReadPointer (ch), 600, 2048);
        const auto after = magnitudesDb (minimum.getReadPointer (ch), 600, 2048);
        const auto peak = *std::max_element (before.begin(), before.end());

        // Only bins within 40 dB of the peak are judged. In a deep notch a tiny absolute error is
        // already many decibels.
        double worst = 0.0;
        for (size_t k = 0; k < before.size(); ++k)
            if (before[k] > peak - 40.0)
                worst = std::max (worst, std::abs (after[k] - before[k]));
        EXPECT_LT (worst, 0.1);

        // Of all responses with that magnitude, the minimum-phase one has the most energy up to every point.
        double sumBefore = 0.0, sumAfter = 0.0;
        for (int i = 0; i < 600; ++i)
        {
            sumBefore += (double) response.getSample (ch, i) * response.getSample (ch, i);
            sumAfter += (double) minimum.getSample (ch, i) * minimum.getSample (ch, i);
            ASSERT_GE (sumAfter, sumBefore * (1.0 - 1.0e-3)) << "sample " << i;
        }
    }
}

TEST (ImpulseResponseNormalisation, EachModeGivesItsGain)
{
    juce::AudioBuffer<float> unit (1, 1);
    unit.setSample (0, 0, 1.0f);
    // The gain brings the root of the summed squares to 0.125, so a single 1 shows the target
    // itself.
    normaliseImpulseResponseEnergy (unit);
    EXPECT_FLOAT_EQ (unit.getSample (0, 0), 0.125f);

    // The louder channel sets the gain.
    auto stereo = decayingNoise (4000, 3, 800.0);
    // The last argument keeps the existing samples while the second channel is added.
    stereo.setSize (2, 4000, true);
    stereo.copyFrom (1, 0, stereo, 0, 0, 4000);
    stereo.applyGain (1, 0, 4000, 3.0f);
    normaliseImpulseResponseEnergy (stereo);
    // The squared RMS level times 4000 is the sum of squares again. Channel 1 is three times as
    // loud, so it reaches 0.125 and channel 0 stays at a third of that.
    EXPECT_NEAR (std::sqrt ((double) stereo.getRMSLevel (1, 0, 4000) * stereo.getRMSLevel (1, 0, 4000) * 4000.0), 0.125, 1.0e-5);

    juce::AudioBuffer<float> nearlySilent (1, 10);
    nearlySilent.clear();
    // Too quiet to be normalised: reaching 0.125 would take a gain of 12500, so the response must
    // come back unchanged.
    nearlySilent.setSample (0, 0, 1.0e-5f);
    normaliseImpulseResponseEnergy (nearlySilent);
    EXPECT_EQ (nearlySilent.getSample (0, 0), 1.0e-5f);

    // Loudness: the maximum short-term loudness lands on the target (plus the extra gain in dB).
    for (const auto& [target, extra] : { std::pair<float, float> { -23.0f, 1.0f }, { -12.0f, 0.5f } })
    {
        SCOPED_TRACE ("target " + std::to_string (target));
        auto response = decayingNoise (96000, 4, 24000.0);
        normaliseImpulseResponseLoudness (response, 48000.0, target, extra);
        // The extra gain is a linear factor, so it is converted to decibels: 0.5 is about -6 dB
        // and moves the target of -12 to -18.
        EXPECT_NEAR (referenceMaximumShortTerm (response, 48000.0), target + 20.0 * std::log10 (extra), 0.1);
    }

    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    normaliseImpulseResponseLoudness (silence, 48000.0, -23.0f, 1.0f);
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f) << "silence falls back to energy and stays silent";

    // Noise: long noise through the normalised response is as loud as the noise itself.
    auto response = decayingNoise (2400, 5, 300.0);
    // Puts the response 40 dB lower first, so the test cannot pass if the normalisation does
    // nothing.
    response.applyGain (0.01f);
    normaliseImpulseResponseNoiseLoudness (response, 48000.0);

    // Six seconds are twice the three-second window of the short-term loudness, so it fills
    // completely for both signals.
    const auto noise = direct::noise (48000 * 6, 6);
    const auto filtered = direct::convolve (noise, std::vector<float> (response.getReadPointer (0), response.getReadPointer (0) + 2400));
    juce::AudioBuffer<float> noiseBuffer (1, (int) noise.size()), filteredBuffer (1, (int) noise.size());
    for (size_t i = 0; i < noise.size(); ++i)
    {
        noiseBuffer.setSample (0, (int) i, noise[i]);
        filteredBuffer.setSample (0, (int) i, (float) filtered[i]);
    }
    EXPECT_NEAR (referenceMaximumShortTerm (filteredBuffer, 48000.0), referenceMaximumShortTerm (noiseBuffer, 48000.0), 0.5);
}

TEST (ConvolutionEngineBuilder, BuildsFromDefaultsAndScalesByTheRateRatio)
{
    ConvolutionEngineBuilder builder;
    // Read before any set-up call, so these are the defaults that the first engine below is built
    // from.
    const auto spec = builder.getSpecification();
    EXPECT_EQ (spec.sampleRate, 44100.0);
    EXPECT_EQ (spec.maximumBlockSize, 512u);
    EXPECT_EQ (spec.numChannels, 2u);

    // Sends a 1 into every channel and returns the output. With a unit impulse as response, the
    // first sample is then the engine's gain.
    const auto impulseThrough = [] (MultichannelConvolutionEngine& engine)
    {
        juce::AudioBuffer<float> audio (engine.getNumChannels(), 64);
        audio.clear();
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.setSample (ch, 0, 1.0f);
        engine.process (juce::dsp::AudioBlock<float> (audio));
        return audio;
    };

    auto first = builder.makeEngine();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getNumChannels(), 2);
    EXPECT_NEAR (impulseThrough (*first).getSample (1, 0), 1.0f, 1.0e-6f);

    // 8000 Hz counts as 11025: a 44100 Hz unit impulse, not resampled, gains 4.
    ImpulseResponseWithRate unit;
    // Fitting an empty buffer is the short way to a unit impulse.
    unit.buffer = fitImpulseResponse ({}, 0);
    unit.sampleRate = 44100.0;
    builder.setImpulseResponse (std::move (unit), 0, 0, 0, 0, 0, -23.0f);
    // Setting the response has already put an engine for 44100 Hz and two channels into the slot.
    // The new set-up hands its engine back directly and empties the slot, so the outdated one
    // cannot be taken later.
    auto engine = builder.setSpecification ({ 8000.0, 256, 1 });
    EXPECT_TRUE (builder.getEngineSlot().isEmpty()) << "the engine built for the old set-up is dropped";
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getNumChannels(), 1);
    EXPECT_NEAR (impulseThrough (*engine).getSample (0, 0), 4.0f, 1.0e-5f);
}

#if defined(__GLIBC__)
// The minimum-phase transform is 80 times the response (up to 2^25 points) and
// its two work arrays as long: over a gigabyte for a six-second response. A
// builder that kept them would make every instance pay that for its lifetime.
TEST (ConvolutionEngineBuilder, KeepsNoMinimumPhaseMemoryAfterABuild)
{
    // Large arrays are usually mapped separately and counted in hblkhd, not in uordblks, so both
    // are needed to notice them.
    const auto bytesInUse = []
    {
        const auto info = mallinfo2();
        return (double) info.uordblks + (double) info.hblkhd;
    };

    ConvolutionEngineBuilder builder; // 44100 Hz: nothing to resample
    ImpulseResponseWithRate response;
    response.buffer.setSize (1, 12000); // a transform of 2^20 points
    response.buffer.clear();
    response.buffer.setSample (0, 6000, 0.7f);
    response.sampleRate = 44100.0;

    // Taken after the response is filled, so its own samples are part of the starting value.
    const auto before = bytesInUse();
    // The 1 asks for minimum phase; the sample at 6000 arriving first, as checked below, shows
    // that the costly path really ran.
    builder.setImpulseResponse (std::move (response), 0, 0, 0, 1, 0, -23.0f);

    {
        auto engine = builder.getEngineSlot().take();
        ASSERT_NE (engine, nullptr);
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        audio.setSample (0, 0, 1.0f);
        engine->process (juce::dsp::AudioBlock<float> (audio));
        EXPECT_NEAR (audio.getSample (0, 0), 0.7f, 1.0e-3f) << "built minimum-phase: the delayed sample comes first";
    }

    // The engine and the audio buffer were freed with the scope above, so what remains is held by
    // the builder.
    const auto kept = bytesInUse() - before;
    // The limit leaves room for small leftovers but not for a work array: 2^20 points at 8 bytes
    // each would already be 8 MiB.
    EXPECT_LT (kept, 4.0 * 1024 * 1024) << kept / (1024 * 1024) << " MiB kept";
}
#endif
