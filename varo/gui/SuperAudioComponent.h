#pragma once

#include "varo/processors/CustomAudioParameterGeneral.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
namespace varo
{

    /** The companion of one parameter-bound widget: holds the widget as a
        child and adds a title label (the parameter's short label) and a value
        label (its value text, editable), placed around the widget by a layout
        kind:

         kind  title            value
          0    -                -                 the widget fills the component
          1    above            -
          2    below            -
          3    -                above
          4    -                below
          5    above            below
          6    below            above
          7    left             -
          8    right            -
          9    -                left
         10    -                right
         11    left             right
         12    right            left
         13    over the widget  -                 keeps line breaks, lets the mouse through
         14    -                over the widget   keeps line breaks, not editable; follows
                                                  the thumb of a scroll bar or vertical slider
         15    above, one band shared by both     the band shows the title, and the value
         16    below, one band shared by both     while the mouse is over a slider and for
                                                  2 s after a change

        A label band is 15 % and the gap to the widget 4 % of the component's
        size along the label axis unless bandSize / gapSize say otherwise;
        small bands shrink both labels' font to 1.2 times the band.

        The option members are public: set them after registration, then call
        resized(). The widget and the parameter are not owned; the widget may
        be destroyed before this component. Typing into a label writes the
        parameter without a change gesture (settings-only parameters have
        none); an unchanged text, or a text left with Esc, writes nothing.

        Message thread only; any call may allocate.
    */
    class SuperAudioComponent : public Component,
                                public juce::Label::Listener,
                                public ChangeBroadcaster,
                                public Slider::Listener,
                                public Timer
    {
    public:
        /** A placeholder without widget, parameter or labels: every call is a no-op. */
        SuperAudioComponent();

        SuperAudioComponent (Component* control, CustomAudioParameterGeneral* parameter, int layoutKind);
        ~SuperAudioComponent() override;

        /** Shows the parameter's current value text (unless valueTextLocked)
            while the value label is not being edited. */
        void updateValueText();

        void resized() override;
        void mouseMove (const MouseEvent& e) override;
        void mouseEnter (const MouseEvent& e) override;
        void mouseExit (const MouseEvent& e) override;

        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label* label, TextEditor& editor) override;
        void editorHidden (juce::Label* label, TextEditor& editor) override;
        void sliderValueChanged (Slider* slider) override;
        void timerCallback() override;

        Component* getControl() const noexcept { return control.getComponent(); }
        CustomAudioParameterGeneral* getParameter() const noexcept { return parameter; }
        juce::Label* getTitleLabel() const noexcept { return titleLabel.get(); }
        juce::Label* getValueLabel() const noexcept { return valueLabel.get(); }

        //==============================================================================
        const int layoutKind = 0;

        /** Base font of both labels; the layout applies it at computed heights. */
        Font font { 16.0f };
        /** When not -1, both labels get font at this height after every layout. */
        float fixedFontHeight = -1.0f;
        /** Label band thickness in pixels; -1: automatic. */
        int bandSize = -1;
        /** Space between a label band and the widget; -1: automatic. */
        int gapSize = -1;
        /** True: only the sides carrying a label lose band + gap; false: both
            ends of the label axis do. */
        bool marginsOnLabelSidesOnly = true;
        /** Passed to the parameter's getDisplayText. */
        bool fullValueText = true;
        /** Upper bounds of the widget's size, centred in its area; -1: none. */
        int maxControlWidth = -1;
        int maxControlHeight = -1;
        /** Keeps the value label's text as the derived editor set it. */
        bool valueTextLocked = false;
        /** Moves the value label (and the shared band of kinds 15/16) down by
            this fraction of the component height. */
        float valueLabelOffset = 0.0f;

    private:
        bool isVerticalKind() const noexcept;
        bool sharesBand() const noexcept { return layoutKind == 15 || layoutKind == 16; }
        void showTitleInBand();
        void showValueInBand();
        String titleText() const;
        Rectangle<int> thumbBounds (Component& widget, int width, int height) const;

        std::unique_ptr<juce::Label> valueLabel;
        std::unique_ptr<juce::Label> titleLabel;
        Component::SafePointer<Component> control;
        CustomAudioParameterGeneral* parameter = nullptr;

        /** What the open inline editor started with: closing on it writes nothing. */
        String textWhenEditingStarted;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioComponent)
    };

} // namespace varo
} // namespace juce
