#include "varo/visualisation/SpectrogramComponent.h"

#include "support/ImageCoverage.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouseEvent.h"
#include "support/VisualiserHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using juce::varo::SpectrogramComponent;

namespace
{
/** Frames of one constant magnitude each, 513 bins (a 1024-point transform). */
juce::AudioBuffer<float> framesOf (const std::vector<float>& magnitudes)
{
    juce::AudioBuffer<float> b ((int) magnitudes.size(), 513);

    for (int f = 0; f < b.getNumChannels(); ++f)
        juce::FloatVectorOperations::fill (b.getWritePointer (f), magnitudes[(size_t) f], 513);

    return b;
}

juce::ColourGradient greyScale()
{
    juce::ColourGradient g;
    g.addColour (0.0, juce::Colours::black);
    g.addColour (1.0, juce::Colours::white);
    return g;
}

/** Without texts the image area is (40, 20, width - 130, height - 60). */
struct ViewFixture
{
    ViewFixture (int width, int height, const std::vector<float>& magnitudes, double minDb = -120.0, double maxDb = 0.0)
    {
        view.setBounds (0, 0, width, height);
        view.setLevelAxis (minDb, maxDb, 20.0);
        view.setFrequencyAxis (0.0, 24000.0, 2000.0);
        view.setSpectrogram (framesOf (magnitudes), 48000.0, 1024);
    }

    void hover (juce::Point<int> p) { view.mouseMove (makeMouseMoveEvent (view, p.toFloat())); }

    SpectrogramComponent view;
};
} // namespace

TEST (SpectrogramImage, LevelsTakeTheirColourOnceNotDoubled)
{
    struct Case
    {
        float magnitude;
        int grey; // position (dB + 120) / 120 on a black-to-white scale
    };

    const Case cases[] = { { 1.0f, 255 }, { 0.1f, 213 }, { 0.001f, 128 }, { 0.0f, 43 } }; // 0, -20, -60 and -100 dB (the floor)

    for (const auto& c : cases)
    {
        ViewFixture f (230, 160, { c.magnitude });
        f.view.setColourScale (greyScale());
        const auto image = f.view.getImage();
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 100);
        EXPECT_EQ (image.getHeight(), 100);
        EXPECT_NEAR (image.getPixelAt (50, 50).getRed(), c.grey, 2) << c.magnitude;
    }
}

TEST (SpectrogramImage, EachRowShowsTheBinOfItsFrequency)
{
    // 0 to 24 kHz over 100 rows, 513 bins: the row r up from the bottom shows
    // bin round (r / 99 x 512). Only bin 481 is loud, and only row 93 (6 from
    // the top) shows it: 480.97 rounds up; rows 92 and 94 show bins 476 and 486.
    ViewFixture f (230, 160, { 0.001f });
    juce::AudioBuffer<float> frame (1, 513);
    juce::FloatVectorOperations::fill (frame.getWritePointer (0), 0.001f, 513);
    frame.setSample (0, 481, 1.0f);
    f.view.setColourScale (greyScale());
    f.view.setSpectrogram (frame, 48000.0, 1024);

    const auto image = f.view.getImage();
    ASSERT_EQ (image.getHeight(), 100);

    for (auto [y, grey] : { std::pair<int, int> { 5, 128 }, { 6, 255 }, { 7, 128 }, { 93, 128 } })
        EXPECT_NEAR (image.getPixelAt (50, y).getRed(), grey, 2) << "row " << y << " from the top";
}

TEST (SpectrogramImage, ColumnsBetweenFramesBlendWithInterpolationOnly)
{
    struct Case
    {
        bool interpolate;
        int column, grey;
    };

    // Frame 0 at 0 dB, frame 1 at -60 dB, an image 101 pixels wide.
    const Case cases[] = {
        { true, 50, 242 }, // half and half: 0.5005, -6.0 dB
        { false, 50, 255 }, // frame 0
        { true, 100, 128 }, // the last column is the last frame
        { false, 100, 128 },
        { true, 0, 255 },
    };

    for (const auto& c : cases)
    {
        ViewFixture f (231, 160, { 1.0f, 0.001f });
        f.view.setColourScale (greyScale());
        f.view.setInterpolateFrames (c.interpolate);
        EXPECT_NEAR (f.view.getImage().getPixelAt (c.column, 50).getRed(), c.grey, 2) << c.column << (c.interpolate ? " blended" : "");
    }
}

TEST (SpectrogramImage, EmptyDataLeavesTheImageAsItWas)
{
    SpectrogramComponent view;
    view.setBounds (0, 0, 230, 160);
    view.setSpectrogram (juce::AudioBuffer<float>(), 48000.0, 1024);
    EXPECT_FALSE (view.getImage().isValid());

    const auto outline = renderComponent (view);
    EXPECT_TRUE (pixelIs (outline, 40, 70, juce::Colours::black));
    EXPECT_EQ (outline.getPixelAt (90, 70).getAlpha(), 0);

    view.setColourScale (greyScale());
    view.setSpectrogram (framesOf ({ 0.1f }), 48000.0, 1024);
    const auto before = view.getImage();
    view.setSpectrogram (juce::AudioBuffer<float>(), 48000.0, 1024);
    EXPECT_EQ (view.getImage().getPixelAt (50, 50), before.getPixelAt (50, 50));
}

TEST (SpectrogramHover, ColourBarAndHoverReadTheLevelOfTheData)
{
    // -30 dB on the default scale from -100 to 0 dB: position 0.7.
    ViewFixture f (330, 260, { 0.0316228f }, -100.0, 0.0);
    const auto area = f.view.getImageArea();
    const auto bar = f.view.getColourBarArea();
    ASSERT_EQ (area, juce::Rectangle<int> (40, 20, 200, 200));

    f.hover (area.getCentre());
    EXPECT_NEAR (f.view.getHoveredDb(), -30.0, 0.5);

    // The bar's row for -30 dB shows the colour the image uses for it.
    const auto image = renderComponent (f.view);
    const auto row = bar.getBottom() - juce::roundToInt (0.7 * bar.getHeight());
    const auto dataColour = image.getPixelAt (area.getCentreX(), area.getCentreY());
    EXPECT_TRUE (pixelIs (image, bar.getCentreX(), row, dataColour, 6))
        << image.getPixelAt (bar.getCentreX(), row).toDisplayString (true) << " against " << dataColour.toDisplayString (true);
}

TEST (SpectrogramHover, LeavingTheImageReadsMinus300)
{
    ViewFixture f (330, 260, { 0.1f });
    const auto area = f.view.getImageArea();

    f.hover (area.getCentre());
    ASSERT_GT (f.view.getHoveredDb(), -100.0);

    for (auto outside : { juce::Point<int> (10, 10), area.getBottomRight(), juce::Point<int> (area.getRight() + 30, area.getCentreY()) })
    {
        f.hover (area.getCentre());
        f.hover (outside);
        EXPECT_EQ (f.view.getHoveredDb(), -300.0) << outside.toString();
    }

    f.hover (area.getCentre());
    f.view.mouseExit (makeMouseMoveEvent (f.view));
    EXPECT_EQ (f.view.getHoveredDb(), -300.0);
}

TEST (SpectrogramHover, NeverWaitsForAnImageBeingRebuiltOnAnotherThread)
{
    // A big image takes a good fraction of a second to rebuild.
    ViewFixture f (3000, 2000, { 0.1f, 0.01f });
    const auto centre = f.view.getImageArea().getCentre();

    std::atomic<bool> started { false }, finished { false };
    std::thread owner ([&]
                       {
                           started.store (true);
                           f.view.updateImage();
                           finished.store (true); });

    while (! started.load())
        std::this_thread::yield();

    // Long enough for the rebuild to hold the lock, far shorter than the rebuild.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    f.hover (centre);
    const auto returnedDuringRebuild = ! finished.load();
    owner.join();

    EXPECT_TRUE (returnedDuringRebuild) << "the hover waited for the rebuild";
}

TEST (SpectrogramThreads, DataFilledOnAnotherThreadIsRepainted)
{
    struct CountingView : SpectrogramComponent
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            SpectrogramComponent::paint (g);
        }

        int paints = 0;
    };

    CountingView view;
    view.setBounds (0, 0, 230, 160);
    view.addToDesktop (0);
    view.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return view.paints > 0; }));

    // Let the window settle, so that a later paint answers the new data only.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const auto before = view.paints;

    std::thread owner ([&]
                       { view.setSpectrogram (framesOf ({ 0.1f }), 48000.0, 1024); });
    owner.join();

    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      { return view.paints > before; }));
    view.removeFromDesktop();
}
