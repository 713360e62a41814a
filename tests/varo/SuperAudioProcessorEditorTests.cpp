/*
 * Drives an editor that binds widgets to a processor's parameters and checks both directions:
 * parameter changes must reach the widgets, and user actions must reach the parameters with the
 * right gestures. A typical test builds the processor, then the editor, then a log that listens to
 * the parameters, so the log holds only what happens after construction. Polls are mostly made by
 * calling timerCallback() by hand, which fixes their order against messages still waiting in the
 * queue; the message loop is run where a widget or the processor answers asynchronously. The last
 * two tests close editors while messages, menus and boxes are still pending.
 */
#include "support/JuceAssertionReporter.h"

#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "support/SyntheticMouseEvent.h"
#include "support/TemporaryHome.h"
#include "support/TestEditor.h"
#include "varo/gui/InteractiveHelpComponent.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace juce::varo;

namespace
{
/** Records, in order, every gesture and notified write of every parameter:
    "GAIN begin", "GAIN value", "GAIN end". */
class ParameterLog
{
public:
    // Starts listening at once, so build the log after any set-up whose writes should not count.
    // The watchers hold references to the log and to the parameters, so it must be destroyed
    // before the processor; declaring it after the processor ensures that.
    explicit ParameterLog (EditorTestProcessor& p)
    {
        for (auto* parameter : p.getParameters())
            watchers.push_back (std::make_unique<Watcher> (*this, *parameter));

        // Settings-only parameters are kept in a list of their own, and without this second loop
        // their writes would go unnoticed.
        for (auto* parameter : p.settingsParameters)
            watchers.push_back (std::make_unique<Watcher> (*this, *parameter));
    }

    // Filled directly from the listener callbacks without a lock, so the logged writes have to
    // come from the test's own thread.
    std::vector<juce::String> events;

    // Matches the whole string: "GAIN begin" does not count "GAIN value".
    int count (const juce::String& event) const { return (int) std::count (events.begin(), events.end(), event); }

private:
    // One per parameter: settings-only parameters share the index -1.
    struct Watcher : private juce::AudioProcessorParameter::Listener
    {
        // The cast is unchecked, so every parameter in both lists must derive from
        // CustomAudioParameterGeneral, the type that supplies the ID.
        Watcher (ParameterLog& l, juce::AudioProcessorParameter& p)
            : log (l), parameter (p), id (static_cast<CustomAudioParameterGeneral&> (p).getParameterID())
        {
            parameter.addListener (this);
        }

        // Runs when the log's vector is destroyed, and needs the parameter to be alive still.
        ~Watcher() override { parameter.removeListener (this); }

        // The index argument is ignored because it cannot tell settings-only parameters apart; the
        // stored ID names the source instead.
        void parameterValueChanged (int, float) override { log.events.push_back (id + " value"); }
        void parameterGestureChanged (int, bool starting) override { log.events.push_back (id + (starting ? " begin" : " end")); }

        ParameterLog& log;
        juce::AudioProcessorParameter& parameter;
        juce::String id;
    };

    std::vector<std::unique_ptr<Watcher>> watchers;
};

// Builds a left-button event. downPosition is where the press began, so a drag keeps it fixed
// while position moves, and a plain click passes the same point twice.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition, int clicks = 1)
{
    return makeMouseEvent (c, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), clicks, downPosition);
}

/** Sets every parameter the test editor shows away from its initial value. */
void setOtherValues (EditorTestProcessor& p)
{
    // setValue() changes the value without notifying listeners, so an editor that is already open
    // can learn of these changes only by polling or through a refresh from the processor.
    p.gain->setValue (0.75f);
    p.mix->setValue (0.2f);
    p.frequency->setValue (0.3f);
    p.enable->setValue (0.0f);
    // Full scale is index 3 of the four colours, so the button for index 2 has to show as off.
    p.colour->setValue (1.0f);
    p.bypass->setValue (1.0f);
    p.steps->setValue (0.75f);
    p.size->setValue (0.0f);
    p.mode->setValue (1.0f);
}

// Sliders hold doubles and parameters floats; narrowing first lets the two be compared exactly.
float sliderValue (juce::Slider& s) { return (float) s.getValue(); }

/** Every widget shows its parameter. */
void expectInSync (EditorTestProcessor& p, TestEditor& e)
{
    // The sliders run over the normalised range, so their value equals the parameter's without any
    // conversion.
    EXPECT_EQ (sliderValue (e.gainSlider), p.gain->getValue());
    EXPECT_EQ (sliderValue (e.frequencySlider), p.frequency->getValue());
    EXPECT_EQ (sliderValue (e.stepsSlider), p.steps->getValue());
    EXPECT_EQ (sliderValue (e.colourSlider), p.colour->getValue());
    EXPECT_EQ (sliderValue (e.modeSlider), p.mode->getValue());
    EXPECT_EQ (e.enableButton.getToggleState(), p.enable->get());
    EXPECT_EQ (e.bypassButton.getToggleState(), p.bypass->get());
    EXPECT_EQ (e.blueButton.getToggleState(), p.colour->getIndex() == 2);
    // Item IDs are one above the index because JUCE reserves ID 0 for "nothing selected": index 0
    // is ID 1.
    EXPECT_EQ (e.sizeComboBox.getSelectedId(), p.size->getIndex() + 1);
    EXPECT_EQ (e.colourSwitch.getIndex(), p.colour->getIndex());
    // The scroll bar runs upside down: a mix of 0.2 puts the start of its range at 0.8.
    EXPECT_DOUBLE_EQ (1.0 - e.mixScrollBar.getCurrentRangeStart(), (double) p.mix->getValue());
    // The text editor and the label add the unit to the bare value text, while the companions'
    // value labels further down use the parameter's own display text.
    EXPECT_EQ (e.mixTextEditor.getText(), p.mix->getCurrentValueAsText() + " %");
    EXPECT_EQ (e.gainLabel.getText(), p.gain->getCurrentValueAsText() + " dB");
    EXPECT_EQ (e.getSuperAudioComponent (&e.gainSlider)->getValueLabel()->getText(), p.gain->getDisplayText (true));
    EXPECT_EQ (e.getSuperAudioComponent (&e.mixScrollBar)->getValueLabel()->getText(), p.mix->getDisplayText (true));
}
} // namespace

//==============================================================================
TEST (SuperAudioProcessorEditor, EveryControlIsInSyncAfterConstruction)
{
    EditorTestProcessor p;
    // Set before the editor exists and followed by no poll, so the constructor itself has to read
    // every value.
    setOtherValues (p);
    TestEditor e (p);
    expectInSync (p, e);

    // The button's companion holds no control and the button stays a direct child of the editor,
    // whereas a slider is moved into its companion.
    EXPECT_EQ (e.getSuperAudioComponent (&e.enableButton)->getControl(), nullptr);
    EXPECT_EQ (e.enableButton.getParentComponent(), &e);
    EXPECT_EQ (e.gainSlider.getParentComponent(), e.getSuperAudioComponent (&e.gainSlider));
}

TEST (SuperAudioProcessorEditor, AnOutsideChangeShowsWithinOnePollAndWritesNothing)
{
    EditorTestProcessor p;
    TestEditor e (p);
    ParameterLog log (p);

    // As host automation arrives: the value changes, nobody is told.
    setOtherValues (p);
    e.timerCallback();

    // Combo boxes follow on the third tick.
    EXPECT_NE (e.sizeComboBox.getSelectedId(), p.size->getIndex() + 1);
    e.timerCallback();
    e.timerCallback();
    expectInSync (p, e);
    // The streamed message is evaluated only if the check fails, so front() is never called on an
    // empty vector.
    EXPECT_TRUE (log.events.empty()) << log.events.front();
}

TEST (SuperAudioProcessorEditor, ComboBoxesWaitThreeTicksAndIgnoreAChangeUndoneInTwo)
{
    EditorTestProcessor p;
    TestEditor e (p);
    // Kept so that the change can be undone exactly, whatever the initial value is.
    const auto original = p.size->getValue();

    p.size->setValue (1.0f);
    e.timerCallback();
    e.timerCallback();
    p.size->setValue (original);
    // Cleared after the undo so that only the next three ticks count. If the two earlier ticks
    // were still remembered, a refresh would show up here.
    e.updateCount = 0;
    e.timerCallback();
    e.timerCallback();
    e.timerCallback();
    EXPECT_EQ (e.sizeComboBox.getSelectedId(), p.size->getIndex() + 1);
    EXPECT_EQ (e.updateCount, 0);

    p.size->setValue (1.0f);
    // Value 1.0 is index 2, hence ID 3. Ticks 1 and 2 leave the box and the count alone, tick 3
    // selects the item and counts one refresh, and tick 4 must not count another.
    for (int tick = 1; tick <= 4; ++tick)
    {
        e.timerCallback();
        EXPECT_EQ (e.sizeComboBox.getSelectedId() == 3, tick >= 3) << tick;
        EXPECT_EQ (e.updateCount, tick >= 3 ? 1 : 0) << tick;
    }
}

TEST (SuperAudioProcessorEditor, AnIdleEditorWritesAndRefreshesNothing)
{
    // Every step of the stepped parameters: a slider step that differs from
    // the parameter's own would be corrected, and written back, for ever.
    for (int step = 0; step < 5; ++step)
    {
        EditorTestProcessor p;
        p.steps->setValue ((float) step / 4.0f);
        // The modulo wraps the shorter ranges: step 4 gives STEPS 1.0 but COLOUR 0, SIZE 0.5 and
        // MODE 0.
        p.colour->setValue ((float) (step % 4) / 3.0f);
        p.size->setValue ((float) (step % 3) / 2.0f);
        p.mode->setValue ((float) (step % 2));
        TestEditor e (p);
        ParameterLog log (p);

        // Also after the widgets wrote values of their own.
        e.stepsSlider.setValue (e.stepsSlider.getValue() + 0.25, juce::sendNotificationSync);
        // Mirrors the colour to a different step: at step 1 the slider moves from 1/3 to 2/3.
        e.colourSlider.setValue ((double) (3 - step % 4) / 3.0, juce::sendNotificationSync);
        // Three ticks, so that the slower combo boxes have settled too before counting starts.
        e.timerCallback();
        e.timerCallback();
        e.timerCallback();

        log.events.clear();
        e.updateCount = 0;

        for (int i = 0; i < 100; ++i)
            e.timerCallback();

        EXPECT_EQ (e.updateCount, 0) << step;
        EXPECT_TRUE (log.events.empty()) << step;
    }
}

TEST (SuperAudioProcessorEditor, ADragSendsOneGesturePairAroundItsWrites)
{
    EditorTestProcessor p;
    TestEditor e (p);
    ParameterLog log (p);

    // Presses at the first point, drags through the path and releases at its last point. The path
    // must not be empty, since its last element is read.
    auto drag = [] (juce::Slider& s, juce::Point<float> from, std::initializer_list<juce::Point<float>> path)
    {
        s.mouseDown (mouseEvent (s, from, from));
        for (auto point : path)
            s.mouseDrag (mouseEvent (s, point, from));
        s.mouseUp (mouseEvent (s, *(path.end() - 1), from));
    };

    const auto before = p.gain->getValue();
    // Component y grows downwards, so going from 40 to 10 is an upward drag, which has to raise
    // the gain.
    drag (e.gainSlider, { 40.0f, 40.0f }, { { 40.0f, 30.0f }, { 40.0f, 20.0f }, { 40.0f, 10.0f } });

    // Begin, at least one value and end make three. This stops the test early, because front() and
    // back() need a non-empty vector.
    ASSERT_GE (log.events.size(), 3u);
    EXPECT_EQ (log.events.front(), "GAIN begin");
    EXPECT_EQ (log.events.back(), "GAIN end");
    EXPECT_EQ (log.count ("GAIN begin"), 1);
    EXPECT_EQ (log.count ("GAIN end"), 1);
    // The number of writes is left open, but everything between begin and end must be a value:
    // five events mean three writes.
    EXPECT_EQ (log.count ("GAIN value"), (int) log.events.size() - 2);
    EXPECT_GT (p.gain->getValue(), before);

    // A settings-only parameter is written without any gesture.
    log.events.clear();
    // The width is taken from the laid-out slider, so the drag runs from near its left edge to
    // near its right edge, where the parameter is true.
    const auto width = (float) e.modeSlider.getWidth();
    drag (e.modeSlider, { 2.0f, 10.0f }, { { width * 0.5f, 10.0f }, { width - 2.0f, 10.0f } });
    EXPECT_GE (log.count ("MODE value"), 1);
    // If all events are values, there can have been no begin or end among them.
    EXPECT_EQ (log.count ("MODE value"), (int) log.events.size());
    EXPECT_TRUE (p.mode->get());
}

TEST (SuperAudioProcessorEditor, DoubleClickReturnsToTheHostDefault)
{
    EditorTestProcessor p;
    TestEditor e (p);
    ParameterLog log (p);

    // FREQUENCY: default 100 Hz, initial 200 Hz.
    ASSERT_NE (p.frequency->getDefaultValue(), p.frequency->getInitialValueNormalised());
    e.frequencySlider.mouseDoubleClick (mouseEvent (e.frequencySlider, { 10.0f, 10.0f }, { 10.0f, 10.0f }, 2));

    EXPECT_EQ (p.frequency->getValue(), p.frequency->getDefaultValue());
    EXPECT_EQ (log.events, (std::vector<juce::String> { "FREQUENCY begin", "FREQUENCY value", "FREQUENCY end" }));
}

TEST (SuperAudioProcessorEditor, EveryOtherWidgetKindWritesItsValueInAGesture)
{
    EditorTestProcessor p;
    TestEditor e (p);
    ParameterLog log (p);

    // Polls only where the test asks for them: the text editor here has no
    // keyboard focus, so a poll between its Return and JUCE's posted Return
    // message would put the parameter's text back first.
    e.stopTimer();

    struct Case
    {
        const char* name;
        std::function<void()> act;
        const char* id;
        // A function rather than a number, so that a case can ask the processor to convert its
        // text when the result is checked.
        std::function<float()> expected;
        // Cleared for settings-only parameters, which log a single value event.
        bool gesture = true;
    };

    // The cases share one processor and run in this order, so each has to move its parameter away
    // from what an earlier case left: COLOUR goes to 2/3, then 0, and MIX to 0.75, then to the
    // value for "25". The scroll bar is inverted, so a start of 0.25 expects 0.75.
    const Case cases[] = {
        { "on/off button", [&]
          { e.enableButton.triggerClick(); },
          "ENABLE",
          []
          { return 0.0f; } },
        { "value button", [&]
          { e.blueButton.triggerClick(); },
          "COLOUR",
          []
          { return 2.0f / 3.0f; } },
        // SIZE is settings-only: no gesture.
        { "combo box", [&]
          { e.sizeComboBox.setSelectedId (3, juce::sendNotificationSync); },
          "SIZE",
          []
          { return 1.0f; },
          false },
        { "switch", [&]
          { e.colourSwitch.setIndex (0, juce::sendNotificationAsync); },
          "COLOUR",
          []
          { return 0.0f; } },
        { "scroll bar", [&]
          { e.mixScrollBar.setCurrentRangeStart (0.25); },
          "MIX",
          []
          { return 0.75f; } },
        { "text editor", [&]
          {
              e.mixTextEditor.setText ("25", false);
              e.mixTextEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
          "MIX",
          [&]
          { return p.mix->getValueForText ("25"); } },
        { "Bool slider", [&]
          { e.modeSlider.setValue (1.0, juce::sendNotificationSync); },
          "MODE",
          []
          { return 1.0f; },
          false },
    };

    for (const auto& c : cases)
    {
        log.events.clear();
        c.act();
        // Clicks, the switch notification and Return arrive through the message queue, while
        // synchronous cases have logged already and end the wait at once. A timeout is not checked
        // here; it shows as an empty log in the comparison below.
        runMessageLoopUntil ([&]
                             { return ! log.events.empty(); },
                             1000);

        const juce::String id (c.id);
        const auto expected = c.gesture ? std::vector<juce::String> { id + " begin", id + " value", id + " end" } : std::vector<juce::String> { id + " value" };
        EXPECT_EQ (log.events, expected) << c.name;
        EXPECT_EQ (p.getParameterByID (id, false)->getValue(), c.expected()) << c.name;
    }

    // The value button is on exactly while its value is selected.
    p.colour->setValue (2.0f / 3.0f);
    e.timerCallback();
    EXPECT_TRUE (e.blueButton.getToggleState());
    // Clicking a button whose value is already selected must leave it on, where a plain toggle
    // would switch off.
    e.blueButton.triggerClick();
    // The condition is never true, so the loop runs for its whole time. This suits a check that
    // something does not happen, as there is no event to wait for.
    runMessageLoopUntil ([]
                         { return false; },
                         50);
    EXPECT_TRUE (e.blueButton.getToggleState());
    p.colour->setValue (1.0f);
    e.timerCallback();
    EXPECT_FALSE (e.blueButton.getToggleState());

    // The label: typed text is written (the label and its editor both report it).
    // Editing takes the keyboard focus, which only a window on the screen can.
    e.addToDesktop (0);
    e.setVisible (true);
    e.gainLabel.showEditor();
    ASSERT_NE (e.gainLabel.getCurrentTextEditor(), nullptr);
    e.gainLabel.getCurrentTextEditor()->setText ("6", false);

    // While it is being edited, a poll leaves the label's text alone.
    const auto shown = e.gainLabel.getText();
    // Gives the poll a real difference to show; with an unchanged gain the next check would prove
    // nothing.
    p.gain->setValue (0.1f);
    e.timerCallback();
    EXPECT_EQ (e.gainLabel.getText(), shown);
    // False keeps the typed text instead of discarding it, so "6" is written over the 0.1 set
    // meanwhile.
    e.gainLabel.hideEditor (false);
    EXPECT_EQ (p.gain->getValue(), p.gain->getValueForText ("6"));
}

TEST (SuperAudioProcessorEditor, AUserChangeSurvivesAPollThatComesFirst)
{
    EditorTestProcessor p;
    TestEditor e (p);

    // What the widget posts for its listeners may wait behind a poll that is
    // queued already.
    struct Case
    {
        const char* name;
        std::function<void()> act;
        const char* id;
        float expected;
    };

    const Case cases[] = {
        { "switch click on the bottom row", [&]
          {
              // Five pixels above the lower edge falls in the last row, which stands for the
              // full-scale colour.
              const auto y = (float) e.colourSwitch.getHeight() - 5.0f;
              e.colourSwitch.mouseDown (mouseEvent (e.colourSwitch, { 5.0f, y }, { 5.0f, y }));
          },
          "COLOUR",
          1.0f },
        // As a drag of its thumb moves it.
        { "scroll bar move", [&]
          { e.mixScrollBar.setCurrentRangeStart (0.25); },
          "MIX",
          0.75f },
    };

    for (const auto& c : cases)
    {
        auto* parameter = p.getParameterByID (c.id, false);
        // If the parameter already had the expected value, a lost change would go unnoticed.
        ASSERT_NE (parameter->getValue(), c.expected) << c.name;

        c.act();
        // Polls before the message loop has run, while the parameter may still hold its old value.
        // A poll that copied this back into the widget would wipe out the user's change.
        e.timerCallback();
        runMessageLoopUntil ([]
                             { return false; },
                             50);

        EXPECT_EQ (parameter->getValue(), c.expected) << c.name;
        // One more poll brings the other widgets of the same parameter into line, for example the
        // colour slider after a click on the switch.
        e.timerCallback();
        expectInSync (p, e);
    }
}

TEST (SuperAudioProcessorEditor, EscInATextEditorRestoresTheValueAndDropsTheFocus)
{
    EditorTestProcessor p;
    TestEditor e (p);
    e.addToDesktop (0);
    e.setVisible (true);

    // The window gets the focus when the display says so.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      {
                                          // Asked again on each pass, because the focus may be
                                          // granted only some time after the window appears.
                                          e.mixTextEditor.grabKeyboardFocus();
                                          return e.mixTextEditor.hasKeyboardFocus (true); }));

    // The text editor's own Esc handling posts a message to its listeners; the
    // editor's answer is called here at once, before a window event could move
    // the focus again (other tests share the display).
    e.mixTextEditor.setText ("12", false);

    // What is being typed is no refresh's to overwrite, whatever the value does:
    // not the poll's, nor that of the scroll bar showing the same parameter.
    p.mix->setValue (0.3f);
    e.timerCallback();
    EXPECT_EQ (e.mixTextEditor.getText(), "12");

    // This is the 0.3 set above, not the typed "12": Esc must drop the text without writing it.
    const auto before = p.mix->getValue();
    e.textEditorEscapeKeyPressed (e.mixTextEditor);

    EXPECT_EQ (e.mixTextEditor.getText(), p.mix->getCurrentValueAsText() + " %");
    EXPECT_EQ (p.mix->getValue(), before);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    // Leaving it with its own text untouched writes nothing either.
    ParameterLog log (p);
    // Called directly, like the Esc handler, so the result does not depend on window events.
    e.textEditorFocusLost (e.mixTextEditor);
    EXPECT_TRUE (log.events.empty());

    e.removeFromDesktop();
}

TEST (SuperAudioProcessorEditor, ProcessorChangesRefreshEveryWidgetAndTheEditorState)
{
    EditorTestProcessor p;
    TestEditor e (p);
    setOtherValues (p);

    p.resetToDefaults();
    // The refresh arrives through the message loop, so the test waits for the editor's count to
    // rise. No poll is made by hand before the widgets are compared.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return e.editorStateCount > 0; }));
    expectInSync (p, e);

    // A host state restore does the same.
    juce::MemoryBlock state;
    setOtherValues (p);
    // Captures the changed values; the reset that follows makes sure that restoring them has
    // something to change.
    p.getStateInformation (state);
    p.resetToDefaults();
    // Lets the refresh from the second reset arrive first. Otherwise it could raise the count and
    // be taken for the one caused by the restore.
    runMessageLoopUntil ([&]
                         { return e.editorStateCount > 1; });
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return e.editorStateCount > 2; }));
    expectInSync (p, e);
}

TEST (SuperAudioProcessorEditor, LookupsByWidgetAndByIdentifier)
{
    EditorTestProcessor p;
    TestEditor e (p);

    // The comparison covers the order of the widgets as well as which ones are found.
    EXPECT_EQ (e.findControlsForParameter ("COLOUR"), (juce::Array<juce::Component*> { &e.colourSlider, &e.blueButton, &e.colourSwitch }));
    EXPECT_EQ (e.findControlsForParameter ("MIX"), (juce::Array<juce::Component*> { &e.mixScrollBar, &e.mixTextEditor }));
    // Identifiers are case-sensitive, and an unknown one gives an empty array.
    EXPECT_TRUE (e.findControlsForParameter ("colour").isEmpty());

    // Host indices; settings-only parameters and unbound widgets have none.
    juce::Slider unbound;
    EXPECT_EQ (e.getControlParameterIndex (e.gainSlider), p.gain->getParameterIndex());
    EXPECT_EQ (e.getControlParameterIndex (e.bypassButton), p.bypass->getParameterIndex());
    EXPECT_EQ (e.getControlParameterIndex (e.gainLabel), p.gain->getParameterIndex());
    EXPECT_EQ (e.getControlParameterIndex (e.colourSwitch), p.colour->getParameterIndex());
    EXPECT_EQ (e.getControlParameterIndex (e.modeSlider), -1);
    EXPECT_EQ (e.getControlParameterIndex (e.sizeComboBox), -1);
    EXPECT_EQ (e.getControlParameterIndex (unbound), -1);
    EXPECT_EQ (e.getSuperAudioComponent (&unbound), nullptr);
}

TEST (SuperAudioProcessorEditor, AForeignParameterBindsNothing)
{
    // Both processors have the same type and the same parameters, so only the identity of the
    // parameter object can tell them apart.
    EditorTestProcessor p, other;

    struct ForeignEditor : public SuperAudioProcessorEditor
    {
        ForeignEditor (EditorTestProcessor& owner, EditorTestProcessor& stranger) : SuperAudioProcessorEditor (owner)
        {
            // A debug build stops at each by design; one that logs assertions goes on.
            {
                // Scoped to its own block, so that it covers just the one call that follows.
                const JuceAssertionReporter::Expected misuse;
                addSlider (slider, *stranger.gain, 16);
            }
            {
                const JuceAssertionReporter::Expected misuse;
                addButton (button, *stranger.enable);
            }
            startControlSync();
        }

        juce::Slider slider;
        juce::ToggleButton button;
    };

#if JUCE_DEBUG
    GTEST_SKIP() << "a foreign parameter asserts in debug builds";
#else
    ForeignEditor e (p, other);
    EXPECT_EQ (e.getSuperAudioComponent (&e.slider), nullptr);
    EXPECT_EQ (e.getControlParameterIndex (e.slider), -1);

    e.slider.setValue (0.9, juce::sendNotificationSync);
    e.button.triggerClick();
    e.timerCallback();
    // Moving the unbound slider to 0.9 must reach neither the editor's own processor nor the one
    // the parameter came from.
    EXPECT_EQ (p.gain->getValue(), p.gain->getInitialValueNormalised());
    EXPECT_EQ (other.gain->getValue(), other.gain->getInitialValueNormalised());
#endif
}

//==============================================================================
TEST (EditorLifetime, OpenAndCloseWhileAudioRuns)
{
    EditorTestProcessor p;
    // Read by the audio thread and written by this one, hence atomic.
    std::atomic<bool> running { true };

    // The host's audio thread: automation and blocks all the time.
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 64);
                           juce::MidiBuffer midi;
                           float x = 0.0f;

                           while (running.load())
                           {
                               // A ramp that climbs in steps of 0.01 and starts again at 0 once it
                               // has passed 1, so each poll is likely to find new values.
                               x = x > 1.0f ? 0.0f : x + 0.01f;
                               p.gain->setValue (x);
                               p.colour->setValue (x);
                               p.steps->setValue (1.0f - x);
                               p.processBlock (buffer, midi);
                               std::this_thread::yield();
                           } });

    for (int i = 0; i < 20; ++i)
    {
        auto editor = std::make_unique<TestEditor> (p);

        // Even rounds open a real window; odd ones keep the editor off the screen, where its
        // polling must work just the same.
        if (i % 2 == 0)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        const auto before = editor->updateCount;
        runMessageLoopUntil ([]
                             { return false; },
                             120);
        // No tick is made by hand here, so a rising count shows that the editor's own timer is
        // running. EXPECT rather than ASSERT matters: an early return would destroy a thread that
        // is still joinable, which ends the program.
        EXPECT_GT (editor->updateCount, before) << i;

        // Close while a companion's change message and a switch notification are pending.
        editor->colourSwitch.setIndex ((i + 1) % 4, juce::sendNotificationAsync);
        editor->getSuperAudioComponent (&editor->gainSlider)->sendChangeMessage();
        editor.reset();
        // Runs the loop once more so that whatever was still queued is dealt with after the editor
        // has gone.
        runMessageLoopUntil ([]
                             { return false; },
                             10);
    }

    // Must come before join(), which would otherwise wait for ever. The join in turn has to finish
    // before the processor is destroyed.
    running = false;
    audio.join();
}

TEST (EditorLifetime, ClosesWhileAMessageBoxAPopupMenuAndAHelpHoverArePending)
{
    TemporaryHome home; // no presets folder: save as asks first
    EditorTestProcessor p;

    struct PresetEditor : public TestEditor
    {
        explicit PresetEditor (EditorTestProcessor& owner) : TestEditor (owner)
        {
            addAndMakeVisible (presets);
            presets.setBounds (10, 300, 200, 24);
            presets.addListener (this);
            enablePresetMenu (&presets);
            setSize (640, 330);

            const auto helpXml = juce::File (MARIVEL_SOURCE_DIR).getChildFile ("tests/fixtures/HelpTexts.xml").loadFileAsString();
            // Built last, since it works on this editor and its entries refer to widgets that must
            // exist already.
            help = std::make_unique<InteractiveHelpComponent> (owner, *this, helpXml);
            addAndMakeVisible (*help);
            help->addHelpEntryForParameter (&gainSlider, *owner.gain);
            help->addHelpEntry (&presets, "PRESETS", {});
        }

        juce::ComboBox presets;
        std::unique_ptr<InteractiveHelpComponent> help;
    };

    for (int round = 0; round < 3; ++round)
    {
        auto editor = std::make_unique<PresetEditor> (p);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The mouse comes to rest on a knob: its help line (and, every other
        // round, its bubble) is on its way, before the menu and boxes take the mouse.
        editor->help->showBubbles = round % 2 == 1;
        // The slider is not a direct child of the editor, so its centre is converted to the
        // editor's coordinates, which the window expects.
        const auto knob = editor->getLocalArea (&editor->gainSlider, editor->gainSlider.getLocalBounds()).getCentre().toFloat();

        // Two moves without a button: first to the top right corner, then onto the knob, so that
        // the mouse really enters it.
        for (const auto position : { juce::Point<float> (630.0f, 2.0f), knob })
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                                 position,
                                                 {},
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation,
                                                 juce::Time::currentTimeMillis());

        // Checks that the hover has been noticed before the menu opens; a negative index would
        // mean that no help entry is active.
        ASSERT_GE (editor->help->getCurrentIndex(), 0);

        editor->presets.showPopup();
        editor->saveAsCurrentPreset();
        // The callback fails the test if it ever runs, even when the box is answered after the
        // editor has gone.
        editor->deleteCurrentPreset ([]
                                     { FAIL() << "nothing may run for a closed editor"; });
        runMessageLoopUntil ([]
                             { return false; },
                             50);
        // Without an open box or menu, closing the editor would not test anything.
        ASSERT_GE (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

        editor.reset();

        // The user answers the boxes after the editor has gone.
        for (int i = 0; i < 10 && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; ++i)
        {
            // Index 0 is the modal component in front. Its result is handled asynchronously, so
            // the loop runs after each answer before the next is looked for, and ten tries keep a
            // stuck box from hanging the test.
            if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
                modal->exitModalState (1);

            runMessageLoopUntil ([]
                                 { return false; },
                                 20);
        }

        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        // Answering the boxes late must not have saved anything, so the presets folder still does
        // not exist.
        EXPECT_FALSE (home.getPresetsFolder().exists());
    }
}
