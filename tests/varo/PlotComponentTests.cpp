/*
 * Renders a plot component into an image and judges it by finding or counting pixels of known
 * colours. A shared fixture gives the plot a pixel size and one pure colour per kind of mark; a
 * test then changes the settings, applies them, sets a curve where it needs one and renders. Many
 * sizes are one more than a round number, so that an axis from end to end spans 100, 200 or 300
 * pixels and expected positions can be worked out by hand. The first test draws nothing and checks
 * the text of axis numbers instead.
 */
#include "varo/visualisation/PlotComponent.h"

#include "support/ImageCoverage.h"
#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using juce::varo::PlotComponent;

namespace
{
// The marks use pure channels, so thresholds can still tell them apart where smoothing blends an
// edge with the black background.
const juce::Colour background (0xff000000), grid (0xff00ff00), tick (0xff0000ff), frame (0xffffffff), curve (0xffff0000), text (0xffffff00);

// Over black, a red above 128 of 255 means the pixel is about half covered or more. The limits on
// green and blue shut out the white frame and the yellow text.
bool isCurve (juce::Colour c) { return c.getRed() > 128 && c.getGreen() < 100 && c.getBlue() < 100; }
// Stricter than the curve test: a line has to fill its column almost fully, so a faint spill into
// the next column is not counted as a grid line.
bool isGrid (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; }
// Thin glyph strokes blend with the background, hence the low limit of 100. The limit on blue
// keeps the white frame out.
bool isText (juce::Colour c) { return c.getRed() > 100 && c.getGreen() > 100 && c.getBlue() < 60; }

/** A plot whose area is the whole component (no margins, strips or gaps)
    with one colour per kind of mark, so pixels tell what was drawn.
*/
struct PlotFixture
{
    PlotFixture (int width, int height)
    {
        plot.setBounds (0, 0, width, height);

        PlotComponent::PlotLayout l;
        l.marginLeft = l.marginRight = l.marginTop = l.marginBottom = 0.0f;
        l.topGap = 0.0f;
        l.markerSize = 7.0f;
        plot.setPlotLayout (l);

        PlotComponent::PlotColours c;
        c.backgroundColour = background;
        c.gridColour = grid;
        c.tickColour = tick;
        c.frameColour = frame;
        c.curveColours = { curve };
        c.textColour = text;
        plot.setPlotColours (c);

        // Numbers take room from the plot area and grid lines cross it, so both start switched off
        // and a test enables what it wants to see.
        settings.showXNumbers = settings.showYNumbers = false;
        settings.showGrid = false;
        apply();
    }

    // Changing the settings member alone does not tell the plot anything; call this after the last
    // change and before rendering.
    void apply() { plot.setPlotSettings (settings); }

    void setCurve (const std::vector<float>& x, const std::vector<float>& y)
    {
        juce::Array<float> xs, ys;

        for (auto v : x)
            xs.add (v);

        for (auto v : y)
            ys.add (v);

        plot.setData (xs, { ys });
    }

    /** Columns of a row that show the grid colour. */
    std::set<int> gridColumns (int row)
    {
        // Each call renders afresh, so the result reflects the settings applied last. Pick a row
        // that no horizontal grid line runs along, or the whole width would be reported.
        const auto image = renderComponent (plot);
        std::set<int> columns;

        for (int x = 0; x < image.getWidth(); ++x)
            if (isGrid (image.getPixelAt (x, row)))
                columns.insert (x);

        return columns;
    }

    bool curveIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isCurve (image.getPixelAt (x, y)))
                    return true;

        return false;
    }

    PlotComponent plot;
    PlotComponent::PlotSettings settings;
};
} // namespace

TEST (PlotAxisNumbers, FormatsIntegersDecimalsNoiseAndTinyValues)
{
    struct Case
    {
        // The range decides when a value counts as zero: 0.001 over 1000 is a millionth of the
        // range and gives "0", while 1.0e-6 over 1.0e-5 is a tenth of it and is written out.
        double value, range;
        const char* text;
    };

    const Case cases[] = {
        { 3.0, 10.0, "3" },
        { -20.0, 100.0, "-20" },
        { 20000.0, 20000.0, "20000" },
        { 2.5, 10.0, "2.5" },
        { -0.5, 2.0, "-0.5" },
        { 0.1, 1.0, "0.1" },
        { 123.456, 1000.0, "123.456" },
        { 2.0000001, 1.0, "2" }, // within 1e-5 of its floor
        { 1.9999999, 1.0, "2" }, // six decimals round it
        { 1.0e-17, 2.0, "0" }, // rounding noise against the range
        { 0.001, 1000.0, "0" },
        { 0.001, -1.0, "0.001" }, // a range of -1 is never noise
        { 1.0e-6, 1.0e-5, "1e-6" }, // exponent form without leading zeros
        { -2.5e-6, 1.0e-5, "-2.5e-6" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PlotComponent::formatAxisNumber (c.value, c.range), juce::String (c.text)) << c.value << " over " << c.range;
}

TEST (PlotGrid, LogarithmicGridDrawsMinorLinesOnlyWithinTheDecadeLimit)
{
    // 601 pixels over three decades: 200 pixels a decade.
    const auto column = [] (double v)
    { return (int) std::round ((std::log10 (v) - std::log10 (20.0)) * 200.0); };

    struct Case
    {
        // The axis from 20 to 20000 spans three decades. A limit of 2 leaves the lines at powers
        // of ten; a limit of 3 equals the span and still admits the minor lines, so the limit is
        // inclusive.
        double maxDecades;
        std::vector<double> lines;
    };

    const Case cases[] = {
        { 2.0, { 100, 1000, 10000 } },
        { 3.0, { 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000 } },
    };

    for (const auto& c : cases)
    {
        PlotFixture f (601, 100);
        f.settings.showGrid = true;
        f.settings.logX = true;
        f.settings.xMin = 20.0;
        f.settings.xMax = 20000.0;
        // A step of zero gives no horizontal lines, which could otherwise colour the sampled row
        // from end to end.
        f.settings.yGridStep = 0.0;
        f.settings.maxDecadesForMinorGrid = c.maxDecades;
        f.apply();

        std::set<int> expected;

        // For example, 100 lies log10 (100 / 20) = 0.699 decades from the left, which is 139.8
        // pixels and rounds to column 140.
        for (auto v : c.lines)
            expected.insert (column (v));

        // The ends (20 and 20000) lie under the frame.
        EXPECT_EQ (f.gridColumns (50), expected) << c.maxDecades << " decades";
    }
}

TEST (PlotGrid, LinearGridIsAnchoredAtZeroOrAtTheMinimum)
{
    struct Case
    {
        // Each range is 2 wide over 400 pixels, so a unit is 200 pixels. From -0.9, the line at
        // -0.5 falls on 0.4 * 200 = 80 when anchored at zero; anchored at the minimum, the first
        // visible line is -0.4, on column 100.
        double xMin, xMax, step;
        bool fromZero;
        std::set<int> columns;
    };

    // 401 pixels wide; the frame covers columns 0 and 400.
    const Case cases[] = {
        { -1.0, 1.0, 0.5, true, { 100, 200, 300 } },
        { -0.9, 1.1, 0.5, true, { 80, 180, 280, 380 } }, // -0.5, 0, 0.5, 1
        { -0.9, 1.1, 0.5, false, { 100, 200, 300 } }, // -0.4, 0.1, 0.6 (-0.9 and 1.1 under the frame)
    };

    for (const auto& c : cases)
    {
        PlotFixture f (401, 60);
        f.settings.showGrid = true;
        f.settings.xMin = c.xMin;
        f.settings.xMax = c.xMax;
        f.settings.xGridStep = c.step;
        f.settings.xGridFromZero = c.fromZero;
        f.settings.yGridStep = 0.0;
        f.apply();

        EXPECT_EQ (f.gridColumns (30), c.columns) << c.xMin << " to " << c.xMax << (c.fromZero ? " from zero" : " from the minimum");
    }
}

TEST (PlotAxisNumbers, LogarithmicYNumbersAreCentredWithAGridAndRightAlignedWithout)
{
    struct Case
    {
        bool logY, grid;
        double value;
        bool centred;
    };

    // y from 1 to 1000 (log) or 0 to 1000 (linear) over a 301-row plot area
    // 20 rows down; the numbers' boxes span x 0 to 40 (46 less a gap of 6).
    const Case cases[] = {
        { true, true, 10.0, true },
        { true, false, 1000.0, false }, // without a grid only the ends are written
        { false, true, 500.0, false },
    };

    for (const auto& c : cases)
    {
        PlotFixture f (300, 321);
        auto layout = f.plot.getPlotLayout();
        // The number for the top end is centred on the first row of the plot area. The gap keeps
        // its upper half inside the image, where the search below can find it.
        layout.topGap = 20.0f;
        f.plot.setPlotLayout (layout);
        f.settings.logY = c.logY;
        f.settings.yMin = c.logY ? 1.0 : 0.0;
        f.settings.yMax = 1000.0;
        f.settings.yGridStep = 250.0;
        f.settings.showGrid = c.grid;
        f.settings.showYNumbers = true;
        f.apply();

        // The log axis covers three decades, so 10 lies a third of the way up: row 20 + 200 = 220.
        // On the linear axis 500 lies half-way, on row 170.
        const auto fraction = c.logY ? std::log10 (c.value) / 3.0 : c.value / 1000.0;
        const auto row = 20 + (int) std::floor ((1.0 - fraction) * 300.0 + 0.5);
        const auto image = renderComponent (f.plot);

        // Starting values outside the strip make the first text pixel replace both; a right edge
        // still at -1 means that no text was found.
        int left = 1000, right = -1;

        for (int y = row - 8; y <= row + 8; ++y)
        {
            for (int x = 0; x < 46; ++x)
            {
                if (isText (image.getPixelAt (x, y)))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
            }
        }

        SCOPED_TRACE (juce::String (c.logY ? "log " : "linear ") + (c.grid ? "with grid, " : "without grid, ") + juce::String (c.value));
        ASSERT_GE (right, 0) << "no number drawn";

        // The middle of a box from 0 to 40 is 20, and its last column is 39. The tolerances allow
        // for the blank space around glyphs.
        if (c.centred)
            EXPECT_NEAR ((left + right) / 2.0, 20.0, 1.5);
        else
            EXPECT_NEAR (right, 39, 1);
    }
}

TEST (PlotCurves, NonPositiveValuesOnALogAxisFallOffTheBottom)
{
    PlotFixture f (201, 101);
    f.settings.logY = true;
    f.settings.yMin = 0.001;
    f.settings.yMax = 1.0;
    f.apply();

    // 0.1 sits a third from the top; the middle point is 0 (and then -1).
    for (auto low : { 0.0f, -1.0f })
    {
        f.setCurve ({ 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }, { 0.1f, 0.1f, low, 0.1f, 0.1f });
        const auto image = renderComponent (f.plot);

        // The neighbours of the low point are at columns 50 and 150 and the point itself at 100,
        // so the dip has to cross the last rows between columns 60 and 140.
        EXPECT_TRUE (f.curveIn (image, { 60, 95, 81, 5 })) << low << ": the line reaches the bottom";
        EXPECT_FALSE (f.curveIn (image, { 1, 1, 199, 25 })) << low << ": nothing above the curve's level";
    }
}

TEST (PlotCurves, NanBreaksTheLineAndInfinityLeavesTheTop)
{
    PlotFixture f (201, 101);
    std::vector<float> x, y;

    for (int i = 0; i <= 10; ++i)
    {
        x.push_back ((float) i * 0.1f);
        y.push_back (0.5f);
    }

    y[3] = std::numeric_limits<float>::quiet_NaN();
    // Points are 20 pixels apart, which puts the NaN at column 60 and the infinity at column 160,
    // far enough apart not to affect each other's search areas.
    y[8] = std::numeric_limits<float>::infinity();
    f.setCurve (x, y);
    const auto image = renderComponent (f.plot);

    EXPECT_TRUE (f.curveIn (image, { 30, 48, 10, 5 }));
    // The search covers columns 44 to 75, between the finite neighbours at 40 and 80. Both
    // segments touching the NaN must be missing, and the 4 pixels at each side leave room for the
    // line ends.
    EXPECT_FALSE (f.curveIn (image, { 44, 40, 32, 20 })) << "no line through the NaN at x = 60";
    EXPECT_TRUE (f.curveIn (image, { 135, 1, 50, 5 })) << "towards +inf the line climbs out of the top";
}

TEST (PlotCurves, LogAxisWithAZeroMinimumDrawsFrameAndTextOnly)
{
    PlotFixture f (300, 200);
    f.settings.title = "Title";
    f.settings.logX = true;
    f.settings.xMin = 0.0;
    f.settings.xMax = 100.0;
    f.settings.showGrid = true;
    f.settings.showXNumbers = true;
    // This step would give horizontal lines on the valid y axis, so finding no grid at all shows
    // that a bad x axis stops those too.
    f.settings.yGridStep = 0.1;
    f.apply();

    auto layout = f.plot.getPlotLayout();
    layout.titleHeight = 30.0f;
    f.plot.setPlotLayout (layout);
    // The points themselves are valid on a log axis; the curve is absent because of the axis
    // minimum of zero, not because of its data.
    f.setCurve ({ 1.0f, 100.0f }, { 0.0f, 1.0f });

    const auto image = renderComponent (f.plot);
    // Read after the layout change, because the title height moves the plot area.
    const auto area = f.plot.getPlotArea();

    bool titleDrawn = false, numbersDrawn = false, marks = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            titleDrawn = titleDrawn || (y < 30 && isText (p));
            numbersDrawn = numbersDrawn || (y >= area.getBottom() && isText (p));
            marks = marks || isGrid (p) || isCurve (p);
        }
    }

    EXPECT_TRUE (titleDrawn);
    EXPECT_FALSE (numbersDrawn);
    EXPECT_FALSE (marks) << "no grid and no curve";
    EXPECT_TRUE (pixelIs (image, area.getX(), area.getCentreY(), frame));
    EXPECT_TRUE (pixelIs (image, area.getCentreX(), area.getCentreY(), background));
}

TEST (PlotCurves, DensePointSkippingDropsPointsWithinAPixel)
{
    PlotFixture f (101, 101);
    std::vector<float> x, y;

    for (int i = 0; i < 10000; ++i)
    {
        x.push_back ((float) i / 9999.0f);
        // About 100 points share each pixel column. The single spike at index 5001 lands at x =
        // 50.02, within a pixel of its flat neighbours, so skipping drops it and drawing every
        // point shows it.
        y.push_back (i == 5001 ? 1.0f : 0.0f);
    }

    f.setCurve (x, y);

    for (auto skip : { false, true })
    {
        f.plot.setSkipDensePoints (skip);
        const auto image = renderComponent (f.plot);
        EXPECT_EQ (f.curveIn (image, { 45, 1, 11, 20 }), ! skip) << (skip ? "skipping" : "every point");
    }
}

TEST (PlotCurves, MarkersTakeTheirShapes)
{
    struct Case
    {
        int style;
        // Three probes are enough to separate the four shapes, as no two rows of the table agree
        // in all of them.
        bool side, diagonal, outerCorner;
    };

    // A 7-pixel marker at (50.5, 50.5): side = 2 pixels right, diagonal = 2
    // right and 2 down, outer corner = 3 right and 3 down.
    const Case cases[] = {
        { 1, true, true, true }, // filled square
        { 2, true, false, false }, // plus
        { 3, false, true, true }, // cross
        { 4, true, true, false }, // filled circle
    };

    for (const auto& c : cases)
    {
        PlotFixture f (101, 101);
        f.settings.lineStyle = 0;
        f.settings.markerStyle = c.style;
        f.apply();
        f.setCurve ({ 0.5f }, { 0.5f });

        const auto image = renderComponent (f.plot);
        EXPECT_TRUE (isCurve (image.getPixelAt (50, 50))) << "style " << c.style;
        EXPECT_EQ (isCurve (image.getPixelAt (52, 50)), c.side) << "style " << c.style;
        EXPECT_EQ (isCurve (image.getPixelAt (52, 52)), c.diagonal) << "style " << c.style;
        // This corner alone tells the circle from the square: its pixel centre is 4.24 pixels from
        // the middle, beyond the radius of 3.5, whereas the diagonal probe at 2.83 is inside.
        EXPECT_EQ (isCurve (image.getPixelAt (53, 53)), c.outerCorner) << "style " << c.style;
    }
}

TEST (PlotCurves, DashedLinesAlternateFourPixelsOnAndOff)
{
    PlotFixture f (201, 21);
    f.settings.lineStyle = 2;
    f.apply();
    f.setCurve ({ 0.0f, 1.0f }, { 0.5f, 0.5f });

    const auto image = renderComponent (f.plot);
    int on = 0, runs = 0;
    bool previous = false;

    // The line's ends are left out. The 160 columns hold twenty periods of 8 pixels, though a dash
    // cut by the window's edge can shift the count by one.
    for (int x = 20; x < 180; ++x)
    {
        const auto now = isCurve (image.getPixelAt (x, 10));
        on += now ? 1 : 0;
        // A run is counted where the colour starts, so a solid line would give 1 run and a line of
        // dots far too few lit pixels.
        runs += now && ! previous ? 1 : 0;
        previous = now;
    }

    // Twenty dashes of 4 pixels (and their round caps) over 160 pixels.
    EXPECT_NEAR (runs, 20, 1);
    // Twenty dashes without caps would light 80 columns; the bounds allow for caps and smoothing
    // but rule out a solid line's 160.
    EXPECT_GT (on, 60);
    EXPECT_LT (on, 110);
}

TEST (PlotLegend, CentreLeftBoxSitsAtTheMarginAndHoldsARowPerLabel)
{
    PlotFixture f (300, 201);
    // Three labels go with a single curve below, so the expected box height follows the labels and
    // not the curves.
    f.settings.legendLabels = { "one", "two", "three" };
    f.settings.legendPosition = 6;
    f.apply();
    f.setCurve ({ 0.0f, 1.0f }, { 0.0f, 0.0f });

    const auto image = renderComponent (f.plot);
    const auto layout = f.plot.getPlotLayout();
    const auto rowHeight = juce::roundToInt (layout.legendFontHeight) + 6;
    const auto left = juce::roundToInt (layout.legendMarginX);

    int top = -1, bottom = -1;

    // Rows 0 and 200 belong to the plot's own frame, which has the same colour as the box's
    // outline, so the search leaves them out.
    for (int y = 1; y < 200; ++y)
    {
        if (pixelIs (image, left, y, frame, 40))
        {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }

    // Both ends are lit rows, hence the extra one. The plot spans rows 0 to 200, so the box's
    // middle is expected at 100.
    EXPECT_EQ (bottom - top + 1, 3 * rowHeight);
    EXPECT_NEAR ((top + bottom) / 2.0, 100.0, 1.0);
    EXPECT_FALSE (pixelIs (image, left - 2, 100, frame, 40));
}
