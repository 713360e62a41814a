#include <gtest/gtest.h>

#include "support/SyntheticMouseEvent.h"
#include "support/TestProcessor.h"
#include "varo/gui/SuperAudioComponent.h"

#include <optional>

using namespace juce::varo;

namespace
{
using Rect = juce::Rectangle<int>;

struct Layout
{
    Rect title, value, control;
    float titleFont, valueFont;
};

Layout layOut (int kind, int width, int height, const std::function<void (SuperAudioComponent&)>& setUp = {})
{
    TestProcessor p;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    SuperAudioComponent c (&slider, p.gain, kind);

    if (setUp)
        setUp (c);

    c.setSize (width, height);
    return { c.getTitleLabel()->getBounds(), c.getValueLabel()->getBounds(), slider.getBounds(), c.getTitleLabel()->getFont().getHeight(), c.getValueLabel()->getFont().getHeight() };
}

juce::MouseEvent mouseOn (juce::Component& c)
{
    return makeMouseMoveEvent (c, { 5.0f, 5.0f });
}

/** Opens label's inline editor, types text and closes it as Enter does, or
    as Esc does when there is no text: JUCE's label puts its own text back
    into the editor and discards it. (A text editor posts its keys as
    messages, and without keyboard focus the label commits on the first.) */
void edit (juce::Label& label, const std::optional<juce::String>& typed)
{
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    if (typed)
    {
        editor->setText (*typed, false);
        label.hideEditor (false);
    }
    else
    {
        editor->setText (label.getText(), false);
        label.hideEditor (true);
    }

    ASSERT_FALSE (label.isBeingEdited());
}
} // namespace

//==============================================================================
TEST (SuperAudioComponent, TheProductsKindsArePixelExact)
{
    {
        // Kind 16 in 100 x 100: band 15, gap 4; the fonts stay (15 x 1.2 >= 14).
        const auto l = layOut (16, 100, 100);
        EXPECT_EQ (l.title, Rect (0, 85, 100, 15));
        EXPECT_EQ (l.value, Rect (0, 85, 100, 15));
        EXPECT_EQ (l.control, Rect (0, 0, 100, 81));
        EXPECT_FLOAT_EQ (l.titleFont, 15.0f);
        EXPECT_FLOAT_EQ (l.valueFont, 15.0f);
    }
    {
        // Kind 2 in 100 x 50: 50 x 0.15 in single precision lies above 7.5, so band 8.
        const auto l = layOut (2, 100, 50);
        EXPECT_EQ (l.title, Rect (0, 42, 100, 8));
        EXPECT_EQ (l.control, Rect (0, 0, 100, 40));
        EXPECT_FLOAT_EQ (l.titleFont, 9.6f);
        EXPECT_FLOAT_EQ (l.valueFont, 9.6f);
    }
}

TEST (SuperAudioComponent, EveryKindPlacesLabelsAndWidget)
{
    // Band 10 and gap 2 in 200 x 100: label bands 10 px, the widget 12 px off them.
    struct Case
    {
        int kind;
        Rect title, value, control;
        float font;
    };

    const Rect none;
    const Case cases[] = {
        { 0, none, none, { 0, 0, 200, 100 }, 15.0f },
        { 1, { 0, 0, 200, 10 }, none, { 0, 12, 200, 88 }, 12.0f },
        { 2, { 0, 90, 200, 10 }, none, { 0, 0, 200, 88 }, 12.0f },
        { 3, none, { 0, 0, 200, 10 }, { 0, 12, 200, 88 }, 12.0f },
        { 4, none, { 0, 90, 200, 10 }, { 0, 0, 200, 88 }, 12.0f },
        { 5, { 0, 0, 200, 10 }, { 0, 90, 200, 10 }, { 0, 12, 200, 76 }, 12.0f },
        { 6, { 0, 90, 200, 10 }, { 0, 0, 200, 10 }, { 0, 12, 200, 76 }, 12.0f },
        { 7, { 0, 0, 10, 100 }, none, { 12, 0, 188, 100 }, 15.0f },
        { 8, { 190, 0, 10, 100 }, none, { 0, 0, 188, 100 }, 15.0f },
        { 9, none, { 0, 0, 10, 100 }, { 12, 0, 188, 100 }, 15.0f },
        { 10, none, { 190, 0, 10, 100 }, { 0, 0, 188, 100 }, 15.0f },
        { 11, { 0, 0, 10, 100 }, { 190, 0, 10, 100 }, { 12, 0, 176, 100 }, 15.0f },
        { 12, { 190, 0, 10, 100 }, { 0, 0, 10, 100 }, { 12, 0, 176, 100 }, 15.0f },
        { 13, { 0, 0, 200, 100 }, none, { 0, 0, 200, 100 }, 14.0f },
        { 14, none, { 0, 0, 200, 100 }, { 0, 0, 200, 100 }, 14.0f },
        { 15, { 0, 0, 200, 10 }, { 0, 0, 200, 10 }, { 0, 12, 200, 88 }, 12.0f },
        { 16, { 0, 90, 200, 10 }, { 0, 90, 200, 10 }, { 0, 0, 200, 88 }, 12.0f },
    };

    for (const auto& c : cases)
    {
        const auto l = layOut (c.kind, 200, 100, [] (SuperAudioComponent& s)
                               {
                                   s.bandSize = 10;
                                   s.gapSize = 2; });
        EXPECT_EQ (l.title, c.title) << "kind " << c.kind;
        EXPECT_EQ (l.value, c.value) << "kind " << c.kind;
        EXPECT_EQ (l.control, c.control) << "kind " << c.kind;

        // Over-the-widget labels take a quarter of the widget height, at most the label font.
        const auto overTitle = c.kind == 13, overValue = c.kind == 14;
        EXPECT_FLOAT_EQ (overTitle ? l.titleFont : overValue ? l.valueFont
                                                             : l.titleFont,
                         c.font)
            << "kind " << c.kind;
    }
}

TEST (SuperAudioComponent, OptionsChangeTheLayout)
{
    {
        // Kind 11 in 200 x 40, automatic: band 30, gap 8.
        const auto l = layOut (11, 200, 40);
        EXPECT_EQ (l.title, Rect (0, 0, 30, 40));
        EXPECT_EQ (l.value, Rect (170, 0, 30, 40));
        EXPECT_EQ (l.control, Rect (38, 0, 124, 40));
    }
    {
        const auto l = layOut (5, 80, 80, [] (SuperAudioComponent& s)
                               {
                                   s.marginsOnLabelSidesOnly = false;
                                   s.bandSize = 10;
                                   s.gapSize = 2; });
        EXPECT_EQ (l.control, Rect (0, 12, 80, 56));
    }
    {
        // Both ends of the horizontal axis lose band + gap, labels or not.
        const auto l = layOut (7, 100, 40, [] (SuperAudioComponent& s)
                               {
                                   s.marginsOnLabelSidesOnly = false;
                                   s.bandSize = 10;
                                   s.gapSize = 2; });
        EXPECT_EQ (l.control, Rect (12, 0, 76, 40));
    }
    {
        const auto l = layOut (1, 100, 100, [] (SuperAudioComponent& s)
                               {
                                   s.maxControlWidth = 50;
                                   s.maxControlHeight = 40; });
        EXPECT_EQ (l.control, Rect (25, 19 + (81 - 40) / 2, 50, 40));
    }
    {
        const auto l = layOut (16, 100, 100, [] (SuperAudioComponent& s)
                               {
                                   s.valueLabelOffset = 0.1f;
                                   s.fixedFontHeight = 11.0f; });
        EXPECT_EQ (l.title, Rect (0, 95, 100, 15));
        EXPECT_EQ (l.value, Rect (0, 95, 100, 15));
        EXPECT_FLOAT_EQ (l.titleFont, 11.0f);
        EXPECT_FLOAT_EQ (l.valueFont, 11.0f);
    }
    {
        // No room: nothing moves, nothing divides by zero.
        TestProcessor p;
        juce::Slider slider;
        slider.setBounds (1, 2, 3, 4);
        SuperAudioComponent c (&slider, p.gain, 5);
        c.setSize (0, 50);
        EXPECT_EQ (slider.getBounds(), Rect (1, 2, 3, 4));
        c.setSize (50, 0);
        EXPECT_EQ (slider.getBounds(), Rect (1, 2, 3, 4));
    }
}

TEST (SuperAudioComponent, LabelsShowTheTitleAndTheValue)
{
    TestProcessor p;
    p.gain->shortLabel = "IN\nGAIN";
    p.gain->setValue (p.gain->getValueForText ("12.5"));

    juce::Slider a, b;
    SuperAudioComponent plain (&a, p.gain, 5);
    SuperAudioComponent over (&b, p.gain, 13);
    plain.updateValueText();

    EXPECT_EQ (plain.getTitleLabel()->getText(), "INGAIN");
    EXPECT_EQ (over.getTitleLabel()->getText(), "IN\nGAIN");
    bool clicksOnTitle = true, clicksOnChildren = true;
    over.getTitleLabel()->getInterceptsMouseClicks (clicksOnTitle, clicksOnChildren);
    EXPECT_FALSE (clicksOnTitle);
    EXPECT_EQ (plain.getValueLabel()->getText(), "12.5 dB");

    plain.fullValueText = false;
    plain.updateValueText();
    EXPECT_EQ (plain.getValueLabel()->getText(), "12 dB");

    plain.valueTextLocked = true;
    p.gain->setValue (p.gain->getValueForText ("-3"));
    plain.updateValueText();
    EXPECT_EQ (plain.getValueLabel()->getText(), "12 dB");

    // A placeholder does nothing.
    SuperAudioComponent placeholder;
    placeholder.setSize (50, 50);
    placeholder.updateValueText();
    EXPECT_EQ (placeholder.getTitleLabel(), nullptr);
}

TEST (SuperAudioComponent, OverlaidValueFollowsAVerticalSliderThumb)
{
    TestProcessor p;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    SuperAudioComponent c (&slider, p.gain, 14);
    c.setSize (40, 200);

    const auto r = c.getLookAndFeel().getSliderThumbRadius (slider);

    for (auto v : { 0.0, 0.25, 1.0 })
    {
        slider.setValue (v, juce::dontSendNotification);
        c.updateValueText();
        EXPECT_EQ (c.getValueLabel()->getBounds(), Rect (0, juce::roundToInt ((200.0 - 2 * r) * (1.0 - v)), 40, 2 * r)) << v;
    }
}

TEST (SuperAudioComponent, OverlaidLabelsTrackTheThumbThatTheWidgetsOwnLookDraws)
{
    TestProcessor p;
    // Thumb sizes other than those of the companion's V4 look.
    struct OwnLook : public juce::LookAndFeel_V2
    {
        int getScrollbarButtonSize (juce::ScrollBar&) override { return 30; }
    } ownLook;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.25, juce::dontSendNotification);
    slider.setLookAndFeel (&ownLook);

    {
        // An overlaid title covers the whole widget; only a scroll bar moves it.
        SuperAudioComponent c (&slider, p.gain, 13);
        c.setSize (40, 200);
        c.updateValueText();
        EXPECT_EQ (c.getTitleLabel()->getBounds(), slider.getBounds());
    }
    {
        SuperAudioComponent c (&slider, p.gain, 14);
        c.setSize (40, 200);
        c.updateValueText();
        const auto r = ownLook.getSliderThumbRadius (slider);
        ASSERT_NE (r, c.getLookAndFeel().getSliderThumbRadius (slider));
        EXPECT_EQ (c.getValueLabel()->getBounds(), Rect (0, juce::roundToInt ((200.0 - 2 * r) * 0.75), 40, 2 * r));
    }

    slider.setLookAndFeel (nullptr);

    // A scroll bar's thumb carries either overlaid label.
    juce::ScrollBar bar (true);
    bar.setLookAndFeel (&ownLook);
    bar.setRangeLimits (0.0, 1.1);
    bar.setCurrentRange (0.25, 0.1);

    for (auto kind : { 13, 14 })
    {
        SuperAudioComponent c (&bar, p.gain, kind);
        c.setSize (40, 200);
        const auto b = ownLook.getScrollbarButtonSize (bar);
        ASSERT_NE (b, c.getLookAndFeel().getScrollbarButtonSize (bar));
        const auto* overlaid = kind == 13 ? c.getTitleLabel() : c.getValueLabel();
        EXPECT_EQ (overlaid->getBounds(), Rect (0, juce::roundToInt ((200.0 - b) * 0.25), 40, b)) << kind;
    }

    bar.setLookAndFeel (nullptr);
}

TEST (SuperAudioComponent, SharedBandShowsTheValueWhileHoveredAndAfterAChange)
{
    TestProcessor p;
    juce::Slider slider;
    SuperAudioComponent c (&slider, p.gain, 16);
    c.setSize (100, 100);

    auto showsValue = [&]
    { return c.getValueLabel()->isVisible() && ! c.getTitleLabel()->isVisible(); };
    auto showsTitle = [&]
    { return ! c.getValueLabel()->isVisible() && c.getTitleLabel()->isVisible(); };

    EXPECT_TRUE (showsTitle());
    c.mouseEnter (mouseOn (slider));
    EXPECT_TRUE (showsValue());
    c.mouseExit (mouseOn (slider));
    EXPECT_TRUE (showsTitle());

    // Only the widget's own mouse events count.
    c.mouseMove (mouseOn (c));
    EXPECT_TRUE (showsTitle());

    // A user change keeps the value up for 2 s, also after the mouse leaves.
    slider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_TRUE (showsValue());
    EXPECT_TRUE (c.isTimerRunning());
    EXPECT_EQ (c.getTimerInterval(), 2000);
    c.mouseExit (mouseOn (slider));
    EXPECT_TRUE (showsValue());
    c.timerCallback();
    EXPECT_TRUE (showsTitle());
    EXPECT_FALSE (c.isTimerRunning());
}

TEST (SuperAudioComponent, TypingIntoALabelWritesTheParsedValueAndEscWritesNothing)
{
    TestProcessor p;
    juce::Slider slider;
    SuperAudioComponent band (&slider, p.frequency, 16);
    band.setSize (100, 100);
    // Editing takes the keyboard focus, which only a window on the screen can.
    band.addToDesktop (0);
    band.setVisible (true);

    struct Step
    {
        std::optional<juce::String> typed; // none: Esc
        float expected;
    };

    // FREQUENCY starts at 200 Hz. Esc on the title leaves it (parsing the
    // title would give the minimum); garbage parses as 0, clamped to 10 Hz.
    const auto initial = p.frequency->getValue();
    const Step steps[] = {
        { std::nullopt, initial },
        { juce::String ("500"), p.frequency->getValueForText ("500") },
        { std::nullopt, p.frequency->getValueForText ("500") },
        { juce::String ("abc"), p.frequency->getValueForText ("abc") },
    };

    for (const auto& step : steps)
    {
        edit (*band.getTitleLabel(), step.typed);
        EXPECT_FLOAT_EQ (p.frequency->getValue(), step.expected) << step.typed.value_or ("Esc");
        EXPECT_EQ (band.getTitleLabel()->getText(), p.frequency->shortLabel) << step.typed.value_or ("Esc");
        EXPECT_TRUE (band.getTitleLabel()->isVisible());
    }

    EXPECT_FLOAT_EQ (p.frequency->getValueForText ("abc"), 0.0f);

    // The title's editor starts with the value's rounded text: left as it
    // came, it is not parsed back into the value.
    p.frequency->setValue (1.0f / 3.0f);
    const auto exact = p.frequency->getValue();
    band.updateValueText();
    ASSERT_NE (p.frequency->getValueForText (band.getValueLabel()->getText()), exact);
    edit (*band.getTitleLabel(), band.getValueLabel()->getText());
    EXPECT_EQ (p.frequency->getValue(), exact);

    // Into a value label: 12.5 is written; the shown text, unchanged, is not
    // parsed again (it is rounded to one decimal).
    juce::Slider other;
    SuperAudioComponent plain (&other, p.mix, 5);
    plain.setSize (100, 100);
    plain.addToDesktop (0);
    plain.setVisible (true);

    edit (*plain.getValueLabel(), juce::String ("12.5"));
    EXPECT_FLOAT_EQ (p.mix->get(), 12.5f);

    p.mix->setValue (1.0f / 3.0f);
    const auto third = p.mix->getValue();
    plain.updateValueText();
    EXPECT_EQ (plain.getValueLabel()->getText(), "33.3 %");
    edit (*plain.getValueLabel(), plain.getValueLabel()->getText());
    EXPECT_EQ (p.mix->getValue(), third);
    edit (*plain.getValueLabel(), std::nullopt);
    EXPECT_EQ (p.mix->getValue(), third);
}

TEST (SuperAudioComponent, OutlivesItsWidgetSafely)
{
    TestProcessor p;
    auto slider = std::make_unique<juce::Slider>();
    auto c = std::make_unique<SuperAudioComponent> (slider.get(), p.gain, 16);
    c->setSize (100, 100);

    slider.reset();
    EXPECT_EQ (c->getControl(), nullptr);
    c->resized();
    c->updateValueText();
    c.reset();

    // The other way round the widget is left alone, not deleted.
    juce::Slider kept;
    {
        SuperAudioComponent d (&kept, p.gain, 16);
        EXPECT_EQ (kept.getParentComponent(), &d);
    }
    EXPECT_EQ (kept.getParentComponent(), nullptr);
    kept.setValue (0.2, juce::sendNotificationSync);
}
