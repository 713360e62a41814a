/*
 * Reduces audio to minimum/maximum columns and draws them as a scrolling envelope. pushSamples()
 * builds columns in running values for each trace and queues the finished ones; processPending()
 * copies the newest window of them into minimumColumns and maximumColumns, and drawVisualisation()
 * reads only those copies. The fifos therefore count columns, not samples. The input fifos have to
 * be allocated before the processing buffers, which take their length from them.
 */
#include "varo/visualisation/WaveformHistoryComponent.h"

#include <cmath>
#include <limits>

namespace juce
{
namespace varo
{
    namespace
    {
        // Start values for a column's running extremes, far enough outside the audio range that
        // the first sample replaces both.
        constexpr float restartMinimum = 1.0e9f, restartMaximum = -1.0e9f;
        // Below this a sample would complete so many columns that a push could stall.
        constexpr float smallestSamplesPerColumn = 0.01f;
    } // namespace

    // The length is in entries, which here are columns: 1024 columns of 64 samples span 65536
    // samples, about 1.4 s at 48 kHz.
    VisualisationSettings WaveformHistoryComponent::getDefaultSettings()
    {
        VisualisationSettings s;
        s.refreshRate = 60;
        s.inputLength = 1024.0;
        return s;
    }

    WaveformHistoryComponent::WaveformHistoryComponent (int traces, float columnSamples, bool shouldFill, juce::Colour colour)
        : AudioVisualisationComponent (traces, getDefaultSettings()),
          traceColour (colour),
          filled (shouldFill),
          samplesPerColumn (juce::jmax (smallestSamplesPerColumn, columnSamples))
    {
        // Runs in the body because it needs the trace count, which the base holds once it is
        // constructed.
        sizeRunningValues();
    }

    WaveformHistoryComponent::~WaveformHistoryComponent()
    {
        // Before any member goes: the timer thread calls through the vtable,
        // and the audio side writes members of this class.
        releaseDisplay();
        releaseInput();
    }

    // Discards any half-built column. A countdown of 0 means that the very next sample completes a
    // column, so a trace shows something from its first sample on.
    void WaveformHistoryComponent::sizeRunningValues()
    {
        const auto traces = (size_t) getNumChannels();
        runningMinimum.assign (traces, restartMinimum);
        runningMaximum.assign (traces, restartMaximum);
        columnCountdown.assign (traces, 0.0f);
    }

    void WaveformHistoryComponent::setNumTraces (int newNumTraces)
    {
        // The pause spans both steps, since assign() may move the vectors while a push is using
        // them. Until the fifos are rebuilt their number can differ from that of the running
        // values, which is why pushSamples() checks its index against both.
        const InputPause pause (*this);
        setNumChannels (newNumTraces);
        sizeRunningValues();
    }

    void WaveformHistoryComponent::setSamplesPerColumn (float newSamplesPerColumn)
    {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values. Small positive values pass and are raised to the minimum below.
        if (! (newSamplesPerColumn > 0.0f) || ! std::isfinite (newSamplesPerColumn))
        {
            jassertfalse;
            return;
        }

        // pushSamples() reads the value without a lock, hence the pause. The countdown is kept, so
        // the column in progress ends where the old value put it.
        const InputPause pause (*this);
        samplesPerColumn = juce::jmax (smallestSamplesPerColumn, newSamplesPerColumn);
    }

    void WaveformHistoryComponent::setFilled (bool shouldFill)
    {
        const juce::ScopedLock sl (displayLock);
        filled = shouldFill;
    }

    void WaveformHistoryComponent::setTraceColour (juce::Colour newColour)
    {
        const juce::ScopedLock sl (displayLock);
        traceColour = newColour;
    }

    // Indices outside the buffers give 0, which also covers calls made before anything has been
    // allocated.
    float WaveformHistoryComponent::getColumnMinimum (int trace, int column) const noexcept
    {
        return juce::isPositiveAndBelow (trace, minimumColumns.getNumChannels()) && juce::isPositiveAndBelow (column, minimumColumns.getNumSamples())
                   ? minimumColumns.getSample (trace, column)
                   : 0.0f;
    }

    float WaveformHistoryComponent::getColumnMaximum (int trace, int column) const noexcept
    {
        return juce::isPositiveAndBelow (trace, maximumColumns.getNumChannels()) && juce::isPositiveAndBelow (column, maximumColumns.getNumSamples())
                   ? maximumColumns.getSample (trace, column)
                   : 0.0f;
    }

    //==============================================================================
    void WaveformHistoryComponent::allocateInputFifos()
    {
        const auto traces = getNumChannels();

        // Two buffer channels for each fifo: trace t keeps its minima in channel 2t and its maxima
        // in 2t + 1, so trace 1 uses channels 2 and 3. Both share one read and write position,
        // which keeps the pairs together.
        if (rebuildFifos (inputFifos, traces, getInputWindow(), inputBuffer, 2 * traces))
            flagNewRingLength();
    }

    void WaveformHistoryComponent::allocateProcessingFifos()
    {
        const auto traces = getNumChannels();
        // The fifo's own window is preferred to the requested one, because processPending() skips
        // a trace whose window differs from the column buffers' length.
        const auto window = inputFifos.isEmpty() ? getInputWindow() : inputFifos.getFirst()->getWindow();
        minimumColumns.setSize (traces, window, false, true);
        maximumColumns.setSize (traces, window, false, true);
    }

    void WaveformHistoryComponent::resetInput()
    {
        const InputPause pause (*this);
        const juce::ScopedLock sl (processingLock);

        for (auto* fifo : inputFifos)
            fifo->reset();

        inputBuffer.clear();
        // The unfinished column goes too; otherwise samples from before the reset would show up in
        // the first column after it.
        std::fill (runningMinimum.begin(), runningMinimum.end(), restartMinimum);
        std::fill (runningMaximum.begin(), runningMaximum.end(), restartMaximum);
        std::fill (columnCountdown.begin(), columnCountdown.end(), 0.0f);
    }

    // Clears only the copies used for drawing. The queued columns stay, so the next
    // processPending() brings them back unless resetInput() has run as well.
    void WaveformHistoryComponent::resetProcessing()
    {
        const juce::ScopedLock sl (processingLock);
        minimumColumns.clear();
        maximumColumns.clear();
    }

    //==============================================================================
    void WaveformHistoryComponent::pushSamples (const juce::dsp::AudioBlock<float>& block, int trace, float gain)
    {
        const InputScope scope (*this);
        const auto t = (size_t) trace;

        // A negative trace is refused by the range test before t, which would then be a huge
        // number, is used as an index.
        if (! scope.isActive() || ! juce::isPositiveAndBelow (trace, inputFifos.size()) || t >= columnCountdown.size()
            || 2 * trace + 1 >= inputBuffer.getNumChannels() || block.getNumChannels() == 0)
            return;

        const auto numSamples = (int) juce::jmin (block.getNumSamples(), (size_t) std::numeric_limits<int>::max());
        const auto* src = block.getChannelPointer (0);
        // Read once, so that the counting pass and the writing pass work with the same step.
        const auto step = samplesPerColumn;

        // The same countdown arithmetic as the pass below, so the counts agree.
        int columns = 0;
        {
            // Counts in a copy, because the fifo must be told the number of columns before any is
            // written, and the real countdown advances only in the second pass.
            auto c = columnCountdown[t];

            for (int i = 0; i < numSamples; ++i)
            {
                while (c <= 0.0f)
                {
                    ++columns;
                    c += step;
                }

                c -= 1.0f;
            }
        }

        auto& fifo = *inputFifos.getUnchecked (trace);
        const auto r = fifo.prepareToWrite (columns);
        const auto writable = r.getTotal();
        auto* minima = inputBuffer.getWritePointer (2 * trace);
        auto* maxima = inputBuffer.getWritePointer (2 * trace + 1);

        // A column may span several blocks, so its extremes and countdown are picked up here and
        // stored back at the end.
        auto lo = runningMinimum[t], hi = runningMaximum[t], c = columnCountdown[t];
        int written = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = gain * src[i];
            lo = juce::jmin (lo, v);
            hi = juce::jmax (hi, v);

            // With a step of 2.5, columns end at samples 0, 3 and 5: the remainder left in c makes
            // them 3 and 2 samples long in turn, 2.5 on average.
            if (c <= 0.0f)
            {
                do
                {
                    // When the fifo is short of room the surplus columns are dropped, but the
                    // countdown and the restart go on, so later columns keep their timing.
                    if (written < writable)
                    {
                        // Maps a running count onto the two parts of the ring: with size1 = 3, the
                        // fifth column (written = 4) goes to start2 + 1.
                        const auto index = written < r.size1 ? r.start1 + written : r.start2 + (written - r.size1);
                        minima[index] = lo;
                        maxima[index] = hi;
                        ++written;
                    }

                    // With a step of 0.5, a sample that finds c at -0.5 completes two columns: c
                    // goes to 0, which is still due, and then to 0.5.
                    c += step;
                    // Below one sample a column, the further columns this sample
                    // completes hold the sample itself, never the restart values.
                    lo = hi = v;
                } while (c <= 0.0f);

                lo = restartMinimum;
                hi = restartMaximum;
            }

            c -= 1.0f;
        }

        runningMinimum[t] = lo;
        runningMaximum[t] = hi;
        columnCountdown[t] = c;
        fifo.finishedWrite (written);
    }

    void WaveformHistoryComponent::processPending()
    {
        AudioVisualisationComponent::processPending();

        const auto traces = juce::jmin (inputFifos.size(), minimumColumns.getNumChannels(), inputBuffer.getNumChannels() / 2);

        for (int t = 0; t < traces; ++t)
        {
            auto& fifo = *inputFifos.getUnchecked (t);

            // Copying a window of another length could run past the end of the column buffers. The
            // trace keeps its previous columns until the lengths agree.
            if (fifo.getWindow() != minimumColumns.getNumSamples())
                continue;

            const auto r = fifo.beginRead();

            // Sample pointers only: the buffer's clear flag belongs to the audio side.
            for (const auto& [source, dest] : { std::pair<int, juce::AudioBuffer<float>*> { 2 * t, &minimumColumns },
                                                std::pair<int, juce::AudioBuffer<float>*> { 2 * t + 1, &maximumColumns } })
            {
                const auto* from = inputBuffer.getReadPointer (source);
                auto* to = dest->getWritePointer (t);
                juce::FloatVectorOperations::copy (to, from + r.start1, r.size1);

                // The wrapped part is newer and goes behind the first, leaving the oldest column
                // at index 0. With size1 = 700 and size2 = 324, it fills indices 700 to 1023.
                if (r.size2 > 0)
                    juce::FloatVectorOperations::copy (to + r.size1, from + r.start2, r.size2);
            }

            fifo.endRead();
        }
    }

    void WaveformHistoryComponent::drawVisualisation (juce::Graphics& g)
    {
        const auto W = getDisplayWidth(), H = getDisplayHeight();
        const auto traces = minimumColumns.getNumChannels();
        const auto n = minimumColumns.getNumSamples();

        if (traces <= 0 || n <= 0 || W <= 0 || H <= 0)
            return;

        // Integer division: with more traces than rows the band is 0 and the loop below stops at
        // once without drawing.
        const auto band = H / traces;
        const auto right = (float) (W - 1);

        for (int t = 0; t < traces; ++t)
        {
            const auto top = t * band;
            const auto bandHeight = juce::jmin (band, H - top);

            if (bandHeight <= 0)
                break;

            // The centre line stands for 0 and h for an amplitude of 1. In a band of 100 rows
            // starting at 0, a maximum of 0.5 lies at y = 25.
            const auto y0 = (float) (top + bandHeight / 2);
            const auto h = (float) (bandHeight / 2);

            // The band is clipped anyway; this keeps wild or non-finite audio
            // from handing the rasteriser coordinates it cannot hold.
            const auto inBand = [&] (float y)
            { return std::isfinite (y) ? juce::jlimit ((float) top - 2.0f, (float) (top + bandHeight) + 2.0f, y) : y0; };
            const auto* minima = minimumColumns.getReadPointer (t);
            const auto* maxima = maximumColumns.getReadPointer (t);

            // Spreads the columns from x = 0 to the last pixel: for n = 5 and right = 400 they are
            // 100 apart. A single column is handled separately because n - 1 would be 0.
            const auto columnX = [&] (int k)
            { return n > 1 ? right * (float) k / (float) (n - 1) : right; };

            juce::Path upper, lower;

            if (filled)
            {
                // A filled shape starts on the centre line and returns to it at x = 0, so it
                // reaches the centre even where a column lies entirely on one side of it.
                upper.startNewSubPath (right, y0 + 1.0f);
                lower.startNewSubPath (right, y0);
            }

            for (int k = n - 1; k >= 0; --k)
            {
                const juce::Point<float> high (columnX (k), inBand (y0 - h * maxima[k]));
                // The extra pixel keeps the two edges apart when minimum and maximum are equal.
                // Silence at y0 = 50 gives edges at 50 and 51, so a filled trace still shows as a
                // thin line.
                const juce::Point<float> low (columnX (k), inBand (y0 - h * minima[k] + 1.0f));

                // Without a fill there is no centre line point to start from, so the newest
                // column, visited first, opens both outlines.
                if (! filled && k == n - 1)
                {
                    upper.startNewSubPath (high);
                    lower.startNewSubPath (low);
                }
                else
                {
                    upper.lineTo (high);
                    lower.lineTo (low);
                }
            }

            // Restores the clip region at the end of each pass; without it the bands' clips would
            // intersect and later traces would vanish.
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (0, top, W, bandHeight);
            g.setColour (traceColour);

            if (filled)
            {
                upper.lineTo (0.0f, y0 + 1.0f);
                lower.lineTo (0.0f, y0);
                upper.closeSubPath();
                lower.closeSubPath();
                g.fillPath (upper);
                g.fillPath (lower);
            }
            else
            {
                g.strokePath (upper, juce::PathStrokeType (1.0f));
                g.strokePath (lower, juce::PathStrokeType (1.0f));
            }
        }
    }
} // namespace varo
} // namespace juce
