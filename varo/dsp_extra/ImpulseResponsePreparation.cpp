/*
 * Reads an impulse response from an audio stream and reshapes such buffers: cutting, trimming
 * quiet ends, resampling, converting to minimum phase and setting the level. Reading reports
 * failure through the result of the returned response. Cutting, trimming and resampling return new
 * buffers and leave their input alone, while the minimum-phase and normalising functions work in
 * place. No state is kept between calls. Both loudness normalisers fall back to the energy one
 * when the meter's reading is too low to use.
 */
#include "varo/dsp_extra/ImpulseResponsePreparation.h"

#include "varo/dsp_extra/LoudnessMeter.h"
#include "varo/dsp_extra/ResamplingAudioSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace juce
{
namespace varo
{

    namespace
    {
        ImpulseResponseWithRate refused (const String& reason)
        {
            ImpulseResponseWithRate response;
            response.result = Result::fail (reason);
            return response;
        }

        bool isUsableRate (double rate) noexcept
        {
            // NaN fails the comparison and infinity fails isfinite, so a rate that passes can be
            // used as a divisor.
            return rate > 0.0 && std::isfinite (rate);
        }

        /** Equal within the smallest normal double, or within double epsilon of the
        larger magnitude; infinities and NaNs compare exactly.
    */
        bool ratesAreEqual (double a, double b) noexcept
        {
            if (! std::isfinite (a) || ! std::isfinite (b))
                return a == b;

            // The tolerance scales with the rates: near 48000 it is about 1e-11, so only rounding
            // differences count as equal.
            const auto difference = std::abs (a - b);
            return difference < std::numeric_limits<double>::min()
                   || difference <= std::numeric_limits<double>::epsilon() * jmax (std::abs (a), std::abs (b));
        }

        /** Maximum short-term loudness of the buffer, fed in chunks of 512. */
        float maximumShortTermLoudness (const AudioBuffer<float>& buffer, double sampleRate)
        {
            LoudnessMeter meter;
            meter.prepare (sampleRate, 512, buffer.getNumChannels());
            meter.reset();

            const dsp::AudioBlock<const float> block (buffer);

            // The last chunk may be short: 1200 samples go in as 512, 512 and 176, never more than
            // the 512 the meter was prepared for.
            for (size_t start = 0; start < block.getNumSamples(); start += 512)
                meter.process (block.getSubBlock (start, jmin ((size_t) 512, block.getNumSamples() - start)));

            return meter.getMaximumShortTermLoudness();
        }

        /** The first length samples of every channel, in a buffer of their own. */
        AudioBuffer<float> firstSamples (const AudioBuffer<float>& buffer, int length)
        {
            AudioBuffer<float> copy (buffer.getNumChannels(), length);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                copy.copyFrom (ch, 0, buffer, ch, 0, length);

            return copy;
        }

        /** 10^(difference / 20) when above -100 dB, else 0. */
        float gainForDifference (double differenceDb) noexcept
        {
            // A difference of -20 gives 0.1. NaN fails the comparison and gives 0.
            return differenceDb > -100.0 ? (float) std::pow (10.0, differenceDb * 0.05) : 0.0f;
        }
    } // namespace

    ImpulseResponseWithRate readImpulseResponse (std::unique_ptr<InputStream> stream, int maxLength)
    {
        if (stream == nullptr)
            return refused ("Nothing to read from");

        // Must be asked before the stream is moved into createReaderFor(), which leaves this
        // pointer null.
        const auto streamLength = stream->getTotalLength();

        AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

        if (reader == nullptr)
            return refused ("Not an audio file in a format that can be read");

        if (reader->numChannels < 1)
            return refused ("The file has no channels");

        if (! isUsableRate (reader->sampleRate))
            return refused ("The file's sample rate is not a positive number");

        const auto declared = reader->lengthInSamples;

        if (declared < 0)
            return refused ("The file declares a negative length");

        const auto formatName = reader->getFormatName();
        // Only these two are checked by size: a compressed file normally holds fewer bytes than
        // its decoded audio, so the comparison below would refuse good files.
        const bool uncompressed = formatName == WavAudioFormat().getFormatName() || formatName == AiffAudioFormat().getFormatName();

        // Readers take the length from the header; uncompressed data past the end of the stream is not there.
        if (uncompressed && streamLength >= 0 && reader->bitsPerSample > 0)
        {
            // Worked in double so that a huge declared length cannot overflow. 1000 stereo frames
            // of 16 bits need 4000 bytes. A negative stream length skips the check.
            const auto bytesPerFrame = (double) reader->numChannels * (double) reader->bitsPerSample / 8.0;

            if ((double) declared * bytesPerFrame > (double) streamLength)
                return refused ("The file is shorter than its header says (truncated or damaged)");
        }

        // A maxLength of 0 or less asks for the whole file. The limits that follow apply to the
        // shortened length, so a very long file is accepted when maxLength cuts it far enough.
        const auto wanted = maxLength > 0 && declared >= (int64) maxLength ? (int64) maxLength : declared;

        if ((double) wanted > maximumImpulseResponseSeconds * reader->sampleRate)
            return refused ("The response is longer than " + String (maximumImpulseResponseSeconds, 0) + " s");

        // Protects the casts to int in the allocation and the read.
        if (wanted > (int64) std::numeric_limits<int>::max())
            return refused ("The response is too long");

        ImpulseResponseWithRate response;
        // At most two channels are kept: a file with six gives a stereo response.
        const auto numChannels = jlimit (1, 2, (int) reader->numChannels);

        try
        {
            response.buffer.setSize (numChannels, (int) wanted);
        }
        catch (const std::bad_alloc&)
        {
            return refused ("Not enough memory for the response");
        }

        if (! reader->read (&response.buffer, 0, (int) wanted, 0, true, numChannels > 1))
            return refused ("The file's audio could not be read");

        response.sampleRate = reader->sampleRate;
        return response;
    }

    // Returns at least one channel and one sample. An empty input becomes a unit impulse, which
    // passes audio through a convolution unchanged; a maxSize of 0 or less means no cut.
    AudioBuffer<float> fitImpulseResponse (const AudioBuffer<float>& buffer, int maxSize)
    {
        const auto numChannels = buffer.getNumChannels();
        const auto length = maxSize > 0 && maxSize < buffer.getNumSamples() ? maxSize : buffer.getNumSamples();

        if (numChannels < 1 || length < 1)
        {
            AudioBuffer<float> unit (1, 1);
            unit.setSample (0, 0, 1.0f);
            return unit;
        }

        return firstSamples (buffer, length);
    }

    AudioBuffer<float> trimImpulseResponse (const AudioBuffer<float>& buffer, float threshold)
    {
        const auto numChannels = buffer.getNumChannels();
        const auto length = buffer.getNumSamples();
        auto begin = length, end = length;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);

            int leading = 0;
            // The negated comparison makes a NaN sample count as quiet, so it is skipped like one
            // below the threshold.
            while (leading < length && ! (threshold <= std::abs (data[leading])))
                ++leading;

            int trailing = 0;
            while (trailing < length && ! (threshold <= std::abs (data[length - 1 - trailing])))
                ++trailing;

            // The smallest counts over the channels apply to all of them, which keeps the channels
            // aligned. With 10 quiet samples at the start of one and 4 at the start of the other,
            // both lose 4.
            begin = jmin (begin, leading);
            end = jmin (end, trailing);
        }

        // Holds when no sample reaches the threshold, and also when there are no channels or
        // samples. The result is then one zero sample rather than an empty buffer.
        if (begin == length)
        {
            AudioBuffer<float> silence (jmax (1, numChannels), 1);
            silence.clear();
            return silence;
        }

        // With 100 samples, begin 4 and end 30, 66 samples are copied, starting at index 4.
        const auto trimmedLength = jmax (1, length - begin - end);
        AudioBuffer<float> trimmed (numChannels, trimmedLength);

        for (int ch = 0; ch < numChannels; ++ch)
            trimmed.copyFrom (ch, 0, buffer, ch, begin, trimmedLength);

        return trimmed;
    }

    AudioBuffer<float> resampleImpulseResponse (const AudioBuffer<float>& buffer, double sourceRate, double targetRate, int length, int interpolation)
    {
        length = jlimit (0, buffer.getNumSamples(), length);
        const auto numChannels = buffer.getNumChannels();
        auto source = firstSamples (buffer, length);

        // Even when no resampling takes place, the caller gets a copy cut to length. An
        // interpolation of -1 asks for exactly that.
        if (ratesAreEqual (sourceRate, targetRate) || interpolation == -1 || ! isUsableRate (sourceRate) || ! isUsableRate (targetRate)
            || numChannels < 1 || length < 1)
            return source;

        // Source samples consumed per output sample: 96000 to 48000 gives 2, so 1000 samples
        // become 500. The result has at least one sample.
        const auto ratio = sourceRate / targetRate;
        const auto finalSize = (int) std::nearbyint (jmax (1.0, (double) length / ratio));

        // The interpolators run behind their input: make that many samples more and drop them.
        const auto latency = (int) std::nearbyint ((double) ResamplingAudioSource::latencyOf (interpolation) / ratio);
        const auto total = finalSize + latency;

        // Refers to source without copying it, so source has to outlive the resampler. As it does
        // not loop, it supplies silence past the end, which lets the interpolator's delayed last
        // samples come out.
        MemoryAudioSource memory (source, false, false);
        ResamplingAudioSource resampler (&memory, false, numChannels);
        resampler.setResamplingRatio (ratio);
        resampler.setInterpolationType (interpolation);
        resampler.prepareToPlay (total, sourceRate);

        AudioBuffer<float> resampled (numChannels, total);
        resampled.clear();
        resampler.getNextAudioBlock (AudioSourceChannelInfo (&resampled, 0, total));
        resampler.releaseResources();

        AudioBuffer<float> result (numChannels, finalSize);

        for (int ch = 0; ch < numChannels; ++ch)
            result.copyFrom (ch, 0, resampled, ch, latency, finalSize);

        return result;
    }

    int getMinimumPhaseTransformSize (int length) noexcept
    {
        // The product is formed in 64 bits because 80 times a long length overflows an int. A
        // length of 1000 wants 80000 and gets 131072; the cap rounds up to 33554432. The generous
        // padding limits the wrap-around of the cepstrum, which would distort the result.
        const auto wanted = jmin ((int64) 80 * (int64) jmax (0, length), (int64) 23040000);
        return jmax (32, (int) nextPowerOfTwo ((int) wanted));
    }

    // The transform, a and b are the caller's scratch: the transform is rebuilt only when its size
    // differs and the vectors only grow, so repeated calls with one length allocate nothing here.
    // Samples past length stay as they were.
    void makeMinimumPhaseImpulseResponse (AudioBuffer<float>& buffer,
                                          int length,
                                          std::unique_ptr<FFT>& transform,
                                          std::vector<FFT::Complex>& a,
                                          std::vector<FFT::Complex>& b)
    {
        length = jlimit (0, buffer.getNumSamples(), length);

        if (length < 1)
            return;

        const auto n = getMinimumPhaseTransformSize (length);
        const auto half = n / 2;

        if (transform == nullptr || transform->getSize() != n)
            transform = std::make_unique<FFT> (roundToInt (std::log2 ((double) n)));

        if ((int) a.size() < n)
            a.resize ((size_t) n);

        if ((int) b.size() < n)
            b.resize ((size_t) n);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* x = buffer.getWritePointer (ch);

            for (int k = 0; k < n; ++k)
                a[(size_t) k] = k < length ? FFT::Complex (x[k], 0.0f) : FFT::Complex();

            // The magnitudes of this spectrum are floored at 1e-12 before the logarithm: an exact
            // zero would give minus infinity, which the inverse transform would spread over the
            // whole cepstrum.
            transform->perform (a.data(), b.data(), false);

            // The log magnitude, kept even so that its transform (the real cepstrum) is real.
            for (int k = 0; k <= half; ++k)
                b[(size_t) k] = FFT::Complex (std::log (jmax (std::hypot (b[(size_t) k].real(), b[(size_t) k].imag()), 1.0e-12f)), 0.0f);

            // The upper bins mirror the lower ones: with n = 32, bin 17 takes the value of bin 15.
            for (int k = half + 1; k < n; ++k)
                b[(size_t) k] = FFT::Complex (b[(size_t) (n - k)].real(), 0.0f);

            transform->perform (b.data(), a.data(), true);

            // Folding the cepstrum onto positive quefrencies makes the phase minimum.
            for (int k = 0; k <= half; ++k)
                a[(size_t) k] = FFT::Complex (a[(size_t) k].real(), 0.0f);

            for (int k = half + 1; k < n; ++k)
                a[(size_t) k] = FFT::Complex();

            // Doubling makes up for the mirrored half just cleared. Coefficients 0 and half have
            // no mirror partner and keep their weight: with n = 32, 1 to 15 are doubled and 0 and
            // 16 are not.
            for (int k = 1; k < half; ++k)
                a[(size_t) k] *= 2.0f;

            // Back in the frequency domain, the real part is the log magnitude again and the
            // imaginary part is the minimum phase that belongs to it. The complex exponential
            // below turns the pair into a spectrum.
            transform->perform (a.data(), b.data(), false);

            for (int k = 0; k <= half; ++k)
            {
                const auto value = b[(size_t) k];
                b[(size_t) k] = std::exp (value.real()) * FFT::Complex (std::cos (value.imag()), std::sin (value.imag()));
            }

            // Conjugate symmetry makes the inverse transform real apart from rounding, so taking
            // only real parts afterwards loses nothing of note.
            for (int k = half + 1; k < n; ++k)
                b[(size_t) k] = std::conj (b[(size_t) (n - k)]);

            transform->perform (b.data(), a.data(), true);

            // The response now spans n samples, but only the first length are kept. Minimum phase
            // gathers the energy at the start, so the part cut off is normally small.
            for (int k = 0; k < length; ++k)
                x[k] = a[(size_t) k].real();
        }
    }

    void normaliseImpulseResponseEnergy (AudioBuffer<float>& buffer)
    {
        double largest = 0.0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);
            double energy = 0.0;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                energy += (double) data[i] * (double) data[i];

            // The channel with the most energy sets one gain for all, which preserves the balance
            // between channels.
            largest = jmax (largest, energy);
        }

        // Brings that channel's energy to 0.125 squared: an energy of 4 has the root 2 and gives a
        // gain of 0.0625. Below 1e-8 the gain is 1, so near silence is neither blown up nor
        // divided by zero.
        const auto gain = largest < 1.0e-8 ? 1.0f : (float) (0.125 / std::sqrt (largest));
        buffer.applyGain (gain);
    }

    void normaliseImpulseResponseLoudness (AudioBuffer<float>& buffer, double sampleRate, float targetLoudness, float extraGain)
    {
        const auto loudness = maximumShortTermLoudness (buffer, sampleRate);

        // Too low a reading to derive a gain from. The fallback uses neither targetLoudness nor
        // extraGain.
        if (loudness < -200.0f)
        {
            normaliseImpulseResponseEnergy (buffer);
            return;
        }

        // A reading of -30 with a target of -23 gives 7 dB, a gain of about 2.24, before extraGain
        // is applied.
        buffer.applyGain (gainForDifference ((double) targetLoudness - (double) loudness) * extraGain);
    }

    // Runs white noise through the first channel's response and compares the loudness before and
    // after, then scales all channels so that such noise would keep its loudness. The noise is
    // seeded afresh on each call, so the gain can differ slightly between calls.
    void normaliseImpulseResponseNoiseLoudness (AudioBuffer<float>& buffer, double sampleRate)
    {
        if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
            return;

        const auto responseLength = jmin (buffer.getNumSamples(), (int) std::nearbyint (4.0 * sampleRate));
        // A response of 1000 samples is tested with 2000 samples of noise. The cap bounds the
        // direct convolution below, whose cost grows with both lengths; taps beyond the noise
        // length do not affect the measurement.
        const auto noiseLength = jmin (2 * responseLength, 32768);

        Random random;
        random.setSeedRandomly();
        AudioBuffer<float> noise (1, noiseLength);

        for (int i = 0; i < noiseLength; ++i)
            noise.setSample (0, i, 2.0f * random.nextFloat() - 1.0f);

        const auto noiseLoudness = maximumShortTermLoudness (noise, sampleRate);

        AudioBuffer<float> filtered (1, noiseLength);
        const auto* h = buffer.getReadPointer (0);
        const auto* x = noise.getReadPointer (0);
        auto* y = filtered.getWritePointer (0);

        for (int i = 0; i < noiseLength; ++i)
        {
            double sum = 0.0;
            // Input before the first noise sample counts as zero, so output i uses at most i + 1
            // taps: with 5 taps, i = 2 uses 3 and i = 100 uses all 5.
            const auto taps = jmin (i, responseLength - 1);

            for (int j = 0; j <= taps; ++j)
                sum += (double) h[j] * (double) x[i - j];

            y[i] = (float) sum;
        }

        const auto filteredLoudness = maximumShortTermLoudness (filtered, sampleRate);

        if (filteredLoudness < -200.0f)
        {
            normaliseImpulseResponseEnergy (buffer);
            return;
        }

        // Noise at -10 that comes out at -4 gives -6 dB, a gain of about 0.5.
        buffer.applyGain (gainForDifference ((double) noiseLoudness - (double) filteredLoudness));
    }

} // namespace varo
} // namespace juce
