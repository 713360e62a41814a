/*
 * Checks how help lines and help bubbles follow the mouse over a small editor, first with events
 * passed straight to the help component, then with events handed to a real window. HelpEditor
 * builds the controls and, by default, a SteppedHelp on top of them. A typical test registers
 * controls, hovers one, ends the delay and reads the current help text. HelpWindow puts the same
 * editor on the desktop, and the tests that use it are skipped where there is no display. Checks
 * of real timers run the message loop and allow generous upper limits, while the others push the
 * help's clock ahead.
 */
#include "varo/gui/InteractiveHelpComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/SyntheticMouseEvent.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using juce::varo::CustomBubbleMessageComponent;
using juce::varo::InteractiveHelpComponent;

namespace
{
// Reads the fixture from the source tree, so the working directory does not matter. An unreadable
// file gives an empty string, which then shows up as missing registrations and not as a load
// error.
juce::String fixtureHelp()
{
    return juce::File (MARIVEL_SOURCE_DIR).getChildFile ("tests/fixtures/HelpTexts.xml").loadFileAsString();
}

// The parameter's title, a colon and a blank, then the document's text. The trailing blank belongs
// to that text, and lines are compared exactly.
const juce::String gainLine ("Gain: sets the gain of the test processor, in decibels. ");

/** Help whose clock the test can move ahead, to end a hover delay at once. */
struct SteppedHelp : InteractiveHelpComponent
{
    using InteractiveHelpComponent::InteractiveHelpComponent;
    // Real time plus an offset, so the same class serves tests that wait for the real timer
    // (offset 0) and tests that jump. Real time keeps running under the jumps.
    double getClockMs() const override { return juce::Time::getMillisecondCounterHiRes() + aheadMs; }
    // Only ever added to, so the clock does not run backwards between hovers.
    double aheadMs = 0.0;
};

// Counts deliveries, not sends: change messages arrive through the message loop, and several sent
// before it runs arrive as one. Run the loop before reading the count.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** A small editor: three knobs, a colour box, two buttons and empty space below. */
struct HelpEditor
{
    // With withHelp false, help stays null, and the registering and hovering members, which
    // dereference it, must not be called.
    explicit HelpEditor (const juce::String& helpXml = fixtureHelp(), bool withHelp = true)
    {
        editor.setBounds (0, 0, 400, 300);

        for (auto* knob : { &gain, &mix, &frequency })
        {
            knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
            // Without a text box the whole 80 by 80 square is the knob, with no child label to
            // catch the mouse.
            knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        }

        gain.setBounds (20, 20, 80, 80);
        mix.setBounds (120, 20, 80, 80);
        frequency.setBounds (220, 20, 80, 80);
        colour.addItemList ({ "Yellow", "Green", "Blue", "Purple" }, 1);
        colour.setBounds (20, 140, 160, 24);
        presets.setBounds (200, 140, 100, 24);
        enable.setBounds (20, 200, 80, 24);

        for (auto* c : std::initializer_list<juce::Component*> { &gain, &mix, &frequency, &colour, &presets, &enable })
            editor.addAndMakeVisible (c);

        // A plain component starts invisible. It also has no window here, so this sets its visible
        // flag without making it show on a screen.
        editor.setVisible (true);

        if (! withHelp)
            return;

        help = std::make_unique<SteppedHelp> (processor, editor, helpXml);
        // Added last, so that it lies in front of the controls.
        editor.addAndMakeVisible (*help);
        help->addChangeListener (&changes);
    }

    // The order fixes the entry indices: gain 0, mix 1, colour 2, presets 3. Frequency and enable
    // get none, as the fixture has no text for them, and so they do not shift the others.
    void registerTheControls()
    {
        help->addHelpEntryForParameter (&gain, *processor.gain);
        help->addHelpEntryForParameter (&mix, *processor.mix);
        help->addHelpEntryForParameter (&frequency, *processor.frequency);
        help->addHelpEntryForParameter (&colour, *processor.colour);
        help->addHelpEntry (&presets, "PRESETS", {});
        help->addHelpEntryForParameter (&enable, *processor.enable);
    }

    // Calls the listener method directly, past JUCE's dispatch, so no enter or exit events come
    // with it. The position is in c's own coordinates.
    void hover (juce::Component& c, juce::Point<float> at) { help->mouseMove (makeMouseMoveEvent (c, at)); }
    void hover (juce::Component& c) { hover (c, c.getLocalBounds().getCentre().toFloat()); }
    // Clear of all the controls, which end at x = 300 and y = 224.
    void hoverEmptySpace() { hover (editor, { 380.0f, 280.0f }); }

    /** The hover delay's timer, run now. */
    void endHoverDelay()
    {
        // Far beyond the 250 ms delay. The offset stays, so repeated calls add up, and calling the
        // timer directly means the message loop need not run.
        help->aheadMs += 10000.0;
        help->timerCallback (1);
    }

    // The order matters: the move starts the delay, the jump ends it, and only then is there a
    // line to read. For a control without an entry the result is empty. The control stays hovered
    // afterwards.
    juce::String helpLineFor (juce::Component& c)
    {
        hover (c);
        endHoverDelay();
        return help->getCurrentHelpText();
    }

    TestProcessor processor;
    juce::Component editor;
    juce::Slider gain, mix, frequency;
    juce::ComboBox colour;
    juce::TextButton presets { "Presets" }, enable { "Enable" };
    ChangeCounter changes;
    // Goes before the controls it watches.
    std::unique_ptr<SteppedHelp> help;
};

// Measures real time. It leaves out aheadMs, so jumps of the help's clock do not count as time
// waited.
double msSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }
} // namespace

// Runs all rows on one help component, so each hover starts from the state the row before left.
// The rows expecting nothing therefore also show that the previous line goes away, and the last
// row shows that gain's help returns afterwards.
TEST (InteractiveHelp, HelpLinesComeFromTheDocumentByIdentifier)
{
    HelpEditor e;
    e.registerTheControls();

    struct Case
    {
        const char* what;
        juce::Component& control;
        juce::String line;
        // The text without its title. Registration stores it on the control itself, so it differs
        // from the help line wherever the entry has a title.
        juce::String description;
    };

    const Case cases[] = {
        { "GAIN", e.gain, gainLine, "sets the gain of the test processor, in decibels. " },
        { "MIX, CMD as CTRL everywhere",
          e.mix,
          "Mix: sets the mix. Hold CTRL while dragging for fine steps; CTRL and a click resets it. ",
          "sets the mix. Hold CTRL while dragging for fine steps; CTRL and a click resets it. " },
        { "COLOUR", e.colour, "Colour: chooses one of four colours. ", "chooses one of four colours. " },
        { "PRESETS, no title", e.presets, "Displays a popup menu with a list of presets, and saving functionalities. ", "Displays a popup menu with a list of presets, and saving functionalities. " },
        { "FREQUENCY, no text: unregistered", e.frequency, {}, {} },
        { "ENABLE, an empty text: unregistered", e.enable, {}, {} },
        { "GAIN again", e.gain, gainLine, "sets the gain of the test processor, in decibels. " },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (e.helpLineFor (c.control), c.line) << c.what;
        EXPECT_EQ (c.control.getDescription(), c.description) << c.what;
    }

    // Six controls were offered and two had no text: 6 - 2 = 4. Both counts agree because no two
    // controls share an identifier here.
    EXPECT_EQ (e.help->getNumEntries(), 4);
    EXPECT_EQ (e.help->getNumRegistrations(), 4);
}

// An entry belongs to an identifier, a registration to a control. Two controls with GAIN share one
// entry and the empty identifier makes another, hence 2 entries for 3 registrations.
TEST (InteractiveHelp, EntriesAreSharedAndTitledByTheParameter)
{
    HelpEditor e;
    e.help->addHelpEntryForParameter (&e.gain, *e.processor.gain);
    e.help->addHelpEntry (&e.mix, "GAIN", "Another title: ");
    e.help->addHelpEntry (&e.presets, "", "Ignored: ");

    EXPECT_EQ (e.help->getNumEntries(), 2);
    EXPECT_EQ (e.help->getNumRegistrations(), 3);

    EXPECT_EQ (e.helpLineFor (e.gain), gainLine);
    EXPECT_EQ (e.helpLineFor (e.mix), gainLine); // the first registration's title
    EXPECT_EQ (e.helpLineFor (e.presets), ""); // an empty identifier: an entry with no text
    // Tells an entry with empty text from no entry at all: the line is empty in both cases, but
    // the index is -1 only in the second.
    EXPECT_NE (e.help->getCurrentIndex(), -1);

    // A new editor, so that the flag is set before its GAIN entry exists.
    HelpEditor spaced;
    spaced.help->spacedColon = true;
    spaced.help->addHelpEntryForParameter (&spaced.gain, *spaced.processor.gain);
    EXPECT_EQ (spaced.helpLineFor (spaced.gain), "Gain : sets the gain of the test processor, in decibels. ");
}

// A document that cannot be used must leave the component working but empty: no registration, and
// hovering yields an empty line.
TEST (InteractiveHelp, DocumentsThatCannotServeRegisterNothing)
{
    struct Case
    {
        const char* what;
        juce::String xml;
        bool registers;
    };

    // The two letter-case rows differ on purpose: the element name matches in any case, while the
    // identifier must match exactly. Only the former registers.
    const Case cases[] = {
        { "not XML", "sets the gain", false },
        { "cut short", "<Help><Parameters GAIN=\"sets the gain. \"", false },
        { "empty", "", false },
        { "no Parameters element", "<Help><Other GAIN=\"sets the gain. \"/></Help>", false },
        { "element name in other letter case", "<Help><parameters GAIN=\"sets the gain. \"/></Help>", true },
        { "identifier in other letter case", "<Help><Parameters gain=\"sets the gain. \"/></Help>", false },
    };

    for (const auto& c : cases)
    {
        HelpEditor e (c.xml);
        e.help->addHelpEntryForParameter (&e.gain, *e.processor.gain);

        EXPECT_EQ (e.help->getNumRegistrations(), c.registers ? 1 : 0) << c.what;
        // The title comes from the parameter, not from the document, which is why "Gain: " is
        // expected though no row's XML contains it.
        EXPECT_EQ (e.helpLineFor (e.gain), c.registers ? "Gain: sets the gain. " : "") << c.what;
    }
}

// Looks at the index, which changes with the move itself, so no row has to end the hover delay.
// The help text would still be waiting.
TEST (InteractiveHelp, ComboBoxTextAndHoverAreasCount)
{
    HelpEditor e;
    e.help->addHelpEntryForParameter (&e.colour, *e.processor.colour);
    // The area is in the button's own coordinates and covers the left 20 of its 100 pixels.
    e.help->addHelpEntry (&e.presets, "PRESETS", {}, { 0, 0, 20, 24 });

    juce::Component* comboText = nullptr;

    // A combo box shows its text in a child label, so over the text the mouse is on the label and
    // not on the box. The label is found by its type, and the assertion below stops the test
    // before a null pointer is used.
    for (auto* child : e.colour.getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            comboText = child;

    ASSERT_NE (comboText, nullptr);

    struct Case
    {
        const char* what;
        juce::Component* under;
        juce::Point<float> at;
        int entry;
    };

    // Entries are numbered in this test's own order, colour 0 and presets 1. The area's edges are
    // half open: a width of 20 covers x = 0 to 19, so (19, 23) is inside and (20, 12) is outside,
    // although both are on the button.
    const Case cases[] = {
        { "combo box", &e.colour, { 150, 12 }, 0 },
        { "its text", comboText, { 10, 10 }, 0 },
        { "inside the hover area", &e.presets, { 10, 12 }, 1 },
        { "at the area's last pixel", &e.presets, { 19, 23 }, 1 },
        { "just right of the area", &e.presets, { 20, 12 }, -1 },
        { "the rest of the button", &e.presets, { 60, 12 }, -1 },
        { "an unregistered control", &e.gain, { 40, 40 }, -1 },
    };

    for (const auto& c : cases)
    {
        e.hover (*c.under, c.at);
        EXPECT_EQ (e.help->getCurrentIndex(), c.entry) << c.what;
    }

    // The first hover gives the switch something to clear. The second checks that moves are
    // ignored from then on, since otherwise it would make entry 0 current again.
    e.hover (e.colour);
    e.help->enableHelp (false);
    e.hover (e.colour);
    EXPECT_EQ (e.help->getCurrentIndex(), -1) << "help switched off";
}

// The first half waits for the real timer with no offset on the clock; the second half steps the
// clock and calls the timer by hand.
TEST (InteractiveHelp, HelpLineFollowsTheMouseAfterTheDelay)
{
    HelpEditor e;
    e.registerTheControls();

    // Becomes current 250 ms after the mouse arrives.
    auto start = juce::Time::getMillisecondCounterHiRes();
    e.hover (e.gain);
    // Read before the message loop runs, so a line that appeared without any delay would be caught
    // here.
    EXPECT_EQ (e.help->getCurrentHelpText(), "");
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return e.help->getCurrentHelpText().isNotEmpty(); },
                                      2000));
    auto elapsed = msSince (start);
    // One millisecond under the 250 ms delay leaves room for timer rounding. The upper bound is
    // loose, for a busy machine.
    EXPECT_GE (elapsed, 249.0);
    EXPECT_LT (elapsed, 1000.0);
    EXPECT_EQ (e.help->getCurrentHelpText(), gainLine);

    // Announced once.
    runMessageLoopUntil ([&]
                         { return e.changes.count > 0; },
                         500);
    EXPECT_EQ (e.changes.count, 1);

    // Leaving clears it at once and announces that nothing is current.
    e.hoverEmptySpace();
    EXPECT_EQ (e.help->getCurrentHelpText(), "");
    EXPECT_EQ (e.help->getCurrentIndex(), -1);
    runMessageLoopUntil ([&]
                         { return e.changes.count > 1; },
                         500);
    // Keeps the loop going after the second announcement, so that a surplus third one would arrive
    // before the count is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (e.changes.count, 2);

    // Further moves inside the control do not restart the delay (on the test's clock).
    e.hover (e.mix, { 10, 10 });
    // The mouse arrived 200 + 60 = 260 ms before the timer call, which is past the 250 ms. Had the
    // second move restarted the delay, only 60 ms would have gone by and mix's line would be
    // missing.
    e.help->aheadMs += 200.0;
    e.hover (e.mix, { 60, 60 });
    e.help->aheadMs += 60.0;
    e.help->timerCallback (1);
    EXPECT_EQ (e.help->getCurrentHelpText(), "Mix: sets the mix. Hold CTRL while dragging for fine steps; CTRL and a click resets it. ");

    // An early call of the timer does not end the delay.
    e.hover (e.gain);
    // 200 ms is short of 250, so the first call must leave the delay running; with 60 more the
    // second call ends it. Real time counts too, so the first step leaves up to 50 ms for the code
    // in between.
    e.help->aheadMs += 200.0;
    e.help->timerCallback (1);
    // Asks only that gain's line is not there yet, without fixing what has become of mix's line.
    EXPECT_NE (e.help->getCurrentHelpText(), gainLine);
    e.help->aheadMs += 60.0;
    e.help->timerCallback (1);
    EXPECT_EQ (e.help->getCurrentHelpText(), gainLine);
}

// No mouse event comes when something is hidden, so the component has to notice by itself. Both
// ways are tried: hiding its parent and hiding the component.
TEST (InteractiveHelp, HidingTheEditorOrTheHelpClearsTheLine)
{
    for (const bool hideEditor : { true, false })
    {
        HelpEditor e;
        e.registerTheControls();
        ASSERT_EQ (e.helpLineFor (e.gain), gainLine);

        // The cast gives both branches the same type, so the conditional yields a reference to the
        // real component and not to a converted copy.
        auto& hidden = hideEditor ? e.editor : static_cast<juce::Component&> (*e.help);
        hidden.setVisible (false);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return e.help->getCurrentHelpText().isEmpty(); },
                                          1000))
            << hideEditor;
        EXPECT_LT (msSince (start), 600.0) << hideEditor; // the 200 ms poll, on a busy machine

        // Back on screen, the control under the mouse gets its help again.
        hidden.setVisible (true);
        // The mouse comes back to the same knob. Hiding must not leave that knob counted as
        // already handled, or no line would appear.
        EXPECT_EQ (e.helpLineFor (e.gain), gainLine) << hideEditor;
    }
}

// Uses the real timers throughout, as both the quick appearance and the 2 s on screen are under
// test.
TEST (InteractiveHelp, BubbleShowsBesideTheControlAndExpires)
{
    HelpEditor e;
    e.registerTheControls();
    // The fixture's text for this button is empty, so registerTheControls left it out. The empty
    // identifier gives it an entry without text, needed further down.
    e.help->addHelpEntry (&e.enable, "", {});
    e.help->showBubbles = true;
    auto& bubble = e.help->getBubble();

    // The component was never given bounds: the bubble gets the editor's.
    ASSERT_TRUE (e.help->getBounds().isEmpty());

    auto start = juce::Time::getMillisecondCounterHiRes();
    e.hover (e.gain);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return bubble.isVisible(); },
                                      1000));
    EXPECT_LT (msSince (start), 500.0); // 10 ms, on a busy machine
    // The line becomes current together with the bubble and does not wait for the usual 250 ms.
    EXPECT_EQ (e.help->getCurrentHelpText(), gainLine);
    EXPECT_EQ (e.help->getBounds(), e.editor.getLocalBounds());

    // Right of the knob (most room there), pointing at the middle of its right edge.
    EXPECT_TRUE (e.editor.getLocalBounds().contains (bubble.getBounds()));
    // The arrow tip is relative to the bubble, so its position is added to get editor coordinates.
    // The knob spans 20 to 100 both ways: right edge 100, middle 20 + 80 / 2 = 60. To its right
    // are 300 pixels, against 200 below and 20 above and to the left.
    EXPECT_EQ (bubble.getPosition() + bubble.getArrowTip(), juce::Point<int> (100, 60));
    // The body starts at or beyond the knob's right edge, so it does not cover the control it
    // explains.
    EXPECT_GE (bubble.getX() + bubble.getContentArea().getX(), 100);

    // Shown for 2 s.
    start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! bubble.isVisible(); },
                                      4000));
    // Timing starts only once the bubble was seen, so part of the 2 s may already have passed; 100
    // ms are allowed for that.
    EXPECT_GE (msSince (start), 1900.0);

    // An entry without text shows no bubble and no line.
    e.hover (e.enable);
    // Ten times the 10 ms a bubble needs to appear, so its absence means that none is coming.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (e.help->getCurrentHelpText(), "");

    // Leaving hides it.
    e.hover (e.mix);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return bubble.isVisible(); },
                                      1000));
    e.hoverEmptySpace();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! bubble.isVisible(); },
                                      1000));
}

// Fixes the choice of side. A wide target considers only above and below, a tall and narrow one
// only left and right, and others take the side with the most room. The tip is then at the middle
// of the chosen edge.
TEST (CustomBubbleMessageComponent, TakesTheSideWithRoomAndStaysInsideItsParent)
{
    enum Side
    {
        above,
        below,
        left,
        right
    };

    struct Case
    {
        const char* what;
        juce::Rectangle<int> target;
        int allowed;
        Side side;
        juce::Point<int> tip; // in the parent
    };

    using B = CustomBubbleMessageComponent;
    const int all = B::above | B::below | B::left | B::right;

    // Ties matter: the square has 180 pixels on either side and takes the right, the wide one in
    // the middle has 140 above and below and takes above. The odd height is a rounding case: half
    // of 21 is 10.5, so a width of 10 is still narrow and goes left with 200 pixels, though 269
    // are free below. Whole-number halving would give 10 and lose that.
    const Case cases[] = {
        { "square, more room at the sides", { 180, 130, 40, 40 }, all, right, { 220, 150 } },
        { "wide, in the middle", { 150, 140, 100, 20 }, all, above, { 200, 140 } },
        { "wide, near the top", { 150, 10, 100, 20 }, all, below, { 200, 30 } },
        { "tall and narrow, at the left", { 10, 50, 20, 200 }, all, right, { 30, 150 } },
        { "tall and narrow, at the right", { 370, 50, 20, 200 }, all, left, { 370, 150 } },
        { "tall and narrow, more room below than beside", { 200, 10, 10, 40 }, all, left, { 200, 30 } },
        { "narrower than half an odd height", { 200, 10, 10, 21 }, all, left, { 200, 20 } },
        { "small, towards the right", { 300, 120, 20, 20 }, all, left, { 300, 130 } },
        { "the same, only below allowed", { 300, 120, 20, 20 }, B::below, below, { 310, 140 } },
        { "the same, only above allowed", { 300, 120, 20, 20 }, B::above, above, { 310, 120 } },
        // Near corners the body slides inside the parent; the tip stays on the target.
        { "bottom-right corner", { 380, 280, 15, 15 }, all, left, { 380, 287 } },
        { "top-left corner", { 2, 2, 10, 10 }, all, right, { 12, 7 } },
    };

    juce::Component parent;
    parent.setBounds (0, 0, 400, 300);

    for (const auto& c : cases)
    {
        CustomBubbleMessageComponent bubble;
        parent.addChildComponent (bubble);
        juce::AttributedString text;
        text.append ("sets the gain. ", juce::Font (14.0f), juce::Colours::white);
        // Text and allowed sides go in before the position, as the bounds are read right after
        // setPosition and must already reflect both.
        bubble.setText (text, 256.0f);
        bubble.setAllowedPlacement (c.allowed);
        bubble.setPosition (c.target);

        const auto bounds = bubble.getBounds();
        // The content area is relative to the bubble; this moves it into the parent's coordinates,
        // where the targets are given.
        const auto body = bubble.getContentArea() + bounds.getPosition();

        EXPECT_EQ (bounds.getPosition() + bubble.getArrowTip(), c.tip) << c.what;
        EXPECT_TRUE (parent.getLocalBounds().contains (bounds)) << c.what << ": " << bounds.toString();
        // The bounds are 30 pixels wider than the body whichever side is taken, so the width does
        // not depend on where the arrow points.
        EXPECT_EQ (bounds.getWidth(), body.getWidth() + 30) << c.what;
        // The fraction is dropped, not rounded: a text 80.6 wide gives 100.6 and a body of 100.
        EXPECT_EQ (body.getWidth(), (int) std::floor (bubble.getTextLayout().getWidth() + 20.0f)) << c.what;

        // The body may touch the target's edge but not overlap it, hence the comparisons that
        // allow equality.
        switch (c.side)
        {
            case above:
                EXPECT_LE (body.getBottom(), c.target.getY()) << c.what;
                break;
            case below:
                EXPECT_GE (body.getY(), c.target.getBottom()) << c.what;
                break;
            case left:
                EXPECT_LE (body.getRight(), c.target.getX()) << c.what;
                break;
            case right:
                EXPECT_GE (body.getX(), c.target.getRight()) << c.what;
                break;
        }

        parent.removeChildComponent (&bubble);
    }
}

TEST (InteractiveHelp, RendersTheBubbleOverAnEditor)
{
    HelpEditor e;
    juce::LookAndFeel_V4 look;
    e.editor.setLookAndFeel (&look);
    e.registerTheControls();
    e.help->showBubbles = true;
    e.hover (e.mix);
    // The timer call shows the bubble directly, so it can be rendered without running the message
    // loop.
    e.endHoverDelay();
    ASSERT_TRUE (e.help->getBubble().isVisible());

    const auto image = renderComponent (e.editor, 2.0f, look.findColour (juce::ResizableWindow::backgroundColourId));
    // look is declared after e and so is destroyed before it. The editor must let go of it first,
    // or it would keep a pointer to a dead object.
    e.editor.setLookAndFeel (nullptr);
    EXPECT_TRUE (saveSnapshot (image, "help-bubble"));
}

namespace
{
/** The help editor in a window of its own, driven by mouse events given to
    its peer as the windowing system gives them, so that they travel JUCE's
    real dispatch: nested children, mouse listeners, the click counter. */
struct HelpWindow
{
    // withHelp goes on to HelpEditor. Passing false gives the window with its controls only, for a
    // test that creates the help component itself.
    explicit HelpWindow (bool withHelp = true)
        : e (fixtureHelp(), withHelp)
    {
        e.editor.setTopLeftPosition (0, 0);
        // No style flags, so the window has no title bar.
        e.editor.addToDesktop (0);
        send ({ 399.0f, 299.0f }); // from a known place: a move to where the mouse already is sends nothing

        // Done after the mouse was parked in the bottom-right corner, so that first move starts no
        // hover.
        if (withHelp)
            e.registerTheControls();
    }

    // The help goes first, while the controls it watches and their window still exist. The window
    // closes next, and the members follow.
    ~HelpWindow()
    {
        e.help.reset();
        e.editor.removeFromDesktop();
    }

    // Positions are relative to the window, whose content is the editor, so they equal editor
    // coordinates. Without a peer nothing is sent.
    void send (juce::Point<float> position, bool buttonDown = false)
    {
        if (auto* peer = e.editor.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    position,
                                    buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }

    // A click is two events at one place, the left button going down and then up. The release must
    // follow, or later moves would count as drags.
    void click (juce::Point<float> position)
    {
        send (position, true);
        send (position, false);
    }

    static bool haveDisplay() { return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty(); }

    // Lives as long as the window, so w.e reaches the controls and the help in the tests below.
    HelpEditor e;
};

/** A mouse listener doing nothing but counting what reaches it. */
struct CountingListener : juce::MouseListener
{
    void mouseMove (const juce::MouseEvent&) override { ++events; }
    void mouseEnter (const juce::MouseEvent&) override { ++events; }
    void mouseExit (const juce::MouseEvent&) override { ++events; }
    int events = 0;
};
} // namespace

// Here enter and exit events come from JUCE itself, and nested children are found by position,
// which the direct hover calls cannot show.
TEST (InteractiveHelp, RealMouseEventsReachItThroughTheEditor)
{
    if (! HelpWindow::haveDisplay())
        GTEST_SKIP() << "no display";

    HelpWindow w;
    w.send ({ 60.0f, 60.0f }); // over the gain knob
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return w.e.help->getCurrentHelpText().isNotEmpty(); },
                                      2000));
    EXPECT_EQ (w.e.help->getCurrentHelpText(), gainLine);

    w.send ({ 380.0f, 280.0f }); // empty space
    // Checked without running the message loop: the line is cleared while the event is being
    // handled.
    EXPECT_EQ (w.e.help->getCurrentHelpText(), "");

    // The combo box's text is a child of it.
    w.send ({ 40.0f, 152.0f });
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return w.e.help->getCurrentHelpText().isNotEmpty(); },
                                      2000));
    EXPECT_EQ (w.e.help->getCurrentHelpText(), "Colour: chooses one of four colours. ");

    // From the text onto the rest of its combo box is not leaving it.
    w.send ({ 170.0f, 152.0f });
    // x = 170 is 150 pixels into the 160 wide box, past its text. The label sends an exit on the
    // way, and that must not clear the line.
    EXPECT_EQ (w.e.help->getCurrentHelpText(), "Colour: chooses one of four colours. ");
    EXPECT_EQ (w.e.help->getCurrentIndex(), 2);

    // Straight out of the window, with no move over empty space on the way.
    w.send ({ -20.0f, 152.0f });
    // The exit event is the only sign that the mouse has left, as no move outside the controls
    // comes before it.
    EXPECT_EQ (w.e.help->getCurrentHelpText(), "");
    EXPECT_EQ (w.e.help->getCurrentIndex(), -1);
}

// The click lands in empty space, so the bubble cannot depend on receiving the event itself.
TEST (InteractiveHelp, AnyClickHidesTheBubbleAtOnce)
{
    if (! HelpWindow::haveDisplay())
        GTEST_SKIP() << "no display";

    HelpWindow w;
    w.e.help->showBubbles = true;
    auto& bubble = w.e.help->getBubble();

    w.send ({ 60.0f, 60.0f });
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return bubble.isVisible(); },
                                      1000));
    ASSERT_TRUE (bubble.isShowing());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    w.click ({ 380.0f, 20.0f }); // anywhere, nowhere near the bubble
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! bubble.isVisible(); },
                                      1000));
    // Stays under the 2 s expiry, so a bubble that merely timed out would fail.
    EXPECT_LT (msSince (start), 1500.0); // its 77 ms poll, not the 2 s expiry

    // A bubble shown where nobody could see it is not hidden by a click.
    juce::Component offScreen;
    CustomBubbleMessageComponent unseen;
    // The parent is in no window, so show sets the visible flag but the bubble is not showing on a
    // screen.
    offScreen.addChildComponent (unseen);
    unseen.show (2000);
    ASSERT_FALSE (unseen.isShowing());
    w.click ({ 380.0f, 20.0f });
    // Long enough for three 77 ms polls (231 ms) and still far from the 2 s expiry, so neither can
    // be mistaken for the other.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (unseen.isVisible());
}

// Needs a real window, because the first assertion after show asks that the bubble is actually
// showing.
TEST (CustomBubbleMessageComponent, ExpiryFadesAndAShowDuringTheFadeStays)
{
    if (! HelpWindow::haveDisplay())
        GTEST_SKIP() << "no display";

    juce::Component window;
    window.setBounds (0, 0, 400, 300);
    window.addToDesktop (0);
    window.setVisible (true);

    CustomBubbleMessageComponent bubble;
    window.addChildComponent (bubble);
    juce::AttributedString text;
    text.append ("sets the gain. ", juce::Font (14.0f), juce::Colours::white);
    bubble.setText (text, 256.0f);
    auto& animator = juce::Desktop::getInstance().getAnimator();

    bubble.setPosition (juce::Rectangle<int> (40, 40, 20, 20));
    bubble.show (2000);
    ASSERT_TRUE (bubble.isShowing());
    bubble.hide (false);
    EXPECT_FALSE (animator.isAnimating (&bubble)) << "hidden at once";

    bubble.show (2000);
    bubble.hide (true); // as at its expiry
    // The bubble is invisible as soon as the fade begins, while the animator still has it in hand.
    // Visibility therefore does not tell whether a fade has finished.
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_TRUE (animator.isAnimating (&bubble)) << "fading";

    // The next help comes while the last one still fades.
    bubble.setPosition (juce::Rectangle<int> (300, 200, 20, 20));
    // Taken before the new show, to compare after the old fade's time has run out. That fade must
    // not hide the bubble, leave it partly transparent or move it back.
    const auto shownAt = bubble.getBounds();
    bubble.show (2000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400); // longer than the fade

    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getAlpha(), 1.0f);
    EXPECT_EQ (bubble.getBounds(), shownAt);

    window.removeChildComponent (&bubble);
    window.removeFromDesktop();
}

// Reuses the memory of a destroyed help component for a counting listener. A registration left on
// the editor or a control would then deliver its events to the counter.
TEST (InteractiveHelp, StopsListeningWhenItGoes)
{
    if (! HelpWindow::haveDisplay())
        GTEST_SKIP() << "no display";

    // Created without help, so the component placed in the storage is the only one listening.
    HelpWindow w (false);
    auto& e = w.e;

    // A listener left behind would now point at this storage; whatever
    // lives there next would get the editor's events.
    alignas (SteppedHelp) unsigned char storage[sizeof (SteppedHelp)];
    auto* help = new (storage) SteppedHelp (e.processor, e.editor, fixtureHelp());
    // The test proves something only if both objects have their MouseListener part at the very
    // start of the storage; otherwise a stale pointer would miss the counter.
    ASSERT_EQ (static_cast<void*> (static_cast<juce::MouseListener*> (help)), static_cast<void*> (storage));
    help->addHelpEntryForParameter (&e.gain, *e.processor.gain);
    help->addHelpEntryForParameter (&e.colour, *e.processor.colour);
    // Called by hand because the object was placed in local storage, which no delete may touch.
    help->~SteppedHelp();

    static_assert (sizeof (CountingListener) <= sizeof (SteppedHelp), "fits the storage");
    auto* successor = new (storage) CountingListener();

    // Visits a knob, the combo box's child label, empty space and the knob again, so that moves,
    // enters and exits occur on registered controls and on the editor itself.
    for (const auto position : { juce::Point<float> (60, 60), juce::Point<float> (40, 152), juce::Point<float> (380, 280), juce::Point<float> (60, 60) })
        w.send (position);

    EXPECT_EQ (successor->events, 0);
    successor->~CountingListener();
}

// Closes everything with work outstanding: once with the bubble still up and once in the middle of
// its fade. Each round ends with 400 ms of message loop, so late timers or animations get their
// chance to fire.
TEST (InteractiveHelp, ClosingWhileAHoverAndAFadeArePendingIsSafe)
{
    if (! HelpWindow::haveDisplay())
        GTEST_SKIP() << "no display";

    for (const bool fading : { false, true })
    {
        auto w = std::make_unique<HelpWindow>();
        w->e.help->showBubbles = true;
        w->send ({ 60.0f, 60.0f });
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return w->e.help->getBubble().isVisible(); },
                                          1000));

        if (fading)
            w->e.help->getBubble().hide (true); // a fade runs on the desktop's animator

        // No message loop runs between this move and the reset, so the delay cannot end before the
        // window is gone.
        w->send ({ 160.0f, 60.0f }); // the hover delay for the mix knob is pending
        w.reset();

        // Nothing left behind may fire into what has gone.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    }
}
