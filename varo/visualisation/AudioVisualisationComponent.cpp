/*
 * Carries audio from the audio thread to a component drawn on the message thread, in three stages:
 * input, processing and display. pushSamples mixes blocks into per-channel rings without taking a
 * lock; a timer or a master clock paces the frames, and handleAsyncUpdate then processes pending
 * data and repaints. Each stage has an active flag: preparing raises it last, releasing lowers it
 * first and then waits for current users. Processing and display wait on their locks, while input
 * waits on a counter of running pushes. Locks nest in the order processing, display, settings.
 */
#include "varo/visualisation/AudioVisualisationComponent.h"

#include "varo/dsp/MeterBallistics.h"
#include "varo/visualisation/AudioVisualisationMasterClock.h"

#include <cmath>
#include <limits>
#include <thread>

namespace juce
{
namespace varo
{
    namespace
    {
        // 4 M samples: a ring of 32 M per channel is far past any display.
        constexpr double maximumWindow = 4194304.0;

        // The rate ends up as a divisor and as a timer period of 1000 / rate ms, so 0 must not get
        // through and 1000 gives the shortest period of 1 ms. Lengths and ballistics times are
        // limited where they are used.
        VisualisationSettings sanitised (VisualisationSettings s) noexcept
        {
            s.refreshRate = juce::jlimit (1, 1000, s.refreshRate);
            return s;
        }
    } // namespace

    AudioVisualisationComponent::InputScope::InputScope (AudioVisualisationComponent& ownerToUse) noexcept
        : owner (ownerToUse)
    {
        // Announce first, then look: a release or pause that began before our
        // look either sees us on the counter and waits, or we see it.
        owner.inputUsers.fetch_add (1, std::memory_order_seq_cst);
        active = owner.inputActive.load (std::memory_order_seq_cst) && owner.inputPauses.load (std::memory_order_seq_cst) == 0;
    }

    AudioVisualisationComponent::InputScope::~InputScope()
    {
        // Counts down even when the scope was inactive, since the constructor counted up in either
        // case. Release order makes the copied samples visible to the thread that sees the counter
        // reach zero.
        owner.inputUsers.fetch_sub (1, std::memory_order_release);
    }

    AudioVisualisationComponent::InputPause::InputPause (AudioVisualisationComponent& ownerToUse) noexcept
        : owner (ownerToUse)
    {
        // Counted, not a saved flag: pauses on two threads may end in either
        // order, and a release meanwhile must stay a release.
        owner.inputPauses.fetch_add (1, std::memory_order_seq_cst);
        // Once the constructor returns, no earlier push is still running and new ones find their
        // scope inactive. The rings may then be replaced; audio arriving meanwhile is dropped.
        owner.waitForPushes();
    }

    AudioVisualisationComponent::InputPause::~InputPause()
    {
        owner.inputPauses.fetch_sub (1, std::memory_order_seq_cst);
    }

    AudioVisualisationComponent::AudioVisualisationComponent (int channels, const VisualisationSettings& initialSettings)
        : numChannels (juce::jmax (1, channels)),
          settings (sanitised (initialSettings))
    {
    }

    AudioVisualisationComponent::~AudioVisualisationComponent()
    {
        // The clock is left first, while the object is still whole. The pending update is
        // cancelled last, after releaseDisplay has stopped the timer, whose callback could
        // otherwise post another.
        if (masterClock != nullptr)
            masterClock->removeComponent (this, false);

        releaseInput();
        releaseProcessing();
        releaseDisplay();
        cancelPendingUpdate();
    }

    void AudioVisualisationComponent::setNumChannels (int newNumChannels)
    {
        // Only stored here. The rings keep their old number until the next prepareInput and
        // prepareProcessing.
        numChannels.store (juce::jmax (1, newNumChannels));
    }

    void AudioVisualisationComponent::setSettings (const VisualisationSettings& newSettings)
    {
        // Existing rings and a running timer are not touched; the new values take effect with the
        // next prepare call.
        const juce::ScopedLock sl (settingsLock);
        settings = sanitised (newSettings);
    }

    VisualisationSettings AudioVisualisationComponent::getSettings() const
    {
        const juce::ScopedLock sl (settingsLock);
        return settings;
    }

    int AudioVisualisationComponent::roundWindow (double length) noexcept
    {
        // Written as a negated comparison so that NaN also ends up as 1; a plain length < 1.0
        // would let it through to the cast.
        if (! (length >= 1.0))
            return 1;

        // Halves go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
        // The cap keeps 8 * window in rebuildFifos at 33554432 at most, well inside int.
        return (int) std::nearbyint (juce::jmin (length, maximumWindow));
    }

    int AudioVisualisationComponent::getInputWindow() const
    {
        const auto s = getSettings();
        // 20 ms at 48000 Hz gives a window of 960 samples, and so a ring of 7680.
        return roundWindow (s.inputLengthInMs ? s.inputLength * sampleRate.load() / 1000.0 : s.inputLength);
    }

    //==============================================================================
    void AudioVisualisationComponent::prepareInput (double newSampleRate, int newMaximumBlockSize, bool reset)
    {
        {
            // Pushes are stopped before the lock is taken. They never wait for processingLock, so
            // waiting for them cannot deadlock. On the way out the lock goes first and the pause
            // last.
            const InputPause pause (*this);
            const juce::ScopedLock sl (processingLock);

            // An unusable rate keeps the previous one.
            if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
                sampleRate.store (newSampleRate);

            maximumBlockSize.store (juce::jmax (0, newMaximumBlockSize));
            allocateInputFifos();

            if (reset)
                resetInput();
        }

        // Raised only once the rings exist. When the input is prepared again the flag is already
        // up, and the pause alone keeps pushes away from the rings being replaced.
        inputActive.store (true);
    }

    void AudioVisualisationComponent::resetInput()
    {
        // Nests inside prepareInput: the pause count goes from 1 to 2 and back, and the lock is
        // re-entrant.
        const InputPause pause (*this);
        const juce::ScopedLock sl (processingLock);

        for (auto* fifo : inputFifos)
            fifo->reset();

        inputBuffer.clear();
    }

    void AudioVisualisationComponent::releaseInput()
    {
        // The flag is lowered before the wait, otherwise new pushes could keep the counter above
        // zero. The rings stay allocated.
        inputActive.store (false, std::memory_order_seq_cst);
        waitForPushes();
    }

    void AudioVisualisationComponent::waitForPushes() const noexcept
    {
        // A push never blocks, so this waits for one block's copy at most.
        while (inputUsers.load (std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }

    void AudioVisualisationComponent::prepareProcessing()
    {
        const juce::ScopedLock sl (processingLock);
        allocateProcessingFifos();
        resetProcessing();
        // Raised after the rings are built and cleared, so a frame never meets half-prepared
        // storage.
        processingActive.store (true);
    }

    void AudioVisualisationComponent::resetProcessing()
    {
        const juce::ScopedLock sl (processingLock);

        for (auto* fifo : processingFifos)
            fifo->reset();

        processingBuffer.clear();
    }

    void AudioVisualisationComponent::releaseProcessing()
    {
        processingActive.store (false);
        // Taken only to wait: a frame that passed the flag check earlier finishes before this
        // returns, and a later one checks the flag again under the lock.
        const juce::ScopedLock sl (processingLock);
    }

    void AudioVisualisationComponent::prepareDisplay()
    {
        const juce::ScopedLock sl (displayLock);
        startDisplayTimer();
        resetDisplay();
        displayActive.store (true);
    }

    void AudioVisualisationComponent::releaseDisplay()
    {
        displayActive.store (false);
        const juce::ScopedLock sl (displayLock);
        // Stopping can wait for a callback in progress. That is harmless with displayLock held,
        // because hiResTimerCallback takes none of this class's locks.
        stopTimer();
    }

    //==============================================================================
    bool AudioVisualisationComponent::rebuildFifos (juce::OwnedArray<WindowFifo>& fifos, int count, int window, juce::AudioBuffer<float>& buffer, int bufferChannels)
    {
        // Every fifo is replaced, even at an unchanged length, so all positions start afresh. The
        // array owns the fifos and deletes the old ones.
        for (int i = 0; i < count; ++i)
        {
            if (i < fifos.size())
                fifos.set (i, new WindowFifo (window), true);
            else
                fifos.add (new WindowFifo (window));
        }

        // Drops what is left from a larger channel count: with 4 fifos and a count of 2 the last 2
        // go, and with equal numbers none.
        fifos.removeLast (fifos.size() - count);

        const auto previousLength = buffer.getNumSamples();
        // New storage is cleared: positions not yet written must not show stale memory.
        buffer.setSize (bufferChannels, 8 * window, false, true, true);
        // Reports a change of ring length only; a different channel count alone gives false.
        return buffer.getNumSamples() != previousLength;
    }

    void AudioVisualisationComponent::allocateInputFifos()
    {
        // The caller must hold an InputPause and processingLock, as prepareInput does, because
        // this deletes fifos that a push or a frame could be using.
        const auto channels = numChannels.load();

        if (rebuildFifos (inputFifos, channels, getInputWindow(), inputBuffer, channels))
            flagNewRingLength();
    }

    void AudioVisualisationComponent::prepareBallistics (MeterBallistics& b, const VisualisationSettings& s, int channels, float level)
    {
        // The limits keep both times above zero. The rate is in steps per second, one per refresh,
        // and the coefficients are updated only after times and rate are in place.
        b.attackMs = juce::jlimit (0.001f, 10000.0f, s.attackMs);
        b.releaseMs = juce::jlimit (10.0f, 500000.0f, s.releaseMs);
        b.rate = (double) s.refreshRate;
        b.setNumChannels (channels);
        b.updateCoefficients();
        b.reset (level);
    }

    void AudioVisualisationComponent::flagNewRingLength() noexcept
    {
        // A processing stage not prepared yet takes the new length when it is;
        // flagging it would only clear what arrives before its first frame.
        if (processingActive.load())
            needsReprepare.store (true);
    }

    void AudioVisualisationComponent::allocateProcessingFifos()
    {
        const auto s = getSettings();
        // A length in ms is turned into frames: 5000 ms at 60 per second gives 300 entries, and so
        // a ring of 2400.
        const auto window = roundWindow (s.processingLengthInMs ? (double) s.refreshRate * s.processingLength / 1000.0
                                                                : s.processingLength);
        const auto channels = numChannels.load();
        rebuildFifos (processingFifos, channels, window, processingBuffer, channels);
    }

    void AudioVisualisationComponent::startDisplayTimer()
    {
        startOwnTimer();
    }

    void AudioVisualisationComponent::startOwnTimer()
    {
        // An attached clock paces the frames, so the own timer stays off.
        if (masterClock != nullptr)
            return;

        const auto rate = getSettings().refreshRate;
        // The period is rounded to whole milliseconds: 60 per second gives 16.67, so 17 ms.
        startTimer (juce::jmax (1, (int) std::nearbyint (1000.0 / (double) rate)));
    }

    void AudioVisualisationComponent::attachToClock (AudioVisualisationMasterClock* clock)
    {
        // The pointer is set before the timer stops, so a later startOwnTimer leaves the timer
        // off. The clock is not owned.
        masterClock = clock;
        stopTimer();
    }

    void AudioVisualisationComponent::detachFromClock (bool restartOwnTimer)
    {
        // Cleared first, because startOwnTimer does nothing while a clock is set. If the display
        // is inactive, the next prepareDisplay starts the timer instead.
        masterClock = nullptr;

        if (restartOwnTimer && displayActive.load())
            startOwnTimer();
    }

    //==============================================================================
    void AudioVisualisationComponent::writeRegions (juce::AudioBuffer<float>& buffer, int channel, const WindowFifo::Regions& r, const float* source) noexcept
    {
        auto* dest = buffer.getWritePointer (channel);
        // A write that crosses the ring's end comes as two regions: 5 samples at position 14 of a
        // ring of 16 are 2 at index 14 and 3 at index 0. The source must hold both sizes together.
        juce::FloatVectorOperations::copy (dest + r.start1, source, r.size1);

        if (r.size2 > 0)
            juce::FloatVectorOperations::copy (dest + r.start2, source + r.size1, r.size2);
    }

    int AudioVisualisationComponent::readNewestWindow (WindowFifo& fifo, const juce::AudioBuffer<float>& buffer, int channel, float* destination) noexcept
    {
        const auto r = fifo.beginRead();
        const auto* data = buffer.getReadPointer (channel);
        // Joins the two regions into one continuous run, so destination needs room for
        // r.getTotal() samples. The copy has to be finished before endRead.
        juce::FloatVectorOperations::copy (destination, data + r.start1, r.size1);

        if (r.size2 > 0)
            juce::FloatVectorOperations::copy (destination + r.size1, data + r.start2, r.size2);

        fifo.endRead();
        return r.getTotal();
    }

    void AudioVisualisationComponent::pushSamples (const juce::dsp::AudioBlock<float>& block, int channel, float gain)
    {
        // Must come before any look at the rings and live until the return, since it is what keeps
        // them from being replaced during the copy. The channel argument picks the ring, not a
        // channel of the block.
        const InputScope scope (*this);

        if (! scope.isActive() || ! juce::isPositiveAndBelow (channel, inputFifos.size()))
            return;

        const auto blockChannels = (int) block.getNumChannels();

        if (blockChannels <= 0)
            return;

        auto& fifo = *inputFifos.getUnchecked (channel);
        // Limited while still a size_t, so a very large count cannot turn negative in the cast.
        const auto wanted = (int) juce::jmin (block.getNumSamples(), (size_t) std::numeric_limits<int>::max());
        const auto r = fifo.prepareToWrite (wanted);
        const auto n = r.getTotal();

        if (n <= 0)
            return;

        auto* dest = inputBuffer.getWritePointer (channel);

        for (int c = 0; c < blockChannels; ++c)
        {
            const auto* src = block.getChannelPointer ((size_t) c);

            // The first channel overwrites the old ring contents and the others add to it, so no
            // clearing is needed.
            if (c == 0)
            {
                juce::FloatVectorOperations::copy (dest + r.start1, src, r.size1);
                juce::FloatVectorOperations::copy (dest + r.start2, src + r.size1, r.size2);
            }
            else
            {
                juce::FloatVectorOperations::add (dest + r.start1, src, r.size1);
                juce::FloatVectorOperations::add (dest + r.start2, src + r.size1, r.size2);
            }
        }

        // Turns the sum into an average: with two channels and a gain of 1 the factor is 0.5, so
        // 0.8 and 0.4 become 0.6. It is applied to the regions just written and nowhere else.
        const auto factor = gain / (float) blockChannels;
        inputBuffer.applyGain (channel, r.start1, r.size1, factor);

        if (r.size2 > 0)
            inputBuffer.applyGain (channel, r.start2, r.size2, factor);

        // Comes after the scaling, so the fifo does not count samples that still hold the raw sum.
        fifo.finishedWrite (n);
    }

    void AudioVisualisationComponent::processPending()
    {
        // exchange takes the request and clears it in one step, so a ring length changed during
        // the prepares below raises it again for the next frame. The caller holds processingLock,
        // which prepareProcessing re-enters.
        if (needsReprepare.exchange (false))
        {
            prepareProcessing();
            prepareDisplay();
        }
    }

    //==============================================================================
    void AudioVisualisationComponent::paint (juce::Graphics& g)
    {
        if (inputActive.load() && processingActive.load() && displayActive.load() && enabled.load())
        {
            // Held for the whole drawing, so releaseDisplay waits until it has finished.
            const juce::ScopedLock sl (displayLock);
            drawVisualisation (g);
        }
    }

    void AudioVisualisationComponent::resized()
    {
        // Remembered because the releases clear the flags; a stage that was not active is not
        // started by a resize. The input keeps running, but the processing history is cleared.
        const auto wasProcessing = processingActive.load();
        const auto wasDisplaying = displayActive.load();

        releaseDisplay();
        releaseProcessing();

        // The size atomics need no lock; holding the settings lock around the
        // prepares (which take it themselves) would invert the lock order.
        displayWidth.store (getWidth());
        displayHeight.store (getHeight());

        if (wasProcessing)
            prepareProcessing();

        if (wasDisplaying)
            prepareDisplay();
    }

    void AudioVisualisationComponent::visibilityChanged()
    {
        // A copy for the timer thread, which must not query the component itself.
        visibleForTimer.store (isVisible());
    }

    void AudioVisualisationComponent::hiResTimerCallback()
    {
        // Only posts a message, so the work happens on the message thread. Triggers that arrive
        // before it is handled merge into one update.
        if (visibleForTimer.load())
            triggerAsyncUpdate();
    }

    void AudioVisualisationComponent::processIfActive()
    {
        if (! (inputActive.load() && processingActive.load() && enabled.load()))
            return;

        const juce::ScopedLock sl (processingLock);

        // A release may have run while we waited for the lock.
        if (inputActive.load() && processingActive.load())
            processPending();
    }

    void AudioVisualisationComponent::handleAsyncUpdate()
    {
        // Checked again because the component may have been hidden after the update was posted.
        if (! isVisible())
            return;

        // Runs before the repaint request, so the next paint shows the data of this frame.
        processIfActive();
        repaint();
    }
} // namespace varo
} // namespace juce
