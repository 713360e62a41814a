/*
 * Turns buffered audio into per-point spectrum levels in dB and draws them as bars or a filled
 * curve. Processing takes the newest input window of each channel, transforms it and writes one
 * frame of bin levels to that channel's processing fifo. Drawing later reads the newest frame,
 * resamples it onto a logarithmic frequency axis, smooths it and leaves the result in spectra,
 * which the getters and drawing helpers read. The transform size set in allocateProcessingFifos
 * governs the frame length everywhere, so startDisplayTimer must size the display buffers after
 * it, or updateSpectrum leaves the levels unchanged.
 */
#include "varo/visualisation/SpectrumAnalyzerComponent.h"

#include <cmath>

namespace juce
{
namespace varo
{
    namespace
    {
        // Lies below the -160 dB floor that processPending writes, so a point that has had no
        // frame yet can be told from a silent one.
        constexpr float silentLevel = -300.0f;

        /** A colour that is fully transparent draws nothing. */
        void fillAndStroke (juce::Graphics& g, const juce::Path& path, const SpectrumAnalyzerComponent::SpectrumSettings& s)
        {
            if (s.fillColour.getAlpha() > 0)
            {
                g.setColour (s.fillColour);
                g.fillPath (path);
            }

            if (s.lineColour.getAlpha() > 0)
            {
                g.setColour (s.lineColour);
                g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
            }
        }

        /** Frequency ratio between neighbouring points of the logarithmic axis. */
        double pointRatio (float minFrequency, float maxFrequency, int numPoints) noexcept
        {
            // The points enclose numPoints - 1 intervals, so at least 2 points are needed. For 20
            // Hz to 20 kHz and 256 points this is 10^(3 / 255), about 1.0275 per point.
            return std::pow (10.0, std::log10 ((double) maxFrequency / (double) minFrequency) / (double) (numPoints - 1));
        }
    } // namespace

    VisualisationSettings SpectrumAnalyzerComponent::getDefaultSettings()
    {
        VisualisationSettings s;
        s.refreshRate = 60;
        s.inputLength = 4096.0;
        s.attackMs = 1.0f;
        s.releaseMs = 1500.0f;
        return s;
    }

    SpectrumAnalyzerComponent::SpectrumAnalyzerComponent (int channels, int points, float minHz, float maxHz)
        : AudioVisualisationComponent (channels, getDefaultSettings())
    {
        // Going through the setters applies their checks here too: the count is raised to at least
        // 2, and a rejected range leaves the member defaults of 20 Hz and 20 kHz.
        setNumPoints (points);
        setFrequencyRange (minHz, maxHz);
    }

    SpectrumAnalyzerComponent::~SpectrumAnalyzerComponent() = default;

    void SpectrumAnalyzerComponent::setNumPoints (int newNumPoints)
    {
        // The display is released before the count changes, because the level and position arrays
        // are sized from numPoints only in startDisplayTimer. It is prepared again only if it was
        // active.
        const auto wasDisplaying = isDisplayActive();
        releaseDisplay();

        numPoints = juce::jmax (2, newNumPoints);

        // One smoother per point, whatever was asked before.
        while (pointBallistics.size() < numPoints)
            pointBallistics.add (new MeterBallistics());

        // Never shrinks: after going from 256 to 64 points, all 256 smoothers are still prepared
        // and reset, though updateSpectrum steps only the first 64.
        numSmoothers = juce::jmax (numSmoothers, numPoints);

        if (wasDisplaying)
            prepareDisplay();
    }

    void SpectrumAnalyzerComponent::setFrequencyRange (float newMin, float newMax)
    {
        // Written as negated comparisons so that NaN is rejected as well. A positive minimum and a
        // larger, finite maximum keep the logarithm in pointRatio defined and the ratio above 1.
        if (! (newMin > 0.0f) || ! (newMax > newMin) || ! std::isfinite (newMax))
        {
            jassertfalse;
            return;
        }

        const juce::ScopedLock sl (displayLock);
        minFrequency = newMin;
        maxFrequency = newMax;
    }

    void SpectrumAnalyzerComponent::setSpectrumSettings (const SpectrumSettings& newSettings)
    {
        const juce::ScopedLock sl (spectrumLock);
        spectrumSettings = newSettings;
    }

    SpectrumAnalyzerComponent::SpectrumSettings SpectrumAnalyzerComponent::getSpectrumSettings() const
    {
        const juce::ScopedLock sl (spectrumLock);
        return spectrumSettings;
    }

    //==============================================================================
    void SpectrumAnalyzerComponent::allocateProcessingFifos()
    {
        // The transform covers an eighth of the input buffer, rounded up to a power of two: 32768
        // samples give 4096, and 30000 give 3750, hence also 4096. The minimum of 2 keeps at least
        // one bin interval for the interpolation.
        const auto inputWindow = inputBuffer.getNumSamples() / 8;
        const auto length = juce::jmax (2, juce::nextPowerOfTwo (juce::jmax (1, inputWindow)));

        if (length != fftSize)
        {
            fftSize = length;
            // The real-only transform works in place and needs room for twice its size in floats,
            // as it returns interleaved real and imaginary parts.
            fftBuffer.setSize (1, 2 * fftSize);
            fft = std::make_unique<juce::dsp::FFT> ((int) std::round (std::log2 ((double) fftSize)));
            window = std::make_unique<juce::Array<float>>();
            window->resize (fftSize);
            // The normalising flag scales the window to a mean of 1; the amplitude scale in
            // processPending relies on it.
            juce::dsp::WindowingFunction<float>::fillWindowingTables (window->getRawDataPointer(),
                                                                      (size_t) fftSize,
                                                                      juce::dsp::WindowingFunction<float>::hann,
                                                                      true,
                                                                      0.0f);
        }

        // Bins 0 to N / 2 inclusive, from DC to Nyquist: 2049 for a 4096-point transform.
        const auto frame = fftSize / 2 + 1;
        const auto channels = numChannels.load();
        rebuildFifos (processingFifos, channels, frame, processingBuffer, channels);
    }

    void SpectrumAnalyzerComponent::resetProcessing()
    {
        const juce::ScopedLock sl (processingLock);

        for (auto* fifo : processingFifos)
            fifo->reset();

        // The buffer holds decibels, so clearing it to zero would read as a full-scale spectrum.
        for (int c = 0; c < processingBuffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (processingBuffer.getWritePointer (c), silentLevel, processingBuffer.getNumSamples());
    }

    void SpectrumAnalyzerComponent::startDisplayTimer()
    {
        AudioVisualisationComponent::startDisplayTimer();

        const auto frame = fftSize / 2 + 1;
        frameBuffer.setSize (1, frame);
        slopeBuffer.setSize (1, frame);

        const auto s = getSettings();
        const auto channels = numChannels.load();

        // Each smoother serves one axis point and holds state for all channels, so the channel
        // count is passed here and the channel index at each step.
        for (int j = 0; j < numSmoothers && j < pointBallistics.size(); ++j)
            prepareBallistics (*pointBallistics.getUnchecked (j), s, channels, silentLevel);

        spectra.resize (channels);

        for (auto& levels : spectra)
        {
            levels.resize (numPoints);
            levels.fill (silentLevel);
        }

        pointPositions.resize (numPoints);

        for (int j = 0; j < numPoints; ++j)
            pointPositions.set (j, (float) j / (float) (numPoints - 1));

        ballisticsClock.reset();
    }

    void SpectrumAnalyzerComponent::resetDisplay()
    {
        for (int j = 0; j < numSmoothers && j < pointBallistics.size(); ++j)
            pointBallistics.getUnchecked (j)->reset (silentLevel);

        for (auto& levels : spectra)
            levels.fill (silentLevel);

        ballisticsClock.reset();
    }

    //==============================================================================
    void SpectrumAnalyzerComponent::processPending()
    {
        AudioVisualisationComponent::processPending();

        if (fft == nullptr)
            return;

        const auto frame = fftSize / 2 + 1;
        const auto channels = juce::jmin (numChannels.load(), inputFifos.size(), processingFifos.size(), inputBuffer.getNumChannels());
        // With a window mean of 1, a sine of amplitude A centred on a bin has magnitude A x N / 2,
        // so this scale turns its squared magnitude into A squared.
        const auto scale = 4.0f / ((float) fftSize * (float) fftSize);

        for (int c = 0; c < channels; ++c)
        {
            auto& input = *inputFifos.getUnchecked (c);

            // A longer window would not fit the transform, so the channel gets no new frame.
            if (input.getWindow() > fftSize)
                continue;

            // Removes the previous channel's spectrum and leaves zeros after a window shorter than
            // the transform.
            fftBuffer.clear();
            auto* data = fftBuffer.getWritePointer (0);
            readNewestWindow (input, inputBuffer, c, data);
            juce::FloatVectorOperations::multiply (data, window->getRawDataPointer(), fftSize);
            fft->performRealOnlyForwardTransform (data, false);

            // In place: bin k's level goes to index k, already read as part of bin k / 2.
            for (int k = 0; k < frame; ++k)
            {
                const auto re = data[2 * k], im = data[2 * k + 1];
                const auto power = scale * (re * re + im * im);
                // Zero power has no logarithm and takes the floor directly; tiny positive powers
                // can still fall below it, hence the limit on the next line. The factor 20 on a
                // power gives twice the level, so the halving there corrects it: amplitude 0.5 has
                // power 0.25, giving -12.04 and then -6.02 dB. The floor of -320 becomes -160 dB.
                const auto db = power > 0.0f ? 20.0f * std::log10 (power) : -320.0f;
                data[k] = 0.5f * juce::jmax (db, -320.0f);
            }

            auto& out = *processingFifos.getUnchecked (c);
            const auto r = out.prepareToWrite (frame);
            writeRegions (processingBuffer, c, r, data);
            out.finishedWrite (r.getTotal());
        }
    }

    void SpectrumAnalyzerComponent::drawVisualisation (juce::Graphics& g)
    {
        updateSpectrum();
        drawSpectrum (g);
    }

    void SpectrumAnalyzerComponent::updateSpectrum()
    {
        const auto N = fftSize;
        const auto half = N / 2;
        const auto frame = half + 1;

        // The display buffers keep the size of the last startDisplayTimer. If the transform size
        // has changed since, the old levels stay rather than reading or writing past a buffer.
        if (N < 2 || frameBuffer.getNumSamples() != frame || slopeBuffer.getNumSamples() != frame)
            return;

        const auto channels = juce::jmin ((int) spectra.size(), processingFifos.size(), processingBuffer.getNumChannels());
        const auto points = juce::jmin (numPoints, pointBallistics.size(), pointPositions.size());
        const auto rate = (double) getSettings().refreshRate;
        // Advanced once per update, outside the channel loop, so every channel and point is
        // smoothed over the same elapsed time.
        const auto frames = ballisticsClock.advance (getClockMs(), rate);

        auto* f = frameBuffer.getWritePointer (0);
        auto* slope = slopeBuffer.getWritePointer (0);

        const auto ratio = pointRatio (minFrequency, maxFrequency, numPoints);
        // Each point owns a band reaching half a ratio step to either side. The upper edge of one
        // band is the lower edge of the next, so the bands join without gaps.
        const auto lowFactor = 1.0 / std::sqrt (ratio);
        const auto highFactor = std::sqrt (ratio);

        for (int c = 0; c < channels; ++c)
        {
            auto& fifo = *processingFifos.getUnchecked (c);

            if (fifo.getWindow() != frame)
                continue;

            readNewestWindow (fifo, processingBuffer, c, f);

            // The end bins lack a neighbour on one side, so their slope is taken as flat; the
            // others use the central difference.
            slope[0] = 0.0f;
            slope[half] = 0.0f;

            for (int k = 1; k < half; ++k)
                slope[k] = (f[k + 1] - f[k - 1]) * 0.5f;

            auto& levels = spectra.getReference (c);
            // Fractional bin position of the first point: 4096 x 20 / 44100 is about 1.86.
            auto b = (double) N * (double) minFrequency / getSampleRate();

            for (int j = 0; j < points && j < levels.size(); ++j)
            {
                // Points above Nyquist read the last bin; nothing past the frame.
                const auto position = juce::jlimit (0.0, (double) half, b);
                // The band covers bins lo + 1 to hi; bin lo belongs to the band below.
                const auto lo = juce::jlimit (0, half, (int) std::floor (lowFactor * position));
                const auto hi = juce::jlimit (0, half, (int) std::floor (highFactor * position));

                float value;

                // With 256 points over 20 Hz to 20 kHz, position 1.86 gives lo = hi = 1 and is
                // interpolated, while position 92.88 gives lo = 91 and hi = 94 and takes the
                // loudest of bins 92 to 94.
                if (hi == lo || hi == lo + 1)
                {
                    // Interpolate inside the bin interval holding the point.
                    const auto i = juce::jmin ((int) std::floor (position), half - 1);
                    // The index stops at half - 1 so that i + 1 stays inside the frame. At the
                    // last bin t is therefore 1, and the cubic returns exactly that bin's value.
                    const auto t = (float) (position - (double) i);
                    const auto d = f[i + 1] - f[i];
                    // Cubic Hermite in Horner form, matching both bin values and both slopes.
                    // Values -60 and -40 with slopes 10 and 0 give -48.75 at t = 0.5.
                    value = (((slope[i] + slope[i + 1] - 2.0f * d) * t + (3.0f * d - 2.0f * slope[i] - slope[i + 1])) * t + slope[i]) * t + f[i];
                }
                else
                {
                    value = silentLevel;

                    // Taking the maximum keeps a narrow peak visible where several bins share one
                    // point.
                    for (int k = lo + 1; k <= hi; ++k)
                        value = juce::jmax (value, f[k]);
                }

                auto& smoother = *pointBallistics.getUnchecked (j);
                value = BallisticsClock::step (smoother, c, value, frames);
                smoother.snapToZero();
                levels.set (j, value);
                // The unclamped position is advanced, so points beyond Nyquist keep their place on
                // the axis.
                b *= ratio;
            }
        }
    }

    //==============================================================================
    float SpectrumAnalyzerComponent::getLevel (int channel, int point) const noexcept
    {
        if (! juce::isPositiveAndBelow (channel, spectra.size()))
            return silentLevel;

        const auto& levels = spectra.getReference (channel);
        return juce::isPositiveAndBelow (point, levels.size()) ? levels.getUnchecked (point) : silentLevel;
    }

    float SpectrumAnalyzerComponent::getPointPosition (int point) const noexcept
    {
        return juce::isPositiveAndBelow (point, pointPositions.size()) ? pointPositions.getUnchecked (point) : 0.0f;
    }

    float SpectrumAnalyzerComponent::getPointFrequency (int point) const noexcept
    {
        // The index is not limited: point 0 gives the minimum, numPoints - 1 the maximum up to
        // rounding, and indices outside that range extrapolate.
        const auto ratio = pointRatio (minFrequency, maxFrequency, numPoints);
        return (float) ((double) minFrequency * std::pow (ratio, (double) point));
    }

    float SpectrumAnalyzerComponent::levelAtPoint (int point) const noexcept
    {
        const auto level = spectra.isEmpty() ? 0.0f
                                             : (juce::isPositiveAndBelow (point, spectra.getReference (0).size()) ? spectra.getReference (0).getUnchecked (point) : 0.0f);
        // Bounds the drawing coordinates: on a -90 to 0 dB axis, -200 dB lands at about 2.2 times
        // the display height, well below the bottom edge.
        return juce::jlimit (-200.0f, 60.0f, level);
    }

    void SpectrumAnalyzerComponent::drawBars (juce::Graphics& g)
    {
        const auto s = getSpectrumSettings();

        // Equal limits would divide by zero in the level mapping, so nothing is drawn.
        if (! (s.maxDb != s.minDb))
            return;

        const auto n = (float) numPoints;
        const auto W = (float) getDisplayWidth();
        const auto H = (float) getDisplayHeight();
        // Leaves one pixel between bars, with the last one ending at the right edge. A width of
        // 511 with 256 bars gives bars 1 wide at a pitch of 2; xScale is then 510, where the last
        // bar starts.
        const auto barWidth = (W + 1.0f) / n - 1.0f;
        const auto xScale = (W + 1.0f) * (n - 1.0f) / n;

        juce::Path bars;

        for (int i = 0; i < numPoints; ++i)
        {
            const auto x = getPointPosition (i) * xScale;
            const auto y = (1.0f - (levelAtPoint (i) - s.minDb) / (s.maxDb - s.minDb)) * H;
            // A level below the bottom of the axis puts y past H, so the height is held at zero.
            bars.addRectangle (x, y, barWidth, juce::jmax (H - y, 0.0f));
        }

        fillAndStroke (g, bars, s);
    }

    void SpectrumAnalyzerComponent::drawCurve (juce::Graphics& g)
    {
        const auto s = getSpectrumSettings();

        if (! (s.maxDb != s.minDb))
            return;

        const auto W = (float) getDisplayWidth();
        const auto H = (float) getDisplayHeight();

        juce::Path curve;

        for (int i = 0; i < numPoints; ++i)
        {
            const auto x = getPointPosition (i) * W;
            const auto y = (1.0f - (levelAtPoint (i) - s.minDb) / (s.maxDb - s.minDb)) * H;

            if (i == 0)
                curve.startNewSubPath (x, y);
            else
                curve.lineTo (x, y);
        }

        // The outline is closed one pixel beyond the right and bottom edges, so the stroke along
        // the base falls outside the display.
        curve.lineTo (W + 1.0f, H + 1.0f);
        curve.lineTo (0.0f, H + 1.0f);
        curve.closeSubPath();

        fillAndStroke (g, curve, s);
    }
} // namespace varo
} // namespace juce
