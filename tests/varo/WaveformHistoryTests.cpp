/*
 * Checks how WaveformHistoryComponent folds a stream of samples into minimum and maximum columns,
 * and where it paints them. The fixture sets the samples per column and the window length; a test
 * pushes samples, calls processPending, and only then reads columns or renders an image. Column 0
 * is the oldest in the window and the highest index the newest. Column values are compared
 * exactly, since the inputs are small integers that a float holds without rounding.
 */
#include "varo/visualisation/WaveformHistoryComponent.h"

#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <vector>

using juce::varo::WaveformHistoryComponent;

namespace
{
/** A history of `columns` columns, prepared on a component of the given size. */
struct HistoryFixture
{
    HistoryFixture (int traces, float samplesPerColumn, int columns, int width = 100, int height = 100, bool filled = true)
        : history (traces, samplesPerColumn, filled, juce::Colours::white)
    {
        // The settings are read, edited and stored whole, so fields other than the window length
        // keep the component's own values.
        auto s = history.getSettings();
        s.inputLength = columns;
        history.setSettings (s);
        prepareVisualiser (history, width, height);
    }

    void push (const std::vector<float>& samples, int trace = 0)
    {
        juce::AudioBuffer<float> b (1, (int) samples.size());

        for (size_t i = 0; i < samples.size(); ++i)
            b.setSample (0, (int) i, samples[i]);

        history.pushSamples (blockOf (b), trace, 1.0f);
    }

    static std::vector<float> ramp (int n)
    {
        std::vector<float> r ((size_t) n);

        for (int i = 0; i < n; ++i)
            r[(size_t) i] = (float) i;

        return r;
    }

    bool paintedRow (const juce::Image& image, int y) const
    {
        // One pixel more than half opaque is enough, so the faint fringe of an antialiased edge
        // does not count as paint.
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
                return true;

        return false;
    }

    WaveformHistoryComponent history;
};
} // namespace

TEST (WaveformHistoryColumns, FractionalColumnsCarryTheirCountdown)
{
    // Samples 1 ... 10, then 11: with 2.5 samples a column the first block
    // completes {1}, {2 3 4}, {5 6} and {7 8 9}; 10 waits for the next block.
    HistoryFixture f (1, 2.5f, 8);
    auto samples = HistoryFixture::ramp (11);

    // Starting at 1 keeps the first sample distinct from the 0 that unwritten columns report.
    for (auto& x : samples)
        x += 1.0f;

    f.push (std::vector<float> (samples.begin(), samples.begin() + 10));
    f.history.processPending();
    EXPECT_EQ (f.history.getColumnMaximum (0, 7), 9.0f);

    // Columns end at 1, 3.5, 6, 8.5 and 11, rounded up to whole samples: 1, 4, 6, 9 and 11. So 11
    // closes the column that 10 opened, and a minimum of 10 there shows that the partial column
    // outlived its block.
    f.push ({ samples.back() });
    f.history.processPending();

    // Oldest first; the window's first three columns were never written.
    const std::pair<float, float> expected[] = { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 1, 1 }, { 2, 4 }, { 5, 6 }, { 7, 9 }, { 10, 11 } };

    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (f.history.getColumnMinimum (0, k), expected[k].first) << k;
        EXPECT_EQ (f.history.getColumnMaximum (0, k), expected[k].second) << k;
    }
}

TEST (WaveformHistoryColumns, ColumnsShorterThanASampleHoldThatSample)
{
    // Half a sample a column: 3 completes one column, -2 completes two.
    HistoryFixture f (1, 0.5f, 3);
    f.push ({ 3.0f, -2.0f });
    f.history.processPending();

    const std::pair<float, float> expected[] = { { 3, 3 }, { -2, -2 }, { -2, -2 } };

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (f.history.getColumnMinimum (0, k), expected[k].first) << k;
        EXPECT_EQ (f.history.getColumnMaximum (0, k), expected[k].second) << k;
    }
}

TEST (WaveformHistoryColumns, ABlockCompletingMoreColumnsThanFitWritesWhatFits)
{
    // Window 4: a ring of 32 columns, at most 27 a push.
    HistoryFixture f (1, 1.0f, 4);
    f.push (HistoryFixture::ramp (100));
    f.history.processPending();

    // The ramp starts at 0, so the 27 columns that fit hold 0 to 26, and the window shows the last
    // four, 23 to 26.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (f.history.getColumnMaximum (0, k), (float) (23 + k)) << k;
}

TEST (WaveformHistoryDrawing, AFullScaleSineFillsEachBandAndNoMore)
{
    struct Case
    {
        int traces, height;
        bool filled;
        std::vector<int> painted, empty;
    };

    // Two traces in 201 rows get 100 rows each, 0 to 99 and 100 to 199, which leaves row 200
    // blank. The outline case does not check row 50, because a sine crosses the centre between its
    // extremes.
    const Case cases[] = {
        { 1, 101, true, { 0, 50, 100 }, {} },
        { 1, 101, false, { 0, 100 }, {} }, // outlines
        { 2, 201, true, { 0, 99, 100, 199 }, { 200 } },
    };

    for (const auto& c : cases)
    {
        HistoryFixture f (c.traces, 16.0f, 50, 120, c.height, c.filled);
        // 960 samples make 60 columns of 16, more than the window of 50, so no unwritten column is
        // in view.
        auto sine = makeSine (187.5, 1.0f, 16 * 60, 48000.0); // 16 samples a quarter period

        for (int t = 0; t < c.traces; ++t)
            f.history.pushSamples (blockOf (sine), t, 1.0f);

        f.history.processPending();
        const auto image = renderComponent (f.history);

        for (auto y : c.painted)
            EXPECT_TRUE (f.paintedRow (image, y)) << c.traces << " traces, row " << y;

        for (auto y : c.empty)
            EXPECT_FALSE (f.paintedRow (image, y)) << c.traces << " traces, row " << y;
    }
}

TEST (WaveformHistoryDrawing, AOneColumnWindowSitsAtTheRightEdge)
{
    HistoryFixture f (1, 4.0f, 1, 50, 50);
    f.push ({ 1.0f, -1.0f, 0.5f, 0.0f });
    f.history.processPending();
    // The pixel checks below mean something only if the window really is one column long, so stop
    // here otherwise.
    ASSERT_EQ (f.history.getNumColumns(), 1);

    const auto image = renderComponent (f.history);
    EXPECT_GT (image.getPixelAt (47, 10).getAlpha(), 128);
    EXPECT_EQ (image.getPixelAt (2, 10).getAlpha(), 0);
}
