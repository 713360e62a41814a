#pragma once

#include "varo/dsp/MeterBallistics.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace juce
{
namespace varo
{
    /** Peak level meter fed from the audio thread and drawn on the message thread.

        The audio thread copies every block into a lock-free sample FIFO; once
        per frame the message thread drains it, takes each channel's peak, runs
        it through the ballistics and publishes level, peak, peak hold and clip
        through atomics that paint() reads.

        Threads:
        - audio thread: pushSamples(), and reset() for a panic request;
        - the processor's prepare/reset thread (never while pushSamples runs):
          prepare(), which allocates once, and reset();
        - message thread: updateFromFifo(), setRefreshRate() (allocates),
          mouseDown(), paint() and everything Component.

        A reset never touches the reader's side of the FIFO: it publishes the
        new values at once and leaves the queued samples for the next drain to
        discard, so it may overlap a running updateFromFifo().
    */
    class VolumeMeter : public juce::Component
    {
    public:
        static constexpr int maxChannels = 16;
        static constexpr int fifoCapacity = 352800;

        VolumeMeter();
        ~VolumeMeter() override;

        /** Stores the rate and, the first time, allocates the sample buffer
            (2 channels of fifoCapacity). Call from prepareToPlay.
        */
        void prepare (double newSampleRate);

        /** Queues the block's first channels; what does not fit into the free
            space is dropped. Returns the number of samples queued. Audio
            thread; no allocation, lock or system call.
        */
        int pushSamples (const juce::dsp::AudioBlock<float>& block) noexcept;

        /** Drains the FIFO and updates levels, peaks, holds and clip. Returns
            the number of samples taken from the FIFO (used or discarded).
            With nothing queued nothing changes. Message thread.
        */
        int updateFromFifo();

        /** resetLevels: queued samples are discarded and levels, peaks and
            holds read `value`, clip cleared. resetHolds: the ballistics restart
            from `value` (at the next drain), holds read `value`, clip cleared.
            Writer side: the audio thread or while the audio is stopped.
        */
        void reset (bool resetLevels, bool resetHolds, float value) noexcept;

        /** Frames per second at which updateFromFifo() is called; restarts the
            ballistics. Message thread; allocates.
        */
        void setRefreshRate (double hz);

        /** Clears the ballistics, the holds and the clip indication. */
        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;
        void resized() override {}

        int getNumChannels() const noexcept { return numChannels.load (std::memory_order_acquire); }
        double getRefreshRate() const noexcept { return refreshRate; }
        float getLevel (int channel) const noexcept { return readChannel (levels, channel); }
        float getPeak (int channel) const noexcept { return readChannel (peaks, channel); }
        float getHold (int channel) const noexcept { return readChannel (holds, channel); }
        bool isClipped() const noexcept { return clip.load(); }

        /** Share of the bar left unfilled at `db` on the meter scale: four
            quarters from the floor to -48, -18, -6 and 0 dB, or on the
            reduction scale to -18, -8, -3 and 0 dB.
        */
        static float getUnfilledFraction (float db, float floorDb, bool reductionScale) noexcept;

        /** 20 log10 (gain), or -200 dB for silence. */
        static float gainToMeterDecibels (float gain) noexcept;

        juce::Colour levelColour { 0xff00ff00 };
        juce::Colour clipColour { 0xffff0000 };
        juce::Colour backgroundColour { juce::Colours::black.withAlpha ((juce::uint8) 0x26) };
        /** Bars grow from the far end (a gain-reduction display). */
        bool reductionMode = false;
        /** Vertical bars side by side; otherwise horizontal bars stacked. */
        bool vertical = true;
        /** Draw the last channel's peak hold as text. */
        bool showPeakText = false;

    protected:
        using ChannelValues = std::array<std::atomic<float>, maxChannels>;

        juce::AbstractFifo fifo { fifoCapacity };
        std::atomic<int> numChannels { 0 };
        int numSamples = 0;
        juce::AudioBuffer<float> buffer;
        MeterBallistics ballistics;
        std::atomic<double> sampleRate { 44100.0 };
        double refreshRate = 60.0;
        ChannelValues levels {};
        ChannelValues peaks {};
        ChannelValues holds {};
        std::atomic<bool> clip { false };

        /** Milliseconds on the clock by which a drain judges how long the
            display was away. Message thread; overridable so that a display
            gap can be simulated without waiting for it.
        */
        virtual double getDrainClockMs() const { return juce::Time::getMillisecondCounterHiRes(); }

    private:
        static float readChannel (const ChannelValues& values, int channel) noexcept;
        void storeAll (ChannelValues& values, float value) noexcept;
        int honourPendingResets();
        int discardQueued (int count);

        // A gap between drains longer than this means nobody watched (editor
        // closed): what was queued meanwhile is history, not the current level.
        static constexpr double staleDrainGapMs = 500.0;
        static constexpr double framesKeptAfterGap = 2.0;

        // Writer side.
        std::atomic<std::int64_t> totalWritten { 0 };
        std::atomic<float> unpushedChannelValue { 0.0f };
        std::atomic<bool> samplesDropped { false };

        // Written by reset(), honoured by the next drain.
        std::atomic<std::int64_t> discardUpTo { 0 };
        std::atomic<float> pendingLevelValue { 0.0f };
        std::atomic<float> pendingHoldValue { 0.0f };
        std::atomic<bool> levelResetPending { false };
        std::atomic<bool> holdResetPending { false };

        // Reader side.
        std::int64_t totalRead = 0;
        double lastDrainMs = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeMeter)
    };
} // namespace varo
} // namespace juce
