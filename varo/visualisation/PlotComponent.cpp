/*
 * Draws an x/y plot: a title, axis labels and numbers, a grid, one or more curves, a legend and a
 * frame. Setters store copies of the data under one lock and of the settings, colours and layout
 * under another, then post an asynchronous update. On paint the bounds are cut into strips and the
 * draw methods fill them from back to front, with the frame last. Value lists for grid and numbers
 * are built in axis units, turned into pixels by mapX and mapY, and dropped if they fall too far
 * off. Curve points take the same mapping but are clamped instead of dropped, so that lines still
 * leave the plot on the correct side.
 */
#include "varo/visualisation/PlotComponent.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace juce
{
namespace varo
{
    namespace
    {
        using PlotSettings = PlotComponent::PlotSettings;

        // Equal ends would make mapX and mapY divide by zero, and a log axis cannot start at zero
        // or below. A reversed range, with its minimum above its maximum, passes. paint() tests
        // this once; the number, grid and curve methods do not test it again, so they must not be
        // called with ranges that fail here.
        bool rangesAreValid (const PlotSettings& s) noexcept
        {
            return ! ((s.logX && s.xMin <= 0.0) || (s.logY && s.yMin <= 0.0) || s.xMin == s.xMax || s.yMin == s.yMax);
        }

        double mapX (const PlotSettings& s, double x, int width) noexcept
        {
            // The span is width - 1, so that xMin falls on pixel 0 and xMax on the last pixel
            // rather than one past it. With 0 to 10 over 101 pixels, 5 gives 5 * 100 / 10 = 50.
            const auto span = (double) (width - 1);

            // Equal ratios get equal distances. With 10 to 1000 over 201 pixels, 100 gives (2 - 1)
            // * 200 / (3 - 1) = 100, the middle.
            if (s.logX)
                return (std::log10 (x) - std::log10 (s.xMin)) * span / (std::log10 (s.xMax) - std::log10 (s.xMin));

            return (x - s.xMin) * span / (s.xMax - s.xMin);
        }

        double mapY (const PlotSettings& s, double y, int height) noexcept
        {
            // Pixels grow downwards and values upwards, hence the 1 - ... below: yMax lands on row
            // 0 and yMin on row height - 1.
            const auto span = (double) (height - 1);

            if (s.logY)
                return (1.0 - (std::log10 (y) - std::log10 (s.yMin)) / (std::log10 (s.yMax) - std::log10 (s.yMin))) * span;

            return (1.0 - (y - s.yMin) / (s.yMax - s.yMin)) * span;
        }

        // Far enough off any plot to look the same, near enough for the rasteriser's fixed point.
        constexpr double farOff = 1.0e6;

        /** A pixel coordinate that is safe to draw: off-scale values go well
            past the side they belong to.
        */
        float finitePixel (double p, int extent, bool nanBeforeStart) noexcept
        {
            // NaN compares false with everything, so the clamp at the end could not place it; it
            // has to be caught first. The caller picks the side: with an extent of 300 the result
            // is -300 or 600, both outside the clip region.
            if (std::isnan (p))
                return nanBeforeStart ? (float) -extent : (float) (2 * extent);

            // Zero on a log axis has a logarithm of minus infinity. On a rising axis that gives
            // minus infinity in x and, through the flip in mapY, plus infinity in y, so the point
            // goes left or below, to the same side as the NaN of a negative value.
            if (std::isinf (p))
                return p > 0.0 ? (float) (2 * extent) : (float) -extent;

            return (float) juce::jlimit (-farOff, farOff, p);
        }

        /** The whole pixel at which a mark at `p` is placed, or nothing when
            it lies off the strip by more than `slack` (only non-finite or
            overflowing ranges put it there).
        */
        std::optional<int> markPixel (double p, int extent, int slack) noexcept
        {
            // Written as a negated "inside" test so that NaN, which fails both comparisons, is
            // rejected too. It must come before the cast below, because converting NaN or an
            // out-of-range double to int is undefined. The result is optional since 0 is a real
            // pixel.
            if (! (p >= -(double) slack && p <= (double) (extent + slack)))
                return {};

            return (int) std::floor (p);
        }

        /** Grid positions of a linear axis, anchored at zero when asked and
            possible, extended by `tolerance` at both ends.
        */
        juce::Array<double> linearValues (double min, double max, double step, bool fromZero, double tolerance)
        {
            juce::Array<double> values;

            // Also catches a NaN step. A zero step would add the same value until the line limit
            // is reached.
            if (! (step > 0.0))
                return values;

            const auto lo = min - tolerance, hi = max + tolerance;

            // From zero, the values run outwards in two passes and are not sorted: -1.2 to 1 in
            // steps of 0.5 gives 0, 0.5, 1, -0.5, -1. Anchored at min the same axis gives -1.2,
            // -0.7, -0.2, 0.3, 0.8.
            if (fromZero && min <= 0.0 && 0.0 <= max)
            {
                // Each value is k times the step, not a running sum, so rounding errors do not
                // build up along the axis. The size limit ends the loop when the step is tiny or
                // when a NaN bound makes the comparison with hi false. The upward pass uses up the
                // limit first.
                for (int k = 0; values.size() < PlotComponent::maxGridLines; ++k)
                {
                    const auto v = (double) k * step;

                    if (v > hi)
                        break;

                    values.add (v);
                }

                // Starts at 1 because the pass above has already added zero.
                for (int k = 1; values.size() < PlotComponent::maxGridLines; ++k)
                {
                    const auto v = -(double) k * step;

                    if (v < lo)
                        break;

                    values.add (v);
                }
            }
            else
            {
                for (int k = 0; values.size() < PlotComponent::maxGridLines; ++k)
                {
                    const auto v = min + (double) k * step;

                    if (v > hi)
                        break;

                    values.add (v);
                }
            }

            return values;
        }

        // Powers of ten are worked out in double and may miss an end by an ulp.
        constexpr double endSlack = 1.0e-9;

        juce::Array<double> logGridValues (double min, double max, double maxDecades)
        {
            juce::Array<double> values;

            // The negated form refuses NaN as well as zero and negative ends, before any logarithm
            // is taken.
            if (! (min > 0.0) || ! (max > 0.0))
                return values;

            const auto decades = std::log10 (max) - std::log10 (min);

            // Narrow ranges get lines at 1 to 9 times each power of ten, wide ones at the powers
            // alone, where the minor lines would crowd together.
            if (decades <= maxDecades)
            {
                // Starts at the power of ten at or below min, since multiples of it may lie inside
                // the range. For 20 to 200 that is 10: 10 itself is skipped, 20 to 90 are kept,
                // then 100 and 200, and 300 ends the inner loop.
                const auto firstDecade = std::floor (std::log10 (min));

                for (int n = 0; values.size() < PlotComponent::maxGridLines; ++n)
                {
                    const auto decade = std::pow (10.0, firstDecade + n);

                    if (! (decade <= max * (1.0 + endSlack)))
                        break;

                    // Stops at 9 because ten times this decade is the first value of the next one
                    // and would be added twice.
                    for (int k = 1; k <= 9 && values.size() < PlotComponent::maxGridLines; ++k)
                    {
                        const auto v = k * decade;

                        if (v > max * (1.0 + endSlack))
                            break;

                        if (v >= min * (1.0 - endSlack))
                            values.add (v);
                    }
                }
            }
            else
            {
                // Here the start is rounded up, since only whole powers inside the range count: 20
                // gives an exponent of 2, so the first line is at 100.
                for (auto e = std::ceil (std::log10 (min)); values.size() < PlotComponent::maxGridLines; e += 1.0)
                {
                    const auto v = std::pow (10.0, e);

                    if (! (v <= max * (1.0 + endSlack)))
                        break;

                    values.add (v);
                }
            }

            return values;
        }

        /** Numbers of a log axis: powers of ten with a grid, else the ends. */
        juce::Array<double> logNumberValues (double min, double max, bool withGrid)
        {
            juce::Array<double> values;
            // The 10 % allowance keeps a power of ten just past the end: with a maximum of 950 the
            // limit is 1045, so 1000 still gets its number. The caller's markPixel then decides
            // whether it is near enough to the strip to be drawn.
            const auto limit = 1.1 * max;

            if (withGrid)
            {
                // For 20 to 20000 this yields 100, 1000 and 10000; the next power, 100000, is over
                // the limit of 22000.
                for (auto e = std::ceil (std::log10 (min)); values.size() < PlotComponent::maxGridLines; e += 1.0)
                {
                    const auto v = std::pow (10.0, e);

                    if (! (v <= limit))
                        break;

                    values.add (v);
                }
            }
            else
            {
                for (int k = 0; values.size() < PlotComponent::maxGridLines; ++k)
                {
                    const auto v = min + (double) k * (max - min);

                    if (! (v <= limit))
                        break;

                    values.add (v);
                }
            }

            return values;
        }

        /** Linear axis numbers: the grid's values with a 2 % step tolerance,
            or without a grid the two ends.
        */
        juce::Array<double> linearNumberValues (double min, double max, double step, bool fromZero, bool withGrid)
        {
            // The tolerance rescues a last number lost to rounding: 3 * 0.1 is slightly more than
            // 0.3 in double, and on an axis ending at 0.3 it would otherwise be dropped.
            if (withGrid && step > 0.0)
                return linearValues (min, max, step, fromZero, 0.02 * step);

            const auto range = max - min;
            // With the whole range as the step, k = 0 gives min, k = 1 gives max and k = 2 is far
            // beyond the tolerance, so the loop yields exactly the two ends of a rising axis.
            return linearValues (min, max, range, false, 0.02 * std::abs (range));
        }

        juce::Colour curveColour (const PlotComponent::PlotColours& c, int index) noexcept
        {
            // Besides giving a fallback colour, this keeps the modulo below from dividing by zero.
            // Colours repeat when there are more curves than entries: with three colours, curve 4
            // takes entry 1.
            if (c.curveColours.isEmpty())
                return c.textColour;

            return c.curveColours.getUnchecked (index % c.curveColours.size());
        }

        juce::Font withHeight (const juce::Font& font, float height)
        {
            return font.withHeight (juce::jmax (1.0f, height));
        }

        // Layout sizes are floats that may be negative; rounding them here to whole, non-negative
        // pixels keeps all strips on the same pixel grid.
        int px (float size) noexcept { return juce::jmax (0, juce::roundToInt (size)); }

        void drawMarker (juce::Graphics& g, int style, float x, float y, float size)
        {
            const auto h = size * 0.5f;

            // 1 is a filled square, 2 an upright cross, 3 a diagonal cross and 4 a disc, each
            // centred on (x, y). Other values, 0 among them, draw nothing, which the legend relies
            // on as it calls this without checking the style.
            switch (style)
            {
                case 1:
                    g.fillRect (x - h, y - h, size, size);
                    break;
                case 2:
                    g.drawLine (x - h, y, x + h, y, 1.0f);
                    g.drawLine (x, y - h, x, y + h, 1.0f);
                    break;
                case 3:
                    g.drawLine (x - h, y - h, x + h, y + h, 1.0f);
                    g.drawLine (x - h, y + h, x + h, y - h, 1.0f);
                    break;
                case 4:
                    g.fillEllipse (x - h, y - h, size, size);
                    break;
                default:
                    break;
            }
        }

        void strokeCurve (juce::Graphics& g, const juce::Path& path, juce::uint8 lineStyle)
        {
            const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

            // 1 is solid and 2 dashed; other values leave the line out, so that a plot can show
            // markers alone.
            if (lineStyle == 1)
            {
                g.strokePath (path, stroke);
            }
            else if (lineStyle == 2)
            {
                // Four pixels on, four off. createDashedStroke returns the outline of the finished
                // dashes, so the result is filled and not stroked again.
                const float dashes[] = { 4.0f, 4.0f };
                juce::Path dashed;
                stroke.createDashedStroke (dashed, path, dashes, 2);
                g.fillPath (dashed);
            }
        }

        /** Text turned by -90 degrees (reading upwards) into an area. */
        void drawUpwardText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification, int maxLines)
        {
            juce::Graphics::ScopedSaveState save (g);
            // The rotation sends (x, y) to (y, -x), and the translation then moves the origin to
            // the top right corner of the area. For an area 20 wide and 100 high at the origin,
            // the text box is (-100, -20, 100, 20): its left edge x = -100 lands at y = 100, so
            // the text starts at the bottom. Width and height are swapped in the box for the same
            // reason.
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                                .translated ((float) area.getRight(), (float) area.getY()));
            g.drawFittedText (text, { -area.getHeight(), -area.getWidth(), area.getHeight(), area.getWidth() }, justification, maxLines);
        }
    } // namespace

    // The areas paint() hands to the draw methods, all in component coordinates. A strip whose
    // part is switched off keeps no area.
    struct PlotComponent::Strips
    {
        juce::Rectangle<int> title, xLabel, xNumbers, yLabel, yNumbers, plot;
    };

    PlotComponent::PlotComponent() = default;

    PlotComponent::~PlotComponent()
    {
        // An update may still be queued from a setter; its callback must not arrive once this
        // object is being taken apart.
        cancelPendingUpdate();
    }

    //==============================================================================
    void PlotComponent::setData (const juce::Array<float>& x, const juce::Array<juce::Array<float>>& y)
    {
        {
            // Arrays and counts change under one lock, so that drawing cannot pair a new count
            // with old arrays. The x array sets the number of points: a longer curve is cut off
            // there, and a shorter one reads as zero for the rest.
            const juce::ScopedLock sl (dataLock);
            xValues = x;
            yValues = y;
            numPoints = x.size();
            numCurves = y.size();
        }

        // Posted after the lock is released, so drawing is not held up by the message queue.
        // Several calls before the callback runs are merged into one.
        triggerAsyncUpdate();
    }

    void PlotComponent::setSkipDensePoints (bool shouldSkip)
    {
        {
            // Uses the data lock and not the plot lock, because drawCurves() reads this flag while
            // holding the data lock.
            const juce::ScopedLock sl (dataLock);
            skipDensePoints = shouldSkip;
        }

        triggerAsyncUpdate();
    }

    void PlotComponent::setPlotSettings (const PlotSettings& newSettings)
    {
        {
            const juce::ScopedLock sl (plotLock);
            plotSettings = newSettings;
        }

        triggerAsyncUpdate();
    }

    void PlotComponent::setPlotColours (const PlotColours& newColours)
    {
        {
            const juce::ScopedLock sl (plotLock);
            plotColours = newColours;
        }

        triggerAsyncUpdate();
    }

    void PlotComponent::setPlotLayout (const PlotLayout& newLayout)
    {
        {
            const juce::ScopedLock sl (plotLock);
            plotLayout = newLayout;
        }

        triggerAsyncUpdate();
    }

    PlotComponent::PlotSettings PlotComponent::getPlotSettings() const
    {
        // Returns a copy, so that callers work on a steady set of values and hold no lock while
        // they draw.
        const juce::ScopedLock sl (plotLock);
        return plotSettings;
    }

    PlotComponent::PlotColours PlotComponent::getPlotColours() const
    {
        const juce::ScopedLock sl (plotLock);
        return plotColours;
    }

    PlotComponent::PlotLayout PlotComponent::getPlotLayout() const
    {
        const juce::ScopedLock sl (plotLock);
        return plotLayout;
    }

    //==============================================================================
    PlotComponent::Strips PlotComponent::layOut (const PlotSettings& s, const PlotLayout& l) const
    {
        Strips strips;
        // The order of the cuts matters, as each one takes from what the earlier ones left. Top
        // and bottom go first, so the y strips end up exactly as high as the plot and mapY gives
        // the same rows in both. A cut larger than the remaining area takes only what is there, so
        // a tiny component yields empty strips.
        auto area = getLocalBounds();
        area.removeFromLeft (px (l.marginLeft));
        area.removeFromRight (px (l.marginRight));
        area.removeFromTop (px (l.marginTop));
        area.removeFromBottom (px (l.marginBottom));

        // Title and x label are centred over the plot area, not over the y strips.
        const auto leftStrips = (s.yLabel.isNotEmpty() ? px (l.yLabelWidth) : 0) + (s.showYNumbers ? px (l.yNumbersWidth) : 0);

        if (s.title.isNotEmpty())
            strips.title = area.removeFromTop (px (l.titleHeight)).withTrimmedLeft (leftStrips);
        else
            area.removeFromTop (px (l.topGap));

        if (s.xLabel.isNotEmpty())
            strips.xLabel = area.removeFromBottom (px (l.xLabelHeight)).withTrimmedLeft (leftStrips);

        if (s.showXNumbers)
            strips.xNumbers = area.removeFromBottom (px (l.xNumbersHeight));

        if (s.yLabel.isNotEmpty())
            strips.yLabel = area.removeFromLeft (px (l.yLabelWidth));

        if (s.showYNumbers)
            strips.yNumbers = area.removeFromLeft (px (l.yNumbersWidth));

        strips.plot = area;
        // The number strip was cut at full width; it is now fitted to the plot's left and right
        // edges. mapX works from the strip's width, so the numbers line up with the grid lines
        // only while both widths are equal.
        strips.xNumbers = strips.xNumbers.withLeft (area.getX()).withRight (juce::jmax (area.getX(), area.getRight()));
        return strips;
    }

    juce::Rectangle<int> PlotComponent::getPlotArea() const
    {
        // Computed afresh from the bounds and the current settings, so it does not depend on an
        // earlier paint.
        return layOut (getPlotSettings(), getPlotLayout()).plot;
    }

    void PlotComponent::paint (juce::Graphics& g)
    {
        const auto s = getPlotSettings();
        const auto c = getPlotColours();
        const auto l = getPlotLayout();

        // With ranges that cannot be mapped, the title, labels, background and frame still appear,
        // but numbers, grid, curves and legend are left out.
        const auto valid = rangesAreValid (s);
        int points = 0;

        {
            const juce::ScopedLock sl (dataLock);
            // Held just long enough to read the count; drawCurves() takes the lock again for the
            // data itself.
            points = numPoints;
        }

        const auto strips = layOut (s, l);

        if (s.title.isNotEmpty())
            drawTitle (g, strips.title);

        if (! s.frameOnly)
        {
            if (s.xLabel.isNotEmpty())
                drawXLabel (g, strips.xLabel);

            if (s.showXNumbers && valid)
                s.logX ? drawXNumbersLog (g, strips.xNumbers) : drawXNumbers (g, strips.xNumbers);

            if (s.yLabel.isNotEmpty())
                drawYLabel (g, strips.yLabel);

            if (s.showYNumbers && valid)
                s.logY ? drawYNumbersLog (g, strips.yNumbers) : drawYNumbers (g, strips.yNumbers);
        }

        const auto plot = strips.plot;
        g.setColour (c.backgroundColour);
        g.fillRect (plot);

        if (! s.frameOnly)
        {
            if (s.showGrid && valid)
            {
                if (s.logX)
                    drawVerticalGridLog (g, plot);
                else if (s.xGridStep > 0.0)
                    drawVerticalGrid (g, plot);

                if (s.logY)
                    drawHorizontalGridLog (g, plot);
                else if (s.yGridStep > 0.0)
                    drawHorizontalGrid (g, plot);
            }

            // Without points there is no legend either, even if labels are set.
            if (valid && points != 0)
            {
                drawCurves (g, plot);

                if (! s.legendLabels.isEmpty())
                    drawLegend (g, plot);
            }
        }

        // Drawn last, so that grid lines, curves and an overlapping legend cannot cover the frame.
        g.setColour (c.frameColour);
        g.drawRect (plot, 1);
    }

    //==============================================================================
    void PlotComponent::drawTitle (juce::Graphics& g, juce::Rectangle<int> strip)
    {
        const auto s = getPlotSettings();
        const auto l = getPlotLayout();
        g.setColour (getPlotColours().textColour);
        g.setFont (withHeight (l.font, l.titleFontHeight));
        g.drawFittedText (s.title, strip, juce::Justification::centred, 2);
    }

    void PlotComponent::drawXLabel (juce::Graphics& g, juce::Rectangle<int> strip)
    {
        const auto s = getPlotSettings();
        const auto l = getPlotLayout();
        g.setColour (getPlotColours().textColour);
        g.setFont (withHeight (l.font, l.labelFontHeight));
        g.drawFittedText (s.xLabel, strip, juce::Justification::centred, 2);
    }

    void PlotComponent::drawYLabel (juce::Graphics& g, juce::Rectangle<int> strip)
    {
        const auto s = getPlotSettings();
        const auto l = getPlotLayout();
        g.setColour (getPlotColours().textColour);
        g.setFont (withHeight (l.font, l.labelFontHeight));
        drawUpwardText (g, s.yLabel, strip, juce::Justification::centred, 2);
    }

    void PlotComponent::drawXNumbers (juce::Graphics& g, juce::Rectangle<int> strip)
    {
        const auto s = getPlotSettings();
        const auto l = getPlotLayout();
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (strip.getTopLeft());
        g.setColour (getPlotColours().textColour);
        g.setFont (withHeight (l.font, l.numbersFontHeight));

        const auto box = px (l.numberWidth);

        // The same grid choice as for the lines, so each number belongs to a line; with the grid
        // hidden only the ends are numbered.
        for (auto v : linearNumberValues (s.xMin, s.xMax, s.xGridStep, s.xGridFromZero, s.showGrid))
        {
            // Adding 0.5 before markPixel rounds down gives the nearest pixel, the one the grid
            // line uses. With v mapped to 150 and a box of 60, the text is centred in 120 to 180.
            // There is no clipping here, so the end numbers may stand out past the strip by part
            // of their box.
            if (const auto x = markPixel (mapX (s, v, strip.getWidth()) + 0.5, strip.getWidth(), box))
                g.drawText (formatAxisNumber (v, s.xMax - s.xMin), *x - box / 2, 0, box, strip.getHeight(), juce::Justification::centred, false);
        }
    }

    void PlotComponent::drawXNumbersLog (juce::Graphics& g, juce::Rectangle<int> strip)
    {
        const auto s = getPlotSettings();
        const auto l = getPlotLayout();
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (strip.getTopLeft());
        g.setColour (getPlotColours().textColour);
        g.setFont (withHeight (l.font, l.numbersFontHeight));

        const auto box = px (l.numberWidth);

        for (auto v : logNumberValues (s.xMin, s.xMax, s.showGrid))
        {
            const auto x = markPixel (mapX (s, v, strip.getWidth()) + 0.5, strip.getWidth(), box);

            if (! x)
                continue;

            // Passing the value as its own range keeps formatAxisNumber() from reducing a small
            // power of ten to "0": 0.01 on an axis up to 20000 would otherwise count as
            // negligible.
            const auto text = s.showGrid ? formatAxisNumber (v, v) : formatAxisNumber (v, s.xMax - s.xMin);
            g.drawText (text, *x - box / 2, 0, box, strip.getHeight(), juce::Justification::centred, false);
        }
    }

    void PlotComponent::drawYNumbers (juce::Graphics& g, juce::Rectangle<int> strip)
    {
        const auto s = getPlotSettings();
        const auto l = getPlotLayout();
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (strip.getTopLeft());
        g.setColour (getPlotColours().textColour);
        g.setFont (withHeight (l.font, l.numbersFontHeight));

        const auto box = px (l.numberWidth);
        // The gap is left free on the right, between the numbers and the plot.
        const auto textWidth = juce::jmax (0, strip.getWidth() - px (l.yNumbersGap));

        for (auto v : linearNumberValues (s.yMin, s.yMax, s.yGridStep, s.yGridFromZero, s.showGrid))
        {
            const auto y = markPixel (mapY (s, v, strip.getHeight()) + 0.5, strip.getHeight(), box);

            if (! y)
                continue;

            const auto text = formatAxisNumber (v, s.yMax - s.yMin);

            // Turned text runs along the y axis, so the number width becomes the height of its
            // box. Upright text gets a fixed 24 pixels, centred on the mark.
            if (s.rotateYNumbers)
                drawUpwardText (g, text, { 0, *y - box / 2, textWidth, box }, juce::Justification::centred, 1);
            else
                g.drawText (text, 0, *y - 12, textWidth, 24, juce::Justification::centredRight, false);
        }
    }

    void PlotComponent::drawYNumbersLog (juce::Graphics& g, juce::Rectangle<int> strip)
    {
        const auto s = getPlotSettings();
        const auto l = getPlotLayout();
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (strip.getTopLeft());
        g.setColour (getPlotColours().textColour);
        g.setFont (withHeight (l.font, l.numbersFontHeight));

        const auto textWidth = juce::jmax (0, strip.getWidth() - px (l.yNumbersGap));

        for (auto v : logNumberValues (s.yMin, s.yMax, s.showGrid))
        {
            // The slack of 12 is half the height of the text box below, so a mark is kept as long
            // as its text can still reach the strip.
            const auto y = markPixel (mapY (s, v, strip.getHeight()) + 0.5, strip.getHeight(), 12);

            if (! y)
                continue;

            const auto text = s.showGrid ? formatAxisNumber (v, v) : formatAxisNumber (v, s.yMax - s.yMin);
            const auto justification = s.showGrid ? juce::Justification::centred : juce::Justification::centredRight;
            g.drawText (text, 0, *y - 12, textWidth, 24, justification, false);
        }
    }

    //==============================================================================
    namespace
    {
        /** Lines across the plot area at `values` of one axis, each with a
            tick over both its ends.
        */
        void drawGridLines (juce::Graphics& g, const PlotComponent::PlotSettings& s, const PlotComponent::PlotColours& c, float tickLength, juce::Rectangle<int> area, const juce::Array<double>& values, bool vertical)
        {
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (area.getTopLeft());
            const auto W = area.getWidth(), H = area.getHeight();
            const auto length = (float) (vertical ? H : W);
            const auto tick = (float) px (tickLength);

            // One drawing routine for both directions: `at` is the fixed coordinate, `from` and
            // `to` run along the line.
            const auto line = [&] (float at, float from, float to)
            {
                if (vertical)
                    g.drawLine (at, from, at, to, 1.0f);
                else
                    g.drawLine (from, at, to, at, 1.0f);
            };

            for (auto v : values)
            {
                const auto p = vertical ? markPixel (std::round (mapX (s, v, W)), W, 1)
                                        : markPixel (std::round (mapY (s, v, H)), H, 1);

                if (! p)
                    continue;

                // Half a pixel puts the one-pixel line on a pixel's centre: at 25.5 it covers
                // column 25 exactly, while at 25 it would be smeared over two columns.
                const auto at = (float) *p + 0.5f;
                g.setColour (c.gridColour);
                line (at, 0.0f, length);
                // The ticks go over the grid line just drawn, so they have to come after it to
                // show in their own colour.
                g.setColour (c.tickColour);
                line (at, 0.0f, tick);
                line (at, length - tick, length);
            }
        }
    } // namespace

    void PlotComponent::drawVerticalGrid (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto s = getPlotSettings();
        // No tolerance here, unlike for the numbers, so no line is placed beyond the ends of the
        // range.
        drawGridLines (g, s, getPlotColours(), getPlotLayout().tickLength, area, linearValues (s.xMin, s.xMax, s.xGridStep, s.xGridFromZero, 0.0), true);
    }

    void PlotComponent::drawVerticalGridLog (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto s = getPlotSettings();
        drawGridLines (g, s, getPlotColours(), getPlotLayout().tickLength, area, logGridValues (s.xMin, s.xMax, s.maxDecadesForMinorGrid), true);
    }

    void PlotComponent::drawHorizontalGrid (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto s = getPlotSettings();
        drawGridLines (g, s, getPlotColours(), getPlotLayout().tickLength, area, linearValues (s.yMin, s.yMax, s.yGridStep, s.yGridFromZero, 0.0), false);
    }

    void PlotComponent::drawHorizontalGridLog (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto s = getPlotSettings();
        drawGridLines (g, s, getPlotColours(), getPlotLayout().tickLength, area, logGridValues (s.yMin, s.yMax, s.maxDecadesForMinorGrid), false);
    }

    //==============================================================================
    void PlotComponent::drawCurves (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto s = getPlotSettings();
        const auto c = getPlotColours();
        const auto markerSize = getPlotLayout().markerSize;
        const auto W = area.getWidth(), H = area.getHeight();
        const auto range = s.yMax - s.yMin;

        juce::Graphics::ScopedSaveState save (g);
        // The area is in component coordinates, so it has to be clipped before the origin moves.
        // The clip also hides the points that finitePixel() puts outside the plot.
        g.reduceClipRegion (area);
        g.setOrigin (area.getTopLeft());

        // Taken after the settings, colours and layout have been read, so the two locks are never
        // held together. Keep further calls to those getters above this line, or a deadlock
        // becomes possible with code that takes the locks in the other order. It stays held while
        // drawing, and setData() waits meanwhile.
        const juce::ScopedLock sl (dataLock);

        for (int j = 0; j < numCurves; ++j)
        {
            const auto& curve = yValues.getReference (j);
            g.setColour (curveColour (c, j));

            juce::Path path;
            bool inSubPath = false;
            float lastX = 0.0f;

            for (int i = 0; i < numPoints; ++i)
            {
                const auto x = (double) (juce::isPositiveAndBelow (i, xValues.size()) ? xValues.getUnchecked (i) : 0.0f);
                auto y = (double) (juce::isPositiveAndBelow (i, curve.size()) ? curve.getUnchecked (i) : 0.0f);

                // NaN marks a gap: the values 1, NaN, 2, 3 give a lone point and then a separate
                // line from 2 to 3.
                if (std::isnan (y))
                {
                    inSubPath = false;
                    continue;
                }

                // An infinite value becomes a finite one ten ranges past the end, so the line
                // leaves the plot steeply: on 0 to 1 it turns into 11 or -10. On a log axis the
                // low replacement is negative, its logarithm is NaN, and finitePixel() sends it
                // below the plot.
                if (std::isinf (y))
                    y = y > 0.0 ? s.yMax + 10.0 * range : s.yMin - 10.0 * range;

                // NaN is the log of a non-positive value: before the axis start,
                // which is the left edge for x and the bottom (past H) for y.
                const auto pX = finitePixel (mapX (s, x, W) + 0.5, W, true);
                const auto pY = finitePixel (mapY (s, y, H) + 0.5, H, false);

                // The distance is measured from the last point kept, not the last one seen, so
                // slow steps add up: 10.0, 10.4, 10.8, 11.1 keeps the first and the last. The
                // first point after a gap is kept regardless of distance. Skipped points get no
                // marker.
                if (inSubPath && skipDensePoints && std::abs (pX - lastX) < 1.0f)
                    continue;

                if (inSubPath)
                    path.lineTo (pX, pY);
                else
                    path.startNewSubPath (pX, pY);

                inSubPath = true;
                lastX = pX;

                if (s.markerStyle != 0)
                    drawMarker (g, s.markerStyle, pX, pY, markerSize);
            }

            // Stroked once after the loop, so the line lies over its own curve's markers, and
            // later curves lie over earlier ones.
            strokeCurve (g, path, s.lineStyle);
        }
    }

    void PlotComponent::drawLegend (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto s = getPlotSettings();
        const auto c = getPlotColours();
        const auto l = getPlotLayout();
        const auto font = withHeight (l.font, l.legendFontHeight);

        // The rows follow the labels, not the curves; row i takes the colour of curve i, so labels
        // must be in curve order.
        const auto n = s.legendLabels.size();
        const auto rowHeight = px (l.legendFontHeight) + 6;
        const auto sampleWidth = px (l.legendSampleWidth);
        const auto inset = px (l.legendSampleInset);

        int widest = 0;

        // The inset becomes padding to the right of the longest label. With a sample width of 40,
        // an inset of 5 and a text 52.3 wide, the box is 40 + 5 + 53 = 98 wide.
        for (const auto& label : s.legendLabels)
            widest = juce::jmax (widest, inset + (int) std::ceil (font.getStringWidthFloat (label)));

        const auto boxWidth = sampleWidth + widest;
        const auto boxHeight = n * rowHeight;
        // 0 to 3 are the corners bottom right, bottom left, top right and top left; 4 is top
        // centre, 5 bottom centre, 6 the middle of the left side and 7 that of the right. Other
        // values keep the centred defaults of x and y.
        const auto p = s.legendPosition;
        const auto marginX = px (l.legendMarginX), marginY = px (l.legendMarginY);

        int x = area.getCentreX() - boxWidth / 2;

        if (p == 1 || p == 3 || p == 6)
            x = area.getX() + marginX;
        else if (p == 0 || p == 2 || p == 7)
            x = area.getRight() - marginX - boxWidth;

        int y = area.getCentreY() - boxHeight / 2;

        if (p == 2 || p == 3 || p == 4)
            y = area.getY() + marginY;
        else if (p == 0 || p == 1 || p == 5)
            y = area.getBottom() - marginY - boxHeight;

        // The origin has not been moved here, unlike in drawCurves(), so the box is in component
        // coordinates. Its fill covers the curves beneath it.
        const juce::Rectangle<int> box (x, y, boxWidth, boxHeight);
        g.setColour (c.backgroundColour);
        g.fillRect (box);
        g.setColour (c.frameColour);
        g.drawRect (box, 1);
        g.setFont (font);

        for (int i = 0; i < n; ++i)
        {
            const auto top = y + i * rowHeight;
            const auto centre = (float) (top + rowHeight / 2) + 0.5f;
            g.setColour (curveColour (c, i));

            if (s.lineStyle == 1 || s.lineStyle == 2)
            {
                juce::Path line;
                line.startNewSubPath ((float) (x + inset), centre);
                line.lineTo ((float) (x + sampleWidth - inset), centre);
                strokeCurve (g, line, s.lineStyle);
            }

            drawMarker (g, s.markerStyle, (float) x + (float) sampleWidth * 0.5f, centre, l.markerSize);

            g.setColour (c.textColour);
            g.drawText (s.legendLabels[i], x + sampleWidth, top, boxWidth - sampleWidth, rowHeight, juce::Justification::centredLeft, false);
        }
    }

    //==============================================================================
    juce::String PlotComponent::formatAxisNumber (double value, double range)
    {
        const auto plain = [] (double v)
        {
            // The largest double has 309 digits before the point, so every finite value fits in
            // the buffer with its sign and terminator.
            char text[512];
            std::snprintf (text, sizeof (text), "%.0f", v);
            // Keep "-0" from showing.
            return juce::String (text) == "-0" ? juce::String ("0") : juce::String (text);
        };

        // Zero returns here, which the division by value in the next test depends on.
        if (value == std::floor (value))
            return plain (value);

        // Drops a fraction that is tiny relative to the value: 1000.001 gives about 1e-6 and
        // prints as 1000. It also means that large values lose real fractions, so 123456.5 prints
        // as 123457.
        if (std::abs (1.0 - std::floor (value) / value) < 1.0e-5)
            return plain (std::round (value));

        // Rounding can leave a remainder where a grid value should be zero: -0.3 + 3 * 0.1 is
        // about 5.6e-17. Next to a range of 0.6 that is negligible and prints as "0". A range of
        // exactly -1 turns this rule off.
        if (std::abs (range) > 100.0 * std::abs (value) && std::abs (value) < 1.0 && range != -1.0)
            return "0";

        // The six decimals used below would leave at most two digits of such a value, so it takes
        // the shorter exponent form, with a leading zero removed from the exponent: 1e-06 becomes
        // 1e-6.
        if (std::abs (value) <= 1.0e-5)
            return juce::String (value, 0).replace ("e-0", "e-").replace ("e0", "e");

        auto text = juce::String (value, 6);

        // Two separate trims, zeros and then the point: 2.500000 becomes 2.5, and 30.000000
        // becomes 30. A single trim of both characters would go on past the point and leave 3.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text;
    }
} // namespace varo
} // namespace juce
