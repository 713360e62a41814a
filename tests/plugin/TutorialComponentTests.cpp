/*
 * Exercises the tutorial panel against a real processor: page navigation, the pages menu, the
 * close request, the knob column and the painted result. The tests share a fixture that owns the
 * processor and the panel and changes page by typing a number into the page label. The current
 * page lives in the processor as a zero-based index, while the label, the typed text and the menu
 * ids count from 1. Label edits and direct buttonClicked calls change the page at once; posted
 * clicks, change messages and the knob's poll need the message loop to run first.
 */
#include "plugin/editor/TutorialComponent.h"

#include "support/ImageCoverage.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include "varo/gui/JustifiedText.h"

#include <gtest/gtest.h>

namespace
{
/** The tutorial as the product shows it: over the 1000 x 510 middle band. */
struct Tutorial
{
    Tutorial() { open(); }

    // Also serves to reopen the panel: the new one is built on the same processor before the
    // assignment destroys the old one, so only state kept outside the panel carries over.
    void open()
    {
        tutorial = std::make_unique<TutorialComponent> (processor);
        tutorial->setBounds (0, 0, 1000, 510);
    }

    juce::String counter() { return tutorial->getPageLabel().getText(); }

    void type (const juce::String& text)
    {
        // The synchronous notification runs the label's listeners before this returns, so a test
        // can check the page straight away. A label notifies only when its text changes; a bare
        // number differs from the counter text, so retyping the current page still gets through.
        tutorial->getPageLabel().setText (text, juce::sendNotificationSync);
    }

    // Takes a zero-based page, so goTo (12) types 13.
    void goTo (int page)
    {
        type (juce::String (page + 1));
    }

    // Names and components are parallel lists matched by index. The name must be in the list,
    // since indexOf gives -1 for an unknown one.
    juce::Component* entry (const juce::String& name)
    {
        return tutorial->getEntryComponents()[tutorial->getEntryNames().indexOf (name)];
    }

    // The names keep the order of the entry list, so comparing them with an expected array checks
    // the order as well.
    juce::StringArray visibleEntries()
    {
        juce::StringArray names;

        for (int i = 0; i < tutorial->getEntryComponents().size(); ++i)
            if (tutorial->getEntryComponents()[i]->isVisible())
                names.add (tutorial->getEntryNames()[i]);

        return names;
    }

    // The declaration order matters: the home is in place before the processor is built, and on
    // the way out the panel goes first, then the processor it was given, then the home.
    TemporaryHome home;
    MarivelMarivelAudioProcessor processor;
    std::unique_ptr<TutorialComponent> tutorial;
};

// The counter texts and the clamping table spell out 21 and 20 as literals, so they have to change
// along with this number.
constexpr int productPages = 21;
} // namespace

TEST (TutorialComponent, StartsOnTheFirstPageAndStopsAtBothEnds)
{
    Tutorial t;
    EXPECT_EQ (t.tutorial->getNumPages(), productPages);
    EXPECT_EQ (t.counter(), "1 / 21");

    // triggerClick only posts the click, so the loop has to run before an effect could show. The
    // condition stays false to use up the whole 50 ms, after which the page must still be 0.
    t.tutorial->getPreviousButton().triggerClick();
    runMessageLoopUntil ([]
                         { return false; },
                         50);
    EXPECT_EQ (t.processor.tutorialPage.load(), 0);

    // Twenty presses reach the last page, so the other ten test the stop at the end.
    for (int i = 0; i < 30; ++i)
        t.tutorial->buttonClicked (&t.tutorial->getNextButton());

    EXPECT_EQ (t.processor.tutorialPage.load(), productPages - 1);
    EXPECT_EQ (t.counter(), "21 / 21");

    t.tutorial->buttonClicked (&t.tutorial->getPreviousButton());
    EXPECT_EQ (t.counter(), "20 / 21");
}

TEST (TutorialComponent, TypedPageNumbersAreClamped)
{
    // Numbers are clamped to 1 to 21 and stored less one: 7 gives 6, 0 gives 0 and 22 gives 20.
    // Leading digits count, so 5abc is 5, and text without a number gives the first page. The long
    // values guard against overflow: 2147483648 is one past the 32-bit maximum and, if it wrapped
    // to a negative number, would land on 0 where 20 is expected. The 26 nines do not fit into 64
    // bits either.
    const struct
    {
        const char* typed;
        int page;
    } cases[] = {
        { "7", 6 },
        { "0", 0 },
        { "-3", 0 },
        { "99", 20 },
        { "abc", 0 },
        { "", 0 },
        { "  12 ", 11 },
        { "5abc", 4 },
        { "+9", 8 },
        { "21", 20 },
        { "22", 20 },
        { "2147483648", 20 },
        { "99999999999", 20 },
        { "99999999999999999999999999", 20 },
        { "-99999999999", 0 },
        { "-2147483649", 0 },
    };

    Tutorial t;

    for (const auto& c : cases)
    {
        // Index 10 is not the expected result of any case, so typed text that was simply ignored
        // would fail.
        t.goTo (10);
        t.type (c.typed);
        EXPECT_EQ (t.processor.tutorialPage.load(), c.page) << '"' << c.typed << '"';
        EXPECT_EQ (t.counter(), juce::String (c.page + 1) + " / 21") << c.typed;
    }

    // Without pages every number lands on the (empty) first page.
    for (const auto& c : cases)
        EXPECT_EQ (TutorialComponent::pageForTypedText (c.typed, 0), 0) << c.typed;
}

TEST (TutorialComponent, PageSurvivesReopening)
{
    Tutorial t;
    t.goTo (12);
    t.open();
    EXPECT_EQ (t.counter(), "13 / 21");
    EXPECT_EQ (t.visibleEntries(), juce::StringArray ({ "TONE", "LC", "HC" }));
}

TEST (TutorialComponent, PagesMenuHasAHeaderPerChapterAndTicksTheCurrentPage)
{
    Tutorial t;
    t.goTo (4);

    juce::StringArray headers;
    juce::Array<int> ids;
    juce::Array<int> ticked;

    // The iterator reads from the menu without copying it, so the menu has to stay alive in a
    // variable for the whole loop.
    const auto menu = t.tutorial->createPagesMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
        {
            headers.add (item.text);
            continue;
        }

        ids.add (item.itemID);
        // Item ids are the page index plus one, because JUCE reports 0 for a dismissed menu. Index
        // 4 is therefore the ticked id 5.
        EXPECT_EQ (item.text, t.tutorial->getPages().getTitle (item.itemID - 1));
        EXPECT_TRUE (item.isEnabled);

        if (item.isTicked)
            ticked.add (item.itemID);
    }

    EXPECT_EQ (headers, juce::StringArray ({ " Introduction", " Shimmer Reverbs", " Basics", " Drones and Textures", " Tips & Tricks", " Conclusion" }));
    ASSERT_EQ (ids.size(), productPages);

    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], i + 1);

    EXPECT_EQ (ticked, juce::Array<int> ({ 5 }));
}

TEST (TutorialComponent, PagesMenuAnswerOpensThePageUnlessDismissedOrGone)
{
    Tutorial t;
    // The callback takes the id that a menu returns, so the test can play the user's answer
    // without showing a menu. Id 18 opens index 17.
    auto answer = t.tutorial->makePagesMenuCallback();

    answer (0);
    EXPECT_EQ (t.processor.tutorialPage.load(), 0);

    answer (18);
    EXPECT_EQ (t.processor.tutorialPage.load(), 17);
    EXPECT_EQ (t.counter(), "18 / 21");

    // The menu outlived the component: its answer must not reach it.
    t.tutorial.reset();
    // If this answer still got through, id 3 would set the index to 2.
    answer (3);
    EXPECT_EQ (t.processor.tutorialPage.load(), 17);
}

TEST (TutorialComponent, BackAsksToCloseWithoutTouchingAGoneComponent)
{
    // Declared before the fixture, so the listener outlives the panel it is registered with.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;

    Tutorial t;
    t.tutorial->addChangeListener (&listener);
    // The change message is delivered later, from the message loop, hence the wait for the count.
    t.tutorial->buttonClicked (&t.tutorial->getBackButton());
    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      { return listener.calls == 1; }));

    // A close request still pending when the panel goes is dropped with it.
    t.tutorial->buttonClicked (&t.tutorial->getBackButton());
    t.tutorial.reset();
    // Gives a message that was not dropped 100 ms to arrive, which would raise the count to 2.
    runMessageLoopUntil ([]
                         { return false; },
                         100);
    EXPECT_EQ (listener.calls, 1);
}

TEST (TutorialComponent, PanelPagesShowTheirKnobsInTheColumn)
{
    // Page 11 has no knobs but lies between two pages that do, and both empty cases come after
    // pages with knobs, so entries shown earlier must be hidden again.
    const struct
    {
        int page;
        juce::StringArray knobs;
    } cases[] = {
        { 10, { "DECAY", "TONE", "MIX" } },
        { 12, { "TONE", "LC", "HC" } },
        { 13, { "DECAY", "EXCIT", "SHIMAMT" } },
        { 17, { "DECAY", "SHIMAMT", "SHIMDLY" } },
        { 0, {} },
        { 11, {} },
    };

    Tutorial t;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page + 1);
        t.goTo (c.page);
        EXPECT_EQ (t.visibleEntries(), c.knobs);

        // One column of four rows, 20 px apart, from 40 px below the top to the bottom.
        for (int row = 0; row < c.knobs.size(); ++row)
        {
            // Four rows and three gaps of 20 share the 470 pixels from 40 to 510: (470 - 60) / 4 =
            // 102.5 per row and 122.5 from one top to the next, so row 2 starts at 285. Bounds are
            // whole pixels, hence the tolerance.
            const auto bounds = t.entry (c.knobs[row])->getBounds();
            EXPECT_EQ (bounds.getX(), 860);
            EXPECT_EQ (bounds.getWidth(), 120);
            EXPECT_NEAR (bounds.getY(), 40 + row * 122.5, 1.0);
            EXPECT_NEAR (bounds.getHeight(), 102.5, 1.0);
        }

        // The buttons stay centred left of the column on every page; Back moves with the text.
        const auto textWidth = c.knobs.isEmpty() ? 1000 : 840;
        // The centre is 840 / 2 = 420 even on pages without a column, so these buttons do not jump
        // when the page changes. The right edge of Back does move, from 980 to 820 when the column
        // appears, and the body narrows from 960 to 800 pixels.
        EXPECT_EQ (t.tutorial->getPagesButton().getBounds().getCentre(), juce::Point<int> (420, 480));
        EXPECT_EQ (t.tutorial->getPreviousButton().getBounds().getY(), 468);
        EXPECT_EQ (t.tutorial->getNextButton().getBounds().getRight(), 534);
        EXPECT_EQ (t.tutorial->getBackButton().getBounds().getRight(), textWidth - 20);
        EXPECT_EQ (t.tutorial->getBackButton().getBounds().getY(), 468);
        EXPECT_EQ (t.tutorial->getPageLabel().getBounds(), juce::Rectangle<int> (16, 468, 70, 24));
        EXPECT_EQ (t.tutorial->getBodyArea(), juce::Rectangle<int> (20, 80, textWidth - 40, 330));
    }
}

TEST (TutorialComponent, PanelKnobMovesItsParameter)
{
    Tutorial t;
    t.goTo (10);

    auto* companion = dynamic_cast<juce::varo::SuperAudioComponent*> (t.entry ("DECAY"));
    ASSERT_NE (companion, nullptr);
    auto* knob = dynamic_cast<juce::Slider*> (companion->getControl());
    ASSERT_NE (knob, nullptr);

    // The knob works in 0 to 1 while get returns the parameter's own range, so 0.9 must read as
    // 90.
    knob->setValue (0.9, juce::sendNotificationSync);
    EXPECT_NEAR (t.processor.decayParameter->get(), 90.0f, 1.0e-3f);

    // And the knob follows the parameter through the poll.
    t.processor.decayParameter->setValueNotifyingHost (0.25f);
    // setValueNotifyingHost takes a normalised value, the same scale as the knob's, so the loop
    // runs until the knob itself shows 0.25.
    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      { return std::abs (knob->getValue() - 0.25) < 1.0e-6; }));
}

TEST (TutorialComponent, EveryPageFitsItsArea)
{
    Tutorial t;
    const auto font = t.tutorial->getBodyFont();

    for (int page = 0; page < t.tutorial->getNumPages(); ++page)
    {
        t.goTo (page);
        const auto area = t.tutorial->getBodyArea();
        SCOPED_TRACE (t.tutorial->getPages().getTitle (page));

        // Set the body in a box far taller than its own: every inked row must
        // still lie inside the real one, or a line would be lost.
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight() * 3, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            // The width is that of the real area, so lines break in the same places; only the
            // height differs, 990 rows in place of 330.
            juce::varo::drawMultiLineTextJustified (g, t.tutorial->getPages().getBody (page), image.getBounds(), juce::Justification::left | juce::Justification::top);
        }

        int lowestInk = -1;

        // Scans upwards from the bottom row and stops at the first one with ink, which leaves the
        // last inked row, or -1 if the image is empty.
        for (int y = image.getHeight(); --y >= 0 && lowestInk < 0;)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                {
                    lowestInk = y;
                    break;
                }

        // A value above 0 shows that text was drawn at all; row 329 is the last one allowed.
        EXPECT_GT (lowestInk, 0);
        EXPECT_LT (lowestInk, area.getHeight());

        // The title fits on its line at full size.
        EXPECT_LE (t.tutorial->getTitleFont().getStringWidthFloat (t.tutorial->getPages().getTitle (page)), (float) area.getWidth());
    }
}

TEST (TutorialComponent, PaintsTheBodyInTheFontAndAreaThatWereMeasured)
{
    // The fit above only holds for the real pages if paint sets them the same way.
    Tutorial t;
    const auto background = juce::Colour (0xf21f1f1f);

    for (int page = 0; page < t.tutorial->getNumPages(); ++page)
    {
        t.goTo (page);
        SCOPED_TRACE (t.tutorial->getPages().getTitle (page));
        const auto area = t.tutorial->getBodyArea();

        juce::Image painted (juce::Image::ARGB, 1000, 510, true), expected (juce::Image::ARGB, 1000, 510, true);
        {
            juce::Graphics g (painted);
            t.tutorial->paintEntireComponent (g, false);
        }
        {
            juce::Graphics g (expected);
            // The reference is set with the panel's own font, text colour and body area, so a
            // paint routine using anything else would shift or recolour pixels.
            g.fillAll (background);
            g.setColour (t.tutorial->findColour (juce::Label::textColourId));
            g.setFont (t.tutorial->getBodyFont());
            juce::varo::drawMultiLineTextJustified (g, t.tutorial->getPages().getBody (page), area, juce::Justification::left | juce::Justification::top);
        }

        int differing = 0;

        // Only the body area is compared, because the title, the rules and the buttons are not
        // drawn in the reference.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! pixelIs (painted, x, y, expected.getPixelAt (x, y), 1))
                    ++differing;

        EXPECT_EQ (differing, 0);
    }
}

TEST (TutorialComponent, PaintsItsBackgroundRulesAndColumnLine)
{
    Tutorial t;
    const auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 1000, 510, true);
        juce::Graphics g (image);
        t.tutorial->paintEntireComponent (g, false);
        return image;
    };

    // The dark look's ff141414 lifted to ff1f1f1f at alpha 242; rules in the label colour at half alpha.
    const auto background = juce::Colour (0xf21f1f1f);
    const auto textColour = t.tutorial->findColour (juce::Label::textColourId);

    auto image = draw();
    // The rule is painted over the background, so the expected colour is the blend of the two, not
    // the half-transparent text colour itself.
    const auto rule = background.overlaidWith (textColour.withAlpha ((juce::uint8) 128));
    // The first page has no column, so the rules run from x = 20 to 979. The probes just past both
    // ends and on the row below must be plain background.
    EXPECT_TRUE (pixelIs (image, 500, 5, background));
    EXPECT_TRUE (pixelIs (image, 500, 60, rule, 4));
    EXPECT_TRUE (pixelIs (image, 500, 450, rule, 4));
    EXPECT_TRUE (pixelIs (image, 20, 60, rule, 4));
    EXPECT_TRUE (pixelIs (image, 979, 60, rule, 4));
    EXPECT_TRUE (pixelIs (image, 10, 60, background));
    EXPECT_TRUE (pixelIs (image, 985, 60, background));
    EXPECT_TRUE (pixelIs (image, 500, 61, background));

    t.goTo (10);
    // The image is a snapshot, so it has to be drawn again after the page change. The column line
    // stands at x = 840 near both top and bottom, and the rule now ends at 819, 20 pixels short of
    // it.
    image = draw();
    EXPECT_TRUE (pixelIs (image, 840, 5, juce::Colour (0xff555555)));
    EXPECT_TRUE (pixelIs (image, 840, 505, juce::Colour (0xff555555)));
    EXPECT_TRUE (pixelIs (image, 819, 60, rule, 4));
    EXPECT_TRUE (pixelIs (image, 830, 60, background));
}
