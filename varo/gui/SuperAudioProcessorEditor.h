#pragma once

#include "varo/gui/SuperAudioComponent.h"
#include "varo/gui/SwitchNComponent.h"
#include "varo/processors/CustomAudioParameterChoice.h"
#include "varo/processors/SuperAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace juce
{
namespace varo
{

    /** Base of the library's plug-in editors: widgets bound to the processor's
        parameters by identifier, kept in step without JUCE's attachments.

        A derived editor owns its widgets, registers each one with an add...
        call (the widget becomes a child of its SuperAudioComponent, which the
        editor owns and getSuperAudioComponent finds), then calls
        startControlSync() once. From then on:
        - control -> parameter: every user change is written at once, wrapped
          in a change gesture only when the parameter is host-visible
          (settings-only and preset-only parameters get none);
        - parameter -> control: a 50 ms poll refreshes the widgets that differ
          from their parameter (combo boxes after three ticks), and a change
          message from the processor (state restore, preset load, reset)
          refreshes them all. Refreshes never notify, so they write nothing.

        Registering a parameter that is not the processor's own (by identifier)
        is a programming error: it asserts in debug builds and binds nothing.
        Widgets may be destroyed before this base; nothing here touches a
        widget after the derived editor has gone.

        The preset interface (enablePresetMenu) lists the default preset, the
        save / save as / delete commands and every preset file of the presets
        folders (sub-folders as sub-menus; "Factory" and "User" when the two
        folders differ) in one combo box, which shows the current preset's
        name followed by "*" while the parameters differ from it. Item ids: 1
        default preset, 2 save, 3 save as, 4 delete, then p * 100000 + 1000 + j
        for the j-th file directly in the folder of pass p (0 factory, 1 user)
        and p * 100000 + 2000 + s * 1000 + j for the j-th file of the s-th
        listed sub-folder. Message boxes and the save dialog are asynchronous;
        their answers are ignored once the editor has closed.

        Message thread only; any call may allocate.
    */
    class SuperAudioProcessorEditor : public AudioProcessorEditor,
                                      public Slider::Listener,
                                      public Button::Listener,
                                      public ComboBox::Listener,
                                      public ScrollBar::Listener,
                                      public SwitchNComponent::Listener,
                                      public TextEditor::Listener,
                                      public juce::Label::Listener,
                                      public ChangeListener,
                                      public Timer
    {
    public:
        explicit SuperAudioProcessorEditor (SuperAudioProcessor& processor);
        ~SuperAudioProcessorEditor() override;

        /** Pushes parameter values into the bound widgets, without notifying
            them; an empty identifier refreshes every widget. */
        virtual void updateControls (const String& parameterId);

        /** Shows or hides the derived editor's own parts from processor state;
            called after updateControls on every change message of the processor. */
        virtual void updateEditorState() {}

        //==============================================================================
        /** A slider on 0..1 (stepped for Int, Choice and Bool parameters) with
            a double-click (or Alt-click) back to the host default. */
        void addSlider (Slider& slider, CustomAudioParameterGeneral& parameter, int layoutKind);

        /** An on/off button: it toggles on click and writes 1 or 0 (for a
            choice parameter, its first two choices). No labels. */
        void addButton (Button& button, CustomAudioParameterGeneral& parameter);

        /** A button that selects value valueIndex of a choice parameter (or,
            for a Bool parameter, 0 = off, 1 = on) and is on while it is selected. */
        void addButtonForValue (Button& button, CustomAudioParameterGeneral& parameter, int valueIndex);

        /** A combo box filled with the parameter's choices (id = index + 1). */
        void addComboBox (ComboBox& comboBox, CustomAudioParameterChoice& parameter, int layoutKind);

        /** A scroll bar whose thumb (a tenth of its travel) sits at the top for
            the maximum. */
        void addScrollBar (ScrollBar& scrollBar, CustomAudioParameterGeneral& parameter, int layoutKind);

        /** A switch showing the parameter's choices unless it has items of its own. */
        void addSwitch (SwitchNComponent& switchComponent, CustomAudioParameterChoice& parameter, int layoutKind);

        /** A text editor showing the value text and unit; Enter or leaving it
            writes the typed value, Esc restores the value's text. While it has
            the keyboard focus no refresh replaces what is typed. */
        void addTextEditor (TextEditor& textEditor, CustomAudioParameterGeneral& parameter, int layoutKind);

        /** A label showing the value text and unit; editing it writes the value. */
        void addLabel (juce::Label& label, CustomAudioParameterGeneral& parameter, int layoutKind);

        /** Call once after every registration: shows the values, starts the
            poll and listens to the processor. */
        void startControlSync();

        //==============================================================================
        /** Every widget bound to parameterId: sliders, buttons, combo boxes,
            switches, scroll bars, labels, text editors, each in binding order. */
        Array<Component*> findControlsForParameter (const String& parameterId) const;

        /** The companion of a bound widget; nullptr when it is not bound. */
        SuperAudioComponent* getSuperAudioComponent (Component* control) const;

        /** The host index of the widget's parameter; -1 when the widget is not
            bound or its parameter is not host-visible. */
        int getControlParameterIndex (Component& control) override;

        //==============================================================================
        void sliderValueChanged (Slider* slider) override;
        void sliderDragStarted (Slider* slider) override;
        void sliderDragEnded (Slider* slider) override;
        void buttonClicked (Button* button) override;
        void comboBoxChanged (ComboBox* comboBox) override;
        void scrollBarMoved (ScrollBar* scrollBar, double newRangeStart) override;
        void switchNComponentChanged (SwitchNComponent* switchComponent) override;
        void textEditorTextChanged (TextEditor&) override {}
        void textEditorReturnKeyPressed (TextEditor& textEditor) override;
        void textEditorEscapeKeyPressed (TextEditor& textEditor) override;
        void textEditorFocusLost (TextEditor& textEditor) override;
        void labelTextChanged (juce::Label* label) override;
        void editorShown (juce::Label* label, TextEditor& editor) override;
        void editorHidden (juce::Label* label, TextEditor& editor) override;
        void changeListenerCallback (ChangeBroadcaster* source) override;

        /** The poll. A derived editor's override calls this first. */
        void timerCallback() override;

        //==============================================================================
        /** Shows the presets in comboBox (a derived editor also adds itself as
            its listener): save items on, the current name in the box, save as
            proposed in the user folder, no delete item. */
        void enablePresetMenu (ComboBox* comboBox);

        /** Lists the presets folders' files afresh. */
        void rebuildPresetMenu();

        /** Selects the current preset (the default preset when it is not
            listed), without notification. */
        void selectCurrentPresetInMenu();

        /** Adds or removes the "*" of a modified preset. */
        void updatePresetDisplay();

        /** Step through the list and load at once, as a choice in the menu would. */
        void selectPreviousPreset();
        void selectNextPreset();

        /** Overwrites the current preset file; without one, saves as. */
        void saveCurrentPreset();

        /** Asks for a file (creating a missing presets folder first when the
            user agrees) and saves there. */
        void saveAsCurrentPreset();

        /** The save dialog's answer: an empty file is a cancelled dialog. A
            name without the preset extension gets it; an existing file is
            only overwritten when the user agrees. */
        void savePresetToChosenFile (const File& chosenFile);

        /** Asks, then moves the current preset file to the trash. afterDeletion
            runs once the file is gone (also when it was gone already), not
            after Cancel or a failed move. */
        void deleteCurrentPreset (std::function<void()> afterDeletion);

        bool presetMenuEnabled = false;
        Button* savePresetButton = nullptr;
        Button* saveAsPresetButton = nullptr;
        ComboBox* presetComboBox = nullptr;
        bool showSaveItems = false;
        bool showPresetNameInComboBox = false;
        /** Save as starts in the user presets folder rather than beside the current file. */
        bool proposeUserFolderOnSaveAs = true;
        bool showDeleteItem = true;
        /** Replace "Save preset", "Save preset as..." and "Delete preset..." when not empty. */
        String savePresetItemText, saveAsPresetItemText, deletePresetItemText;

        //==============================================================================
        /** Shows the value beside a slider or scroll bar while it moves. */
        bool showValueBubble = false;
        /** BubbleComponent placement flags for the value bubble. */
        int valueBubblePlacement = BubbleComponent::below;
        Font valueBubbleFont;

    protected:
        struct ControlTable
        {
            Array<Component*> controls;
            StringArray parameterIds;
            Array<int> componentIndices;
            Array<int> valueIndices;
            Array<int> mismatchCounts;

            int indexOf (const Component* control) const { return controls.indexOf (const_cast<Component*> (control)); }
        };

        /** Shows an asynchronous message box; onAnswer gets the index of the
            button chosen among options' buttons. Tests answer it themselves. */
        virtual void showMessageBox (const MessageBoxOptions& options, std::function<void (int buttonIndex)> onAnswer);

        /** Opens the save dialog at startingFile; its answer goes to
            savePresetToChosenFile. Tests answer it themselves. */
        virtual void launchSaveDialog (const File& startingFile);

        std::unique_ptr<BubbleMessageComponent> valueBubble;
        ControlTable sliderTable, buttonTable, comboBoxTable, scrollBarTable, switchTable, textEditorTable, labelTable;
        OwnedArray<SuperAudioComponent> superAudioComponents;
        /** The listed preset files and their menu ids, in the same order. */
        Array<int> presetMenuIds;
        Array<File> presetMenuFiles;
        std::unique_ptr<FileChooser> presetFileChooser;
        SuperAudioProcessor& superProcessor;

    private:
        /** The processor's own parameter of that identifier, or nullptr (and a
            debug assertion) for a foreign one. */
        CustomAudioParameterGeneral* checkRegistration (CustomAudioParameterGeneral& parameter) const;
        void bind (ControlTable& table, Component& control, const String& parameterId, int valueIndex);
        /** The table holding a bound widget and its index there; nullptr when it is not bound. */
        const ControlTable* findBinding (const Component* control, int& index) const;
        SuperAudioComponent& addCompanion (Component& control, CustomAudioParameterGeneral& parameter, int layoutKind);

        /** Writes v with a gesture around it when the parameter is host-visible. */
        void writeValue (const String& parameterId, float v);
        void refreshValueText (const ControlTable& table, int index) const;
        /** Writes text typed into the widget at index of table, unless it is its value's own text. */
        void writeTypedText (const ControlTable& table, int index, const String& text);
        void showBubble (Component& control, const String& text);

        void presetChosen (int id);
        /** After a preset action: widgets, menu and selection follow the processor. */
        void finishPresetChange();
        void writePresetFile (const File& file);
        void showWarning (const String& title, const String& message);

        /** The preset box's selection as this editor last left it. Another one
            is the user's choice on its way to comboBoxChanged (JUCE posts it):
            the poll's mark must not replace it in the meantime. */
        int presetIdShown = 0;

        /** The text a text editor or label shows for its parameter. */
        static String controlText (const CustomAudioParameterGeneral& parameter);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioProcessorEditor)
    };

} // namespace varo
} // namespace juce
