/*
 * Drives a switch with a column of positions and a text label through their public calls and
 * checks the state, bounds, pixels and callbacks that result. Mouse events are built by hand and
 * passed straight to the switch's handlers, so the switch needs no window; the message loop runs
 * just where a deferred callback is awaited. The label tests install looks with clashing fonts or
 * borders, so a label that took its metrics from the look would miss the expected numbers. Each
 * look and listener is detached before its scope ends.
 */
#include <gtest/gtest.h>

#include "support/ImageCoverage.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouseEvent.h"
#include "varo/gui/CustomLookAndFeel_V4.h"
#include "varo/gui/Label.h"
#include "varo/gui/SwitchNComponent.h"

using namespace juce::varo;

namespace
{
// The event is a mouse-down even where a test hands it to mouseMove or mouseExit; the position is
// what varies between calls.
juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    return makeMouseDownEvent (c, { x, y });
}

struct SwitchCounter : public SwitchNComponent::Listener
{
    void switchNComponentChanged (SwitchNComponent* s) override
    {
        ++calls;
        last = s;
    }

    int calls = 0;
    SwitchNComponent* last = nullptr;
};
} // namespace

//==============================================================================
TEST (SwitchNComponent, ClickSelectsTheRowUnderTheMouse)
{
    // A height of 61 makes the divisor 60, one less than the height. So y = 19 gives floor (57 /
    // 60) = 0, y = 20 gives exactly 1, and y = 60 gives 3, which is clamped to the last row, 2.
    SwitchNComponent s ({ "A", "B", "C" });
    s.setSize (100, 61);

    // r(3) = floor (3 y / 60), clamped; x does not matter for clicks.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 19.0f, 0 }, { 20.0f, 1 }, { 39.0f, 1 }, { 40.0f, 2 }, { 60.0f, 2 }, { -5.0f, 0 }, { 90.0f, 2 } };

    for (auto [y, expected] : cases)
    {
        // Start on a row other than the expected one, so that a click that does nothing fails the
        // check.
        s.setIndex (expected == 0 ? 2 : 0, juce::dontSendNotification);
        s.mouseDown (mouseAt (s, 80.0f, y));
        EXPECT_EQ (s.getIndex(), expected) << y;
    }
}

TEST (SwitchNComponent, BoundaryZonesStepToTheNextPosition)
{
    SwitchNComponent s ({ "A", "B", "C" });
    s.setSize (100, 61);
    s.setUseBoundaryZones (true);

    // Zones floor (5 y / 60): even ones are rows, odd ones the bands between.
    struct Case
    {
        int before;
        float y;
        int after;
    };

    // Three rows give five zones. At y = 11 the zone is floor (55 / 60) = 0, still row 0; at y =
    // 12 it is 1, a band. A band steps on from the current index, not to a neighbouring row: y =
    // 15 with index 2 gives 0. Even zones select half their number, so y = 55, zone 4, selects row
    // 2.
    const Case cases[] = {
        { 1, 5.0f, 0 },
        { 0, 11.0f, 0 },
        { 0, 12.0f, 1 },
        { 0, 23.0f, 1 },
        { 2, 15.0f, 0 }, // from the last back to the first
        { 0, 30.0f, 1 },
        { 1, 40.0f, 2 },
        { 0, 55.0f, 2 },
    };

    for (const auto& c : cases)
    {
        s.setIndex (c.before, juce::dontSendNotification);
        s.mouseDown (mouseAt (s, 50.0f, c.y));
        EXPECT_EQ (s.getIndex(), c.after) << c.before << " at " << c.y;
    }
}

TEST (SwitchNComponent, CycleOnClickHoverAndNonInteractive)
{
    SwitchNComponent s ({ "A", "B", "C" });
    s.setSize (100, 60);
    s.setCycleOnClick (true);

    // The clicks all land in the top row, yet the index moves on by one and wraps from 2 to 0: in
    // this mode the position is ignored.
    for (int expected : { 1, 2, 0, 1 })
    {
        s.mouseDown (mouseAt (s, 10.0f, 5.0f));
        EXPECT_EQ (s.getIndex(), expected);
    }

    // The box column is 0 .. h / N = 20 px wide.
    const std::pair<float, int> hovers[] = { { 10.0f, 0 }, { 20.0f, 0 }, { 21.0f, -1 }, { 80.0f, -1 } };

    for (auto [x, expected] : hovers)
    {
        s.mouseMove (mouseAt (s, x, 5.0f));
        EXPECT_EQ (s.getHoveredIndex(), expected) << x;
    }

    s.mouseMove (mouseAt (s, 5.0f, 45.0f));
    EXPECT_EQ (s.getHoveredIndex(), 2);
    // The exit carries a position that is still inside row 2, so the hover must be cleared by the
    // exit itself, not worked out from the position.
    s.mouseExit (mouseAt (s, 5.0f, 45.0f));
    EXPECT_EQ (s.getHoveredIndex(), -1);

    // The last cycling click left the index at 1. From here the click, the setIndex call and the
    // move must leave both the index and the hover as they were.
    s.setInteractive (false);
    s.mouseDown (mouseAt (s, 10.0f, 5.0f));
    s.setIndex (0, juce::sendNotificationAsync);
    s.mouseMove (mouseAt (s, 5.0f, 45.0f));
    EXPECT_EQ (s.getIndex(), 1);
    EXPECT_EQ (s.getHoveredIndex(), -1);

    EXPECT_EQ (s.getItemText (-1), "");
    EXPECT_EQ (s.getItemText (3), "");
    EXPECT_EQ (s.getItemText (2), "C");
}

TEST (SwitchNComponent, NotifiesOnceAfterTheCurrentMessage)
{
    SwitchNComponent s ({ "A", "B", "C" });
    SwitchCounter counter;
    s.addListener (&counter);
    s.setSize (100, 60);

    // Two changes before the loop runs must merge into one callback, and even the synchronous
    // request is deferred.
    s.setIndex (2, juce::sendNotificationAsync);
    s.setIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (counter.calls, 0);

    // The condition is never true, so the loop runs for its full time and a surplus second
    // callback would have the chance to arrive and be counted.
    runMessageLoopUntil ([]
                         { return false; },
                         100);
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (counter.last, &s);

    // A click on the selected row changes nothing and tells nobody.
    s.mouseDown (mouseAt (s, 10.0f, 30.0f));
    s.setIndex (1, juce::dontSendNotification);
    runMessageLoopUntil ([]
                         { return false; },
                         100);
    EXPECT_EQ (counter.calls, 1);

    // A click on another row is heard at once.
    s.mouseDown (mouseAt (s, 10.0f, 50.0f));
    // No loop has run since the click, so this call came from inside mouseDown, unlike those from
    // setIndex.
    EXPECT_EQ (counter.calls, 2);
    EXPECT_EQ (s.getIndex(), 2);

    // The counter is declared after the switch and is destroyed first, so it has to leave the
    // listener list while it still exists.
    s.removeListener (&counter);
}

TEST (SwitchNComponent, DegenerateSizesAndNoPositionsAreHarmless)
{
    struct Case
    {
        juce::StringArray items;
        int height;
    };

    // A height of 1 makes the row divisor, height minus one, zero, and a height of 0 makes it
    // negative. An empty list leaves no row to select, yet the index must still read 0.
    const Case cases[] = { { {}, 60 }, { { "A", "B" }, 1 }, { { "A", "B" }, 0 }, { { "A" }, 1 }, { {}, 0 } };

    for (const auto& c : cases)
    {
        for (auto zones : { false, true })
        {
            SwitchNComponent s (c.items);
            s.setUseBoundaryZones (zones);
            s.setSize (100, c.height);

            s.mouseMove (mouseAt (s, 0.0f, 0.5f));
            s.mouseDown (mouseAt (s, 0.0f, 0.5f));
            EXPECT_EQ (s.getIndex(), 0) << c.items.size() << " items, " << c.height << " px";
            EXPECT_EQ (s.getHoveredIndex(), -1) << c.items.size() << " items, " << c.height << " px";

            juce::Image image (juce::Image::ARGB, 100, 60, true);
            juce::Graphics g (image);
            CustomLookAndFeel_V4 look;
            // No pixel is checked; the drawing just has to return for these sizes and lists.
            look.drawSwitchNComponent (g, s);
        }
    }
}

//==============================================================================
namespace
{
// The fallback, chosen when the attach call in the specialisation below does not compile for Side.
template <typename Side, typename = void>
struct CanAttachWith : std::false_type
{
};

// When the call is well formed, void_t yields void, which matches the default argument and makes
// this version win. A deleted overload counts as not well formed.
template <typename Side>
struct CanAttachWith<Side, std::void_t<decltype (std::declval<Label&>().attachToComponent (nullptr, std::declval<Side>()))>> : std::true_type
{
};

// JUCE's attach takes "on the left" as a bool; passed here it would mean a side.
static_assert (CanAttachWith<int>::value && CanAttachWith<Label::AttachmentSide>::value);
// A plain int parameter would accept a bool by promotion, so this holds only while Label rejects
// bool explicitly.
static_assert (! CanAttachWith<bool>::value, "a bool would be taken for the side above or left");
} // namespace

TEST (LibraryLabel, AttachesToEverySideOfItsOwner)
{
    juce::Component parent, owner;
    parent.setSize (400, 300);
    parent.addAndMakeVisible (owner);
    owner.setBounds (150, 100, 80, 40);

    // A look with another label font and border: the label sizes itself by its own.
    struct OtherLabelMetrics : public CustomLookAndFeel_V4
    {
        juce::Font getLabelFont (juce::Label&) override { return juce::Font (40.0f); }
        juce::BorderSize<int> getLabelBorderSize (juce::Label&) override { return juce::BorderSize<int> (9); }
    } look;

    Label label ({}, "Caption");
    label.setLookAndFeel (&look);
    label.setFont (juce::Font (15.0f));
    // Read from the label, so that the expected sizes follow its own border and not the 9 pixels
    // of the look.
    const auto border = label.getBorderSize();
    // Adding 0.5 before rounding takes a fractional width up to the next whole pixel: 52.3 becomes
    // 52.8 and then 53.
    const auto textWidth = juce::roundToInt (label.getFont().getStringWidthFloat ("Caption") + 0.5f) + border.getLeftAndRight();
    const auto lineHeight = border.getTopAndBottom() + 6 + juce::roundToInt (label.getFont().getHeight() + 0.5f);

    struct Case
    {
        int side;
        juce::Rectangle<int> expected;
    };

    // Side labels take the owner's height and the text's width; those above and below take the
    // owner's width and one line's height. The right one starts at 150 + 80 = 230, the lower one
    // at 100 + 40 = 140.
    const Case cases[] = {
        { Label::leftOfOwner, { 150 - textWidth, 100, textWidth, 40 } },
        { Label::aboveOwner, { 150, 100 - lineHeight, 80, lineHeight } },
        { Label::rightOfOwner, { 230, 100, textWidth, 40 } },
        { Label::belowOwner, { 150, 140, 80, lineHeight } },
    };

    for (const auto& c : cases)
    {
        label.attachToComponent (&owner, c.side);
        EXPECT_EQ (label.getAttachmentSide(), c.side);
        // Attaching makes the label a sibling of the owner, not its child, so its bounds are in
        // the parent's coordinates.
        EXPECT_EQ (label.getParentComponent(), &parent);
        EXPECT_EQ (label.getBounds(), c.expected) << c.side;
    }

    // It follows the owner, and a side label is never wider than the owner's x.
    label.attachToComponent (&owner, Label::rightOfOwner);
    owner.setBounds (20, 60, 80, 30);
    // The label starts at 20 + 80 = 100, and its width is cut from the text's width to the owner's
    // x, 20.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (100, 60, 20, 30));

    // A null owner ends the following: the next move of the owner leaves the label at its last
    // bounds.
    label.attachToComponent (nullptr, Label::leftOfOwner);
    owner.setBounds (200, 60, 80, 30);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (100, 60, 20, 30));
    label.setLookAndFeel (nullptr);
}

TEST (LibraryLabel, DrawsAndEditsWithItsOwnFont)
{
    // A look whose label font is huge: the label must not use it.
    struct BigLabelFont : public CustomLookAndFeel_V4
    {
        juce::Font getLabelFont (juce::Label&) override { return juce::Font (60.0f); }
    } look;

    Label label ({}, "one two three four");
    label.setLookAndFeel (&look);
    label.setFont (juce::Font (12.0f));
    label.setSize (70, 100);
    label.setJustificationType (juce::Justification::topLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    juce::Image image (juce::Image::ARGB, 70, 100, true);
    {
        // The inner scope ends the Graphics before the pixels are read, so that pending drawing
        // has reached the image.
        juce::Graphics g (image);
        label.paint (g);
    }

    // Word-wrapped into several 12 px lines below the top border.
    int lastRow = -1, firstRow = -1;
    // Finds the first and last rows with a visible pixel. If nothing was drawn both stay at -1 and
    // the first check below fails.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 70; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
                break;
            }

    EXPECT_GE (firstRow, 1);
    // A span above 12 rows needs more than one line of the 12 px font, which shows that the text
    // wrapped.
    EXPECT_GT (lastRow - firstRow, 12);
    EXPECT_LT (lastRow - firstRow, 60);

    label.setEditable (true);
    // Editing takes the keyboard focus, which only a window on the screen can.
    label.addToDesktop (0);
    label.setVisible (true);
    label.showEditor();
    // Fatal on failure, because the next line dereferences the editor.
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_FLOAT_EQ (label.getCurrentTextEditor()->getFont().getHeight(), 12.0f);
    label.hideEditor (true);
    label.setLookAndFeel (nullptr);
}

TEST (LibraryLabel, ListenersReceiveTheLibraryLabel)
{
    struct Recorder : public Label::Listener
    {
        // The override compiles only if the listener interface passes this Label type, so a
        // listener needs no cast.
        void labelTextChanged (Label* l) override { changed = l; }
        Label* changed = nullptr;
    } recorder;

    Label label;
    label.addListener (&recorder);
    // Synchronous, so the callback has run by the time setText returns and no message loop is
    // needed.
    label.setText ("new", juce::sendNotificationSync);
    EXPECT_EQ (recorder.changed, &label);
    label.removeListener (&recorder);
}
