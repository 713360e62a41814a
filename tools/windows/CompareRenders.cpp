// Compares a render of the Windows build with the Linux build's render of the same
// signal: same format and length, and in every window of the file the difference
// stays a fixed number of decibels below the reference (or below an absolute floor
// where the reference is near silence). A window-by-window bound catches a tail
// that drifts away even when the loud start dominates the whole-file figures.
//
// usage: compare_renders REFERENCE.wav TEST.wav [relative-dB [floor-dBFS [window-s]]]
// Built and run on Linux by tools/windows-test.sh; reads the 32-bit float WAV files
// the render tool writes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// After a successful readWav there is at least one channel and all channels have the same length,
// so samples[0] can be used without a check.
struct Wav
{
    int channels = 0;
    double sampleRate = 0.0;
    std::vector<std::vector<float>> samples; // [channel][frame]
};

// Assembles the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters. The casts come before the shifts because a top byte of 128 or more would overflow a
// signed int.
uint32_t readLE32 (const unsigned char* p) { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }
uint16_t readLE16 (const unsigned char* p) { return (uint16_t) (p[0] | p[1] << 8); }

// Walks the chunks in file order, skips those it does not know and returns at the first data
// chunk. On failure it returns false with the reason in error.
bool readWav (const char* path, Wav& wav, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    // A file that cannot be opened yields no bytes and is turned down by the size check below. The
    // extra parentheses keep this from being parsed as a function declaration.
    std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF/WAVE file";
        return false;
    }

    bool haveFormat = false;
    size_t pos = 12;

    while (pos + 8 <= bytes.size())
    {
        const auto* chunk = bytes.data() + pos;
        const auto size = (size_t) readLE32 (chunk + 4);
        const auto body = pos + 8;

        // The reads below rely on this check: past it, the whole chunk body lies inside bytes.
        if (body + size > bytes.size())
        {
            error = "truncated chunk";
            return false;
        }

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            auto format = readLE16 (chunk + 8);
            const auto bits = readLE16 (chunk + 22);

            // An extensible header keeps its actual sample format in the sub-format field, 24
            // bytes into the body.
            if (format == 0xfffe && size >= 40)
                format = readLE16 (chunk + 8 + 24); // the sub-format's first two bytes

            if (format != 3 || bits != 32)
            {
                error = "not 32-bit float samples";
                return false;
            }

            wav.channels = readLE16 (chunk + 10);
            wav.sampleRate = readLE32 (chunk + 12);
            // A channel count of zero leaves this false, so the data branch refuses the file
            // before dividing by the count.
            haveFormat = wav.channels > 0;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat)
            {
                error = "data before format";
                return false;
            }

            // Integer division drops an incomplete last frame: 20 bytes of stereo hold two frames
            // of 8.
            const auto frames = size / (4 * (size_t) wav.channels);
            wav.samples.assign ((size_t) wav.channels, std::vector<float> (frames));

            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < wav.channels; ++c)
                {
                    // Samples are interleaved: in stereo, frame 2 of channel 1 starts at byte 4 *
                    // (2 * 2 + 1) = 20 of the body.
                    const auto bitsValue = readLE32 (bytes.data() + body + 4 * (i * (size_t) wav.channels + (size_t) c));
                    std::memcpy (&wav.samples[(size_t) c][i], &bitsValue, 4);
                }

            return true;
        }

        // RIFF pads chunks to an even length, so a chunk of 5 bytes is followed by one byte to
        // skip.
        pos = body + size + (size & 1);
    }

    error = "no data chunk";
    return false;
}

// Zero maps to -400 rather than minus infinity, which keeps the margins finite when two windows
// are identical.
double toDecibels (double x) { return x > 0.0 ? 20.0 * std::log10 (x) : -400.0; }
} // namespace

// Exit status: 0 when every channel passes, 1 when formats or samples differ too much, 2 for bad
// usage or an unreadable file.
int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s REFERENCE.wav TEST.wav [relative-dB [floor-dBFS [window-s]]]\n", argv[0]);
        return 2;
    }

    const auto relativeDb = argc > 3 ? std::atof (argv[3]) : -60.0;
    const auto floorDb = argc > 4 ? std::atof (argv[4]) : -120.0;
    const auto windowSeconds = argc > 5 ? std::atof (argv[5]) : 0.25;

    Wav reference, test;
    std::string error;

    if (! readWav (argv[1], reference, error))
    {
        std::fprintf (stderr, "%s: %s\n", argv[1], error.c_str());
        return 2;
    }
    if (! readWav (argv[2], test, error))
    {
        std::fprintf (stderr, "%s: %s\n", argv[2], error.c_str());
        return 2;
    }

    // The loops below index both files with the reference's channel and frame counts, so they
    // depend on this match.
    if (reference.channels != test.channels || reference.sampleRate != test.sampleRate
        || reference.samples[0].size() != test.samples[0].size())
    {
        std::printf ("FAIL: formats differ: %d ch %.0f Hz %zu frames vs %d ch %.0f Hz %zu frames\n",
                     reference.channels,
                     reference.sampleRate,
                     reference.samples[0].size(),
                     test.channels,
                     test.sampleRate,
                     test.samples[0].size());
        return 1;
    }

    const auto frames = reference.samples[0].size();
    // A quarter second at 48000 Hz is 12000 frames. The minimum of one frame keeps the loop over
    // windows advancing.
    const auto window = std::max<size_t> (1, (size_t) std::lround (windowSeconds * reference.sampleRate));
    // Amplitude ratios: -60 dB becomes 0.001 and -120 dB becomes 0.000001.
    const auto relative = std::pow (10.0, relativeDb / 20.0);
    const auto floor = std::pow (10.0, floorDb / 20.0);
    bool ok = true;

    for (int c = 0; c < reference.channels; ++c)
    {
        const auto& r = reference.samples[(size_t) c];
        const auto& t = test.samples[(size_t) c];
        double maxDifference = 0.0, worstMargin = 1.0e9, worstDifference = -400.0, worstReference = -400.0;
        double referencePeak = 0.0, testPeak = 0.0;
        size_t worstStart = 0, badSamples = 0;

        for (size_t start = 0; start < frames; start += window)
        {
            const auto end = std::min (frames, start + window);
            double referenceEnergy = 0.0, differenceEnergy = 0.0;

            for (size_t i = start; i < end; ++i)
            {
                // A non-finite test sample is left out of the sums and peaks, which it would
                // spoil, but its count alone fails the channel.
                if (! std::isfinite (t[i]))
                {
                    ++badSamples;
                    continue;
                }

                const auto d = (double) t[i] - (double) r[i];
                referenceEnergy += (double) r[i] * r[i];
                differenceEnergy += d * d;
                maxDifference = std::max (maxDifference, std::abs (d));
                referencePeak = std::max (referencePeak, (double) std::abs (r[i]));
                testPeak = std::max (testPeak, (double) std::abs (t[i]));
            }

            // The last window may be shorter than the others, so the mean uses its real length.
            const auto n = (double) (end - start);
            const auto referenceRms = std::sqrt (referenceEnergy / n);
            const auto differenceRms = std::sqrt (differenceEnergy / n);
            // A reference RMS of 0.1 allows 0.0001, or -80 dB; a difference of -100 dB then leaves
            // a margin of 20. A reference of 0.00001 would allow just 0.00000001, so the floor of
            // 0.000001 applies instead.
            const auto allowed = std::max (referenceRms * relative, floor);
            // Decibels by which the difference stays under what is allowed (negative: fails).
            const auto margin = toDecibels (allowed) - toDecibels (differenceRms);

            // The strict comparison keeps the earliest of several equally bad windows.
            if (margin < worstMargin)
            {
                worstMargin = margin;
                worstStart = start;
                worstDifference = toDecibels (differenceRms);
                worstReference = toDecibels (referenceRms);
            }
        }

        const auto channelOk = badSamples == 0 && worstMargin >= 0.0;
        // The loop goes on after a failure so that the remaining channels are reported too.
        ok = ok && channelOk;

        std::printf ("%s channel %d: peak %.6f vs %.6f, ", channelOk ? "ok" : "FAIL:", c, referencePeak, testPeak);

        if (maxDifference == 0.0)
            std::printf ("bit-identical");
        else
            std::printf ("max |difference| %.3g (%.1f dBFS), worst window at %.2f s: difference %.1f dBFS "
                         "where the reference is %.1f dBFS, margin %.1f dB",
                         maxDifference,
                         toDecibels (maxDifference),
                         (double) worstStart / reference.sampleRate,
                         worstDifference,
                         worstReference,
                         worstMargin);

        if (badSamples > 0)
            std::printf (", %zu non-finite samples", badSamples);

        std::printf ("\n");
    }

    return ok ? 0 : 1;
}
