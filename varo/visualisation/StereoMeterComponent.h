#pragma once

#include "varo/dsp/AttackReleaseBallistics.h"
#include "varo/dsp/MeterBallistics.h"
#include "varo/visualisation/AudioVisualisationComponent.h"
#include "varo/visualisation/BallisticsClock.h"

#include <array>

namespace juce
{
namespace varo
{
    /** One- or two-channel bar meter on the visualisation base: per channel
        a peak bar with ballistics and an over indicator, an optional RMS bar
        and an optional readout of the held value in dB. Minimum mode shows
        the quietest part of the signal instead (minimum level with inverse
        ballistics, minimum hold). A click clears the holds.

        Each pushSamples() call carries one channel's audio in the block's
        first channel. The ballistics advance by the time since the previous
        frame was drawn, and the over indicator is timed on a monotonic clock,
        so neither depends on how often the window system repaints.

        Defaults: two channels, -60 to 0 dB, peak and RMS bars, a readout,
        over held for 2 s; a 20 ms analysis window at 60 Hz; RMS attack
        300 ms, release 1500 ms for the peak bar and the RMS.

        Threads as the base; the holds are written by the audio thread
        (atomically) and cleared by the message thread.
    */
    class StereoMeterComponent : public AudioVisualisationComponent
    {
    public:
        struct StereoMeterSettings
        {
            /** Bottom and top of the bar scale; reaching the top lights the over indicator. */
            float minDb = -60.0f, maxDb = 0.0f;
            bool minimumMode = false;
            bool showLevel = true;
            /** Never drawn in minimum mode. */
            bool showRms = true;
            /** Added to the RMS in dB before drawing. */
            float rmsOffsetDb = 0.0f;
            /** How long the over indicator stays lit after the level drops below the top. */
            float overHoldSeconds = 2.0f;
            bool showReadout = true;
        };

        struct StereoMeterLook
        {
            /** Share of the height used for the readout strip. */
            float readoutHeightFraction = 0.08f;
            juce::Font readoutFont { 13.0f, juce::Font::bold };
            juce::Colour readoutColour { 0xffd8dce2 };
            juce::Colour levelColour { 0xff2f9e58 };
            juce::Colour rmsColour { 0xff74d68f };
            /** Also the bar colour in minimum mode. */
            juce::Colour levelOverColour { 0xffc62828 };
            juce::Colour rmsOverColour { 0xffef5350 };
            juce::Colour backgroundColour { 0xff1b1e24 };
        };

        static VisualisationSettings getDefaultSettings();

        /** One or two channels. */
        explicit StereoMeterComponent (int numChannels = 2);
        ~StereoMeterComponent() override;

        void mouseDown (const juce::MouseEvent& event) override;
        void resetInput() override;
        void resetProcessing() override;
        void resetDisplay() override;
        void pushSamples (const juce::dsp::AudioBlock<float>& block, int channel, float gain) override;
        void processPending() override;
        void drawVisualisation (juce::Graphics& g) override;
        void startDisplayTimer() override;

        virtual void drawMeter (juce::Graphics& g);

        void setMeterSettings (const StereoMeterSettings& newSettings);
        StereoMeterSettings getMeterSettings() const;
        void setMeterLook (const StereoMeterLook& newLook);
        StereoMeterLook getMeterLook() const;

        float getDisplayLevel (int channel) const noexcept { return displayLevel[index (channel)]; }
        float getDisplayRms (int channel) const noexcept { return displayRms[index (channel)]; }
        float getDisplayHold (int channel) const noexcept { return displayHold[index (channel)]; }
        bool isOverActive() const noexcept { return overActive; }
        float getPeakHold (int channel) const noexcept { return peakHold[index (channel)].load(); }
        float getMinimumHold (int channel) const noexcept { return minimumHold[index (channel)].load(); }
        float getWindowMaximum (int channel) const noexcept { return windowMaximum[index (channel)].load(); }
        float getWindowMinimum (int channel) const noexcept { return windowMinimum[index (channel)].load(); }
        float getWindowRms (int channel) const noexcept { return windowRms[index (channel)].load(); }
        const MeterBallistics& getLevelBallistics() const noexcept { return levelBallistics; }
        const AttackReleaseBallistics& getRmsBallistics() const noexcept { return rmsBallistics; }

    protected:
        /** Runs the ballistics on the newest window values. */
        void updateDisplayValues();

        std::array<float, 2> displayLevel {};
        std::array<float, 2> displayRms {};
        std::array<float, 2> displayHold {};
        bool overActive = false;
        double overTime = 0.0;
        juce::CriticalSection meterLock;
        StereoMeterSettings meterSettings;
        StereoMeterLook meterLook;
        std::array<std::atomic<float>, 2> minimumHold;
        std::array<std::atomic<float>, 2> peakHold;
        std::array<std::atomic<float>, 2> windowMinimum;
        std::array<std::atomic<float>, 2> windowMaximum;
        std::array<std::atomic<float>, 2> windowRms;
        MeterBallistics levelBallistics;
        AttackReleaseBallistics rmsBallistics;
        BallisticsClock ballisticsClock;

    private:
        static size_t index (int channel) noexcept { return channel == 1 ? 1u : 0u; }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoMeterComponent)
    };
} // namespace varo
} // namespace juce
