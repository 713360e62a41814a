/*
 * Surrounds a control with a title label and a value label, places all three by the number in
 * layoutKind, and turns text typed into a label into a parameter value. The constructor adds
 * children and listeners, resized() computes the positions, and updateValueText() refreshes the
 * value and repeats the layout where a thumb may have moved. Where sharesBand() holds, both labels
 * take the same area and one shows at a time: hovering or a slider change brings up the value,
 * leaving or a timeout the title. Edits pass through editorShown() and then editorHidden().
 */
#include "varo/gui/SuperAudioComponent.h"

#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        // Half-way cases go to the even neighbour, as the layout rules expect.
        int roundHalfEven (float x) { return (int) std::nearbyint (x); }

        String withoutLineBreaks (const String& text) { return text.removeCharacters ("\r\n"); }

        bool isLinearVertical (const Slider& slider) { return slider.getSliderStyle() == Slider::LinearVertical; }

        // A text such as "-6.5 dB" can be typed; a comma, a plus or a percent sign is refused.
        const char* const allowedTitleCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.- ";
    } // namespace

    SuperAudioComponent::SuperAudioComponent() = default;

    SuperAudioComponent::SuperAudioComponent (Component* controlToWrap, CustomAudioParameterGeneral* parameterToShow, int kind)
        : layoutKind (kind),
          control (controlToWrap),
          parameter (parameterToShow)
    {
        titleLabel = std::make_unique<juce::Label>();
        titleLabel->setJustificationType (Justification::centred);
        addAndMakeVisible (*titleLabel);

        if (parameter != nullptr)
            titleLabel->setText (titleText(), dontSendNotification);

        if (layoutKind == 13)
        {
            // The title lies over the control in this kind, so clicks have to fall through to what
            // is below.
            titleLabel->setInterceptsMouseClicks (false, false);
            titleLabel->setMouseClickGrabsKeyboardFocus (false);
        }

        valueLabel = std::make_unique<juce::Label>();
        valueLabel->setJustificationType (Justification::centred);
        valueLabel->addListener (this);
        addAndMakeVisible (*valueLabel);

        if (layoutKind == 14)
        {
            valueLabel->setEditable (false, false, false);
            valueLabel->setInterceptsMouseClicks (false, false);
            valueLabel->setMouseClickGrabsKeyboardFocus (false);
        }
        else
        {
            valueLabel->setEditable (true, false, false);
        }

        // JUCE puts a newly added child in front, so the control now covers both labels. Kinds 13
        // and 14 then lift their overlaid label back above it.
        if (control != nullptr)
            addAndMakeVisible (*control);

        if (layoutKind == 13)
            titleLabel->toFront (false);
        else if (layoutKind == 14)
            valueLabel->toFront (false);

        if (sharesBand())
        {
            valueLabel->setVisible (false);

            if (auto* slider = dynamic_cast<Slider*> (control.getComponent()))
            {
                slider->addListener (this);
                // The false leaves out events from the slider's own child components; mouseMove()
                // and mouseExit() act on the slider itself.
                slider->addMouseListener (this, false);
            }

            titleLabel->addListener (this);
            // The title is what the user sees and clicks, so it has to open the editor;
            // editorShown() then swaps the value's text in.
            titleLabel->setEditable (true, false, false);
        }
    }

    SuperAudioComponent::~SuperAudioComponent()
    {
        // Timer and listeners go before the labels do, because their callbacks use both labels.
        stopTimer();

        // The derived editor owns the widget and usually destroys it first.
        if (auto* widget = control.getComponent())
        {
            // A control that outlives this component must not keep it as a listener or a parent.
            if (auto* slider = dynamic_cast<Slider*> (widget))
                slider->removeListener (this);

            widget->removeMouseListener (this);
            removeChildComponent (widget);
        }

        titleLabel.reset();
        valueLabel.reset();
    }

    // Reads parameter without a test, so callers check it for null first. Kind 13 keeps the line
    // breaks of the label text; the other kinds get it on one line.
    String SuperAudioComponent::titleText() const
    {
        return layoutKind == 13 ? parameter->shortLabel : withoutLineBreaks (parameter->shortLabel);
    }

    // These kinds put their bands above or below the control, so resized() derives band and gap
    // from the height. The others, 13 and 14 included, derive them from the width.
    bool SuperAudioComponent::isVerticalKind() const noexcept
    {
        switch (layoutKind)
        {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
            case 15:
            case 16:
                return true;
            default:
                return false;
        }
    }

    void SuperAudioComponent::updateValueText()
    {
        // Setting the label's text while its editor is open would close the editor and lose what
        // the user has typed.
        if (parameter == nullptr || valueLabel->isBeingEdited())
            return;

        auto text = parameter->getDisplayText (fullValueText);

        if (layoutKind != 14)
            text = withoutLineBreaks (text);

        if (! valueTextLocked)
            valueLabel->setText (text, dontSendNotification);

        auto* widget = control.getComponent();
        auto* slider = dynamic_cast<Slider*> (widget);

        // A new value moves the thumb without changing any size, so the layout has to run again
        // for a label that rides on it.
        if (dynamic_cast<ScrollBar*> (widget) != nullptr || (slider != nullptr && isLinearVertical (*slider)))
            resized();
    }

    Rectangle<int> SuperAudioComponent::thumbBounds (Component& widget, int width, int height) const
    {
        // The widget's own look draws its thumb, and it need not be ours.
        if (auto* bar = dynamic_cast<ScrollBar*> (&widget))
        {
            const auto b = bar->getLookAndFeel().getScrollbarButtonSize (*bar);
            // Expects a range start between 0 and 1. With height 100, a button size of 20 and a
            // start of 0.5, the label sits at 80 * 0.5 = 40.
            return { 0, roundHalfEven ((float) (height - b) * (float) bar->getCurrentRangeStart()), width, b };
        }

        // An overlaid title covers a slider whole; only the value rides its thumb.
        if (auto* slider = dynamic_cast<Slider*> (&widget); layoutKind == 14 && slider != nullptr && isLinearVertical (*slider))
        {
            const auto r = slider->getLookAndFeel().getSliderThumbRadius (*slider);
            // A vertical slider has its maximum at the top, hence 1 - value, for values from 0 to
            // 1. With height 100, radius 10 and value 0.75, the label is 20 high and starts at 80
            // * 0.25 = 20.
            return { 0, roundHalfEven ((float) (slider->getHeight() - 2 * r) * (float) (1.0 - slider->getValue())), width, 2 * r };
        }

        // With no thumb to follow, the label covers the whole control.
        return widget.getBounds();
    }

    void SuperAudioComponent::resized()
    {
        const auto W = getWidth();
        const auto H = getHeight();

        if (parameter == nullptr || W < 1 || H < 1)
            return;

        const auto vertical = isVerticalKind();
        const auto S = (float) (vertical ? H : W);
        // A negative bandSize or gapSize asks for a share of the base length: a height of 100 in a
        // vertical kind gives a band of 15 and a gap of 4.
        const auto band = bandSize >= 0 ? bandSize : roundHalfEven (S * 0.15f);
        const auto gap = gapSize >= 0 ? gapSize : roundHalfEven (S * 0.04f);
        const auto k = layoutKind;

        Rectangle<int> titleArea;
        auto restWidth = W;
        auto restHeight = H;

        if (k == 1 || k == 5 || k == 15)
        {
            // The title takes its band first and the value gets what is left. In kind 5 with
            // bandSize 8 and a height of 10, the title is 8 high and the value 2.
            const auto th = jmin (band, H);
            titleArea = { 0, 0, W, th };
            restHeight = H - th;
        }
        else if (k == 2 || k == 6 || k == 16)
        {
            const auto th = jmin (band, H);
            titleArea = { 0, H - th, W, th };
            restHeight = H - th;
        }
        else if (k == 7 || k == 11)
        {
            const auto tw = jmin (band, W);
            titleArea = { 0, 0, tw, H };
            restWidth = W - tw;
        }
        else if (k == 8 || k == 12)
        {
            const auto tw = jmin (band, W);
            titleArea = { W - tw, 0, tw, H };
            restWidth = W - tw;
        }

        Rectangle<int> valueArea;

        // Both labels get the same rectangle, which works because showTitleInBand() and
        // showValueInBand() hide one whenever they show the other.
        if (sharesBand())
            valueArea = titleArea;
        else if (k == 3 || k == 6)
            valueArea = { 0, 0, W, jmin (band, restHeight) };
        else if (k == 4 || k == 5)
            valueArea = { 0, H - jmin (band, restHeight), W, jmin (band, restHeight) };
        else if (k == 9 || k == 12)
            valueArea = { 0, 0, jmin (band, restWidth), H };
        else if (k == 10 || k == 11)
            valueArea = { W - jmin (band, restWidth), 0, jmin (band, restWidth), H };

        // The font shrinks with a low label: 10 pixels give 12.0, while 12 pixels would give 14.4
        // and so leave the limit of 14. The title's height is tested first, the value's only if
        // the title does not call for a smaller font.
        auto f = 14.0f;

        if (titleArea.getHeight() > 0 && (float) titleArea.getHeight() * 1.2f < 14.0f)
            f = (float) titleArea.getHeight() * 1.2f;
        else if (valueArea.getHeight() > 0 && (float) valueArea.getHeight() * 1.2f < 14.0f)
            f = (float) valueArea.getHeight() * 1.2f;

        if (f < 14.0f)
        {
            titleLabel->setFont (font.withHeight (f));
            valueLabel->setFont (font.withHeight (f));
        }

        int x0 = 0, y0 = 0, aw = W, ah = H;
        const auto m = band + gap;

        // Space is taken only on the sides that hold a label. With height 100, band 15 and gap 4,
        // kind 1 leaves the control 81 pixels from y = 19, and kind 5, with labels at both ends,
        // leaves 62.
        if (marginsOnLabelSidesOnly)
        {
            if (k == 1 || k == 3 || k == 5 || k == 6 || k == 15)
            {
                y0 = jmin (m, H);
                ah = H - y0;
            }

            if (k == 2 || k == 4 || k == 5 || k == 6 || k == 16)
                ah -= jmin (m, ah);

            if (k == 7 || k == 9 || k == 11 || k == 12)
            {
                x0 = jmin (m, W);
                aw = W - x0;
            }

            if (k == 8 || k == 10 || k == 11 || k == 12)
                aw -= jmin (m, aw);
        }
        else if (vertical)
        {
            // Equal margins on both sides keep the control centred even when one side has no
            // label: a height of 100 with m = 19 leaves 62. The lower limit of 0 stops large bands
            // from giving a negative size.
            y0 = m;
            ah = jmax (H - 2 * m, 0);
        }
        else
        {
            x0 = m;
            aw = jmax (W - 2 * m, 0);
        }

        // A negative maximum means no limit. A control held below the free space is centred in it:
        // 60 of 100 pixels start 20 further in.
        const auto cw = maxControlWidth >= 0 ? jmin (maxControlWidth, aw) : aw;
        const auto ch = maxControlHeight >= 0 ? jmin (maxControlHeight, ah) : ah;
        const Rectangle<int> controlArea (x0 + (aw - cw) / 2, y0 + (ah - ch) / 2, cw, ch);

        auto* widget = control.getComponent();

        // The control gets its bounds before thumbBounds() runs, since that reads the slider's
        // height and thumb radius from the control itself.
        if (widget != nullptr)
            widget->setBounds (controlArea);

        if (k == 13)
        {
            titleLabel->setBounds (widget != nullptr ? thumbBounds (*widget, cw, ch) : controlArea);
            // An overlaid text takes a quarter of the control's height, 10 for a control 40 high,
            // but never more than the size found above.
            titleLabel->setFont (font.withHeight (jmin ((float) ch * 0.25f, f)));
        }
        else
        {
            titleLabel->setBounds (titleArea);
        }

        if (k == 14)
        {
            valueLabel->setBounds (widget != nullptr ? thumbBounds (*widget, cw, ch) : controlArea);
            valueLabel->setFont (font.withHeight (jmin ((float) ch * 0.25f, f)));
        }
        else
        {
            valueLabel->setBounds (valueArea);
        }

        // valueLabelOffset is a fraction of the whole height: 0.1 of 100 moves the label down by
        // 10. In a shared band the title moves along, so that the text does not jump when the two
        // swap.
        const auto offset = roundHalfEven ((float) H * valueLabelOffset);
        valueLabel->setTopLeftPosition (valueLabel->getPosition().translated (0, offset));

        if (sharesBand())
            titleLabel->setTopLeftPosition (titleLabel->getPosition().translated (0, offset));

        // A value of -1 leaves the computed sizes alone. Any other height replaces them, so this
        // step has to come after every other setFont() call.
        if (fixedFontHeight != -1.0f)
        {
            titleLabel->setFont (font.withHeight (fixedFontHeight));
            valueLabel->setFont (font.withHeight (fixedFontHeight));
        }
    }

    //==============================================================================
    void SuperAudioComponent::showTitleInBand()
    {
        titleLabel->setVisible (true);
        valueLabel->setVisible (false);
    }

    void SuperAudioComponent::showValueInBand()
    {
        titleLabel->setVisible (false);
        valueLabel->setVisible (true);
    }

    void SuperAudioComponent::mouseMove (const MouseEvent& e)
    {
        if (sharesBand() && control != nullptr && e.eventComponent == control.getComponent())
            showValueInBand();
    }

    void SuperAudioComponent::mouseEnter (const MouseEvent& e)
    {
        mouseMove (e);
    }

    void SuperAudioComponent::mouseExit (const MouseEvent& e)
    {
        // While the timer runs after a value change, leaving the control does not hide the value;
        // timerCallback() brings the title back later.
        if (sharesBand() && control != nullptr && e.eventComponent == control.getComponent() && ! isTimerRunning())
            showTitleInBand();
    }

    void SuperAudioComponent::sliderValueChanged (Slider* slider)
    {
        if (! sharesBand() || slider != control.getComponent())
            return;

        showValueInBand();
        // Each further change starts the two seconds anew, so the value stays visible throughout a
        // drag.
        startTimer (2000);
    }

    void SuperAudioComponent::timerCallback()
    {
        // Stopping here makes the timer fire once per start, and mouseExit() relies on
        // isTimerRunning() being false afterwards.
        stopTimer();

        if (sharesBand())
            showTitleInBand();
    }

    //==============================================================================
    void SuperAudioComponent::editorShown (juce::Label* label, TextEditor& editor)
    {
        if (parameter == nullptr)
            return;

        // A timeout during typing would hide the value label and with it an editor opened there.
        if (sharesBand())
            stopTimer();

        editor.setInputRestrictions (50, allowedTitleCharacters);
        editor.applyFontToAllText (label->getFont());
        // In a shared band the edit may start from the title, but the user is to change the value,
        // so its text goes into the editor.
        editor.setText (sharesBand() ? valueLabel->getText() : label->getText(), true);
        // Read back from the editor, so that editorHidden() compares like with like when it looks
        // for a change.
        textWhenEditingStarted = editor.getText();
    }

    void SuperAudioComponent::editorHidden (juce::Label* label, TextEditor& editor)
    {
        if (parameter == nullptr)
            return;

        const auto text = editor.getText();

        // Esc puts the label's own text back into the editor before it closes;
        // neither that nor an untouched text is a new value (parsing the title
        // would set the range minimum, and reparsing the shown value could move it).
        if (text != label->getText() && text != textWhenEditingStarted)
        {
            // The parameter holds the new value before anyone is told, so a listener that reads it
            // back sees the same v that it was sent.
            const auto v = parameter->getValueForText (text);
            parameter->setValue (v);
            parameter->sendValueChangedMessageToListeners (v);
            sendChangeMessage();
        }

        // This also runs after an abandoned or unchanged edit, because the band has to return to
        // the title in each case.
        if (sharesBand())
        {
            showTitleInBand();

            // The label takes the editor's text after this call: hand it the title.
            if (label == titleLabel.get())
                editor.setText (titleText(), false);

            // Covers an edit made in the value label too, where the editor's text was left as
            // typed.
            titleLabel->setText (titleText(), dontSendNotification);
        }
    }

} // namespace varo
} // namespace juce
