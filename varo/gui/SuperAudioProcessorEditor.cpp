#include "varo/gui/SuperAudioProcessorEditor.h"

#include "varo/processors/CustomAudioParameterBool.h"
#include "varo/processors/CustomAudioParameterDoubleLog.h"
#include "varo/processors/CustomAudioParameterFloat.h"
#include "varo/processors/CustomAudioParameterInt.h"

namespace juce
{
namespace varo
{

    SuperAudioProcessorEditor::SuperAudioProcessorEditor (SuperAudioProcessor& processorToEdit)
        : AudioProcessorEditor (processorToEdit),
          superProcessor (processorToEdit)
    {
        valueBubble = std::make_unique<BubbleMessageComponent> (500);

        // Without a display (headless renders) a desktop window cannot exist.
        if (! Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            valueBubble->addToDesktop (0);
            valueBubble->setAlwaysOnTop (true);
        }
    }

    SuperAudioProcessorEditor::~SuperAudioProcessorEditor()
    {
        stopTimer();
        superProcessor.removeChangeListener (this);

        for (auto* component : superAudioComponents)
            component->removeAllChangeListeners();

        superAudioComponents.clear();

        if (valueBubble->isOnDesktop())
            valueBubble->removeFromDesktop();
    }

    //==============================================================================
    CustomAudioParameterGeneral* SuperAudioProcessorEditor::checkRegistration (CustomAudioParameterGeneral& parameter) const
    {
        if (superProcessor.getParameterByID (parameter.getParameterID(), false) == &parameter)
            return &parameter;

        // A widget for somebody else's parameter (or an identifier the
        // processor knows under another object): the poll would look up
        // something else, or nothing.
        jassertfalse;
        return nullptr;
    }

    void SuperAudioProcessorEditor::bind (ControlTable& table, Component& control, const String& parameterId, int valueIndex)
    {
        table.controls.add (&control);
        table.parameterIds.add (parameterId);
        table.componentIndices.add (superAudioComponents.size());
        table.valueIndices.add (valueIndex);
        table.mismatchCounts.add (0);
    }

    SuperAudioComponent& SuperAudioProcessorEditor::addCompanion (Component& control, CustomAudioParameterGeneral& parameter, int layoutKind)
    {
        auto* component = superAudioComponents.add (new SuperAudioComponent (&control, &parameter, layoutKind));
        addAndMakeVisible (component);
        component->addChangeListener (this);
        return *component;
    }

    void SuperAudioProcessorEditor::addSlider (Slider& slider, CustomAudioParameterGeneral& parameter, int layoutKind)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        bind (sliderTable, slider, parameter.getParameterID(), -1);

        // The step must be the parameter's own: index / (count - 1) for a
        // choice, so that a stepped slider lands exactly on getValue().
        if (dynamic_cast<CustomAudioParameterFloat*> (&parameter) != nullptr || dynamic_cast<CustomAudioParameterDoubleLog*> (&parameter) != nullptr)
            slider.setRange (0.0, 1.0, 0.0);
        else if (dynamic_cast<CustomAudioParameterInt*> (&parameter) != nullptr || dynamic_cast<CustomAudioParameterChoice*> (&parameter) != nullptr)
            slider.setRange (0.0, 1.0, 1.0 / (double) jmax (1, parameter.getNumSteps() - 1));
        else if (dynamic_cast<CustomAudioParameterBool*> (&parameter) != nullptr)
            slider.setRange (0.0, 1.0, 1.0);

        slider.setDoubleClickReturnValue (true, (double) parameter.getDefaultValue(), ModifierKeys::altModifier);
        slider.removeListener (this);
        slider.addListener (this);
        addCompanion (slider, parameter, layoutKind);
    }

    void SuperAudioProcessorEditor::addButton (Button& button, CustomAudioParameterGeneral& parameter)
    {
        addButtonForValue (button, parameter, -1);
    }

    void SuperAudioProcessorEditor::addButtonForValue (Button& button, CustomAudioParameterGeneral& parameter, int valueIndex)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        bind (buttonTable, button, parameter.getParameterID(), jmax (-1, valueIndex));
        button.setClickingTogglesState (true);
        button.removeListener (this);
        button.addListener (this);
        superAudioComponents.add (new SuperAudioComponent());
        addAndMakeVisible (button);
    }

    void SuperAudioProcessorEditor::addComboBox (ComboBox& comboBox, CustomAudioParameterChoice& parameter, int layoutKind)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        bind (comboBoxTable, comboBox, parameter.getParameterID(), -1);
        comboBox.clear (dontSendNotification);

        for (int i = 0; i < parameter.getNumChoices(); ++i)
            comboBox.addItem (parameter.choices[i], i + 1);

        comboBox.removeListener (this);
        comboBox.addListener (this);
        addCompanion (comboBox, parameter, layoutKind);
    }

    void SuperAudioProcessorEditor::addScrollBar (ScrollBar& scrollBar, CustomAudioParameterGeneral& parameter, int layoutKind)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        bind (scrollBarTable, scrollBar, parameter.getParameterID(), -1);

        // Range starts 0..1 stand for values 1..0.
        constexpr double thumbSize = 0.1;
        scrollBar.setRangeLimits (0.0, 1.0 + thumbSize, dontSendNotification);
        scrollBar.setCurrentRange (0.0, thumbSize, dontSendNotification);
        scrollBar.removeListener (this);
        scrollBar.addListener (this);
        addCompanion (scrollBar, parameter, layoutKind);
    }

    void SuperAudioProcessorEditor::addSwitch (SwitchNComponent& switchComponent, CustomAudioParameterChoice& parameter, int layoutKind)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        bind (switchTable, switchComponent, parameter.getParameterID(), -1);

        if (switchComponent.getNumItems() == 0)
            switchComponent.setItems (parameter.choices);

        switchComponent.removeListener (this);
        switchComponent.addListener (this);
        addCompanion (switchComponent, parameter, layoutKind);
    }

    void SuperAudioProcessorEditor::addTextEditor (TextEditor& textEditor, CustomAudioParameterGeneral& parameter, int layoutKind)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        bind (textEditorTable, textEditor, parameter.getParameterID(), -1);
        textEditor.removeListener (this);
        textEditor.addListener (this);
        addCompanion (textEditor, parameter, layoutKind);
    }

    void SuperAudioProcessorEditor::addLabel (juce::Label& label, CustomAudioParameterGeneral& parameter, int layoutKind)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        bind (labelTable, label, parameter.getParameterID(), -1);
        label.removeListener (this);
        label.addListener (this);
        addCompanion (label, parameter, layoutKind);
    }

    void SuperAudioProcessorEditor::startControlSync()
    {
        updateControls ({});
        startTimer (50);
        timerCallback();
        superProcessor.addChangeListener (this);
    }

    //==============================================================================
    Array<Component*> SuperAudioProcessorEditor::findControlsForParameter (const String& parameterId) const
    {
        Array<Component*> found;

        for (auto* table : { &sliderTable, &buttonTable, &comboBoxTable, &switchTable, &scrollBarTable, &labelTable, &textEditorTable })
            for (int i = 0; i < table->controls.size(); ++i)
                if (table->parameterIds[i] == parameterId)
                    found.add (table->controls[i]);

        return found;
    }

    SuperAudioComponent* SuperAudioProcessorEditor::getSuperAudioComponent (Component* control) const
    {
        // Pointers are only compared: a widget can be gone by the time we are asked.
        for (auto* table : { &buttonTable, &comboBoxTable, &switchTable, &sliderTable, &scrollBarTable, &textEditorTable, &labelTable })
        {
            const auto i = table->indexOf (control);

            if (i >= 0)
                return superAudioComponents[table->componentIndices[i]];
        }

        return nullptr;
    }

    int SuperAudioProcessorEditor::getControlParameterIndex (Component& control)
    {
        for (auto* table : { &buttonTable, &comboBoxTable, &switchTable, &sliderTable, &scrollBarTable, &textEditorTable, &labelTable })
        {
            const auto i = table->indexOf (&control);

            if (i >= 0)
            {
                auto* host = superProcessor.getParameterByID (table->parameterIds[i], true);
                return host != nullptr ? host->getParameterIndex() : -1;
            }
        }

        return -1;
    }

    //==============================================================================
    String SuperAudioProcessorEditor::controlText (const CustomAudioParameterGeneral& parameter)
    {
        const auto unit = parameter.getLabel();
        return unit.isEmpty() ? parameter.getCurrentValueAsText() : parameter.getCurrentValueAsText() + " " + unit;
    }

    void SuperAudioProcessorEditor::refreshValueText (const ControlTable& table, int index) const
    {
        if (auto* component = superAudioComponents[table.componentIndices[index]])
            component->updateValueText();
    }

    void SuperAudioProcessorEditor::updateControls (const String& parameterId)
    {
        auto matches = [&parameterId] (const ControlTable& table, int i)
        { return parameterId.isEmpty() || table.parameterIds[i] == parameterId; };

        for (int i = 0; i < sliderTable.controls.size(); ++i)
        {
            if (! matches (sliderTable, i))
                continue;

            if (auto* p = superProcessor.getParameterByID (sliderTable.parameterIds[i], false))
            {
                static_cast<Slider*> (sliderTable.controls[i])->setValue ((double) p->getValue(), dontSendNotification);
                refreshValueText (sliderTable, i);
            }
        }

        for (int i = 0; i < buttonTable.controls.size(); ++i)
        {
            if (! matches (buttonTable, i))
                continue;

            auto* p = superProcessor.getParameterByID (buttonTable.parameterIds[i], false);
            auto* button = static_cast<Button*> (buttonTable.controls[i]);
            const auto valueIndex = buttonTable.valueIndices[i];

            if (auto* b = dynamic_cast<CustomAudioParameterBool*> (p))
                button->setToggleState (valueIndex == 0 ? ! b->get() : b->get(), dontSendNotification);
            else if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (p))
                button->setToggleState (valueIndex < 0 ? c->getIndex() == 1 : c->getIndex() == valueIndex, dontSendNotification);
        }

        for (int i = 0; i < comboBoxTable.controls.size(); ++i)
            if (matches (comboBoxTable, i))
                if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (superProcessor.getParameterByID (comboBoxTable.parameterIds[i], false)))
                    static_cast<ComboBox*> (comboBoxTable.controls[i])->setSelectedId (c->getIndex() + 1, dontSendNotification);

        for (int i = 0; i < scrollBarTable.controls.size(); ++i)
        {
            if (! matches (scrollBarTable, i))
                continue;

            if (auto* p = superProcessor.getParameterByID (scrollBarTable.parameterIds[i], false))
            {
                static_cast<ScrollBar*> (scrollBarTable.controls[i])->setCurrentRangeStart (1.0 - (double) p->getNormalisedValue(), dontSendNotification);
                refreshValueText (scrollBarTable, i);
            }
        }

        for (int i = 0; i < switchTable.controls.size(); ++i)
            if (matches (switchTable, i))
                if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (superProcessor.getParameterByID (switchTable.parameterIds[i], false)))
                    static_cast<SwitchNComponent*> (switchTable.controls[i])->setIndex (c->getIndex(), dontSendNotification);

        for (int i = 0; i < textEditorTable.controls.size(); ++i)
        {
            if (! matches (textEditorTable, i))
                continue;

            if (auto* p = superProcessor.getParameterByID (textEditorTable.parameterIds[i], false))
            {
                static_cast<TextEditor*> (textEditorTable.controls[i])->setText (controlText (*p), false);
                refreshValueText (textEditorTable, i);
            }
        }

        for (int i = 0; i < labelTable.controls.size(); ++i)
        {
            auto* label = static_cast<juce::Label*> (labelTable.controls[i]);

            // Typing must not be overwritten; the labels after it wait too.
            if (label->isBeingEdited())
                break;

            if (! matches (labelTable, i))
                continue;

            if (auto* p = superProcessor.getParameterByID (labelTable.parameterIds[i], false))
            {
                label->setText (controlText (*p), dontSendNotification);
                refreshValueText (labelTable, i);
            }
        }
    }

    void SuperAudioProcessorEditor::timerCallback()
    {
        StringArray stale;

        auto check = [this, &stale] (const ControlTable& table, auto&& differs)
        {
            for (int i = 0; i < table.controls.size(); ++i)
                if (auto* p = superProcessor.getParameterByID (table.parameterIds[i], false))
                    if (differs (i, *p))
                        stale.addIfNotAlreadyThere (table.parameterIds[i]);
        };

        for (int i = 0; i < comboBoxTable.controls.size(); ++i)
        {
            auto* c = dynamic_cast<CustomAudioParameterChoice*> (superProcessor.getParameterByID (comboBoxTable.parameterIds[i], false));

            if (c == nullptr)
                continue;

            auto& count = comboBoxTable.mismatchCounts.getReference (i);

            if (c->getIndex() + 1 == static_cast<ComboBox*> (comboBoxTable.controls[i])->getSelectedId())
                count = 0;
            else if (++count > 2)
                stale.addIfNotAlreadyThere (comboBoxTable.parameterIds[i]);
        }

        check (sliderTable, [this] (int i, CustomAudioParameterGeneral& p)
               { return p.getNormalisedValue() != (float) static_cast<Slider*> (sliderTable.controls[i])->getValue(); });

        check (buttonTable, [this] (int i, CustomAudioParameterGeneral& p)
               {
                   const auto t = static_cast<Button*> (buttonTable.controls[i])->getToggleState();
                   const auto valueIndex = buttonTable.valueIndices[i];

                   if (auto* b = dynamic_cast<CustomAudioParameterBool*> (&p))
                       return valueIndex == 0 ? t == b->get() : t != b->get();

                   if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (&p))
                   {
                       const auto n = c->getIndex();
                       return valueIndex < 0 ? (n == 1 && ! t) || (n == 0 && t) : t != (n == valueIndex);
                   }

                   return false; });

        check (scrollBarTable, [this] (int i, CustomAudioParameterGeneral& p)
               { return (double) p.getNormalisedValue() != 1.0 - static_cast<ScrollBar*> (scrollBarTable.controls[i])->getCurrentRangeStart(); });

        check (switchTable, [this] (int i, CustomAudioParameterGeneral& p)
               {
                   auto* c = dynamic_cast<CustomAudioParameterChoice*> (&p);
                   return c != nullptr && c->getIndex() != static_cast<SwitchNComponent*> (switchTable.controls[i])->getIndex(); });

        check (textEditorTable, [this] (int i, CustomAudioParameterGeneral& p)
               {
                   auto* editor = static_cast<TextEditor*> (textEditorTable.controls[i]);
                   return controlText (p) != editor->getText() && ! editor->hasKeyboardFocus (true); });

        check (labelTable, [this] (int i, CustomAudioParameterGeneral& p)
               { return controlText (p) != static_cast<juce::Label*> (labelTable.controls[i])->getText(); });

        for (const auto& id : stale)
            updateControls (id);
    }

    void SuperAudioProcessorEditor::changeListenerCallback (ChangeBroadcaster* source)
    {
        if (source == &superProcessor)
        {
            updateControls ({});
            updateEditorState();
            resized();
            return;
        }

        for (auto* table : { &sliderTable, &scrollBarTable })
            for (int i = 0; i < table->controls.size(); ++i)
                if (auto* component = superAudioComponents[table->componentIndices[i]]; component == source)
                    component->updateValueText();
    }

    //==============================================================================
    void SuperAudioProcessorEditor::writeValue (const String& parameterId, float v)
    {
        auto* host = superProcessor.getParameterByID (parameterId, true);
        auto* target = superProcessor.getParameterByID (parameterId, false);

        if (target == nullptr)
            return;

        if (host != nullptr)
            host->beginChangeGesture();

        target->setValue (v);
        target->sendValueChangedMessageToListeners (v);

        if (host != nullptr)
            host->endChangeGesture();
    }

    void SuperAudioProcessorEditor::showBubble (Component& control, const String& text)
    {
        if (! showValueBubble || ! control.isVisible())
            return;

        AttributedString message;
        message.append (text, valueBubbleFont, getLookAndFeel().findColour (TextButton::textColourOffId));
        valueBubble->setAllowedPlacement (valueBubblePlacement);
        valueBubble->showAt (&control, message, 1000, true, false);
    }

    void SuperAudioProcessorEditor::sliderValueChanged (Slider* slider)
    {
        const auto i = sliderTable.indexOf (slider);

        if (i < 0)
            return;

        auto* target = superProcessor.getParameterByID (sliderTable.parameterIds[i], false);

        if (target == nullptr)
            return;

        // The drag callbacks carry the gesture.
        const auto v = (float) slider->getValue();
        target->setValue (v);
        target->sendValueChangedMessageToListeners (v);

        showBubble (*slider, target->getDisplayText (true));
        refreshValueText (sliderTable, i);
    }

    void SuperAudioProcessorEditor::sliderDragStarted (Slider* slider)
    {
        const auto i = sliderTable.indexOf (slider);

        if (i >= 0)
            if (auto* host = superProcessor.getParameterByID (sliderTable.parameterIds[i], true))
                host->beginChangeGesture();
    }

    void SuperAudioProcessorEditor::sliderDragEnded (Slider* slider)
    {
        const auto i = sliderTable.indexOf (slider);

        if (i >= 0)
            if (auto* host = superProcessor.getParameterByID (sliderTable.parameterIds[i], true))
                host->endChangeGesture();
    }

    void SuperAudioProcessorEditor::buttonClicked (Button* button)
    {
        const auto i = buttonTable.indexOf (button);

        if (i < 0)
            return;

        const auto& id = buttonTable.parameterIds[i];
        const auto valueIndex = buttonTable.valueIndices[i];
        auto* target = superProcessor.getParameterByID (id, false);

        if (target == nullptr)
            return;

        float v;

        if (valueIndex < 0)
            v = button->getToggleState() ? 1.0f : 0.0f;
        else if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (target))
            v = jlimit (0.0f, 1.0f, (float) valueIndex / (float) (c->getNumChoices() - 1));
        else if (dynamic_cast<CustomAudioParameterBool*> (target) != nullptr)
            v = (float) valueIndex;
        else
            return;

        writeValue (id, v);

        // A value button clicked while on has toggled itself off; it and its
        // siblings show the value now rather than at the next poll.
        if (valueIndex >= 0)
            updateControls (id);
    }

    void SuperAudioProcessorEditor::comboBoxChanged (ComboBox* comboBox)
    {
        const auto i = comboBoxTable.indexOf (comboBox);

        if (i < 0)
            return;

        const auto& id = comboBoxTable.parameterIds[i];

        if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (superProcessor.getParameterByID (id, false)))
            writeValue (id, jlimit (0.0f, 1.0f, (float) (comboBox->getSelectedId() - 1) / (float) (c->getNumChoices() - 1)));
    }

    void SuperAudioProcessorEditor::scrollBarMoved (ScrollBar* scrollBar, double newRangeStart)
    {
        const auto i = scrollBarTable.indexOf (scrollBar);

        if (i < 0)
            return;

        const auto& id = scrollBarTable.parameterIds[i];
        auto* target = superProcessor.getParameterByID (id, false);

        if (target == nullptr)
            return;

        const auto v = (float) (1.0 - newRangeStart);
        writeValue (id, v);
        showBubble (*scrollBar, target->getText (v, 1000) + " " + target->getLabel());
        refreshValueText (scrollBarTable, i);
    }

    void SuperAudioProcessorEditor::switchNComponentChanged (SwitchNComponent* switchComponent)
    {
        const auto i = switchTable.indexOf (switchComponent);

        if (i < 0)
            return;

        const auto& id = switchTable.parameterIds[i];

        if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (superProcessor.getParameterByID (id, false)))
        {
            writeValue (id, jlimit (0.0f, 1.0f, (float) switchComponent->getIndex() / (float) (c->getNumChoices() - 1)));
            refreshValueText (switchTable, i);
        }
    }

    void SuperAudioProcessorEditor::textEditorReturnKeyPressed (TextEditor& textEditor)
    {
        const auto i = textEditorTable.indexOf (&textEditor);

        if (i < 0)
            return;

        const auto& id = textEditorTable.parameterIds[i];
        auto* target = superProcessor.getParameterByID (id, false);

        // The value's own text, untouched, is no new value: reparsing its
        // rounded digits would move the parameter.
        if (target == nullptr || textEditor.getText() == controlText (*target))
            return;

        writeValue (id, target->getValueForText (textEditor.getText()));
        refreshValueText (textEditorTable, i);
    }

    void SuperAudioProcessorEditor::textEditorFocusLost (TextEditor& textEditor)
    {
        textEditorReturnKeyPressed (textEditor);
    }

    void SuperAudioProcessorEditor::textEditorEscapeKeyPressed (TextEditor& textEditor)
    {
        const auto i = textEditorTable.indexOf (&textEditor);

        if (i >= 0)
        {
            if (auto* target = superProcessor.getParameterByID (textEditorTable.parameterIds[i], false))
            {
                textEditor.setText (controlText (*target), false);
                refreshValueText (textEditorTable, i);
            }
        }

        Component::unfocusAllComponents();
    }

    void SuperAudioProcessorEditor::labelTextChanged (juce::Label* label)
    {
        const auto i = labelTable.indexOf (label);

        if (i < 0)
            return;

        const auto& id = labelTable.parameterIds[i];
        auto* target = superProcessor.getParameterByID (id, false);

        if (target == nullptr || label->getText() == controlText (*target))
            return;

        writeValue (id, target->getValueForText (label->getText()));
        refreshValueText (labelTable, i);
    }

    void SuperAudioProcessorEditor::editorShown (juce::Label* label, TextEditor& editor)
    {
        const auto i = labelTable.indexOf (label);

        if (i < 0)
            return;

        if (auto* target = superProcessor.getParameterByID (labelTable.parameterIds[i], false))
            editor.setInputRestrictions (100, "0123456789.- " + target->getLabel());
    }

    void SuperAudioProcessorEditor::editorHidden (juce::Label* label, TextEditor& editor)
    {
        const auto i = labelTable.indexOf (label);

        if (i < 0)
            return;

        const auto& id = labelTable.parameterIds[i];
        auto* target = superProcessor.getParameterByID (id, false);

        // Esc hands back the label's own text; nothing was typed then.
        if (target == nullptr || editor.getText() == label->getText() || editor.getText() == controlText (*target))
            return;

        writeValue (id, target->getValueForText (editor.getText()));
        refreshValueText (labelTable, i);
    }

} // namespace varo
} // namespace juce
