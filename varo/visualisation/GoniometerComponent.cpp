/*
 * Draws a stereo signal as a fading polar trace with a balance and a correlation marker. The audio
 * thread scales samples, optionally low-passes and decimates them, and writes left/right pairs to
 * an input queue. processPending() on the message thread turns the pairs into radius and angle,
 * updates both meters and queues the points sorted by angle. drawVisualisation() takes those
 * points and paints them over the previous picture, which is kept in an image of the display's
 * size. Settings that the audio thread reads change only while pushes are held off.
 */
#include "varo/visualisation/GoniometerComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace juce
{
namespace varo
{
    namespace
    {
        constexpr float pi = juce::MathConstants<float>::pi;

        // A few hundred samples at least, so a prepare without a block size still filters.
        constexpr int minimumDecimationBlock = 256;

        float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

        /** Copies what waits in a two-channel queue into `to`, dropping all
            but the newest `most`; returns how many it took.
        */
        int takeNewest (juce::AbstractFifo& fifo, const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& to, int most) noexcept
        {
            const auto ready = fifo.getNumReady();

            // The oldest entries are skipped, so a reader that fell behind catches up at once:
            // with 1000 ready and a limit of 600, the first 400 are dropped.
            if (ready > most)
                fifo.finishedRead (ready - most);

            int start1, size1, start2, size2;
            // Asking for more than is ready is fine: the FIFO trims the sizes. A read that wraps
            // comes back as two regions, which the copies below join into one run.
            fifo.prepareToRead (most, start1, size1, start2, size2);

            for (int ch = 0; ch < 2; ++ch)
            {
                juce::FloatVectorOperations::copy (to.getWritePointer (ch), from.getReadPointer (ch, start1), size1);

                if (size2 > 0)
                    juce::FloatVectorOperations::copy (to.getWritePointer (ch, size1), from.getReadPointer (ch, start2), size2);
            }

            fifo.finishedRead (size1 + size2);
            return size1 + size2;
        }

        /** A display of W x H: the strips below and right of the scope and
            the scope's frame, which starts 10 pixels in.
        */
        struct ScopeLayout
        {
            int bottomStrip, rightStrip, w, h;
        };

        ScopeLayout scopeLayout (int W, int H) noexcept
        {
            // The strips take their space before the scope does. 400 x 300 gives two strips of 30
            // and a frame of 350 x 250; a height of 40 leaves a strip of 20 and a frame height of
            // 0.
            const auto bottomStrip = juce::jlimit (0, 30, H - 20);
            const auto rightStrip = juce::jlimit (0, 30, W - 20);
            return { bottomStrip, rightStrip, juce::jmax (0, W - 20 - rightStrip), juce::jmax (0, H - 20 - bottomStrip) };
        }
    } // namespace

    VisualisationSettings GoniometerComponent::getDefaultSettings()
    {
        VisualisationSettings s;
        s.refreshRate = 60;
        s.inputLength = 1.0; // the base's rings are not used here
        s.attackMs = 300.0f;
        s.releaseMs = 300.0f;
        return s;
    }

    GoniometerComponent::GoniometerComponent()
        : AudioVisualisationComponent (2, getDefaultSettings())
    {
        balanceBallistics.setNumChannels (1);
        correlationBallistics.setNumChannels (1);
        // Sized once for the largest batch, so processPending() can sort without allocating.
        order.resize ((size_t) maxPointsPerFrame);
        radii.resize ((size_t) maxPointsPerFrame);
        inputFifoBuffer.clear();
        pointFifoBuffer.clear();
    }

    GoniometerComponent::~GoniometerComponent()
    {
        // Before any member goes: the timer thread calls through the vtable,
        // and the audio side writes members of this class.
        releaseDisplay();
        releaseInput();
    }

    void GoniometerComponent::setColours (juce::Colour background, juce::Colour trace, juce::Colour outline, juce::Colour marker)
    {
        // The scope's interior takes a new background gradually, through the wash in
        // drawVisualisation(); the borders take it at the next draw.
        const juce::ScopedLock sl (displayLock);
        backgroundColour = background;
        traceColour = trace;
        outlineColour = outline;
        markerColour = marker;
    }

    //==============================================================================
    void GoniometerComponent::allocateInputFifos()
    {
        AudioVisualisationComponent::allocateInputFifos();
        decimationBuffer.setSize (2, juce::jmax (minimumDecimationBlock, maximumBlockSize.load()));
        updateFilterCoefficients();
    }

    void GoniometerComponent::updateFilterCoefficients() noexcept
    {
        const auto rate = sampleRate.load();
        // The cutoff sits just below half the decimated rate, to limit aliasing: 48000 Hz with a
        // decimation of 4 keeps 12000 samples per second and filters at 5988 Hz. With a decimation
        // of 1 it still stays below half the full rate.
        const auto c = juce::IIRCoefficients::makeLowPass (rate, 0.499 * rate / (double) decimation);

        for (auto& channel : filterCoefficients)
            std::copy (std::begin (c.coefficients), std::end (c.coefficients), channel.begin());
    }

    void GoniometerComponent::setDecimation (int newDecimation)
    {
        // pushSamples() reads the factor, the coefficients and the phase without a lock, so they
        // must change together while no push is running.
        const InputPause pause (*this);
        decimation = juce::jmax (1, newDecimation);
        updateFilterCoefficients();
        // A phase left from a larger factor could already be past the new one; the wrap test
        // compares for equality, so it would go on counting without keeping samples.
        decimationPhase = 0;
    }

    // The base version is not called, as pushSamples() here writes to this class's own queue
    // instead of the base's rings.
    void GoniometerComponent::resetInput()
    {
        // Often on the thread that prepares the audio: the audio thread is
        // held off the input queue, processing and drawing off the point queue.
        const InputPause pause (*this);
        const juce::ScopedLock processing (processingLock);
        const juce::ScopedLock display (displayLock);

        inputFifoBuffer.clear();
        pointFifoBuffer.clear();

        // Clears the filter memory, so the tail of the old signal does not ring into the new one.
        for (auto& s : filterStates)
            s = { 0.0f, 0.0f };

        decimationPhase = 0;
        inputFifo.reset();
        pointFifo.reset();
    }

    void GoniometerComponent::resetProcessing()
    {
        AudioVisualisationComponent::resetProcessing();

        balanceBallistics.reset (0.0f);
        correlationBallistics.reset (0.0f);
        balance.store (0.0f);
        correlation.store (0.0f);
        // The next advance() then counts as one frame instead of the whole time since the last
        // update.
        ballisticsClock.reset();

        // Both ends of the point queue live on this thread.
        pointFifoBuffer.clear();
        pointFifo.reset();
    }

    void GoniometerComponent::startDisplayTimer()
    {
        AudioVisualisationComponent::startDisplayTimer();

        const auto s = getSettings();

        // The coefficients depend on the refresh rate, so they are computed again whenever the
        // display timer starts. This also sets both levels back to 0.
        for (auto* b : { &balanceBallistics, &correlationBallistics })
            prepareBallistics (*b, s, 1, 0.0f);

        ballisticsClock.reset();
        fadeClock.reset();
    }

    void GoniometerComponent::resized()
    {
        AudioVisualisationComponent::resized();

        const auto w = getDisplayWidth(), h = getDisplayHeight();

        if (w <= 0 || h <= 0)
        {
            const juce::ScopedLock sl (displayLock);
            // drawVisualisation() returns early while there is no image.
            scopeImage.reset();
            return;
        }

        // An image of the right size is kept, so the fading trace survives a layout pass that
        // changes nothing. A new one is filled before the lock is taken, which keeps the locked
        // part down to a pointer swap.
        if (scopeImage == nullptr || scopeImage->getWidth() != w || scopeImage->getHeight() != h)
        {
            auto image = std::make_unique<juce::Image> (juce::Image::RGB, w, h, false);
            image->clear (image->getBounds(), backgroundColour);

            const juce::ScopedLock sl (displayLock);
            scopeImage = std::move (image);
        }
    }

    //==============================================================================
    void GoniometerComponent::writeToInputFifo (const float* left, const float* right, int numSamples, float gain) noexcept
    {
        int start1, size1, start2, size2;
        // The FIFO grants only its free space. When the reader falls behind, the end of this block
        // is dropped and the samples already queued stay.
        inputFifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* src = ch == 0 ? left : right;
            auto* dest = inputFifoBuffer.getWritePointer (ch);
            juce::FloatVectorOperations::multiply (dest + start1, src, gain, size1);

            if (size2 > 0)
                juce::FloatVectorOperations::multiply (dest + start2, src + size1, gain, size2);
        }

        inputFifo.finishedWrite (size1 + size2);
    }

    // The channel argument is ignored: one call delivers both channels, and a block without
    // exactly two is skipped. The scope object must live until the return, since it is what holds
    // off resets.
    void GoniometerComponent::pushSamples (const juce::dsp::AudioBlock<float>& block, int, float gain)
    {
        const InputScope scope (*this);

        if (! scope.isActive() || block.getNumChannels() != 2)
            return;

        const auto total = (int) juce::jmin (block.getNumSamples(), (size_t) std::numeric_limits<int>::max());
        const auto* left = block.getChannelPointer (0);
        const auto* right = block.getChannelPointer (1);

        if (decimation <= 1)
        {
            writeToInputFifo (left, right, total, gain);
            return;
        }

        // Pieces of the prepared size: a longer block never runs past the buffer.
        const auto piece = decimationBuffer.getNumSamples();

        // With a piece of 256, a block of 600 runs as 256, 256 and 88. An unsized buffer gives a
        // piece of 0, and the loop is skipped instead of never advancing.
        for (int offset = 0; offset < total && piece > 0; offset += piece)
        {
            const auto n = juce::jmin (piece, total - offset);
            auto phase = decimationPhase;
            int taken = 0;

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* src = (ch == 0 ? left : right) + offset;
                auto* dest = decimationBuffer.getWritePointer (ch);
                const auto& c = filterCoefficients[(size_t) ch];
                auto s1 = filterStates[(size_t) ch][0], s2 = filterStates[(size_t) ch][1];
                // Both channels start from the same phase, so they keep the same sample positions
                // and end with the same count; left and right stay paired.
                phase = decimationPhase;
                taken = 0;

                for (int i = 0; i < n; ++i)
                {
                    const auto x = src[i];
                    // A second-order filter in transposed direct form II. Each sample goes through
                    // it, kept or not, because s1 and s2 carry the history.
                    const auto y = c[0] * x + s1;
                    s1 = c[1] * x - c[3] * y + s2;
                    s2 = c[2] * x - c[4] * y;

                    // Kept samples are packed at the front; the write index never passes the read index.
                    if (phase == 0)
                        dest[taken++] = y;

                    // The phase carries over between blocks, so the spacing stays even. With a
                    // decimation of 4, a block of 10 starting at phase 0 keeps samples 0, 4 and 8
                    // and ends at phase 2; the next block first keeps its sample 2.
                    phase = phase + 1 == decimation ? 0 : phase + 1;
                }

                filterStates[(size_t) ch] = { s1, s2 };
            }

            decimationPhase = phase;
            writeToInputFifo (decimationBuffer.getReadPointer (0), decimationBuffer.getReadPointer (1), taken, gain);
        }
    }

    //==============================================================================
    void GoniometerComponent::processPending()
    {
        AudioVisualisationComponent::processPending();

        const auto n = takeNewest (inputFifo, inputFifoBuffer, workBuffer, maxPointsPerFrame);

        // The work buffer is converted in place: channel 0 goes from left to radius, channel 1
        // from right to angle. Both inputs of a pair are read before either is overwritten.
        auto* rs = workBuffer.getWritePointer (0);
        auto* angles = workBuffer.getWritePointer (1);
        double balanceSum = 0.0, correlationSum = 0.0;
        float largest = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            // A NaN would break the ordering of the angle sort below.
            const auto x = finiteOrZero (rs[i]), y = finiteOrZero (angles[i]);
            const auto r = std::sqrt (x * x + y * y);
            // The rotation makes equal left and right point straight up: the angle pi/4 becomes
            // -pi/2, and screen y grows downwards. Left alone points up and left, right alone up
            // and right.
            const auto phi = std::atan2 (y, x) - 0.75f * pi;
            rs[i] = r;
            angles[i] = phi;
            // Gives 1 for left alone, -1 for right alone and 0 for equal channels, whatever the
            // polarity of the signal.
            balanceSum += std::sin (2.0 * (double) phi);

            // Only signs count, not levels. A pair with a zero adds nothing but still counts in n:
            // three agreeing pairs and one opposed give 0.5, three agreeing and one with a zero
            // give 0.75.
            if (x != 0.0f && y != 0.0f)
                correlationSum += (x > 0.0f) == (y > 0.0f) ? 1.0 : -1.0;

            largest = juce::jmax (largest, r);
        }

        // Near silence both meters head for the centre instead of following noise. An empty batch
        // lands here too, which avoids dividing by zero.
        const auto silent = largest < 0.001f || n == 0;
        const auto correlationValue = silent ? 0.0f : juce::jlimit (-1.0f, 1.0f, (float) (correlationSum / n));
        const auto balanceValue = silent ? 0.0f : (float) (balanceSum / n);
        const auto frames = ballisticsClock.advance (getClockMs(), (double) getSettings().refreshRate);

        balance.store (juce::jlimit (-1.0f, 1.0f, BallisticsClock::step (balanceBallistics, 0, balanceValue, frames)));
        correlation.store (juce::jlimit (-1.0f, 1.0f, BallisticsClock::step (correlationBallistics, 0, correlationValue, frames)));

        // By angle, ascending; ties keep their order, as an exchange sort would.
        for (int i = 0; i < n; ++i)
        {
            order[(size_t) i] = { angles[i], i };
            // Radii are copied aside because the reordering below overwrites rs while still
            // looking radii up by their old index.
            radii[(size_t) i] = rs[i];
        }

        std::sort (order.begin(), order.begin() + n);

        // The farthest point is scaled to radius 1, with the boost capped at 8: a peak of 2 is
        // halved, 0.5 is doubled, and 0.05 only reaches 0.4, so quiet material still looks
        // smaller.
        const auto scale = largest < 1.0e-6f ? 1.0f : juce::jmin (1.0f / largest, 8.0f);

        for (int i = 0; i < n; ++i)
        {
            rs[i] = radii[(size_t) order[(size_t) i].second] * scale;
            angles[i] = order[(size_t) i].first;
        }

        int start1, size1, start2, size2;
        // If drawing has not kept up and the queue is full, the points that do not fit are
        // dropped, and those are the ones with the largest angles.
        pointFifo.prepareToWrite (n, start1, size1, start2, size2);

        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::copy (pointFifoBuffer.getWritePointer (ch, start1), workBuffer.getReadPointer (ch), size1);

            if (size2 > 0)
                juce::FloatVectorOperations::copy (pointFifoBuffer.getWritePointer (ch, start2), workBuffer.getReadPointer (ch, size1), size2);
        }

        pointFifo.finishedWrite (size1 + size2);
    }

    juce::Rectangle<int> GoniometerComponent::getScopeSquare() const noexcept
    {
        const auto l = scopeLayout (getDisplayWidth(), getDisplayHeight());
        // The square is centred in the frame with a margin of at least 10 pixels a side: a 400 x
        // 300 display has a 350 x 250 frame and a square of 230 at (70, 20).
        const auto s = juce::jmax (0, juce::jmin (l.w, l.h) - 20);
        return { (l.w - s) / 2 + 10, (l.h - s) / 2 + 10, s, s };
    }

    void GoniometerComponent::drawVisualisation (juce::Graphics& g)
    {
        const auto W = getDisplayWidth(), H = getDisplayHeight();

        if (scopeImage == nullptr || scopeImage->getWidth() != W || scopeImage->getHeight() != H)
            return;

        const auto [bottomStrip, rightStrip, w, h] = scopeLayout (W, H);
        const auto square = getScopeSquare();
        const auto s = (float) square.getWidth();
        const auto centre = square.toFloat().getCentre();

        juce::Graphics ig (*scopeImage);

        const auto frames = fadeClock.advance (getClockMs(), (double) getSettings().refreshRate);
        // Fades the old picture by elapsed time, so extra repaints do not speed it up. With a fade
        // of 0.1, two frames wash by 1 - 0.9^2 = 0.19, the same as two single washes before
        // rounding.
        const auto wash = frames == 1.0 ? fade : 1.0f - (float) std::pow (1.0 - (double) fade, frames);
        ig.setColour (backgroundColour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * wash)));
        ig.fillRect (scopeImage->getBounds());

        if (s > 0.0f)
        {
            // An even dash count: JUCE's dashed line needs on/off pairs.
            const float dashes[] = { 5.0f, 2.0f };
            const auto sq = square.toFloat();
            ig.setColour (outlineColour);
            // This diagonal is where a signal on the left alone falls; the other one is for the
            // right alone.
            ig.drawDashedLine ({ sq.getTopLeft(), sq.getBottomRight() }, dashes, 2, 1.0f);
            ig.drawDashedLine ({ sq.getTopRight(), sq.getBottomLeft() }, dashes, 2, 1.0f);
        }

        // Runs even when the square is empty, so the point queue keeps draining.
        const auto n = takeNewest (pointFifo, pointFifoBuffer, drawBuffer, maxPointsPerFrame);

        if (n > 0 && s > 0.0f)
        {
            const auto* r = drawBuffer.getReadPointer (0);
            const auto* phi = drawBuffer.getReadPointer (1);
            const auto scale = s * 0.5f;

            juce::Path trace;
            trace.startNewSubPath (centre);

            // Points come in order of angle, not time, so within a batch the line sweeps around
            // the centre. Radii reach at most 1, which keeps the points inside the circle that
            // fits the square.
            for (int i = 0; i < n; ++i)
                trace.lineTo (centre.x + std::cos (phi[i]) * r[i] * scale, centre.y + std::sin (phi[i]) * r[i] * scale);

            ig.setColour (traceColour);
            ig.strokePath (trace, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // The borders are repainted opaque after the trace. This erases the markers of the
        // previous draw, which would otherwise leave trails, and cuts off strokes that spill out
        // of the frame.
        ig.setColour (backgroundColour);
        ig.fillRect (0, 0, W, 10);
        ig.fillRect (0, 0, 10, H);
        ig.fillRect (0, 9 + h, W, juce::jmax (0, H - (9 + h)));
        ig.fillRect (9 + w, 0, juce::jmax (0, W - (9 + w)), H);

        // The gap is taken first: a strip of 30 splits into a gap of 15 and a bar of 15, while one
        // of 15 or less leaves no bar, and neither marker nor outline is drawn.
        const auto bottomGap = juce::jmin (bottomStrip, 15), rightGap = juce::jmin (rightStrip, 15);
        const juce::Rectangle<int> balanceStrip (10, 10 + h + bottomGap, w, bottomStrip - bottomGap);
        const juce::Rectangle<int> correlationStrip (10 + w + rightGap, 10, rightStrip - rightGap, h);

        ig.setColour (markerColour);

        if (balanceStrip.getHeight() > 4)
        {
            const auto U = juce::jmax (8, w / 100);
            // Balance 1 puts the marker at the left end, -1 at the right. For w = 350 the marker
            // is 8 wide and its centre runs from 16 to 354, with 185 for balance 0, so it stays 2
            // pixels inside the bar.
            const auto x = juce::roundToInt ((0.5f - balance.load() * 0.5f) * (float) (w - U - 4) + 10.0f + (float) U / 2.0f + 2.0f);
            ig.fillRect (x - U / 2, balanceStrip.getY() + 2, U, balanceStrip.getHeight() - 4);
        }

        if (correlationStrip.getWidth() > 4)
        {
            const auto V = juce::jmax (8, h / 100);
            // The same mapping turned upright: correlation 1 is at the top, -1 at the bottom.
            const auto y = juce::roundToInt ((0.5f - correlation.load() * 0.5f) * (float) (h - V - 4) + 10.0f + (float) V / 2.0f + 2.0f);
            ig.fillRect (correlationStrip.getX() + 2, y - V / 2, correlationStrip.getWidth() - 4, V);
        }

        // Outlines come after the border fills, which cover the frame's bottom row and right
        // column.
        ig.setColour (outlineColour);
        ig.drawRect (10, 10, w, h, 1);

        if (! balanceStrip.isEmpty())
            ig.drawRect (balanceStrip, 1);

        if (! correlationStrip.isEmpty())
            ig.drawRect (correlationStrip, 1);

        g.drawImageAt (*scopeImage, 0, 0);
    }
} // namespace varo
} // namespace juce
