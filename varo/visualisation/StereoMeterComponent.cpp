/*
 * Measures and draws the level of one or two audio channels. pushSamples() stores rectified
 * samples in each channel's ring and updates the holds; processPending() reduces the current
 * window to minimum, maximum and RMS; drawing first smooths those results in
 * updateDisplayValues(), then paints them in drawMeter(). Holds and window results are atomics, so
 * they pass between threads without a lock, while settings and look are copied whole under
 * meterLock. startDisplayTimer() loads times and refresh rate into the ballistics, so new values
 * reach the smoothing when it runs.
 */
#include "varo/visualisation/StereoMeterComponent.h"

#include <cmath>
#include <limits>

namespace juce
{
namespace varo
{
    namespace
    {
        // A gain of zero takes the floor directly, because log10 (0) is minus infinity; negative
        // and NaN gains fail the comparison and get the floor too. A gain of 0.5 gives about -6.02
        // dB.
        float toDb (float gain, float floorDb) noexcept
        {
            return gain > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (gain)) : floorDb;
        }
    } // namespace

    // Static, because the constructor passes the result to the base before this object exists. 20
    // ms at 48 kHz is a window of 960 samples. The attack time reaches only the RMS; the release
    // time serves the peak bar as well.
    VisualisationSettings StereoMeterComponent::getDefaultSettings()
    {
        VisualisationSettings s;
        s.refreshRate = 60;
        s.inputLengthInMs = true;
        s.inputLength = 20.0;
        s.attackMs = 300.0f;
        s.releaseMs = 1500.0f;
        return s;
    }

    // The count is clamped, so 0 becomes 1 and 5 becomes 2. The arrays keep two slots either way,
    // which lets index() map a channel number without knowing the count.
    StereoMeterComponent::StereoMeterComponent (int channels)
        : AudioVisualisationComponent (juce::jlimit (1, 2, channels), getDefaultSettings())
    {
        for (size_t i = 0; i < 2; ++i)
        {
            // The atomics have no initialisers in the class, so these stores give them their first
            // values. The minimum starts at 10 (+20 dB), above full scale, so that the first
            // ordinary block lowers it; the peak starts at 0 so that the first non-zero block
            // raises it.
            minimumHold[i].store (10.0f);
            peakHold[i].store (0.0f);
            windowMinimum[i].store (10.0f);
            windowMaximum[i].store (0.0f);
            windowRms[i].store (0.0f);
        }

        levelBallistics.setNumChannels (2);
        rmsBallistics.prepare ((double) getSettings().refreshRate);
    }

    StereoMeterComponent::~StereoMeterComponent()
    {
        // Before any member goes: the timer thread calls through the vtable,
        // and the audio side writes members of this class.
        releaseDisplay();
        releaseInput();
    }

    void StereoMeterComponent::setMeterSettings (const StereoMeterSettings& newSettings)
    {
        const juce::ScopedLock sl (meterLock);
        // The struct is assigned under the same lock the getter copies it under, so a reader gets
        // either the old set or the new one, never a mixture.
        meterSettings = newSettings;
    }

    StereoMeterComponent::StereoMeterSettings StereoMeterComponent::getMeterSettings() const
    {
        const juce::ScopedLock sl (meterLock);
        return meterSettings;
    }

    void StereoMeterComponent::setMeterLook (const StereoMeterLook& newLook)
    {
        const juce::ScopedLock sl (meterLock);
        meterLook = newLook;
    }

    StereoMeterComponent::StereoMeterLook StereoMeterComponent::getMeterLook() const
    {
        const juce::ScopedLock sl (meterLock);
        return meterLook;
    }

    //==============================================================================
    void StereoMeterComponent::resetInput()
    {
        // Pushes are held off first, because pushSamples() writes the same rings and buffer
        // without taking processingLock.
        const InputPause pause (*this);
        const juce::ScopedLock sl (processingLock);

        for (auto* fifo : inputFifos)
            fifo->reset();

        // The window may be read before it has been filled with audio. In minimum mode zeros would
        // count as silence and pin the minimum at 0, so the buffer is filled with 1 (0 dB)
        // instead; for a maximum or an RMS, 0 is the neutral value.
        const auto fill = getMeterSettings().minimumMode ? 1.0f : 0.0f;

        for (int c = 0; c < inputBuffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (inputBuffer.getWritePointer (c), fill, inputBuffer.getNumSamples());
    }

    // Restores the constructor's start values in the holds and window results. The input ring is
    // left alone, so the window results come back with the next processPending(), while the holds
    // build up again from new pushes.
    void StereoMeterComponent::resetProcessing()
    {
        AudioVisualisationComponent::resetProcessing();

        for (size_t i = 0; i < 2; ++i)
        {
            minimumHold[i].store (10.0f);
            windowMinimum[i].store (10.0f);
            peakHold[i].store (0.0f);
            windowMaximum[i].store (0.0f);
            windowRms[i].store (0.0f);
        }
    }

    void StereoMeterComponent::resetDisplay()
    {
        // In minimum mode the ballistics hold the inverse of the level, so their rest value is 1,
        // the inverse of full scale, and not 0.
        levelBallistics.reset (getMeterSettings().minimumMode ? 1.0f : 0.0f);
        std::fill (rmsBallistics.state.begin(), rmsBallistics.state.end(), 0.0f);
        overActive = false;
        ballisticsClock.reset();
    }

    void StereoMeterComponent::mouseDown (const juce::MouseEvent&)
    {
        // Besides the holds this clears the window results, which the next processPending()
        // recomputes.
        resetProcessing();
    }

    void StereoMeterComponent::startDisplayTimer()
    {
        AudioVisualisationComponent::startDisplayTimer();

        const auto s = getSettings();

        // The peak bar's attack is fixed at practically instant, whatever attackMs says, so short
        // peaks are shown at full height; only its fall is slowed.
        levelBallistics.attackMs = 0.001f;
        levelBallistics.releaseMs = juce::jlimit (10.0f, 500000.0f, s.releaseMs);
        levelBallistics.dualPath = false;
        levelBallistics.rate = (double) s.refreshRate;
        levelBallistics.setNumChannels (2);
        // The coefficients follow from the times and the rate, so they are computed after all of
        // those are set.
        levelBallistics.updateCoefficients();
        levelBallistics.reset (0.0f);

        rmsBallistics.setAttackMs (s.attackMs);
        rmsBallistics.setReleaseMs (s.releaseMs);
        // The RMS is smoothed as power; updateDisplayValues() reads this flag to decide whether to
        // take the root again.
        rmsBallistics.sqrtOutput = true;
        rmsBallistics.prepare ((double) s.refreshRate);

        ballisticsClock.reset();
    }

    //==============================================================================
    void StereoMeterComponent::pushSamples (const juce::dsp::AudioBlock<float>& block, int channel, float gain)
    {
        // Opened before anything shared is touched, and kept until return, so that an InputPause
        // elsewhere can wait for this push to end.
        const InputScope scope (*this);

        if (! scope.isActive() || ! juce::isPositiveAndBelow (channel, juce::jmin (2, inputFifos.size())) || block.getNumChannels() == 0)
            return;

        auto& fifo = *inputFifos.getUnchecked (channel);
        // The fifo counts in int, so a longer block is capped rather than wrapped to a negative
        // count.
        const auto wanted = (int) juce::jmin (block.getNumSamples(), (size_t) std::numeric_limits<int>::max());
        const auto r = fifo.prepareToWrite (wanted);
        const auto* src = block.getChannelPointer (0);
        auto* dest = inputBuffer.getWritePointer (channel);

        auto blockMin = 100000.0f, blockMax = 0.0f;

        // Copies one contiguous part and gathers its extremes in the same pass. Samples are stored
        // as gain-scaled magnitudes, so processPending() needs no abs(): -0.5 at gain 2 is stored
        // as 1.0.
        const auto writePart = [&] (int start, int length, const float* from)
        {
            for (int i = 0; i < length; ++i)
            {
                const auto v = std::abs (gain * from[i]);
                dest[start + i] = v;
                blockMin = juce::jmin (blockMin, v);
                blockMax = juce::jmax (blockMax, v);
            }
        };

        writePart (r.start1, r.size1, src);
        // The second part starts at the beginning of the ring after a wrap and continues the
        // source where the first part stopped. Samples the fifo has no room for are neither stored
        // nor counted in the holds.
        writePart (r.start2, r.size2, src + r.size1);
        fifo.finishedWrite (r.getTotal());

        if (r.getTotal() == 0)
            return;

        const auto ch = (size_t) channel;

        if (blockMin < minimumHold[ch].load())
            minimumHold[ch].store (blockMin);

        if (blockMax > peakHold[ch].load())
            peakHold[ch].store (blockMax);
    }

    void StereoMeterComponent::processPending()
    {
        AudioVisualisationComponent::processPending();

        // The buffer and the fifos are both consulted, so neither is indexed past its end.
        const auto channels = juce::jmin (2, inputFifos.size(), inputBuffer.getNumChannels());

        for (int c = 0; c < channels; ++c)
        {
            auto& fifo = *inputFifos.getUnchecked (c);
            const auto r = fifo.beginRead();
            const auto* data = inputBuffer.getReadPointer (c);

            auto minimum = 1000000.0f, maximum = 0.0f;
            // Summed in double, because adding many small squares to a large float total would
            // lose them.
            double sumOfSquares = 0.0;

            for (const auto& [start, length] : { std::pair<int, int> { r.start1, r.size1 }, std::pair<int, int> { r.start2, r.size2 } })
            {
                for (int i = start; i < start + length; ++i)
                {
                    const auto v = data[i];
                    minimum = juce::jmin (minimum, v);
                    maximum = juce::jmax (maximum, v);
                    sumOfSquares += (double) v * (double) v;
                }
            }

            fifo.endRead();

            const auto ch = (size_t) c;
            windowMinimum[ch].store (minimum);
            windowMaximum[ch].store (maximum);
            // Dividing by at least 1 turns an empty read into an RMS of 0 instead of NaN. Samples
            // 0.3 and 0.4 give sqrt (0.25 / 2), about 0.354.
            windowRms[ch].store ((float) std::sqrt (sumOfSquares / (double) juce::jmax (1, r.getTotal())));
        }
    }

    void StereoMeterComponent::drawVisualisation (juce::Graphics& g)
    {
        // The smoothing comes first because drawMeter() takes its values from the display arrays;
        // an override of drawMeter() can rely on them being current.
        updateDisplayValues();
        drawMeter (g);
    }

    // Called once per drawn frame, since each call advances the ballistics. The holds are passed
    // on unsmoothed; in minimum mode the RMS is passed on unsmoothed too.
    void StereoMeterComponent::updateDisplayValues()
    {
        const auto minimumMode = getMeterSettings().minimumMode;
        const auto frames = ballisticsClock.advance (getClockMs(), (double) getSettings().refreshRate);
        const auto channels = juce::jmin (2, getNumChannels());

        for (int c = 0; c < channels; ++c)
        {
            const auto ch = (size_t) c;
            displayLevel[ch] = minimumMode ? windowMinimum[ch].load() : windowMaximum[ch].load();
            displayRms[ch] = windowRms[ch].load();
            displayHold[ch] = minimumMode ? minimumHold[ch].load() : peakHold[ch].load();

            if (! minimumMode)
            {
                displayLevel[ch] = BallisticsClock::step (levelBallistics, c, displayLevel[ch], frames);

                if (ch < rmsBallistics.state.size())
                {
                    auto& state = rmsBallistics.state[ch];
                    // The state holds mean power, so the window's RMS is squared on the way in and
                    // the root is taken on the way out. A steady RMS of 0.5 settles at a state of
                    // 0.25 and is shown as 0.5.
                    BallisticsClock::step (state, displayRms[ch] * displayRms[ch], rmsBallistics.attackCoefficient, rmsBallistics.releaseCoefficient, frames);
                    displayRms[ch] = rmsBallistics.sqrtOutput ? std::sqrt (juce::jmax (0.0f, state)) : state;
                }
            }
            else if (displayLevel[ch] < 1.0e-10f)
            {
                // Near silence the inverse would overflow or divide by zero, so the display goes
                // straight to 0 and the state is led towards its rest value of 1.
                BallisticsClock::step (levelBallistics, c, 1.0f, frames);
                displayLevel[ch] = 0.0f;
            }
            else
            {
                // Inverse domain: the instant attack acts on falling levels.
                displayLevel[ch] = 1.0f / BallisticsClock::step (levelBallistics, c, 1.0f / displayLevel[ch], frames);
            }
        }

        levelBallistics.snapToZero();

        // Stops the decaying tail at exactly zero. The states are power, so 1e-8 corresponds to an
        // amplitude of 1e-4, or -80 dB.
        for (auto& s : rmsBallistics.state)
            if (std::abs (s) <= 1.0e-8f)
                s = 0.0f;
    }

    void StereoMeterComponent::drawMeter (juce::Graphics& g)
    {
        // One copy of settings and look serves the whole frame, so a change made meanwhile cannot
        // alter the scale between the two channels.
        const auto s = getMeterSettings();
        const auto look = getMeterLook();

        const auto width = getDisplayWidth();
        const auto height = getDisplayHeight();
        // Limited to the component's height, whatever the fraction. A height of 200 with the
        // default 0.08 gives a strip of 16 pixels, leaving 184 for the bars.
        const auto readoutHeight = s.showReadout ? juce::jlimit (0, juce::jmax (0, height), juce::roundToInt ((float) height * look.readoutHeightFraction)) : 0;
        const auto remaining = height - readoutHeight;
        const auto channels = juce::jmin (2, getNumChannels());
        const auto half = width / 2;
        const auto range = s.maxDb - s.minDb;

        // Equal scale limits never reach the division: a value is then either at the top, which
        // fills the bar, or below it, which draws nothing. On a -60 to 0 dB scale, -15 dB in a 200
        // pixel bar gives top = 50 and fills the lower 150 pixels.
        const auto fillFromBottom = [&] (juce::Rectangle<int> bar, float db)
        {
            if (db >= s.maxDb)
                g.fillRect (bar);
            else if (db > s.minDb)
            {
                const auto top = juce::roundToInt ((1.0f - (db - s.minDb) / range) * (float) bar.getHeight());
                g.fillRect (bar.getX(), bar.getY() + top, bar.getWidth(), juce::jmax (bar.getHeight() - top, 0));
            }
        };

        for (int c = 0; c < channels; ++c)
        {
            const auto ch = (size_t) c;
            const auto columnX = channels == 1 ? 0 : (c == 0 ? 0 : half);
            // Rounding up keeps an odd width covered: at 101 pixels the second column starts at 50
            // and is 51 wide, ending at the right edge.
            const auto columnWidth = channels == 1 ? width : width - half;

            // Leaves 6 pixels at each side and 4 above and below. In a tiny component the size
            // goes negative, which the isEmpty() tests below catch.
            const juce::Rectangle<int> bar (columnX + 6,
                                            readoutHeight + 4,
                                            juce::jmax (columnWidth - 4, 0) - 8,
                                            juce::jmax (remaining, 0) - 8);

            const auto level = toDb (displayLevel[ch], -200.0f);
            const auto hold = toDb (displayHold[ch], -300.0f);

            if (s.showLevel && ! bar.isEmpty())
            {
                g.setColour (look.backgroundColour);
                g.fillRect (bar);

                if (! s.minimumMode)
                {
                    const auto now = getClockMs();

                    // One flag and one time stamp serve both channels, so an over on either
                    // colours both. Each further over renews the time, and the hold counts from
                    // the last one.
                    if (level >= s.maxDb)
                    {
                        overActive = true;
                        overTime = now;
                    }
                    else if (overActive && (now - overTime) * 0.001 >= (double) s.overHoldSeconds)
                    {
                        overActive = false;
                    }

                    g.setColour (overActive ? look.levelOverColour : look.levelColour);
                    fillFromBottom (bar, level);
                }
                else
                {
                    g.setColour (look.levelOverColour);

                    if (level <= s.minDb)
                        g.fillRect (bar);
                    else if (level < s.maxDb)
                    {
                        // Minimum mode hangs the bar from the top, so a quieter signal makes it
                        // longer: at -45 dB on a -60 to 0 dB scale, h is 50 of 200 pixels and the
                        // upper 150 are filled.
                        const auto h = juce::roundToInt ((level - s.minDb) / range * (float) bar.getHeight());
                        g.fillRect (bar.getX(), bar.getY(), bar.getWidth(), juce::jmax (bar.getHeight() - h, 0));
                    }
                }
            }

            if (s.showReadout && readoutHeight > 0)
            {
                g.setColour (look.readoutColour);
                g.setFont (look.readoutFont);
                g.drawFittedText (juce::String (hold, 1) + " dB",
                                  { columnX + 2, 0, juce::jmax (columnWidth - 4, 0), readoutHeight },
                                  juce::Justification::centred,
                                  1);
            }

            // Painted after the level bar and from the same bottom edge, so the level bar stays
            // visible only where it rises above the RMS.
            if (s.showRms && ! s.minimumMode && ! bar.isEmpty())
            {
                const auto rms = toDb (displayRms[ch], -200.0f) + s.rmsOffsetDb;
                g.setColour (overActive ? look.rmsOverColour : look.rmsColour);
                fillFromBottom (bar, rms);
            }
        }
    }
} // namespace varo
} // namespace juce
