/*
 * Keeps the widgets of a plug-in editor and the processor's parameters in step, both ways, and
 * runs the preset menu with its save, load and delete dialogs. Each registration adds a row to the
 * table for its kind of widget and one entry to superAudioComponents, so a listener callback can
 * go from widget to row to parameter identifier. User moves arrive in the listener callbacks and
 * are written to the parameter as values from 0 to 1; changes from elsewhere are found by a 50 ms
 * poll and pushed into the widgets without notification, so they do not come back as edits. The
 * preset part maps menu ids to files through two parallel arrays, and a rebuild of the menu must
 * be followed by selecting the current preset again. Message boxes and the file chooser are
 * asynchronous, so their answers go through a SafePointer in case the editor has closed.
 */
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
        // The argument is the fade-out time in milliseconds.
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
        // Polling and processor messages end first. The bound widgets are not touched in this
        // destructor: those that are members of a derived editor are already destroyed when a base
        // destructor runs, and the tables hold plain pointers to them.
        stopTimer();
        superProcessor.removeChangeListener (this);

        // The companions lose their listeners before they are deleted, so none can report to an
        // editor that is being taken apart.
        for (auto* component : superAudioComponents)
            component->removeAllChangeListeners();

        superAudioComponents.clear();

        if (valueBubble->isOnDesktop())
            valueBubble->removeFromDesktop();
    }

    //==============================================================================
    CustomAudioParameterGeneral* SuperAudioProcessorEditor::checkRegistration (CustomAudioParameterGeneral& parameter) const
    {
        // Being found by identifier is not enough: the object itself must match, because the
        // tables keep only the identifier and look the parameter up again at each use. The
        // argument false also finds settings-only parameters, which have no host side.
        if (superProcessor.getParameterByID (parameter.getParameterID(), false) == &parameter)
            return &parameter;

        // A widget for somebody else's parameter (or an identifier the
        // processor knows under another object): the poll would look up
        // something else, or nothing.
        jassertfalse;
        // Null makes the calling add function return before it has bound or changed the widget.
        return nullptr;
    }

    // Appends one row across the table's parallel arrays; row i of each array describes the same
    // widget, so they must grow together.
    void SuperAudioProcessorEditor::bind (ControlTable& table, Component& control, const String& parameterId, int valueIndex)
    {
        table.controls.add (&control);
        table.parameterIds.add (parameterId);
        // Stores the index the next companion will get, so the caller must add exactly one entry
        // to superAudioComponents afterwards. With three companions present, 3 is stored here and
        // the following add fills index 3. A missing or extra entry would shift the companions of
        // later widgets.
        table.componentIndices.add (superAudioComponents.size());
        table.valueIndices.add (valueIndex);
        // Counts consecutive polls in which widget and parameter disagree; the poll uses it for
        // combo boxes.
        table.mismatchCounts.add (0);
    }

    SuperAudioComponent& SuperAudioProcessorEditor::addCompanion (Component& control, CustomAudioParameterGeneral& parameter, int layoutKind)
    {
        // The array owns the companion, while the companion only refers to the widget. Its
        // position must be the one bind() has just recorded.
        auto* component = superAudioComponents.add (new SuperAudioComponent (&control, &parameter, layoutKind));
        addAndMakeVisible (component);
        // Lets changeListenerCallback() hear the companion, which then refreshes the value text of
        // sliders and scroll bars.
        component->addChangeListener (this);
        return *component;
    }

    // Binds a slider that runs from 0 to 1 whatever the parameter's real range is. The step
    // follows the parameter type: a parameter with 5 steps gets 1 / 4 = 0.25, so the stops are 0,
    // 0.25, 0.5, 0.75 and 1. With a single step, jmax keeps the divisor at 1. A parameter of
    // another type leaves the slider's range as it was.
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

        // Double-click and Alt-click both return to the default, which is given from 0 to 1 like
        // the slider's range.
        slider.setDoubleClickReturnValue (true, (double) parameter.getDefaultValue(), ModifierKeys::altModifier);
        // Removing first keeps a single subscription when the widget already had this editor as a
        // listener.
        slider.removeListener (this);
        slider.addListener (this);
        addCompanion (slider, parameter, layoutKind);
    }

    void SuperAudioProcessorEditor::addButton (Button& button, CustomAudioParameterGeneral& parameter)
    {
        // The index -1 marks a plain on/off button, whose toggle state itself is the value.
        addButtonForValue (button, parameter, -1);
    }

    // Binds a button that stands for one value of a parameter, so several buttons can form a
    // radio-like group. Index 2 on a choice lights the button while choice 2 is active; on a bool,
    // index 0 gives a button that is lit while the parameter is off.
    void SuperAudioProcessorEditor::addButtonForValue (Button& button, CustomAudioParameterGeneral& parameter, int valueIndex)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        // Negative indices are folded into -1, the mark for a plain on/off button.
        bind (buttonTable, button, parameter.getParameterID(), jmax (-1, valueIndex));
        // buttonClicked() reads the toggle state as the new value, so the button has to flip
        // itself before it reports the click.
        button.setClickingTogglesState (true);
        button.removeListener (this);
        button.addListener (this);
        // Buttons have no labels around them, but the empty companion fills the slot that bind()
        // recorded and keeps later indices right. The button is therefore a direct child of the
        // editor rather than of a companion.
        superAudioComponents.add (new SuperAudioComponent());
        addAndMakeVisible (button);
    }

    void SuperAudioProcessorEditor::addComboBox (ComboBox& comboBox, CustomAudioParameterChoice& parameter, int layoutKind)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        bind (comboBoxTable, comboBox, parameter.getParameterID(), -1);
        // Clears silently, so that emptying the list is not taken for a user's choice.
        comboBox.clear (dontSendNotification);

        // Item ids are the choice index plus one, because a combo box uses 0 for "nothing
        // selected". Choice 0 has id 1, and the other methods that handle combo boxes rely on the
        // same shift.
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
        // The limits reach one thumb length beyond 1, since the start of the visible range can go
        // no further than the limit minus the thumb. With a limit of 1.1 and a thumb of 0.1 the
        // start covers 0 to 1, so the value 0 stays reachable.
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

        // Items set before registration are kept, so a switch can show its own texts. Their order
        // must still follow the choices, because only the index is exchanged with the parameter.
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

        // Typed text is not written at each keystroke: Return and loss of focus commit it, Esc
        // restores the parameter's text.
        bind (textEditorTable, textEditor, parameter.getParameterID(), -1);
        textEditor.removeListener (this);
        textEditor.addListener (this);
        addCompanion (textEditor, parameter, layoutKind);
    }

    void SuperAudioProcessorEditor::addLabel (juce::Label& label, CustomAudioParameterGeneral& parameter, int layoutKind)
    {
        if (checkRegistration (parameter) == nullptr)
            return;

        // The order of label registration matters in updateControls(), which stops at the first
        // label that is being edited.
        bind (labelTable, label, parameter.getParameterID(), -1);
        label.removeListener (this);
        label.addListener (this);
        addCompanion (label, parameter, layoutKind);
    }

    // Begins the synchronisation: the widgets are filled once, then compared with their parameters
    // 20 times per second. The poll reads the tables at each tick, so widgets registered later
    // take part as well.
    void SuperAudioProcessorEditor::startControlSync()
    {
        // An empty identifier stands for every parameter.
        updateControls ({});
        startTimer (50);
        // The first poll runs at once, which also brings the preset display up to date without
        // waiting for the timer.
        timerCallback();
        superProcessor.addChangeListener (this);
    }

    //==============================================================================
    Array<Component*> SuperAudioProcessorEditor::findControlsForParameter (const String& parameterId) const
    {
        // One parameter may have several widgets, also of different kinds, so the tables are all
        // searched. The result is empty when nothing is bound to the identifier.
        Array<Component*> found;

        for (auto* table : { &sliderTable, &buttonTable, &comboBoxTable, &switchTable, &scrollBarTable, &labelTable, &textEditorTable })
            for (int i = 0; i < table->controls.size(); ++i)
                if (table->parameterIds[i] == parameterId)
                    found.add (table->controls[i]);

        return found;
    }

    // Finds the table and row of a widget. On success index is the row; when null is returned,
    // index is negative and must not be used.
    const SuperAudioProcessorEditor::ControlTable* SuperAudioProcessorEditor::findBinding (const Component* control, int& index) const
    {
        // Pointers are only compared: a widget can be gone by the time we are asked.
        for (auto* table : { &buttonTable, &comboBoxTable, &switchTable, &sliderTable, &scrollBarTable, &textEditorTable, &labelTable })
        {
            index = table->indexOf (control);

            if (index >= 0)
                return table;
        }

        return nullptr;
    }

    SuperAudioComponent* SuperAudioProcessorEditor::getSuperAudioComponent (Component* control) const
    {
        int i = -1;
        auto* table = findBinding (control, i);
        // A widget that was never registered gives null. A bound button gives its empty
        // placeholder, so callers must expect a companion without labels or parameter.
        return table != nullptr ? superAudioComponents[table->componentIndices[i]] : nullptr;
    }

    // Tells a host which of its parameters belongs to a widget. The argument true asks for the
    // host's parameter, so settings-only parameters give -1 like unbound widgets do.
    int SuperAudioProcessorEditor::getControlParameterIndex (Component& control)
    {
        int i = -1;

        if (auto* table = findBinding (&control, i))
            if (auto* host = superProcessor.getParameterByID (table->parameterIds[i], true))
                return host->getParameterIndex();

        return -1;
    }

    //==============================================================================
    String SuperAudioProcessorEditor::controlText (const CustomAudioParameterGeneral& parameter)
    {
        // Value and unit as one text, for example "3.5" and "dB" as "3.5 dB". The poll compares
        // this text with what editors and labels show, and writeTypedText() uses it to recognise
        // an untouched text, so those places have to build it the same way.
        const auto unit = parameter.getLabel();
        return unit.isEmpty() ? parameter.getCurrentValueAsText() : parameter.getCurrentValueAsText() + " " + unit;
    }

    void SuperAudioProcessorEditor::refreshValueText (const ControlTable& table, int index) const
    {
        if (auto* component = superAudioComponents[table.componentIndices[index]])
            component->updateValueText();
    }

    // Copies parameter values into the bound widgets, for one identifier or, when it is empty, for
    // all of them. The widgets are set without notification; otherwise each refresh would return
    // through the listener callbacks as a user's edit and open a gesture.
    void SuperAudioProcessorEditor::updateControls (const String& parameterId)
    {
        auto matches = [&parameterId] (const ControlTable& table, int i)
        { return parameterId.isEmpty() || table.parameterIds[i] == parameterId; };

        for (int i = 0; i < sliderTable.controls.size(); ++i)
        {
            if (! matches (sliderTable, i))
                continue;

            // The parameter is looked up afresh for each row, and an identifier that is not found
            // leaves its widget as it is.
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

            // A bool lights its plain button and its index 1 button while true, and its index 0
            // button while false. A choice lights a plain button at index 1, and a value button at
            // its own index. The poll's button comparison follows the same mapping, so the two
            // must be changed together.
            if (auto* b = dynamic_cast<CustomAudioParameterBool*> (p))
                button->setToggleState (valueIndex == 0 ? ! b->get() : b->get(), dontSendNotification);
            else if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (p))
                button->setToggleState (valueIndex < 0 ? c->getIndex() == 1 : c->getIndex() == valueIndex, dontSendNotification);
        }

        // The selected id is the choice index plus one, matching the ids given in addComboBox().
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
                // The bar runs opposite to the value: 0.8 puts the range start at 0.2, so a higher
                // value moves a vertical thumb up.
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

            auto* textEditor = static_cast<TextEditor*> (textEditorTable.controls[i]);

            // Typing is not overwritten, also when another widget of the same
            // parameter is refreshed; leaving the editor writes it.
            if (textEditor->hasKeyboardFocus (true))
                continue;

            if (auto* p = superProcessor.getParameterByID (textEditorTable.parameterIds[i], false))
            {
                // The false suppresses the editor's change message.
                textEditor->setText (controlText (*p), false);
                refreshValueText (textEditorTable, i);
            }
        }

        for (int i = 0; i < labelTable.controls.size(); ++i)
        {
            // This test comes before the identifier is compared, so an open label of any parameter
            // ends the loop. Labels behind it still differ from their parameters at the following
            // polls and catch up once the editing is over.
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

    // Compares each bound widget with its parameter and refreshes those that differ. Automation,
    // state changes and other code need not announce a new value, because it is noticed here
    // within about 50 ms. The differing identifiers are collected first and updated afterwards.
    void SuperAudioProcessorEditor::timerCallback()
    {
        if (presetMenuEnabled)
            updatePresetDisplay();

        // A bar posts its user's moves: one still on its way is heard first,
        // or the comparison would put the thumb back and the move be lost.
        for (auto* bar : scrollBarTable.controls)
            static_cast<ScrollBar*> (bar)->handleUpdateNowIfNeeded();

        // Holds each identifier once, so a parameter with three differing widgets is updated in a
        // single pass.
        StringArray stale;

        // Runs one table through its own comparison. Rows whose identifier gives no parameter are
        // skipped, so the comparison receives a valid reference.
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

            // A combo box delivers a user's pick asynchronously, so for a moment it can show a
            // choice the parameter does not have yet. Only the third mismatch in a row counts: the
            // polls giving 1 and 2 wait, the one giving 3 refreshes. Reacting at once could undo
            // the pick before comboBoxChanged() has written it.
            auto& count = comboBoxTable.mismatchCounts.getReference (i);

            if (c->getIndex() + 1 == static_cast<ComboBox*> (comboBoxTable.controls[i])->getSelectedId())
                count = 0;
            else if (++count > 2)
                stale.addIfNotAlreadyThere (comboBoxTable.parameterIds[i]);
        }

        // The comparison is exact. It settles because a float survives the trip through the
        // slider's double, and because addSlider() gives stepped sliders the parameter's own
        // steps. A step that did not fit would leave a difference at every tick and rewrite the
        // slider each time.
        check (sliderTable, [this] (int i, CustomAudioParameterGeneral& p)
               { return p.getNormalisedValue() != (float) static_cast<Slider*> (sliderTable.controls[i])->getValue(); });

        check (buttonTable, [this] (int i, CustomAudioParameterGeneral& p)
               {
                   const auto t = static_cast<Button*> (buttonTable.controls[i])->getToggleState();
                   const auto valueIndex = buttonTable.valueIndices[i];

                   // The index 0 button shows the inverse of the bool, so for it equality is the
                   // mismatch: lit while the parameter is true is wrong.
                   if (auto* b = dynamic_cast<CustomAudioParameterBool*> (&p))
                       return valueIndex == 0 ? t == b->get() : t != b->get();

                   if (auto* c = dynamic_cast<CustomAudioParameterChoice*> (&p))
                   {
                       const auto n = c->getIndex();
                       // A value button should be lit exactly while the choice has its index.
                       // Button 2 is stale when it is lit at choice 1, or dark at choice 2.
                       return valueIndex < 0 ? (n == 1 && ! t) || (n == 0 && t) : t != (n == valueIndex);
                   }

                   // Other parameter types are not reported, in line with updateControls(), which
                   // has no toggle state for them either.
                   return false; });

        // The parameter holds a float and the bar a double, so after a drag the two can differ by
        // a rounding error; the refresh then moves the thumb silently onto the float's position.
        check (scrollBarTable, [this] (int i, CustomAudioParameterGeneral& p)
               { return (double) p.getNormalisedValue() != 1.0 - static_cast<ScrollBar*> (scrollBarTable.controls[i])->getCurrentRangeStart(); });

        check (switchTable, [this] (int i, CustomAudioParameterGeneral& p)
               {
                   auto* c = dynamic_cast<CustomAudioParameterChoice*> (&p);
                   return c != nullptr && c->getIndex() != static_cast<SwitchNComponent*> (switchTable.controls[i])->getIndex(); });

        // A focused editor is left out, as updateControls() would skip it anyway while the user is
        // typing.
        check (textEditorTable, [this] (int i, CustomAudioParameterGeneral& p)
               {
                   auto* editor = static_cast<TextEditor*> (textEditorTable.controls[i]);
                   return controlText (p) != editor->getText() && ! editor->hasKeyboardFocus (true); });

        // While a label is edited, getText() still gives the label's own text and not the contents
        // of the open editor.
        check (labelTable, [this] (int i, CustomAudioParameterGeneral& p)
               { return controlText (p) != static_cast<juce::Label*> (labelTable.controls[i])->getText(); });

        // Each identifier refreshes its widgets in every table, so those showing the same
        // parameter change together.
        for (const auto& id : stale)
            updateControls (id);
    }

    void SuperAudioProcessorEditor::changeListenerCallback (ChangeBroadcaster* source)
    {
        // The processor reports changes that go beyond single values, such as a restored state, so
        // the preset menu, the widgets and the layout are all brought up to date. Any other source
        // is taken to be a companion.
        if (source == &superProcessor)
        {
            if (presetMenuEnabled)
            {
                // A restored state may name a preset saved since the menu was built.
                if (superProcessor.getCurrentPresetFile().existsAsFile() && ! presetMenuFiles.contains (superProcessor.getCurrentPresetFile()))
                    rebuildPresetMenu();

                // The selection is looked up in the file list, so it has to follow a rebuild, and
                // the display in turn depends on the selection.
                selectCurrentPresetInMenu();
                updatePresetDisplay();
            }

            updateControls ({});
            updateEditorState();
            resized();
            return;
        }

        // Companions of sliders and scroll bars get their value text refreshed here; a message
        // from another companion matches no row and has no effect.
        for (auto* table : { &sliderTable, &scrollBarTable })
            for (int i = 0; i < table->controls.size(); ++i)
                if (auto* component = superAudioComponents[table->componentIndices[i]]; component == source)
                    component->updateValueText();
    }

    //==============================================================================
    void SuperAudioProcessorEditor::writeValue (const String& parameterId, float v)
    {
        // Writes a value from 0 to 1 as one complete gesture, for widgets whose change is a single
        // event. The host side can be missing for a settings-only parameter, which is then written
        // without a gesture. A missing target returns before the gesture opens, so none is left
        // unclosed.
        auto* host = superProcessor.getParameterByID (parameterId, true);
        auto* target = superProcessor.getParameterByID (parameterId, false);

        if (target == nullptr)
            return;

        if (host != nullptr)
            host->beginChangeGesture();

        // setValue() only stores the value; the following call tells the listeners, the host among
        // them. Both have to happen inside the gesture.
        target->setValue (v);
        target->sendValueChangedMessageToListeners (v);

        if (host != nullptr)
            host->endChangeGesture();
    }

    void SuperAudioProcessorEditor::showBubble (Component& control, const String& text)
    {
        // A bubble needs a visible widget to point at.
        if (! showValueBubble || ! control.isVisible())
            return;

        AttributedString message;
        message.append (text, valueBubbleFont, getLookAndFeel().findColour (TextButton::textColourOffId));
        valueBubble->setAllowedPlacement (valueBubblePlacement);
        // Shown for 1000 ms and removed by a mouse click. The last argument must stay false: with
        // true the bubble would delete itself although valueBubble owns it.
        valueBubble->showAt (&control, message, 1000, true, false);
    }

    // Writes directly and not through writeValue(), which would open a second gesture inside the
    // one started by the drag. The value comes first and the texts after it, because both the
    // bubble and the companion read the parameter.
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

    // Opens the gesture that sliderDragEnded() closes. Both look up the host parameter in the same
    // way, so a settings-only parameter gets neither call and the pairs stay balanced.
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
        // The preset buttons belong to no table and are handled first. Without the null test, a
        // null button would match a save button that is not set.
        if (button != nullptr && button == savePresetButton)
        {
            saveCurrentPreset();
            return;
        }

        if (button != nullptr && button == saveAsPresetButton)
        {
            saveAsCurrentPreset();
            return;
        }

        const auto i = buttonTable.indexOf (button);

        if (i < 0)
            return;

        const auto& id = buttonTable.parameterIds[i];
        const auto valueIndex = buttonTable.valueIndices[i];
        auto* target = superProcessor.getParameterByID (id, false);

        if (target == nullptr)
            return;

        // A plain button writes its new toggle state as 1 or 0. A value button ignores its state
        // and writes its own value: index 2 of 5 choices gives 2 / 4 = 0.5, and an index past the
        // last choice is limited to 1. For a bool the index itself is the value. Other types have
        // no meaning for an index, so nothing is written.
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
        // The preset box shares this callback with the parameter boxes, but its ids are menu
        // commands and files and must not reach the parameter code below.
        if (comboBox != nullptr && comboBox == presetComboBox)
        {
            presetChosen (comboBox->getSelectedId());
            return;
        }

        const auto i = comboBoxTable.indexOf (comboBox);

        if (i < 0)
            return;

        // The id is shifted back by one and scaled to 0 to 1: id 3 of 5 choices gives (3 - 1) / 4
        // = 0.5. With nothing selected the id 0 would give -0.25, which jlimit raises to 0.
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

        // Inverts the bar's direction, as updateControls() does in the other sense: a start of 0.2
        // becomes the value 0.8.
        const auto v = (float) (1.0 - newRangeStart);
        writeValue (id, v);
        // The text is made from v itself rather than from the parameter's current value.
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
            // Index 1 of 3 positions gives 1 / 2 = 0.5.
            writeValue (id, jlimit (0.0f, 1.0f, (float) switchComponent->getIndex() / (float) (c->getNumChoices() - 1)));
            refreshValueText (switchTable, i);
        }
    }

    // The common end of typing into text editors and labels. Return followed by loss of focus, or
    // a label closing its editor, can bring the same text here twice; parsing it again gives the
    // same value.
    void SuperAudioProcessorEditor::writeTypedText (const ControlTable& table, int index, const String& text)
    {
        const auto& id = table.parameterIds[index];
        auto* target = superProcessor.getParameterByID (id, false);

        // The value's own text, untouched, is no new value: reparsing its
        // rounded digits would move the parameter.
        if (target == nullptr || text == controlText (*target))
            return;

        // getValueForText() returns a value from 0 to 1, the scale writeValue() expects.
        writeValue (id, target->getValueForText (text));
        refreshValueText (table, index);
    }

    void SuperAudioProcessorEditor::textEditorReturnKeyPressed (TextEditor& textEditor)
    {
        const auto i = textEditorTable.indexOf (&textEditor);

        if (i >= 0)
            writeTypedText (textEditorTable, i, textEditor.getText());
    }

    void SuperAudioProcessorEditor::textEditorFocusLost (TextEditor& textEditor)
    {
        // Leaving the field commits the text just like Return. Esc relies on this path writing
        // nothing once the old text is back.
        textEditorReturnKeyPressed (textEditor);
    }

    void SuperAudioProcessorEditor::textEditorEscapeKeyPressed (TextEditor& textEditor)
    {
        const auto i = textEditorTable.indexOf (&textEditor);

        if (i >= 0)
        {
            if (auto* target = superProcessor.getParameterByID (textEditorTable.parameterIds[i], false))
            {
                // The old text must be back before the focus goes: giving up the focus leads to
                // textEditorFocusLost(), and only a text equal to controlText() is ignored there.
                // In the opposite order the abandoned input would be written.
                textEditor.setText (controlText (*target), false);
                refreshValueText (textEditorTable, i);
            }
        }

        Component::unfocusAllComponents();
    }

    void SuperAudioProcessorEditor::labelTextChanged (juce::Label* label)
    {
        const auto i = labelTable.indexOf (label);

        if (i >= 0)
            writeTypedText (labelTable, i, label->getText());
    }

    void SuperAudioProcessorEditor::editorShown (juce::Label* label, TextEditor& editor)
    {
        const auto i = labelTable.indexOf (label);

        if (i < 0)
            return;

        // Accepts up to 100 characters: digits, point, minus, space and the letters of the unit.
        // With the unit "dB" the text "-3.5 dB" can be typed as it is displayed.
        if (auto* target = superProcessor.getParameterByID (labelTable.parameterIds[i], false))
            editor.setInputRestrictions (100, "0123456789.- " + target->getLabel());
    }

    void SuperAudioProcessorEditor::editorHidden (juce::Label* label, TextEditor& editor)
    {
        // The label still holds its text from before the edit at this point, so a difference means
        // that something was typed.
        const auto i = labelTable.indexOf (label);

        // Esc hands back the label's own text; nothing was typed then.
        if (i >= 0 && editor.getText() != label->getText())
            writeTypedText (labelTable, i, editor.getText());
    }

    //==============================================================================
    namespace
    {
        bool hasExtension (const File& file, const String& extension)
        {
            // getFileExtension() includes the dot, so the extension passed in must have one too.
            return file.getFileExtension().equalsIgnoreCase (extension);
        }

        // Preset files directly in folder, the extension in any letter case
        // (saving accepts any), sorted by name ignoring case; at most 1000.
        Array<File> presetFilesIn (const File& folder, const String& extension)
        {
            Array<File> files;

            for (const auto& entry : RangedDirectoryIterator (folder, false, "*", File::findFiles))
            {
                if (hasExtension (entry.getFile(), extension))
                    files.add (entry.getFile());

                // The limit keeps the file number within 0 to 999, the room rebuildPresetMenu()
                // leaves per folder in its ids. It applies before sorting, so in a larger folder
                // the order of the directory listing decides which files are shown.
                if (files.size() == 1000)
                    break;
            }

            std::sort (files.begin(), files.end(), [] (const File& a, const File& b)
                       { return a.getFileName().compareIgnoreCase (b.getFileName()) < 0; });
            return files;
        }

        String itemTextFor (const File& file)
        {
            // Cuts at the last dot only: "Pad.v2" plus the extension is shown as "Pad.v2".
            // updatePresetDisplay() needs the same text to find the item again.
            return file.getFileName().upToLastOccurrenceOf (".", false, false);
        }
    } // namespace

    // Shows a message box and returns at once; the answer comes later as the index of the button
    // in the order it was added. Since the editor may be gone by then, callbacks that use it have
    // to check a SafePointer.
    void SuperAudioProcessorEditor::showMessageBox (const MessageBoxOptions& options, std::function<void (int)> onAnswer)
    {
        // JUCE's alert windows answer 1, 2, ... for the first buttons and 0
        // for the last one.
        const auto numButtons = options.getNumButtons();
        AlertWindow::showAsync (options, [onAnswer, numButtons] (int result)
                                {
                                    // For Yes, No and Cancel the results are 1, 2 and 0, which
                                    // become 0, 1 and 2. With a single button the result 0 stays
                                    // 0.
                                    if (onAnswer != nullptr)
                                        onAnswer (result == 0 ? jmax (0, numButtons - 1) : result - 1); });
    }

    void SuperAudioProcessorEditor::showWarning (const String& title, const String& message)
    {
        // There is only one button and nothing waits for it, so the code after a warning continues
        // immediately.
        showMessageBox (MessageBoxOptions()
                            .withIconType (MessageBoxIconType::WarningIcon)
                            .withTitle (title)
                            .withMessage (message)
                            .withButton ("OK"),
                        nullptr);
    }

    void SuperAudioProcessorEditor::launchSaveDialog (const File& startingFile)
    {
        // One dialog at a time; its chooser only takes the start in its constructor.
        if (presetFileChooser != nullptr)
            return;

        // The extension is expected to begin with a dot, so the filter reads as a star followed by
        // the extension. The last argument asks for the system's own dialog.
        presetFileChooser = std::make_unique<FileChooser> ("Save as...", startingFile, "*" + superProcessor.getPresetFileExtension(), true);

        // No overwrite warning is requested here, because savePresetToChosenFile() asks that
        // question once the final name is known.
        presetFileChooser->launchAsync (FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles,
                                        [safe = Component::SafePointer<SuperAudioProcessorEditor> (this)] (const FileChooser& chooser)
                                        {
                                            if (safe == nullptr)
                                                return;

                                            // Copied before the chooser is released. A cancelled
                                            // dialog gives an empty File, which
                                            // savePresetToChosenFile() ignores.
                                            const auto chosen = chooser.getResult();
                                            // Deleting the chooser inside its own callback is not safe.
                                            MessageManager::callAsync ([safe]
                                                                       { if (safe != nullptr) safe->presetFileChooser.reset(); });
                                            safe->savePresetToChosenFile (chosen);
                                        });
    }

    //==============================================================================
    void SuperAudioProcessorEditor::enablePresetMenu (ComboBox* comboBox)
    {
        // Resets the menu options to their defaults, so a derived editor has to change them after
        // this call. Options that add or name menu items show at the next rebuildPresetMenu().
        presetMenuEnabled = true;
        savePresetButton = nullptr;
        saveAsPresetButton = nullptr;
        presetComboBox = comboBox;
        showSaveItems = true;
        showPresetNameInComboBox = true;
        proposeUserFolderOnSaveAs = true;
        showDeleteItem = false;

        // Rebuilding leaves the box without a selection, and the display compares itself with that
        // selection, so the three calls depend on this order.
        rebuildPresetMenu();
        selectCurrentPresetInMenu();
        updatePresetDisplay();
    }

    // Builds the menu from the preset folders and records which id stands for which file. Ids 1 to
    // 4 are the default preset and the commands. Files lying directly in a folder start at 1000
    // and those in subfolders at 2000, with 1000 ids per subfolder; the user folder's ids are
    // 100000 higher. The previous and next functions compute with this scheme. The box ends up
    // with nothing selected, so callers must select the current preset afterwards.
    void SuperAudioProcessorEditor::rebuildPresetMenu()
    {
        if (presetComboBox == nullptr)
            return;

        const auto factoryFolder = superProcessor.getPresetsFolder (false);
        const auto userFolder = superProcessor.getPresetsFolder (true);
        const auto twoFolders = factoryFolder != userFolder;
        const auto extension = superProcessor.getPresetFileExtension();
        const auto current = superProcessor.getCurrentPresetFile();

        // Entry i of presetMenuIds belongs to entry i of presetMenuFiles, so the two are cleared
        // and filled together.
        presetMenuIds.clear();
        presetMenuFiles.clear();

        PopupMenu root;
        // The default entry is ticked while no preset file is current, or when that file no longer
        // exists.
        root.addItem (1, superProcessor.getDefaultPresetName(), true, ! current.existsAsFile());

        if (showSaveItems)
        {
            root.addSeparator();
            // Overwriting and deleting need an existing file, and with separate folders one that
            // is not a factory preset. If both folders are the same, there is no factory area to
            // protect.
            const auto canOverwrite = current.existsAsFile() && ! (twoFolders && current.isAChildOf (factoryFolder));
            root.addItem (2, savePresetItemText.isNotEmpty() ? savePresetItemText : "Save preset", canOverwrite, false);
            root.addItem (3, saveAsPresetItemText.isNotEmpty() ? saveAsPresetItemText : "Save preset as...", true, false);

            if (showDeleteItem)
                root.addItem (4, deletePresetItemText.isNotEmpty() ? deletePresetItemText : "Delete preset...", canOverwrite, false);

            if (twoFolders)
                root.addSeparator();
        }

        // Paths are compared without regard to case when setting the tick.
        auto isCurrent = [&current] (const File& file)
        { return file.getFullPathName().equalsIgnoreCase (current.getFullPathName()); };

        // Files from subfolders are collected apart and appended after both passes, so the lists
        // start with the files lying directly in the folders. Stepping backwards uses this order.
        Array<int> subFolderIds;
        Array<File> subFolderFiles;
        int s = 0;

        // With two folders each pass fills its own submenu, first the factory one and then the
        // user one. If both paths are equal, a single pass writes straight into the root menu.
        for (int p = 0; p < (twoFolders ? 2 : 1); ++p)
        {
            const auto folder = p == 0 ? factoryFolder : userFolder;
            PopupMenu passMenu;
            auto& target = twoFolders ? passMenu : root;

            if (folder.isDirectory())
            {
                auto subFolders = folder.findChildFiles (File::findDirectories, false, "*");
                std::sort (subFolders.begin(), subFolders.end(), [] (const File& a, const File& b)
                           { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

                auto separatorAdded = false;

                // At most 100 subfolders are looked at per pass, in order of their path.
                for (int k = 0; k < jmin (100, subFolders.size()); ++k)
                {
                    const auto files = presetFilesIn (subFolders[k], extension);

                    // A subfolder without presets gets no submenu and does not advance s, so the
                    // id blocks of the shown folders follow each other without a gap.
                    if (files.isEmpty())
                        continue;

                    // In the single-folder menu one separator sets the submenus apart from the
                    // commands; a Factory or User submenu has nothing above them to separate.
                    if (! twoFolders && ! separatorAdded)
                    {
                        root.addSeparator();
                        separatorAdded = true;
                    }

                    PopupMenu subMenu;

                    for (int j = 0; j < files.size(); ++j)
                    {
                        // s counts on through both passes. The fifth file (j = 4) of a user
                        // subfolder with s = 2 gets 100000 + 2000 + 2000 + 4 = 104004.
                        const auto id = p * 100000 + 2000 + s * 1000 + j;
                        subMenu.addItem (id, itemTextFor (files[j]), true, isCurrent (files[j]));
                        subFolderIds.add (id);
                        subFolderFiles.add (files[j]);
                    }

                    target.addSubMenu (subFolders[k].getFileNameWithoutExtension(), subMenu, true);
                    ++s;
                }

                const auto files = presetFilesIn (folder, extension);

                if (! files.isEmpty())
                    target.addSeparator();

                for (int j = 0; j < files.size(); ++j)
                {
                    // The first file lying directly in the factory folder gets 1000, in the user
                    // folder 101000.
                    const auto id = p * 100000 + 1000 + j;
                    target.addItem (id, itemTextFor (files[j]), true, isCurrent (files[j]));
                    presetMenuIds.add (id);
                    presetMenuFiles.add (files[j]);
                }
            }

            // Submenus are passed by value, so this one can be attached only after it has been
            // filled.
            if (twoFolders)
                root.addSubMenu (p == 0 ? "Factory" : "User", passMenu, true);
        }

        presetMenuIds.addArray (subFolderIds);
        presetMenuFiles.addArray (subFolderFiles);

        presetComboBox->clear (dontSendNotification);
        *presetComboBox->getRootMenu() = root;
        // Remembers the cleared selection, so updatePresetDisplay() does not take it for a pick by
        // the user.
        presetIdShown = presetComboBox->getSelectedId();
    }

    void SuperAudioProcessorEditor::selectCurrentPresetInMenu()
    {
        if (presetComboBox == nullptr)
            return;

        // A current file that is not in the menu, or no file at all, falls back to id 1, the
        // default preset. The selection is silent, otherwise it would load the preset again.
        const auto index = presetMenuFiles.indexOf (superProcessor.getCurrentPresetFile());
        presetComboBox->setSelectedId (index >= 0 ? presetMenuIds[index] : 1, dontSendNotification);
        presetIdShown = presetComboBox->getSelectedId();
    }

    void SuperAudioProcessorEditor::updatePresetDisplay()
    {
        // The modified mark is held back while the processor's presetTimer is running.
        const auto modified = superProcessor.presetModified.load() && ! superProcessor.presetTimer.isRunning();
        const auto current = superProcessor.getCurrentPresetFile();

        if (showPresetNameInComboBox)
        {
            if (presetComboBox == nullptr)
                return;

            const auto id = presetComboBox->getSelectedId();

            // An id other than the remembered one means that the user has picked an entry whose
            // callback is still to come, so the text is left alone. Ids up to 8 are the default
            // entry and the commands, which carry no star. An id of 0 has to pass: that is what
            // the box reports while its text is a name with a star, which matches no item.
            if (id != presetIdShown || (id != 0 && id <= 8))
                return;

            const auto text = presetComboBox->getText();
            const auto name = current.getFileNameWithoutExtension();

            // Adding the star turns "Pad" into "Pad*" and the selected id into 0. Removing it sets
            // "Pad" again, and the box selects the item with that text by itself. The tests on the
            // ending avoid setting the text again at each poll.
            if (modified && ! text.endsWith ("*"))
                presetComboBox->setText (name + "*", dontSendNotification);
            else if (! modified && text.endsWith ("*"))
                presetComboBox->setText (name, dontSendNotification);

            // Setting the text may have changed the id, to 0 or back to the item's own. Without
            // this line the next call would take that for a pick and stop updating.
            presetIdShown = presetComboBox->getSelectedId();
            return;
        }

        if (savePresetButton == nullptr)
            return;

        const auto text = savePresetButton->getButtonText();

        // The star on the button needs an existing file, since without one there is nothing to
        // save over.
        if (modified && current.existsAsFile() && ! text.endsWith ("*"))
            savePresetButton->setButtonText ("Save*");
        else if (! modified && text.endsWith ("*"))
            savePresetButton->setButtonText ("Save");
    }

    void SuperAudioProcessorEditor::selectPreviousPreset()
    {
        if (presetComboBox == nullptr || ! presetMenuEnabled)
            return;

        const auto index = presetMenuFiles.indexOf (superProcessor.getCurrentPresetFile());
        int id;

        if (index < 0)
        {
            // From the default preset, stepping back wraps round to the last entry of the list.
            id = presetMenuIds.isEmpty() ? 0 : presetMenuIds.getLast();
        }
        else
        {
            const auto c = presetMenuIds[index];

            // Within a folder the previous file has the id just below. Before the first direct
            // factory file, 1000, comes the default preset. From the first file of another block
            // the list order decides: with the ids 1000, 1001 and 2000, going back from 2000 leads
            // to 1001.
            if (presetMenuIds.contains (c - 1))
                id = c - 1;
            else if (c >= 1000 && c <= 1999)
                id = 1;
            else
                id = index > 0 ? presetMenuIds[index - 1] : 0;
        }

        // Listeners are called before this returns, so the step is handled like a pick from the
        // menu.
        presetComboBox->setSelectedId (id, sendNotificationSync);
    }

    void SuperAudioProcessorEditor::selectNextPreset()
    {
        if (presetComboBox == nullptr || ! presetMenuEnabled)
            return;

        const auto index = presetMenuFiles.indexOf (superProcessor.getCurrentPresetFile());
        int id;

        if (index < 0)
        {
            // From the default preset the first step goes to the files lying directly in the
            // folder, or else to the first subfolder.
            if (presetMenuIds.contains (1000))
                id = 1000;
            else if (presetMenuIds.contains (2000))
                id = 2000;
            else
                return;
        }
        else
        {
            const auto c = presetMenuIds[index];
            // The first id of the following block of 1000: for 2004 this is 2 * 1000 + 1000 =
            // 3000. It is used when 2005 is not in the menu, and if 3000 is missing too, stepping
            // returns to the default preset.
            const auto nextBlock = (c / 1000) * 1000 + 1000;

            if (presetMenuIds.contains (c + 1))
                id = c + 1;
            else if (presetMenuIds.contains (nextBlock))
                id = nextBlock;
            else
                id = 1;
        }

        presetComboBox->setSelectedId (id, sendNotificationSync);
    }

    //==============================================================================
    void SuperAudioProcessorEditor::presetChosen (int id)
    {
        // Commands and presets share one id range in the box: ids up to 4 are handled here, the
        // others are looked up as files.
        switch (id)
        {
            case 0:
                return;

            case 1:
                superProcessor.resetToDefaults();
                finishPresetChange();
                return;

            case 2:
                saveCurrentPreset();
                // Picking a command has made it the box's selection, so the current preset is put
                // back. For "save as" this happens without waiting for the dialog.
                selectCurrentPresetInMenu();
                updatePresetDisplay();
                return;

            case 3:
                saveAsCurrentPreset();
                selectCurrentPresetInMenu();
                updatePresetDisplay();
                return;

            case 4:
                deleteCurrentPreset ([this]
                                     {
                                         // Uses the editor without a check of its own, because
                                         // deleteCurrentPreset() tests its SafePointer before it
                                         // calls this.
                                         superProcessor.resetToDefaults();
                                         finishPresetChange(); });

                // Until the answer, and after a Cancel, the menu shows the current preset.
                selectCurrentPresetInMenu();
                updatePresetDisplay();
                return;

            default:
                break;
        }

        const auto index = presetMenuIds.indexOf (id);
        // An unknown id gives an empty File. It is treated like a preset that has vanished since
        // the menu was built: the defaults are loaded, and the rebuilt menu no longer lists the
        // file.
        const auto file = index >= 0 ? presetMenuFiles[index] : File();

        if (! file.existsAsFile())
        {
            superProcessor.resetToDefaults();
            finishPresetChange();
            return;
        }

        if (! superProcessor.loadPresetFile (file))
        {
            // Nothing was loaded: the current preset and its mark stay as they were.
            selectCurrentPresetInMenu();
            updatePresetDisplay();
            showWarning ("Presets", "The preset file " + file.getFullPathName() + " could not be read.");
            return;
        }

        finishPresetChange();
    }

    void SuperAudioProcessorEditor::finishPresetChange()
    {
        // Brings the widgets to the new values now instead of at the next tick.
        timerCallback();
        rebuildPresetMenu();
        selectCurrentPresetInMenu();
        // Cleared after the steps above and before the display reads it, so a mark raised while
        // the preset was loading does not put a star on it.
        superProcessor.presetModified.exchange (false);
        updatePresetDisplay();
    }

    void SuperAudioProcessorEditor::saveCurrentPreset()
    {
        const auto current = superProcessor.getCurrentPresetFile();

        // The default preset has no file of its own, and a current file may have been removed from
        // disk; in both cases a name has to be asked for first.
        if ((presetComboBox != nullptr && presetComboBox->getSelectedId() == 1) || ! current.existsAsFile())
        {
            saveAsCurrentPreset();
            return;
        }

        if (! superProcessor.savePresetFile (current))
            showWarning ("Presets", "The preset could not be saved to " + current.getFullPathName() + ".");

        updatePresetDisplay();
    }

    void SuperAudioProcessorEditor::saveAsCurrentPreset()
    {
        const auto folder = superProcessor.getPresetsFolder (true);
        Component::SafePointer<SuperAudioProcessorEditor> safe (this);

        // The dialog may open now or only after the question about the folder, so this holds
        // copies and checks the editor when it runs.
        auto openDialog = [safe, folder]
        {
            if (safe == nullptr)
                return;

            auto& self = *safe;
            const auto extension = self.superProcessor.getPresetFileExtension();
            const auto current = self.superProcessor.getCurrentPresetFile();
            auto start = folder;

            // With the default entry selected the dialog just opens in the user folder. Otherwise
            // a name is proposed: a factory preset "Pad" is offered under the same name in the
            // user folder, or next to the original if proposeUserFolderOnSaveAs is off.
            if (self.presetComboBox == nullptr || self.presetComboBox->getSelectedId() != 1)
            {
                if (current.existsAsFile())
                    start = (self.proposeUserFolderOnSaveAs ? folder : current.getParentDirectory()).getChildFile (current.getFileNameWithoutExtension() + extension);
                else
                    start = folder.getChildFile ("./" + self.superProcessor.getDefaultPresetName() + extension);
            }

            self.launchSaveDialog (start);
        };

        if (folder.isDirectory())
        {
            openDialog();
            return;
        }

        showMessageBox (MessageBoxOptions()
                            .withIconType (MessageBoxIconType::WarningIcon)
                            .withTitle ("Settings folder")
                            .withMessage ("The presets folder for this plug-in doesn't exist. Its path should be " + folder.getFullPathName() + ".\r\n\r\nWould you like to create automatically a folder there to save your presets ?")
                            .withButton ("Yes")
                            .withButton ("No")
                            .withButton ("Cancel"),
                        [safe, folder, openDialog] (int answer)
                        {
                            // Answers are 0 for Yes, 1 for No and 2 for Cancel. No still opens the
                            // dialog, without creating the folder.
                            if (safe == nullptr || answer == 2)
                                return;

                            if (answer == 0 && ! folder.createDirectory().wasOk())
                            {
                                // Leaves the path ready to paste, for creating the folder by hand.
                                SystemClipboard::copyTextToClipboard (folder.getFullPathName());
                                safe->showWarning ("Settings folder", "The creation of the folder has failed, you might need to create it manually. The requested full path has been copied in the clipboard.");
                                return;
                            }

                            openDialog();
                        });
    }

    void SuperAudioProcessorEditor::savePresetToChosenFile (const File& chosenFile)
    {
        // An empty File means the dialog was cancelled.
        if (chosenFile == File())
            return;

        const auto userFolder = superProcessor.getPresetsFolder (true);
        const auto factoryFolder = superProcessor.getPresetsFolder (false);

        // This is for information only: the box does not wait, and saving goes on outside the
        // presets folders too.
        if (! chosenFile.isAChildOf (userFolder) && ! chosenFile.isAChildOf (factoryFolder))
            showMessageBox (MessageBoxOptions()
                                .withIconType (MessageBoxIconType::InfoIcon)
                                .withTitle ("Preset file handling")
                                .withMessage ("The preset file you want to create is not located in the presets folder (located at " + userFolder.getFullPathName() + "), it will not be handled properly by the application.")
                                .withButton ("OK"),
                            nullptr);

        const auto extension = superProcessor.getPresetFileExtension();
        // The extension is added to the whole name and replaces nothing, so "Pad.v2" keeps its
        // ".v2". A matching extension in another letter case is accepted as it is.
        const auto file = hasExtension (chosenFile, extension) ? chosenFile : chosenFile.getSiblingFile (chosenFile.getFileName() + extension);

        // The dialog saw the name before the extension was added: the question
        // is asked here, about the file that is written.
        if (! file.existsAsFile())
        {
            writePresetFile (file);
            return;
        }

        showMessageBox (MessageBoxOptions()
                            .withIconType (MessageBoxIconType::WarningIcon)
                            .withTitle ("Presets")
                            .withMessage ("The preset file " + file.getFileName() + " already exists. Do you want to replace it ?")
                            .withButton ("Yes")
                            .withButton ("Cancel"),
                        [safe = Component::SafePointer<SuperAudioProcessorEditor> (this), file] (int answer)
                        {
                            // Only Yes writes; after Cancel the existing file stays and the dialog
                            // does not come back.
                            if (safe != nullptr && answer == 0)
                                safe->writePresetFile (file);
                        });
    }

    void SuperAudioProcessorEditor::writePresetFile (const File& file)
    {
        if (! superProcessor.savePresetFile (file))
        {
            // The processor changed nothing: the current preset and its "*" stay.
            showWarning ("Presets", "The preset could not be saved to " + file.getFullPathName() + ".");
            // Restores the display from the processor's unchanged state.
            updatePresetDisplay();
            return;
        }

        // The new file has to be in the menu before it can be selected, and "Save preset" may
        // become available now that a file is current.
        rebuildPresetMenu();
        selectCurrentPresetInMenu();
        updatePresetDisplay();
    }

    // Asks first, then moves the current preset file to the trash. afterDeletion runs only once
    // the file is gone; after a Cancel, a failure or the closing of the editor it is not called.
    void SuperAudioProcessorEditor::deleteCurrentPreset (std::function<void()> afterDeletion)
    {
        showMessageBox (MessageBoxOptions()
                            .withIconType (MessageBoxIconType::WarningIcon)
                            .withTitle ("Presets")
                            .withMessage ("Are you sure you want to delete this preset ?")
                            .withButton ("Yes")
                            .withButton ("Cancel"),
                        [safe = Component::SafePointer<SuperAudioProcessorEditor> (this), afterDeletion] (int answer)
                        {
                            if (safe == nullptr || answer != 0)
                                return;

                            // Read when the answer arrives, so it is the preset current at that
                            // moment that gets deleted.
                            const auto file = safe->superProcessor.getCurrentPresetFile();

                            // A file that went elsewhere meanwhile counts as deleted.
                            if (file.existsAsFile() && ! file.moveToTrash())
                            {
                                safe->showWarning ("Presets", "The preset file " + file.getFullPathName() + " could not be moved to the trash. It has been kept.");
                                return;
                            }

                            if (afterDeletion != nullptr)
                                afterDeletion();
                        });
    }

} // namespace varo
} // namespace juce
