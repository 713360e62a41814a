#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
namespace varo
{
    /** Curves y(x) over a shared x vector in a framed plot area: title, axis
        labels and numbers, linear or logarithmic axes, grid lines with ticks,
        markers and a legend.

        Data and settings may be replaced from any thread but the audio
        thread (the setters copy, so they allocate): each takes its lock and
        posts an asynchronous repaint; paint() works on copies taken under
        the locks and never holds both at once. Painting is the message
        thread's.

        Off-scale values: a NaN breaks the line; an infinity is drawn far past
        the matching edge; on a logarithmic axis a zero or negative value
        (minus infinity on that axis) is drawn below the bottom (or left of
        the left edge), never at the top. At most maxGridLines grid lines or
        numbers are drawn per axis, whatever the step. Y numbers are
        right-aligned against the plot, except the decades of a logarithmic
        grid, which are centred in their strip.

        Defaults: a dark plot (light text on near-black) with a 10-colour
        palette, 0 to 1 on both axes with grid steps of 0.1 anchored at zero,
        solid lines, no markers. With no curve colours, curves and legend rows
        use the text colour.
    */
    class PlotComponent : public juce::Component,
                          public juce::AsyncUpdater
    {
    public:
        struct PlotSettings
        {
            juce::String title, xLabel, yLabel;
            /** One legend row per entry; no legend when empty. */
            juce::StringArray legendLabels;
            /** 0 bottom right, 1 bottom left, 2 top right, 3 top left, 4 top
                centre, 5 bottom centre, 6 centre left, 7 centre right, 8 and
                above centre.
            */
            int legendPosition = 0;
            double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
            bool logX = false, logY = false, showGrid = true;
            /** Spacing of linear grid lines and numbers; no grid on that axis when not positive. */
            double xGridStep = 0.1, yGridStep = 0.1;
            /** Linear grids anchored at 0 (when the range holds 0) rather than at the minimum. */
            bool xGridFromZero = true, yGridFromZero = true;
            /** Log grids draw 1 ... 9 x each decade up to this many decades, else decades only. */
            double maxDecadesForMinorGrid = 3.0;
            bool showXNumbers = true, showYNumbers = true, rotateYNumbers = false;
            /** Reserve the label and number strips but draw only title, background and frame. */
            bool frameOnly = false;
            /** 0 no line, 1 solid, 2 dashed. */
            juce::uint8 lineStyle = 1;
            /** 0 none, 1 filled square, 2 plus, 3 cross, 4 filled circle. */
            int markerStyle = 0;
        };

        struct PlotColours
        {
            juce::Colour backgroundColour { 0xff15171c };
            juce::Colour frameColour { 0xff5b626e };
            /** Curve and legend row i use entry i modulo the count. */
            juce::Array<juce::Colour> curveColours { juce::Colour (0xff4fc3f7), juce::Colour (0xffffb74d), juce::Colour (0xff81c784), juce::Colour (0xffe57373), juce::Colour (0xffba68c8), juce::Colour (0xfffff176), juce::Colour (0xff4db6ac), juce::Colour (0xfff06292), juce::Colour (0xffbcaaa4), juce::Colour (0xff90a4ae) };
            juce::Colour gridColour { 0xff2a2f38 };
            juce::Colour tickColour { 0xff8b929d };
            juce::Colour textColour { 0xffd8dce2 };
        };

        /** Sizes in pixels; those that cut strips are rounded to whole pixels. */
        struct PlotLayout
        {
            float marginLeft = 8.0f, marginRight = 14.0f, marginTop = 6.0f, marginBottom = 6.0f;
            float tickLength = 4.0f;
            float titleFontHeight = 17.0f, titleHeight = 28.0f;
            /** Used instead of the title strip when there is no title. */
            float topGap = 10.0f;
            float labelFontHeight = 14.0f, xLabelHeight = 22.0f, yLabelWidth = 22.0f;
            float numbersFontHeight = 12.0f, xNumbersHeight = 18.0f, yNumbersWidth = 46.0f;
            /** Width of one number's box. */
            float numberWidth = 64.0f;
            /** Space between right-aligned y numbers and the plot area. */
            float yNumbersGap = 6.0f;
            float legendFontHeight = 13.0f, legendMarginX = 10.0f, legendMarginY = 10.0f;
            /** Width of the sample column of a legend row, and the inset of its line at both ends. */
            float legendSampleWidth = 36.0f, legendSampleInset = 6.0f;
            float markerSize = 5.0f;
            /** Base font; every text uses a copy with its own height. */
            juce::Font font;
        };

        static constexpr int maxGridLines = 1000;

        PlotComponent();
        ~PlotComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override {}
        void handleAsyncUpdate() override { repaint(); }

        /** Replaces the data: numPoints is the length of x, numCurves the
            number of y arrays; missing values of a shorter curve read 0.
        */
        void setData (const juce::Array<float>& x, const juce::Array<juce::Array<float>>& y);
        /** Only points at least one pixel left or right of the last drawn one are used. */
        void setSkipDensePoints (bool shouldSkip);
        void setPlotSettings (const PlotSettings& newSettings);
        void setPlotColours (const PlotColours& newColours);
        void setPlotLayout (const PlotLayout& newLayout);

        PlotSettings getPlotSettings() const;
        PlotColours getPlotColours() const;
        PlotLayout getPlotLayout() const;

        void drawTitle (juce::Graphics& g, juce::Rectangle<int> strip);
        void drawXLabel (juce::Graphics& g, juce::Rectangle<int> strip);
        void drawYLabel (juce::Graphics& g, juce::Rectangle<int> strip);
        /** Number strips lie under or left of the plot area and span its width or height. */
        void drawXNumbers (juce::Graphics& g, juce::Rectangle<int> strip);
        void drawXNumbersLog (juce::Graphics& g, juce::Rectangle<int> strip);
        void drawYNumbers (juce::Graphics& g, juce::Rectangle<int> strip);
        void drawYNumbersLog (juce::Graphics& g, juce::Rectangle<int> strip);
        void drawVerticalGrid (juce::Graphics& g, juce::Rectangle<int> plotArea);
        void drawVerticalGridLog (juce::Graphics& g, juce::Rectangle<int> plotArea);
        void drawHorizontalGrid (juce::Graphics& g, juce::Rectangle<int> plotArea);
        void drawHorizontalGridLog (juce::Graphics& g, juce::Rectangle<int> plotArea);
        void drawCurves (juce::Graphics& g, juce::Rectangle<int> plotArea);
        void drawLegend (juce::Graphics& g, juce::Rectangle<int> plotArea);

        /** The text of an axis number: integers plainly, rounding noise
            against the range as "0", tiny values in exponent form, others
            with up to six decimals.
        */
        static juce::String formatAxisNumber (double value, double range);

        /** The plot area paint() would use for the current settings and size. */
        juce::Rectangle<int> getPlotArea() const;

    private:
        struct Strips;
        Strips layOut (const PlotSettings& s, const PlotLayout& l) const;

        juce::CriticalSection plotLock;
        juce::CriticalSection dataLock;
        PlotSettings plotSettings;
        PlotColours plotColours;
        PlotLayout plotLayout;
        juce::Array<float> xValues;
        juce::Array<juce::Array<float>> yValues;
        int numPoints = 0;
        int numCurves = 0;
        bool skipDensePoints = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotComponent)
    };
} // namespace varo
} // namespace juce
