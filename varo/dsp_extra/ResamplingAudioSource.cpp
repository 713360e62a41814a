/*
 * Pulls audio from an input source into a ring buffer and reads it back at a given number of input
 * samples per output sample, by linear, Lagrange or windowed-sinc interpolation. A block is cut
 * into pieces that fit the ring; for a piece the ring is filled, the interpolator runs, and a
 * low-pass filters the input when speeding up or the output when slowing down. The interpolation
 * type may change in mid-stream: the read position is then shifted by the difference in latency
 * and the new interpolator is primed from samples in the ring. callbackLock guards the stream
 * state and ratioLock the ratio; where both are held, callbackLock comes first. prepareToPlay()
 * has to run before there is sound.
 */
#include "ResamplingAudioSource.h"

#include <cmath>
#include <limits>

namespace juce
{
namespace varo
{

    namespace
    {
        // Room beyond one expected block: a switch to the sinc reads up to 101
        // samples ahead and primes from 200 behind, all of which must survive in
        // the ring together with the block's own samples.
        constexpr int ringMargin = 32;
        // largestPiece() keeps this much of the ring out of a piece's reach, so that older samples
        // are still there when a switch goes back to them.
        constexpr int switchReserve = 512;
        constexpr int sincMemory = 200;

        // Ties go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
        int roundHalfEven (double x) noexcept { return (int) std::nearbyint (x); }

        // How many past samples to replay into a fresh interpolator before its output continues
        // the stream.
        int memorySizeOf (int type) noexcept { return type == ResamplingAudioSource::lagrange ? 5 : sincMemory; }
    } // namespace

    // A negative channel count becomes 0, which leaves the source unprepared and its output
    // silent. The input is used without a null check, so it must be valid.
    ResamplingAudioSource::ResamplingAudioSource (juce::AudioSource* inputSource, bool deleteInputWhenDeleted, int channels)
        : input (inputSource, deleteInputWhenDeleted),
          numChannels (jmax (0, channels))
    {
        jassert (inputSource != nullptr);
    }

    ResamplingAudioSource::~ResamplingAudioSource() = default;

    // A negative ratio becomes 0, which holds the read position still. The new value reaches the
    // audio at the next block, which also redesigns the filter.
    void ResamplingAudioSource::setResamplingRatio (double samplesInPerOutputSample)
    {
        const juce::SpinLock::ScopedLockType lock (ratioLock);
        ratio = jmax (0.0, samplesInPerOutputSample);
    }

    double ResamplingAudioSource::getResamplingRatio() const noexcept
    {
        const juce::SpinLock::ScopedLockType lock (ratioLock);
        return ratio;
    }

    // Takes effect at the next piece, where processPiece() compares it with the type in use.
    void ResamplingAudioSource::setInterpolationType (int newType) noexcept
    {
        interpolationType.store (newType);
    }

    // In input samples, as a whole number, so that a switch can shift the read position by it.
    int ResamplingAudioSource::latencyOf (int type) noexcept
    {
        switch (normalisedType (type))
        {
            case linear:
                return 0;
            case lagrange:
                return (int) juce::Interpolators::Lagrange::getBaseLatency();
            default:
                return (int) juce::Interpolators::WindowedSinc::getBaseLatency();
        }
    }

    double ResamplingAudioSource::getLatencyInInputSamples() const noexcept
    {
        // Until a block has started the stream, the type it will start with.
        const auto latency = streamLatency.load();
        return (double) (latency >= 0 ? latency : latencyOf (interpolationType.load()));
    }

    void ResamplingAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
    {
        // The ratio is read on its own, so this never holds both locks: the block
        // takes the callback lock first and the ratio lock inside it.
        const auto r = getResamplingRatio();
        // At ratio 2, a block of 512 asks the input for 1024 samples at twice the sample rate.
        const auto scaledBlockSize = jmax (0, roundHalfEven (jmax (0, samplesPerBlockExpected) * r));

        input->prepareToPlay (scaledBlockSize, sampleRate * r);

        {
            const juce::ScopedLock lock (callbackLock);

            // Continuing that example, the ring gets 1024 + 32 + 512 = 1568 samples.
            ring.setSize (numChannels, scaledBlockSize + ringMargin + switchReserve);
            // At least one element, so the pointers are valid even without channels.
            filterStates.calloc ((size_t) jmax (1, numChannels));
            destinations.calloc ((size_t) jmax (1, numChannels));
            primingScratch.calloc ((size_t) sincMemory);

            designLowPass (r);
            lastRatio = r;

            // Existing interpolators are kept when the count still fits; flushBuffers() below
            // clears their history in either case.
            if (lagrangeInterpolators.size() != numChannels)
            {
                lagrangeInterpolators.clear();
                sincInterpolators.clear();

                for (int i = 0; i < numChannels; ++i)
                {
                    lagrangeInterpolators.add (new juce::Interpolators::Lagrange());
                    sincInterpolators.add (new juce::Interpolators::WindowedSinc());
                }
            }

            prepared = numChannels > 0;
        }

        flushBuffers();
    }

    // Makes the next block start a new stream: it adopts the selected type without a switch and
    // reports that type's latency.
    void ResamplingAudioSource::flushBuffers()
    {
        const juce::ScopedLock lock (callbackLock);

        ring.clear();
        bufferPosition = 0;
        samplesInBuffer = 0;
        subSampleOffset = 0.0;

        if (filterStates != nullptr)
            for (int i = 0; i < numChannels; ++i)
                filterStates[i] = {};

        for (auto* interpolator : lagrangeInterpolators)
            interpolator->reset();

        for (auto* interpolator : sincInterpolators)
            interpolator->reset();

        // Matches the phase of a freshly reset interpolator, which takes in one sample before its
        // first output. The two must agree, as interpolatorPhase is tracked separately.
        interpolatorPhase = 1.0;
        streamStarted = false;
        primingPending = false;
        streamLatency.store (notStarted);
    }

    // The ring shrinks to no samples and prepared is cleared, so later blocks are silent until
    // prepareToPlay() runs again.
    void ResamplingAudioSource::releaseResources()
    {
        input->releaseResources();

        const juce::ScopedLock lock (callbackLock);
        prepared = false;
        ring.setSize (numChannels, 0);
        bufferPosition = 0;
        samplesInBuffer = 0;
    }

    // Also accepts negative positions, which arise after a switch: in a ring of 1568, -98 becomes
    // 1470. The ring must not be empty, since its size is the divisor.
    int ResamplingAudioSource::wrap (int position) const noexcept
    {
        const auto size = ring.getNumSamples();
        position %= size;
        return position < 0 ? position + size : position;
    }

    // Gives the longest output piece whose input fits the ring, or 0 if none does. In the
    // 1568-sample ring room is 1045, so at ratio 2 a piece may have 522 samples and a prepared
    // block of 512 goes through whole.
    int ResamplingAudioSource::largestPiece (double r) const noexcept
    {
        // Each piece must leave the ring its margin after reading what it needs.
        const auto room = ring.getNumSamples() - switchReserve - 11;

        if (room < 0)
            return 0;

        // At ratio 0 the input need does not grow with the length, and the division below would
        // fail.
        if (r <= 0.0)
            return std::numeric_limits<int>::max();

        auto length = (int) jmin (1.0e9, std::floor ((room + 0.5) / r));

        // Rounding can exceed the room by one: with room 21 and ratio 0.5 the estimate is 43, but
        // 21.5 rounds to 22, so 42 is used.
        while (length > 0 && roundHalfEven (length * r) > room)
            --length;

        return length;
    }

    void ResamplingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
    {
        const juce::ScopedLock lock (callbackLock);

        auto& output = *info.buffer;
        const auto numOutputChannels = output.getNumChannels();
        const auto channelsToProcess = jmin (numChannels, numOutputChannels);

        // Output channels beyond the source's own get silence instead of whatever the buffer held.
        for (int ch = channelsToProcess; ch < numOutputChannels; ++ch)
            output.clear (ch, info.startSample, info.numSamples);

        if (! prepared || ring.getNumSamples() == 0 || info.numSamples <= 0)
        {
            for (int ch = 0; ch < channelsToProcess; ++ch)
                output.clear (ch, info.startSample, jmax (0, info.numSamples));
            return;
        }

        // One copy serves the whole block, so the filter, the piece size and the read step agree
        // even if another thread changes the ratio meanwhile.
        double r;
        {
            const juce::SpinLock::ScopedLockType ratioScope (ratioLock);
            r = ratio;
        }

        if (! juce::approximatelyEqual (r, lastRatio))
        {
            designLowPass (r);
            lastRatio = r;
        }

        const auto pieceLimit = largestPiece (r);

        // A ratio raised far beyond the prepared one cannot be served without
        // growing the ring here; silence until the next prepareToPlay.
        if (pieceLimit <= 0)
        {
            jassertfalse;
            for (int ch = 0; ch < channelsToProcess; ++ch)
                output.clear (ch, info.startSample, info.numSamples);
            return;
        }

        for (int done = 0; done < info.numSamples;)
        {
            const auto length = jmin (pieceLimit, info.numSamples - done);
            processPiece (output, info.startSample + done, length, channelsToProcess, r);
            done += length;
        }
    }

    // The order matters: a switch moves the read position, the fill brings in what that position
    // needs, and priming then replays samples which may have arrived just now.
    void ResamplingAudioSource::processPiece (juce::AudioBuffer<float>& output, int startSample, int numSamples, int channelsToProcess, double r)
    {
        const auto type = normalisedType (interpolationType.load());

        if (! streamStarted)
        {
            activeType = type;
            streamLatency.store (latencyOf (type));
            streamStarted = true;
        }
        else if (type != activeType)
        {
            switchInterpolation (type);
        }

        bufferPosition = wrap (bufferPosition);
        // The 3 extra samples cover rounding and the neighbour that linear interpolation reads.
        // With 512 outputs at ratio 1.5 starting from offset 0.9, the last output lies at 767.4
        // and needs 769 samples; 771 are there.
        fillRing (roundHalfEven (numSamples * r) + 3, channelsToProcess, r);

        if (primingPending)
            primeInterpolators();

        if (activeType == linear)
            interpolateLinear (output, startSample, numSamples, channelsToProcess, r);
        else
            interpolateWith (activeType, output, startSample, numSamples, channelsToProcess, r);

        // Slowing down leaves images above the input's band, so the output is filtered. Speeding
        // up is handled in fillRing(), before the samples are interpolated.
        if (r < 0.9999)
        {
            for (int ch = 0; ch < channelsToProcess; ++ch)
                applyLowPass (output.getWritePointer (ch, startSample), numSamples, filterStates[ch]);
        }
        else if (r <= 1.0001)
        {
            // Near ratio 1 the filter is bypassed, but its history follows the output as if it
            // passed the signal unchanged. When the ratio moves away, the filter then carries on
            // from the current level instead of from old values.
            for (int ch = 0; ch < channelsToProcess; ++ch)
            {
                const auto* out = output.getReadPointer (ch, startSample);
                auto& state = filterStates[ch];

                if (numSamples > 1)
                {
                    state.y2 = state.x2 = out[numSamples - 2];
                }
                else
                {
                    // A single sample supplies just the newest entry, so the former newest one
                    // moves back a place.
                    state.y2 = state.y1;
                    state.x2 = state.x1;
                }

                state.y1 = state.x1 = out[numSamples - 1];
            }
        }
    }

    // Keeps the output's time position across the change. From linear at offset 0.25 to the sinc,
    // with latency 100, the shift is 0 + 100 + 1 = 101 and the phase 0.25. Going back, 0.25 - 1 -
    // 100 = -100.75 splits into -101 and 0.25, which undoes the shift.
    void ResamplingAudioSource::switchInterpolation (int newType)
    {
        // Time of the next output sample relative to the ring's read position.
        const auto offset = activeType == linear ? subSampleOffset
                                                 : interpolatorPhase - 1.0 - latencyOf (activeType);
        const auto whole = (int) std::floor (offset);
        const auto fraction = offset - whole;

        // A linear reader sits on the sample it interpolates from; the others
        // read ahead by their latency, plus the one sample they push first.
        const auto shift = newType == linear ? whole : whole + latencyOf (newType) + 1;

        bufferPosition = wrap (bufferPosition + shift);
        // With 3 samples buffered, a shift of 101 leaves -98. Adding that to the new position
        // still gives the old end of the data, so fillRing() continues without a gap.
        samplesInBuffer -= shift; // may go negative: the fill catches up
        activeType = newType;

        if (newType == linear)
        {
            subSampleOffset = fraction;
        }
        else
        {
            interpolatorPhase = fraction;
            // Priming waits for the fill, because some samples before the new position may not
            // have been read from the input yet.
            primingPending = true;
        }
    }

    void ResamplingAudioSource::primeInterpolators()
    {
        // Replays the samples before the read position through the new
        // interpolator: ratio 1 pushes one sample per output, and the last push,
        // made with the wanted fraction as its step, leaves that fraction as the
        // interpolator's phase.
        primingPending = false;
        const auto size = ring.getNumSamples();
        const auto memory = memorySizeOf (activeType);
        const auto first = wrap (bufferPosition - memory);
        const auto last = wrap (bufferPosition - 1);

        // Covers channels that this output does not use as well, so they hold valid history if a
        // later block has more channels.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* data = ring.getReadPointer (ch);

            auto prime = [&] (auto& interpolator)
            {
                interpolator.reset();
                interpolator.process (1.0, data + first, primingScratch.get(), memory - 1, size - first, size);
                interpolator.process (interpolatorPhase, data + last, primingScratch.get(), 1, size - last, size);
            };

            if (activeType == lagrange)
                prime (*lagrangeInterpolators.getUnchecked (ch));
            else
                prime (*sincInterpolators.getUnchecked (ch));
        }
    }

    void ResamplingAudioSource::fillRing (int needed, int channelsToProcess, double r)
    {
        const auto size = ring.getNumSamples();
        auto end = bufferPosition + samplesInBuffer;

        while (needed > samplesInBuffer)
        {
            end = wrap (end);
            // The input writes a contiguous region, so a request that crosses the ring's end is
            // split in two. With size 1568, end 1500 and 100 samples to fetch, it reads 68 and
            // then 32.
            const auto count = jmin (needed - samplesInBuffer, size - end);

            input->getNextAudioBlock (juce::AudioSourceChannelInfo (&ring, end, count));

            // Filtering happens once, as samples enter the ring, and removes what would alias at
            // the lower output rate. Reading them again later must not filter them a second time.
            if (r > 1.0001)
                for (int ch = 0; ch < channelsToProcess; ++ch)
                    applyLowPass (ring.getWritePointer (ch, end), count, filterStates[ch]);

            samplesInBuffer += count;
            end += count;
        }
    }

    void ResamplingAudioSource::interpolateLinear (juce::AudioBuffer<float>& output, int startSample, int numSamples, int channelsToProcess, double r)
    {
        const auto size = ring.getNumSamples();

        for (int ch = 0; ch < channelsToProcess; ++ch)
            destinations[ch] = output.getWritePointer (ch, startSample);

        auto position = bufferPosition;
        auto next = position + 1 < size ? position + 1 : 0;

        // Time is the outer loop because the channels share one sub-sample offset, which must
        // advance once per output sample.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto alpha = (float) subSampleOffset;

            for (int ch = 0; ch < channelsToProcess; ++ch)
            {
                const auto* src = ring.getReadPointer (ch);
                destinations[ch][i] = src[position] + alpha * (src[next] - src[position]);
            }

            subSampleOffset += r;

            // Above ratio 1 this can pass several input samples per output; below 1 it often
            // passes none and the same pair is used again. With offset 0.5 and ratio 1.25 the sum
            // is 1.75: one step, leaving 0.75.
            while (subSampleOffset >= 1.0)
            {
                if (++position >= size)
                    position = 0;

                --samplesInBuffer;
                next = position + 1 < size ? position + 1 : 0;
                subSampleOffset -= 1.0;
            }
        }

        bufferPosition = position;
    }

    void ResamplingAudioSource::interpolateWith (int type, juce::AudioBuffer<float>& output, int startSample, int numSamples, int channelsToProcess, double r)
    {
        const auto size = ring.getNumSamples();
        int consumed = 0;

        for (int ch = 0; ch < channelsToProcess; ++ch)
        {
            const auto* src = ring.getReadPointer (ch, bufferPosition);
            auto* dest = output.getWritePointer (ch, startSample);

            // The channels run with the same ratio and phase, so they consume equally and the last
            // result stands for them all. The final arguments give the samples left before the
            // ring's end and the length to wrap by.
            consumed = type == lagrange
                           ? lagrangeInterpolators.getUnchecked (ch)->process (r, src, dest, numSamples, size - bufferPosition, size)
                           : sincInterpolators.getUnchecked (ch)->process (r, src, dest, numSamples, size - bufferPosition, size);
        }

        // The same steps the interpolators take, so a later switch knows their phase.
        auto phase = interpolatorPhase;
        int pushes = 0;

        // From phase 1.0 at ratio 1.5, three outputs take 1, 1 and 2 samples: pushes is 4 and the
        // phase ends at 1.5.
        for (int i = 0; i < numSamples; ++i)
        {
            while (phase >= 1.0)
            {
                ++pushes;
                phase -= 1.0;
            }

            phase += r;
        }

        interpolatorPhase = phase;

        // Channels not processed (an output with fewer channels) still move the ring.
        if (channelsToProcess == 0)
            consumed = pushes % size;

        samplesInBuffer -= consumed;
        bufferPosition = wrap (bufferPosition + consumed);
    }

    // Second-order Butterworth low-pass with its cutoff at the lower of the two Nyquist
    // frequencies, as a fraction of the rate the filter runs at. Ratios 2 and 0.5 both give 0.25,
    // hence c = 1, b0 = 0.293, a1 = 0 and a2 = 0.172. The floor of 0.001 keeps the tangent away
    // from zero at ratio 0 and at extreme ratios.
    void ResamplingAudioSource::designLowPass (double r) noexcept
    {
        const auto proportion = r > 1.0 ? 0.5 / r : 0.5 * r;
        const auto c = 1.0 / std::tan (juce::MathConstants<double>::pi * jmax (proportion, 0.001));
        const auto c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * c + c * c);

        b0 = c1;
        b1 = 2.0 * c1;
        b2 = c1;
        a1 = 2.0 * c1 * (1.0 - c * c);
        a2 = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * c + c * c);
    }

    // Filters in place. The history is worked on in local doubles and stored back at the end, so
    // consecutive calls on one channel join without a seam; each channel needs its own state.
    void ResamplingAudioSource::applyLowPass (float* samples, int count, FilterState& state) const noexcept
    {
        auto [x1, x2, y1, y2] = state;

        for (int i = 0; i < count; ++i)
        {
            const auto in = (double) samples[i];
            auto out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;

            // Keeps a decaying tail out of the denormal range.
            if (out > -1.0e-8 && out < 1.0e-8)
                out = 0.0;

            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            samples[i] = (float) out;
        }

        state = { x1, x2, y1, y2 };
    }

} // namespace varo
} // namespace juce
