#pragma once

#include "varo/visualisation/VisualisationSettings.h"
#include "varo/visualisation/WindowFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce
{
namespace varo
{
    class AudioVisualisationMasterClock;
    struct MeterBallistics;

    /** Base of the components that show audio as it plays.

        Three stages, each with its own active flag: input (the audio thread
        writes the newest samples of every channel into a window FIFO),
        processing (the message thread turns the newest windows into display
        data at the refresh rate) and display (paint() draws that data). Any
        stage can be released and prepared again while the others run.

        Use: set the channel count and the settings, prepareInput() from the
        audio side's prepare, prepareProcessing(), prepareDisplay(); call
        pushSamples() from every audio block; release in the order display,
        processing, input. A new visualiser has no stage active, is enabled,
        and is invisible like every new Component (show it with
        addAndMakeVisible or setVisible).

        Threads:
        - audio thread: pushSamples() only. It never locks, waits or
          allocates: it announces itself on an in-use counter and returns at
          once while the input stage is inactive. releaseInput(), resetInput()
          and prepareInput() wait (on their own thread) for a push in progress
          to end, so FIFOs are never reset or freed under the audio thread,
          and a block pushed meanwhile is dropped.
        - prepareInput(), releaseInput() and resetInput() may run on the
          thread that prepares the audio; they allocate (prepare) and hold the
          processing lock while the FIFOs change.
        - the timer thread only posts an asynchronous update; it reads the
          visibility from a copy kept by visibilityChanged(), never the
          Component itself.
        - message thread: everything else, every Component call included.
          The prepare operations, resized() (which prepares processing and
          display again) and setters that resize state allocate; processing
          and drawing work in what the prepares sized, apart from the paths
          they draw.

        With a master clock (AudioVisualisationMasterClock::addComponent) the
        visualiser's own timer stays stopped and the clock drives it; it falls
        back to its own timer when it leaves the clock.

        The timer thread calls back through the vtable, so a class that may be
        destroyed while its display runs calls releaseDisplay() (and, when the
        audio side writes its members, releaseInput()) first in its destructor,
        as the library's concrete visualisers do.
    */
    class AudioVisualisationComponent : public juce::Component,
                                        public juce::HighResolutionTimer,
                                        public juce::AsyncUpdater
    {
    public:
        explicit AudioVisualisationComponent (int numChannels = 1, const VisualisationSettings& settings = {});
        ~AudioVisualisationComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void visibilityChanged() override;
        void hiResTimerCallback() override;
        void handleAsyncUpdate() override;

        /** Stores the rate and block size, builds the input FIFOs, resets them
            when `reset` is set, then activates the input stage.
        */
        virtual void prepareInput (double sampleRate, int maximumBlockSize, bool reset);
        virtual void resetInput();
        virtual void releaseInput();
        virtual void prepareProcessing();
        virtual void resetProcessing();
        virtual void releaseProcessing();
        virtual void prepareDisplay();
        virtual void resetDisplay() {}
        virtual void releaseDisplay();

        /** Writes the gain-scaled mean of the block's channels into the input
            FIFO of `channel`; a block longer than the ring allows keeps only
            its first samples. Audio thread.
        */
        virtual void pushSamples (const juce::dsp::AudioBlock<float>& block, int channel, float gain);

        /** Re-prepares processing and display when the input length changed
            the ring length; subclasses then analyse the newest windows.
            Message thread, under the processing lock.
        */
        virtual void processPending();

        virtual void drawVisualisation (juce::Graphics&) {}
        virtual void allocateInputFifos();
        virtual void allocateProcessingFifos();
        /** Starts the visualiser's own timer at the refresh rate, unless a
            master clock drives it. Subclasses that prepare display data here
            call this first.
        */
        virtual void startDisplayTimer();

        /** Takes effect at the next prepareInput() and prepareProcessing(); at least 1. */
        void setNumChannels (int newNumChannels);
        int getNumChannels() const noexcept { return numChannels.load(); }

        /** Takes effect when the stages are prepared next. */
        void setSettings (const VisualisationSettings& newSettings);
        VisualisationSettings getSettings() const;

        /** Gates processing and drawing, on top of the stage flags. */
        void setVisualisationEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }
        bool isVisualisationEnabled() const noexcept { return enabled.load(); }

        bool isInputActive() const noexcept { return inputActive.load(); }
        bool isProcessingActive() const noexcept { return processingActive.load(); }
        bool isDisplayActive() const noexcept { return displayActive.load(); }

        double getSampleRate() const noexcept { return sampleRate.load(); }
        int getMaximumBlockSize() const noexcept { return maximumBlockSize.load(); }
        int getDisplayWidth() const noexcept { return displayWidth.load(); }
        int getDisplayHeight() const noexcept { return displayHeight.load(); }

        AudioVisualisationMasterClock* getMasterClock() const noexcept { return masterClock; }

        /** Window length for a length setting: rounded to the nearest integer,
            halves to even, at least 1.
        */
        static int roundWindow (double length) noexcept;

    protected:
        /** The audio side inside the input stage, for the lifetime of a push:
            check isActive() and return at once when it is false.
        */
        class InputScope
        {
        public:
            explicit InputScope (AudioVisualisationComponent& ownerToUse) noexcept;
            ~InputScope();
            bool isActive() const noexcept { return active; }

        private:
            AudioVisualisationComponent& owner;
            bool active;
            JUCE_DECLARE_NON_COPYABLE (InputScope)
        };

        /** Pushes held off, every push in progress finished, for the
            lifetime of the pause; the input stage's flag is left as it is.
        */
        class InputPause
        {
        public:
            explicit InputPause (AudioVisualisationComponent& ownerToUse) noexcept;
            ~InputPause();

        private:
            AudioVisualisationComponent& owner;
            JUCE_DECLARE_NON_COPYABLE (InputPause)
        };

        /** Copies `numSamples` into the regions of one buffer channel. */
        static void writeRegions (juce::AudioBuffer<float>& buffer, int channel, const WindowFifo::Regions& regions, const float* source) noexcept;

        /** Copies the newest window of `fifo` out of one buffer channel,
            oldest first, into `destination` (room for the window). Returns
            the window length.
        */
        static int readNewestWindow (WindowFifo& fifo, const juce::AudioBuffer<float>& buffer, int channel, float* destination) noexcept;

        /** Rebuilds `fifos` with one FIFO of `window` per channel (the old
            ones at each index are replaced) and sizes `buffer` to
            `bufferChannels` x 8 windows without clearing it. Returns true
            when the buffer length changed.
        */
        static bool rebuildFifos (juce::OwnedArray<WindowFifo>& fifos, int count, int window, juce::AudioBuffer<float>& buffer, int bufferChannels);

        /** Times from the settings, kept in [0.001, 10000] ms for the attack
            and [10, 500000] ms for the release, at the refresh rate; `b` is
            sized to `channels` and every state set to `level`. Allocates.
        */
        static void prepareBallistics (MeterBallistics& b, const VisualisationSettings& s, int channels, float level);

        /** Called when the input rings changed length: the next processPending()
            prepares processing and display again if processing is active.
        */
        void flagNewRingLength() noexcept;

        /** Input window length from the settings and the sample rate. */
        int getInputWindow() const;

        /** Monotonic milliseconds by which ballistics and hold times are
            measured. Virtual so that tests can move time without waiting.
        */
        virtual double getClockMs() const { return juce::Time::getMillisecondCounterHiRes(); }

        std::atomic<double> sampleRate { 44100.0 };
        std::atomic<int> maximumBlockSize { 0 };
        std::atomic<int> numChannels { 1 };
        juce::AudioBuffer<float> inputBuffer;
        juce::OwnedArray<WindowFifo> inputFifos;
        juce::AudioBuffer<float> processingBuffer;
        juce::OwnedArray<WindowFifo> processingFifos;
        std::atomic<int> displayWidth { 0 }, displayHeight { 0 };
        juce::CriticalSection processingLock, displayLock;
        std::atomic<bool> inputActive { false }, processingActive { false }, displayActive { false };
        std::atomic<bool> needsReprepare { false };
        std::atomic<bool> enabled { true };
        juce::CriticalSection settingsLock;
        VisualisationSettings settings;

    private:
        friend class AudioVisualisationMasterClock;

        void attachToClock (AudioVisualisationMasterClock* clock);
        void detachFromClock (bool restartOwnTimer);
        void startOwnTimer();
        void processIfActive();
        void waitForPushes() const noexcept;

        std::atomic<int> inputUsers { 0 };
        std::atomic<int> inputPauses { 0 };
        std::atomic<bool> visibleForTimer { false };
        // Message thread only; set and cleared under the clock's lock.
        AudioVisualisationMasterClock* masterClock = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVisualisationComponent)
    };
} // namespace varo
} // namespace juce
