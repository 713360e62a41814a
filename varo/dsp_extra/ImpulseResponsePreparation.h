#pragma once

#include "varo/dsp/FFT.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace juce
{
namespace varo
{

    // Everything here allocates and may take seconds (a minimum-phase transform
    // of 2^25 points): never on the audio thread.

    /** An impulse response as read, with its rate (0 when nothing was read) and
    the reason when nothing was.
*/
    struct ImpulseResponseWithRate
    {
        AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        Result result = Result::ok();
    };

    /** Longest response read from a file, in seconds at the file's rate. */
    constexpr double maximumImpulseResponseSeconds = 60.0;

    /** Reads WAV, AIFF or FLAC (JUCE's basic formats) from the stream: one or two
    channels (a third and beyond are dropped), maxLength samples when the file
    holds at least that many (0: all of it), from the start.

    Refused, with an empty buffer, rate 0 and a failed result: a stream no
    format reads, a file without channels or with a rate that is not positive
    and finite, a declared length that the stream cannot hold (an uncompressed
    file whose data would run past its end: truncated, or lying), more than
    maximumImpulseResponseSeconds to read, a read that fails, and a response
    too large to allocate.
*/
    ImpulseResponseWithRate readImpulseResponse (std::unique_ptr<InputStream> stream, int maxLength);

    /** All channels, cut to maxSize when 0 < maxSize < length. A result with no
    channel or no sample is one channel holding a unit impulse.
*/
    AudioBuffer<float> fitImpulseResponse (const AudioBuffer<float>& buffer, int maxSize);

    /** Cuts the leading and trailing samples below the threshold in every channel
    (the fewest over the channels on each side). A response with no sample at or
    above it becomes one silent sample per channel.
*/
    AudioBuffer<float> trimImpulseResponse (const AudioBuffer<float>& buffer, float threshold);

    /** `length` samples brought from sourceRate to targetRate: length / ratio
    samples (at least one), through the library's resampler with interpolation
    0 linear, 1 Lagrange, other values windowed sinc. The interpolator's latency
    is taken out, so the response keeps its timing. Equal rates, interpolation
    -1, or a rate that is not positive and finite give a copy.
*/
    AudioBuffer<float> resampleImpulseResponse (const AudioBuffer<float>& buffer, double sourceRate, double targetRate, int length, int interpolation);

    /** The transform size the minimum-phase conversion uses for a response of
    `length` samples: the power of two at or above min (80 length, 23040000),
    at least 32.
*/
    int getMinimumPhaseTransformSize (int length) noexcept;

    /** Turns the first `length` samples of every channel into the minimum-phase
    response with the same magnitude spectrum (the real-cepstrum method). The
    transform and both work arrays are reused when they are already large
    enough. Throws std::bad_alloc when they cannot be made.
*/
    void makeMinimumPhaseImpulseResponse (AudioBuffer<float>& buffer,
                                          int length,
                                          std::unique_ptr<FFT>& transform,
                                          std::vector<FFT::Complex>& workA,
                                          std::vector<FFT::Complex>& workB);

    /** Scales every channel so that the largest channel energy is 0.125^2 (gain
    0.125 / sqrt (energy)); nearly silent responses (energy below 1e-8) stay.
*/
    void normaliseImpulseResponseEnergy (AudioBuffer<float>& buffer);

    /** Scales the response so that its maximum short-term loudness reaches
    targetLoudness (LUFS), times extraGain; a response quieter than -200 LUFS
    is energy-normalised instead, one 100 dB or more above the target is muted.
*/
    void normaliseImpulseResponseLoudness (AudioBuffer<float>& buffer, double sampleRate, float targetLoudness, float extraGain);

    /** Scales the response so that white noise through it is as loud as the
    noise itself: the gain is the loudness of the noise minus the loudness of
    the noise convolved with (the first 4 s of) channel 0, in dB. Measured on
    up to 32768 samples of noise; a response through which the noise reads
    below -200 LUFS is energy-normalised instead, one that makes it 100 dB or
    more louder is muted.
*/
    void normaliseImpulseResponseNoiseLoudness (AudioBuffer<float>& buffer, double sampleRate);

} // namespace varo
} // namespace juce
