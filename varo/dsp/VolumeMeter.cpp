/*
 * Carries audio through a ring buffer, reduces it once per display frame to one peak per channel
 * and paints the smoothed result as bars. pushSamples() only copies; the scanning and the
 * ballistics run in updateFromFifo(), which hands its results to paint() through atomics.
 * prepare() has to come first, because pushSamples() queues nothing and paint() draws only the
 * background while the channel count is 0. A reset crosses threads as a flag plus a position in
 * the running count of written samples, so the drain can tell old samples from those pushed
 * afterwards.
 */
#include "varo/dsp/VolumeMeter.h"

#include <cmath>

namespace juce
{
namespace varo
{
    VolumeMeter::VolumeMeter()
    {
        ballistics.attackMs = 1.0f;
        ballistics.releaseMs = 1000.0f;
        ballistics.secondReleaseMs = 500.0f;
        ballistics.dualPath = false;

        // Defined ballistics even if the owner never sets a rate.
        setRefreshRate (refreshRate);
    }

    VolumeMeter::~VolumeMeter() = default;

    void VolumeMeter::prepare (double newSampleRate)
    {
        if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
            sampleRate.store (newSampleRate);

        if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != fifoCapacity)
        {
            // Only ever runs while numChannels is still 0, so no drain reads the buffer.
            buffer.setSize (2, fifoCapacity);
            buffer.clear();
        }

        numSamples = buffer.getNumSamples();
        // Published last and with release order: pushSamples() loads it with acquire, so a thread
        // that sees 2 channels also sees the allocated buffer.
        numChannels.store (buffer.getNumChannels(), std::memory_order_release);
    }

    int VolumeMeter::pushSamples (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto meterChannels = numChannels.load (std::memory_order_acquire);
        const auto wanted = (int) juce::jmin (block.getNumSamples(), (size_t) fifoCapacity);

        if (meterChannels <= 0 || wanted <= 0)
            return 0;

        int start1, size1, start2, size2;
        fifo.prepareToWrite (wanted, start1, size1, start2, size2);
        const auto written = size1 + size2;

        if (written < wanted)
            samplesDropped.store (true);

        if (written == 0)
            return 0;

        // A mono block supplies channel 0 only. Channel 1 then gets the constant from the last
        // level reset, 0 at first, instead of keeping stale ring contents.
        const auto blockChannels = (int) juce::jmin (block.getNumChannels(), (size_t) meterChannels);
        const auto fill = unpushedChannelValue.load (std::memory_order_relaxed);

        for (int ch = 0; ch < meterChannels; ++ch)
        {
            auto* dest = buffer.getWritePointer (ch);

            if (ch < blockChannels)
            {
                const auto* src = block.getChannelPointer ((size_t) ch);
                juce::FloatVectorOperations::copy (dest + start1, src, size1);

                // The free region may wrap: 512 samples starting at 352700 put 100 at the end of
                // the ring and 412 at its start.
                if (size2 > 0)
                    juce::FloatVectorOperations::copy (dest + start2, src + size1, size2);
            }
            else
            {
                juce::FloatVectorOperations::fill (dest + start1, fill, size1);

                if (size2 > 0)
                    juce::FloatVectorOperations::fill (dest + start2, fill, size2);
            }
        }

        fifo.finishedWrite (written);
        totalWritten.fetch_add (written);
        return written;
    }

    // Drops the oldest samples. The count is clamped, so a negative request drops nothing and a
    // large one stops at what is queued. totalRead moves together with the FIFO; if the two
    // drifted apart, the backlog in honourPendingResets() would be wrong.
    int VolumeMeter::discardQueued (int count)
    {
        count = juce::jlimit (0, fifo.getNumReady(), count);

        if (count > 0)
        {
            fifo.finishedRead (count);
            totalRead += count;
        }

        return count;
    }

    int VolumeMeter::honourPendingResets()
    {
        int discarded = 0;

        // The exchange lowers the flag before the values are read, so a reset arriving after it
        // raises the flag again and is handled by the next call.
        if (levelResetPending.exchange (false))
        {
            const auto value = pendingLevelValue.load();
            // With 10000 samples written at the reset and 9000 read, 1000 are discarded and later
            // pushes stay queued. A negative backlog means the drain had already passed that
            // point; the limit turns it into 0.
            const auto backlog = discardUpTo.load() - totalRead;
            discarded = discardQueued ((int) juce::jlimit ((std::int64_t) 0, (std::int64_t) fifoCapacity, backlog));

            storeAll (levels, value);
            storeAll (peaks, value);
            storeAll (holds, value);
            clip.store (false);
        }

        if (holdResetPending.exchange (false))
        {
            const auto value = pendingHoldValue.load();
            ballistics.reset (value);
            storeAll (holds, value);
            clip.store (false);
        }

        return discarded;
    }

    int VolumeMeter::updateFromFifo()
    {
        auto taken = honourPendingResets();

        const auto now = getDrainClockMs();
        const auto afterGap = lastDrainMs <= 0.0 || now - lastDrainMs > staleDrainGapMs;
        lastDrainMs = now;
        const auto dropped = samplesDropped.exchange (false);

        const auto channels = juce::jmin (getNumChannels(), maxChannels, (int) ballistics.state.size());

        if (afterGap)
        {
            // Keep only the last couple of frames; once the FIFO overflowed even
            // its newest samples date from when it filled up.
            const auto keep = dropped ? 0 : (int) std::ceil (framesKeptAfterGap * sampleRate.load() / refreshRate);
            // At 44100 Hz and 60 frames per second, keep is 1470 samples. With fewer queued the
            // difference is negative and nothing is discarded.
            taken += discardQueued (fifo.getNumReady() - keep);

            ballistics.reset (0.0f);
            storeAll (levels, 0.0f);
            storeAll (peaks, 0.0f);
        }

        int start1, size1, start2, size2;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
        const auto ready = size1 + size2;

        if (ready > 0 && channels > 0)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* data = buffer.getReadPointer (ch);
                auto range = juce::FloatVectorOperations::findMinAndMax (data + start1, size1);

                if (size2 > 0)
                    range = range.getUnionWith (juce::FloatVectorOperations::findMinAndMax (data + start2, size2));

                auto p = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));

                // A NaN or infinity would stick in the ballistics and the hold
                // for good; show it as the overload it is.
                if (! std::isfinite (p))
                    p = 1.0f;

                peaks[(size_t) ch].store (p);
                holds[(size_t) ch].store (juce::jmax (p, holds[(size_t) ch].load()));

                if (p >= 1.0f)
                    clip.store (true);

                // One drain is one ballistics step however many samples it covered, which is why
                // setRefreshRate() gives the ballistics the frame rate and not the audio rate.
                levels[(size_t) ch].store (ballistics.processSample (ch, p));
            }

            ballistics.snapToZero();
        }

        if (ready > 0)
        {
            // Hands the space back to the writer, so it has to follow the scan above.
            fifo.finishedRead (ready);
            totalRead += ready;
            taken += ready;
        }

        // A reset that came in while this drain ran must win over what it stored.
        taken += honourPendingResets();
        return taken;
    }

    void VolumeMeter::reset (bool resetLevels, bool resetHolds, float value) noexcept
    {
        // Flags go up before the values are stored, so a drain overlapping
        // this call either honours the flag after its own stores or has
        // finished storing before ours.
        if (resetLevels)
        {
            unpushedChannelValue.store (value, std::memory_order_relaxed);
            // The position and the value are stored ahead of the pending flag, so a drain that
            // sees the flag also finds them.
            discardUpTo.store (totalWritten.load());
            pendingLevelValue.store (value);
            levelResetPending.store (true);

            storeAll (levels, value);
            storeAll (peaks, value);
            storeAll (holds, value);
            clip.store (false);
        }

        if (resetHolds)
        {
            pendingHoldValue.store (value);
            holdResetPending.store (true);

            storeAll (holds, value);
            clip.store (false);
        }
    }

    void VolumeMeter::setRefreshRate (double hz)
    {
        if (! (hz > 0.0) || ! std::isfinite (hz))
        {
            jassertfalse;
            return;
        }

        refreshRate = hz;
        ballistics.rate = hz;

        // Before prepare() the count is still 0; two channels are then assumed, matching the
        // buffer that prepare() allocates.
        const auto channels = getNumChannels();
        ballistics.setNumChannels (channels < 1 ? 2 : juce::jmin (channels, maxChannels));
        ballistics.updateCoefficients();
        ballistics.reset (0.0f);
    }

    // Needs no pending flag, as it shares the message thread with the drain. Levels and peaks stay
    // as they are until a later drain replaces them.
    void VolumeMeter::mouseDown (const juce::MouseEvent&)
    {
        ballistics.reset (0.0f);
        storeAll (holds, 0.0f);
        clip.store (false);
    }

    float VolumeMeter::readChannel (const ChannelValues& values, int channel) noexcept
    {
        return juce::isPositiveAndBelow (channel, maxChannels) ? values[(size_t) channel].load() : 0.0f;
    }

    void VolumeMeter::storeAll (ChannelValues& values, float value) noexcept
    {
        for (auto& v : values)
            v.store (value);
    }

    float VolumeMeter::gainToMeterDecibels (float gain) noexcept
    {
        // A gain of 0.5 gives about -6.02 dB. Zero, negative and NaN gains fail the comparison and
        // give -200.
        return gain > 0.0f ? juce::jmax (-200.0f, 20.0f * std::log10 (gain)) : -200.0f;
    }

    // w is the level and f the floor, both in dB. Each segment is linear and begins at the
    // fraction where the one below it ends, so the bar does not jump at a break. On the normal
    // scale -12 dB gives 0.5 - 0.25 * 6 / 12 = 0.375, a bar filled to 62.5 percent.
    float VolumeMeter::getUnfilledFraction (float w, float f, bool reductionScale) noexcept
    {
        if (w <= f)
            return 1.0f;

        if (! reductionScale)
        {
            if (w <= -48.0f)
                return 1.0f - 0.25f * (w - f) / (-48.0f - f);
            if (w <= -18.0f)
                return 0.75f - 0.25f * (w + 48.0f) / 30.0f;
            if (w <= -6.0f)
                return 0.5f - 0.25f * (w + 18.0f) / 12.0f;
            if (w < 0.0f)
                return 0.25f - 0.25f * (w + 6.0f) / 6.0f;
            return 0.0f;
        }

        if (w <= -18.0f)
            return 1.0f - 0.25f * (w - f) / (-18.0f - f);
        if (w <= -8.0f)
            return 0.75f - 0.25f * (w + 18.0f) / 10.0f;
        if (w <= -3.0f)
            return 0.5f - 0.25f * (w + 8.0f) / 5.0f;
        if (w < 0.0f)
            return 0.25f - 0.25f * (w + 3.0f) / 3.0f;
        return 0.0f;
    }

    void VolumeMeter::paint (juce::Graphics& g)
    {
        // The reduction scale needs vertical bars as well; horizontal bars in reduction mode keep
        // the normal scale and its -80 dB floor.
        const auto reductionScale = reductionMode && vertical;
        const auto floorDb = reductionScale ? -30.0f : -80.0f;
        const auto W = (float) getWidth();
        const auto H = (float) getHeight();

        g.setColour (backgroundColour);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, H));

        const auto n = juce::jmin (getNumChannels(), maxChannels);

        if (n <= 0)
            return;

        const auto textHeight = juce::jmin (H, 20.0f);

        // Bars run along the length axis (y when vertical) and sit side by side
        // on the cross axis with 4 px gaps.
        const auto barStart = vertical && showPeakText ? textHeight : 4.0f;
        const auto barLength = juce::jmax (0.0f, (vertical ? H : W) - 4.0f - barStart);
        const auto available = juce::jmax (0.0f, (vertical ? W : H) - 8.0f);
        // A width of 40 with two vertical bars leaves 32, less one gap 28, so the bars are 14 wide
        // and start at 4 and 22.
        const auto thickness = juce::jmax (0.0f, (available - (float) (n - 1) * 4.0f) / (float) n);

        // There is one clip flag for the whole meter, so an overload on one channel recolours
        // every bar.
        g.setColour (clip.load() ? clipColour : levelColour);

        for (int ch = 0; ch < n; ++ch)
        {
            const auto w = juce::jlimit (floorDb, 0.0f, gainToMeterDecibels (levels[(size_t) ch].load()));

            if (w <= floorDb)
                continue;

            const auto filled = barLength - juce::jmin (barLength, barLength * getUnfilledFraction (w, floorDb, reductionScale));
            const auto across = 4.0f + (float) ch * (thickness + 4.0f);

            if (vertical)
            {
                // y grows downwards, so a normal bar is moved down by its unfilled part to stand
                // on the bottom edge, while a reduction bar hangs from the top.
                const auto top = reductionMode ? barStart : barStart + barLength - filled;
                g.fillRect (juce::Rectangle<float> (across, top, thickness, filled));
            }
            else
            {
                const auto left = reductionMode ? barStart + barLength - filled : barStart;
                g.fillRect (juce::Rectangle<float> (left, across, filled, thickness));
            }
        }

        if (showPeakText && ! reductionMode)
        {
            const auto holdDb = gainToMeterDecibels (holds[(size_t) (n - 1)].load());

            // A hold of 0.00001 or less, silence included, draws no text.
            if (holdDb > -100.0f)
            {
                g.setColour (juce::Colours::white);
                g.setFont (juce::Font (8.0f));
                g.drawFittedText (juce::String ((double) holdDb, 2) + " dB",
                                  juce::Rectangle<float> (0.0f, 0.0f, W, textHeight).toNearestInt(),
                                  juce::Justification::centred,
                                  1);
            }
        }
    }
} // namespace varo
} // namespace juce
