/*
 * Pins down the colours, fonts, popup options and pixels of the look-and-feel classes without
 * opening a window. The drawing tests render into transparent ARGB images and then probe single
 * pixels or small regions, so an untouched pixel reads as alpha 0 and a painted one must match its
 * colour. Menu backgrounds and items are drawn by calling the look directly, buttons and combo
 * boxes through a component that has the look set. The rotary tests share one square geometry,
 * whose helper turns a radius and a slider angle into the point to probe.
 */
#include "plugin/editor/StillhavenAltLookAndFeel.h"
#include "plugin/editor/StillhavenLookAndFeel.h"
#include "plugin/editor/StillhavenLookAndFeelLight.h"

#include "support/ImageCoverage.h"

#include <gtest/gtest.h>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The last argument clears the image. The tests rely on that, since they read alpha 0 as proof
// that nothing was drawn there.
juce::Image blank (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

// Paints a component with its children into an image of the component's own size, so its bounds
// must be set first.
juce::Image snapshot (juce::Component& component)
{
    auto image = blank (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** The strongest alpha in the 3 x 3 pixels around a point. */
int inkAround (const juce::Image& image, juce::Point<float> p)
{
    int strongest = 0;

    // Truncating the point to whole pixels can miss an antialiased edge by one, so the neighbours
    // count too. A result of 0 means all nine pixels are empty, while a high one needs just a
    // single strong pixel.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            strongest = juce::jmax (strongest, (int) image.getPixelAt ((int) p.x + dx, (int) p.y + dy).getAlpha());

    return strongest;
}
} // namespace

TEST (StillhavenLookAndFeel, HasTheProductsColours)
{
    const struct
    {
        int id;
        juce::uint32 argb;
    } expected[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff141414 },
        { juce::ComboBox::backgroundColourId, 0xff141414 },
        { juce::TextButton::buttonColourId, 0xff141414 },
        { juce::TextButton::buttonOnColourId, 0xff222222 },
        { juce::ComboBox::outlineColourId, 0xff353535 },
        { juce::PopupMenu::backgroundColourId, 0xff141414 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff050505 },
    };

    StillhavenLookAndFeel look;

    for (const auto& e : expected)
    {
        // Checked apart from the value because findColour falls back to black for an id that was
        // not set, which would show up only as a puzzling colour mismatch.
        EXPECT_TRUE (look.isColourSpecified (e.id)) << std::hex << e.id;
        EXPECT_EQ (look.findColour (e.id).getARGB(), e.argb) << std::hex << e.id;
    }
}

TEST (StillhavenLookAndFeel, FontsFollowBoxHeightAndScale)
{
    StillhavenLookAndFeel dark;
    StillhavenLookAndFeelLight light;

    for (auto* look : std::initializer_list<juce::LookAndFeel*> { &dark, &light })
    {
        // The expected heights are 0.6 of the box height, capped at 16 times the scale: 20 gives
        // 12, 26 gives 15.6, 40 would give 24 but stops at 16, and at scale 0.5 it stops at 8.
        const struct
        {
            int boxHeight;
            float scale, fontHeight;
        } cases[] = { { 20, 1.0f, 12.0f }, { 40, 1.0f, 16.0f }, { 26, 1.0f, 15.6f }, { 40, 0.5f, 8.0f } };

        for (const auto& c : cases)
        {
            // Both looks get the scale because the loop variable is a plain LookAndFeel pointer,
            // which has no such member.
            dark.scale = light.scale = c.scale;
            juce::ComboBox box;
            box.setSize (100, c.boxHeight);
            EXPECT_FLOAT_EQ (look->getComboBoxFont (box).getHeight(), c.fontHeight) << c.boxHeight << " " << c.scale;
            EXPECT_FLOAT_EQ (look->getPopupMenuFont().getHeight(), 16.0f * c.scale);
            EXPECT_FALSE (look->getPopupMenuFont().isBold());
        }
    }

    // The light look keeps its base's colours.
    EXPECT_EQ (light.findColour (juce::PopupMenu::backgroundColourId), juce::LookAndFeel_V3().findColour (juce::PopupMenu::backgroundColourId));
}

// Id 3 is selected, yet the options must ask for item 1 to be visible and report no initial
// selection, so the popup opens at its top. The minimum width follows the box's 230 pixels, not
// the label's 200, and the label's height of 24 must not turn up as the item height, which stays
// 0.
TEST (StillhavenLookAndFeel, ComboPopupOpensAtTheFirstItemWithNothingSelected)
{
    StillhavenLookAndFeel look;
    juce::ComboBox box;
    box.setSize (230, 24);
    box.addItemList ({ "default preset", "one", "two" }, 1);
    box.setSelectedId (3, juce::dontSendNotification);
    juce::Label label;
    label.setSize (200, 24);

    const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 1);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
    EXPECT_EQ (options.getMinimumWidth(), 230);
    EXPECT_EQ (options.getMaximumNumColumns(), 0);
    EXPECT_EQ (options.getStandardItemHeight(), 0);
}

TEST (StillhavenLookAndFeel, DrawsMenusButtonsAndComboBoxesInItsColours)
{
    StillhavenLookAndFeel look;
    const juce::Colour background { 0xff141414 }, on { 0xff222222 }, outline { 0xff353535 }, highlight { 0xff050505 };

    {
        auto image = blank (120, 80);
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 120, 80);

        // Edge to edge: no outline, no rounded corners.
        for (auto p : { juce::Point<int> (0, 0), { 119, 0 }, { 0, 79 }, { 119, 79 }, { 60, 40 } })
            EXPECT_TRUE (pixelIs (image, p.x, p.y, background)) << p.toString();
    }

    for (auto highlighted : { false, true })
    {
        auto image = blank (200, 24);
        juce::Graphics g (image);
        // The flags are, in order, separator, active, highlighted, ticked and submenu. An item
        // that is not highlighted must leave the pixel near its left edge untouched, so that the
        // menu background shows there.
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, highlighted, false, false, "Item", {}, nullptr, nullptr);

        if (highlighted)
            EXPECT_TRUE (pixelIs (image, 3, 12, highlight));
        else
            EXPECT_EQ (image.getPixelAt (3, 12).getAlpha(), 0);
    }

    for (auto toggled : { false, true })
    {
        juce::TextButton button;
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 100, 30);
        button.setToggleState (toggled, juce::dontSendNotification);
        const auto image = snapshot (button);
        // The button has no text, so its centre shows the bare fill.
        EXPECT_TRUE (pixelIs (image, 50, 15, toggled ? on : background)) << toggled;
        EXPECT_TRUE (pixelIs (image, 50, 0, outline)) << toggled;
        button.setLookAndFeel (nullptr);
    }

    {
        juce::ComboBox box;
        box.setLookAndFeel (&look);
        box.setBounds (0, 0, 200, 26);
        const auto image = snapshot (box);
        // Rows 0 and 25 are the first and last of the box's 26, so the outline has to reach both
        // edges.
        EXPECT_TRUE (pixelIs (image, 40, 13, background));
        EXPECT_TRUE (pixelIs (image, 100, 0, outline));
        EXPECT_TRUE (pixelIs (image, 100, 25, outline));
        box.setLookAndFeel (nullptr);
    }
}

namespace
{
struct RotaryRender
{
    static constexpr int size = 252;
    // Angles run clockwise from twelve o'clock, so 1.25 pi is the lower left and 2.75 pi, a full
    // turn past 0.75 pi, the lower right. The sweep is 1.5 pi, which puts position 0.3 at 1.25 pi
    // + 0.45 pi = 1.7 pi.
    static constexpr float start = 1.25f * pi, end = 2.75f * pi;

    // The drawing square of a 252-pixel slider at the origin: (1, 1, 250, 250).
    static constexpr float centre = 126.0f;

    // The position is handed over directly as a fraction from 0 to 1. The slider is there because
    // the method takes one, and its own value is left at the default.
    static juce::Image draw (StillhavenAltLookAndFeel& look, float position, int width = size, int height = size)
    {
        juce::Slider slider;
        auto image = blank (width, height);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, width, height, position, start, end, slider);
        return image;
    }

    /** A point at `radius` from the centre in the slider's angle convention
        (clockwise from twelve o'clock). */
    static juce::Point<float> at (float radius, float sliderAngle)
    {
        // Cosine is subtracted because y grows downwards: angle 0 gives the point straight above
        // the centre, and radius 100 at 1.25 pi gives about (55.3, 196.7).
        return { centre + radius * std::sin (sliderAngle), centre - radius * std::cos (sliderAngle) };
    }
};
} // namespace

TEST (StillhavenAltLookAndFeel, KnobPointerAndScallopsTurnTogether)
{
    StillhavenAltLookAndFeel look (false, false);
    constexpr float R = 126.0f;
    constexpr float pointerRadius = 100.0f; // midway along the pointer
    // This is 189 - 0.93 * (126 - 40.32), about 109.3. It lies outside pointerRadius, so the probe
    // for empty space at radius 100 does not meet a scallop.
    constexpr float scallopRadius = 1.5f * R - 0.93f * (R - 0.16f * 252.0f); // innermost point of each scallop

    // Seven scallops sit 2 pi / 7 apart, starting opposite the pointer, which therefore falls
    // midway between numbers 3 and 4, about 25.7 degrees from either. Adding the knob angle makes
    // the expected places turn with the pointer.
    const auto scallopAngle = [] (int i, float knobAngle)
    { return (float) i * 2.0f * pi / 7.0f - pi + knobAngle; };

    for (auto position : { 0.0f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (position);
        const auto image = RotaryRender::draw (look, position);
        const auto angle = RotaryRender::start + position * (RotaryRender::end - RotaryRender::start);

        EXPECT_TRUE (pixelIs (image, (int) RotaryRender::at (pointerRadius, angle).x, (int) RotaryRender::at (pointerRadius, angle).y, juce::Colours::black));

        // Nothing but the pointer at that radius: a quarter turn away is empty.
        EXPECT_EQ (inkAround (image, RotaryRender::at (pointerRadius, angle + 0.5f * pi)), 0);

        for (int i = 0; i < 7; ++i)
        {
            EXPECT_GT (inkAround (image, RotaryRender::at (scallopRadius, scallopAngle (i, angle))), 200) << i;

            // Where the scallops of the minimum were, away from the pointer, is empty.
            const auto old = scallopAngle (i, RotaryRender::start);
            // The remainder folds the difference into -pi to pi, so angles a full turn apart count
            // as equal. At position 0.3 the old place of scallop 5 is only about 0.02 pi from the
            // pointer, whose ink could spoil the probe, so it is skipped.
            const auto fromPointer = std::abs (std::remainder (old - angle, 2.0f * pi));

            // At position 0 the old places are still the current ones. At 0.3 the turn of 0.45 pi
            // is about 1.58 scallop spacings, so the old places fall almost midway between the new
            // scallops.
            if (position == 0.3f && fromPointer > 0.15f * pi)
                EXPECT_LT (inkAround (image, RotaryRender::at (scallopRadius, scallopAngle (i, RotaryRender::start))), 40) << i;
        }
    }

    // At the minimum the pointer stands at the start angle, not at the end.
    const auto minimum = RotaryRender::draw (look, 0.0f);
    EXPECT_EQ (inkAround (minimum, RotaryRender::at (pointerRadius, RotaryRender::end)), 0);
}

TEST (StillhavenAltLookAndFeel, NutLeverReadsDownCentreUp)
{
    // Points on the lever's right side below and above the centre, inside the white disc.
    const auto u = 252.0f / 3.0f;
    // With u = 84 the two probes are (147, 168) and (147, 84), mirrored about the centre line y =
    // 126, so moving the lever from down to up swaps their expected colours.
    const juce::Point<float> below { RotaryRender::centre + 0.25f * u, RotaryRender::centre + 0.5f * u };
    const juce::Point<float> above { RotaryRender::centre + 0.25f * u, RotaryRender::centre - 0.5f * u };
    // This is 54.6 pixels right of the centre, where grey must show whichever way the lever
    // points.
    const juce::Point<float> greyRing { RotaryRender::centre + 0.65f * u, RotaryRender::centre };

    // The lever has three states, each covering a range of positions: 0 and 1/3 read as down, 1/2
    // and 2/3 as centre, 0.9 and 1 as up. In the centre state neither probe meets a line.
    const struct
    {
        float position;
        bool lineBelow, lineAbove;
    } cases[] = {
        { 0.0f, true, false },
        { 1.0f / 3.0f, true, false },
        { 0.5f, false, false },
        { 2.0f / 3.0f, false, false },
        { 0.9f, false, true },
        { 1.0f, false, true },
    };

    // Inverting swaps black and white; the grey ring is expected to stay the same.
    for (auto inverted : { false, true })
    {
        StillhavenAltLookAndFeel look (true, inverted);
        const auto lines = inverted ? juce::Colours::white : juce::Colours::black;
        const auto fills = inverted ? juce::Colours::black : juce::Colours::white;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.position) + (inverted ? " inverted" : ""));
            const auto image = RotaryRender::draw (look, c.position);

            EXPECT_TRUE (pixelIs (image, (int) below.x, (int) below.y, c.lineBelow ? lines : fills));
            EXPECT_TRUE (pixelIs (image, (int) above.x, (int) above.y, c.lineAbove ? lines : fills));
            EXPECT_TRUE (pixelIs (image, (int) greyRing.x, (int) greyRing.y, juce::Colour (0xff808080), 4));
            EXPECT_TRUE (pixelIs (image, (int) RotaryRender::centre, (int) RotaryRender::centre, fills));
        }
    }
}

// The slider sits at (10, 10), so the 8-pixel strips above and to the left of it leave a margin of
// 2 pixels. They must stay transparent in both modes even when a side is 0, 1 or 2 pixels long,
// where taking off insets could give a negative size.
TEST (StillhavenAltLookAndFeel, DegenerateSizesDrawNothingOutsideTheSlider)
{
    for (auto nut : { false, true })
        for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 2, 40 }, { 40, 2 } })
        {
            StillhavenAltLookAndFeel look (nut, false);
            juce::Slider slider;
            auto image = blank (60, 60);
            {
                juce::Graphics g (image);
                look.drawRotarySlider (g, 10, 10, size.x, size.y, 0.5f, RotaryRender::start, RotaryRender::end, slider);
            }
            EXPECT_TRUE (regionIsTransparent (image, { 0, 0, 60, 8 })) << nut << " " << size.toString();
            EXPECT_TRUE (regionIsTransparent (image, { 0, 0, 8, 60 })) << nut << " " << size.toString();
        }
}
