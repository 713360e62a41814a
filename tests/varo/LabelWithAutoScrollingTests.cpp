#include "varo/gui/LabelWithAutoScrolling.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using juce::varo::LabelWithAutoScrolling;

namespace
{
const juce::String longText ("sets the delay time of the BBD delay section in the Shimmer signal path, which influences the high frequency content as well");

/** A label whose clock and mouse button the test moves; the real timer never
    runs because the test does not run the message loop. */
struct SteppedLabel : LabelWithAutoScrolling
{
    juce::int64 getNowMs() const override { return nowMs; }
    bool isHeldDown() const override { return held; }

    /** One timer period later, one animation step. */
    void step()
    {
        nowMs += timerPeriodMs;
        timerCallback();
    }

    juce::int64 nowMs = 100000;
    bool held = false;
};

struct Transition
{
    double seconds;
    int toState;
};

/** Steps for `seconds` and records every change of state, with its time from the start. */
std::vector<Transition> run (SteppedLabel& label, double seconds, const std::function<void (int tick)>& eachTick = {})
{
    std::vector<Transition> transitions;
    const auto ticks = (int) std::lround (seconds * 1000.0 / LabelWithAutoScrolling::timerPeriodMs);

    for (int tick = 1; tick <= ticks; ++tick)
    {
        const auto before = label.getScrollState();

        if (eachTick)
            eachTick (tick);

        label.step();

        if (label.getScrollState() != before)
            transitions.push_back ({ tick * LabelWithAutoScrolling::timerPeriodMs * 0.001, label.getScrollState() });
    }

    return transitions;
}

void expectTransitions (const std::vector<Transition>& actual, const std::vector<Transition>& expected, const char* what)
{
    ASSERT_GE (actual.size(), expected.size()) << what;

    // A state changes on the first tick at or after its moment.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].toState, expected[i].toState) << what << ", change " << i;
        EXPECT_GE (actual[i].seconds, expected[i].seconds - 1.0e-9) << what << ", change " << i;
        EXPECT_LT (actual[i].seconds, expected[i].seconds + 0.025 * (double) (i + 1)) << what << ", change " << i;
    }
}

/** Sized so that the text is `overhang` pixels wider than the component. */
void showOverhanging (SteppedLabel& label, const juce::String& text, int overhang)
{
    label.setSize (100, 24);
    label.setText (text);
    label.setSize (label.getTextWidth() - overhang, 24);
    label.restartScrolling();
}
} // namespace

TEST (LabelWithAutoScrolling, TextThatFitsStaysAtRest)
{
    struct Case
    {
        juce::String text;
        int extraWidth; // component width minus text width
    };

    const Case cases[] = {
        { "Mix: sets the mix. ", 40 },
        { "Mix: sets the mix. ", 0 }, // exactly as wide
    };

    for (const auto& c : cases)
    {
        SteppedLabel label;
        label.setSize (juce::roundToInt (std::ceil (juce::Font().getStringWidthFloat (c.text))) + c.extraWidth, 24);
        label.setText (c.text);

        EXPECT_FALSE (label.isScrolling()) << c.text;
        EXPECT_EQ (label.getLabel().getText(), c.text);
        EXPECT_EQ (label.getLabel().getBounds(), juce::Rectangle<int> (-4, 0, label.getTextWidth() + 10, 24)) << c.text;
    }

    // The help line empties when the mouse leaves the controls.
    SteppedLabel emptied;
    showOverhanging (emptied, longText, 100);
    emptied.setText ("");
    EXPECT_EQ (emptied.getTextWidth(), 0);
    EXPECT_FALSE (emptied.isScrolling());
    EXPECT_EQ (emptied.getLabel().getBounds(), juce::Rectangle<int> (-4, 0, 10, 24));
}

TEST (LabelWithAutoScrolling, LongTextRestsSlidesRestsAndSlidesBack)
{
    SteppedLabel label;
    showOverhanging (label, longText, 100);
    ASSERT_TRUE (label.isScrolling());

    // 2 s rests; 102 pixels (from -4 to -106) at 0.03 s per pixel take 3.06 s.
    expectTransitions (run (label, 16.0),
                       { { 2.0, 1 }, { 5.06, 2 }, { 7.06, 3 }, { 10.12, 0 }, { 12.12, 1 }, { 15.18, 2 } },
                       "normal pace");
}

TEST (LabelWithAutoScrolling, OffsetFollowsTheSlidingSpeed)
{
    SteppedLabel label;
    showOverhanging (label, longText, 100);

    struct Sample
    {
        double seconds;
        double offset;
    };

    const Sample samples[] = {
        { 1.0, -4.0 },
        { 3.0, -4.0 - 1.0 / 0.03 },
        { 4.0, -4.0 - 2.0 / 0.03 },
        { 5.5, -106.0 }, // at the end
        { 8.075, -106.0 + 1.0 / 0.03 }, // sliding back since 7.075 s
        { 10.5, -4.0 },
    };

    double now = 0.0;

    for (const auto& s : samples)
    {
        run (label, s.seconds - now);
        now = s.seconds;
        EXPECT_NEAR (label.getCurrentOffset(), s.offset, 1.0) << s.seconds << " s";
        EXPECT_EQ (label.getLabel().getX(), juce::roundToInt (label.getCurrentOffset()));
        EXPECT_EQ (label.getLabel().getWidth(), label.getTextWidth() + 10);
    }

    // At the end the text (5 pixels into the label) ends 1 pixel inside the component.
    run (label, 2.0 + 3.1);
    ASSERT_EQ (label.getScrollState(), 2);
    EXPECT_EQ (label.getLabel().getX() + 5 + label.getTextWidth(), label.getWidth() - 1);
}

TEST (LabelWithAutoScrolling, HoldingTheMouseMakesItTenTimesFaster)
{
    SteppedLabel label;
    showOverhanging (label, longText, 100);
    label.held = true;

    // 0.2 s rests; 102 pixels at 0.003 s per pixel take 0.306 s.
    expectTransitions (run (label, 1.1), { { 0.2, 1 }, { 0.506, 2 }, { 0.706, 3 }, { 1.012, 0 } }, "held");

    // Released during the rest at the start, which began on the tick at 1.05 s:
    // that rest now lasts 2 s.
    label.held = false;
    expectTransitions (run (label, 3.0), { { 1.05 + 2.0 - 1.1, 1 } }, "released");
}

TEST (LabelWithAutoScrolling, AButtonHeldOnItsTextCounts)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    struct PressedLabel : LabelWithAutoScrolling
    {
        bool held() const { return isHeldDown(); }
    };

    // In a window of its own, pressed as the windowing system presses it: the
    // press lands on the inner label, which covers the component.
    PressedLabel label;
    label.setBounds (0, 0, 200, 24);
    label.setText (longText);
    label.addToDesktop (0);
    label.setVisible (true);

    const auto press = [&label] (bool down)
    {
        label.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                           { 100.0f, 12.0f },
                                           down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation,
                                           juce::Time::currentTimeMillis());
    };

    press (false);
    EXPECT_FALSE (label.held());
    press (true);
    EXPECT_TRUE (label.held());
    press (false);
    EXPECT_FALSE (label.held());

    label.removeFromDesktop();
}

TEST (LabelWithAutoScrolling, SameTextKeepsTheAnimationAndANewTextRestartsIt)
{
    SteppedLabel undisturbed, polled;
    showOverhanging (undisturbed, longText, 100);
    showOverhanging (polled, longText, 100);

    const auto expected = run (undisturbed, 12.0);
    // The owner's 50 ms poll passes the same text again and again.
    const auto repeatText = [&] (int tick)
    {
        if (tick % 2 == 0)
            polled.setText (longText);
    };
    const auto actual = run (polled, 12.0, repeatText);

    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ (actual[i].seconds, expected[i].seconds);

    // Mid-slide, another text starts over from the rest at the start.
    run (polled, 1.5); // now sliding
    ASSERT_EQ (polled.getScrollState(), 1);
    polled.setText (longText + " and more");
    EXPECT_EQ (polled.getScrollState(), 0);
    EXPECT_EQ (polled.getCurrentOffset(), -4.0);
    EXPECT_EQ (polled.getLabel().getText(), longText + " and more");
    expectTransitions (run (polled, 2.5), { { 2.0, 1 } }, "new text");

    // A text that fits stops it.
    polled.setText ("Mix");
    EXPECT_FALSE (polled.isScrolling());
    EXPECT_EQ (polled.getLabel().getX(), -4);
}

TEST (LabelWithAutoScrolling, GrowingWiderThanTheTextEndsTheSlideAtTheStart)
{
    SteppedLabel label;
    showOverhanging (label, longText, 100);
    run (label, 3.0);
    ASSERT_EQ (label.getScrollState(), 1);

    label.setSize (label.getTextWidth() + 50, 24);
    label.step();

    EXPECT_EQ (label.getScrollState(), 2);
    EXPECT_EQ (label.getCurrentOffset(), -4.0);
}

TEST (LabelWithAutoScrolling, RendersAtRestAndMidSlide)
{
    SteppedLabel label;
    label.getLabel().setColour (juce::Label::textColourId, juce::Colours::white);
    showOverhanging (label, longText, 160);

    // Twice the size, to see the ends of the text.
    juce::Image strip (juce::Image::ARGB, 2 * label.getWidth(), 2 * 3 * 24, true);
    juce::Graphics g (strip);
    const double moments[] = { 0.0, 3.5, 5.5 };

    for (int i = 0; i < 3; ++i)
    {
        run (label, i == 0 ? 0.0 : moments[i] - moments[i - 1]);
        g.drawImageAt (renderComponent (label, 2.0f), 0, 2 * i * 24);
    }

    EXPECT_TRUE (saveSnapshot (strip, "scrolling-label"));
}
