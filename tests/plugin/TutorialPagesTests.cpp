/*
 * Checks the tutorial text parser against a table of small texts, then against the real tutorial
 * text embedded in the binary. Each text goes through TutorialPages::parse together with a list of
 * entry names, and the resulting pages are compared by title, chapter, body, panel flag and panel
 * names. The table pins down the markup rules one at a time, while the embedded text test guards
 * the content that users read. Page indexes start at 0, and indexes outside the text must give
 * empty results instead of failing.
 */
#include "BinaryData.h"

#include "plugin/editor/TutorialPages.h"

#include <gtest/gtest.h>

namespace
{
// The order matters: panel names are expected in the order of this list, not in the order of the
// panel line. "hc, lc, Tone" therefore has to come back as TONE, LC, HC, spelled as here.
const juce::StringArray entryNames { "DECAY", "TONE", "MIX", "EXCIT", "CHAOS", "SHIMAMT", "SHIMP", "SHIMDLY", "INPUT", "OUTPUT", "LC", "HC" };

// What one parsed page should hold, field by field, in the order expectPages compares them.
struct ExpectedPage
{
    const char* title;
    // Holds what follows the word "Chapter" with its leading blank, so "## Chapter One" is " One".
    // A page without a chapter line takes over the chapter of the page before it, and the value is
    // empty until a first chapter is named.
    const char* chapter;
    // Each kept line ends in a line feed, also the last one of a text that has none: "# Q\nq"
    // gives "q\n". A text that does end in a line end has one more, empty line, so "x\r\n" gives
    // "x\n\n".
    const char* body;
    // Kept apart from the names because a bare "## Panel" line makes a panel page that lists no
    // names.
    bool panel;
    juce::StringArray names;
};

// One text and the pages it must give. The name serves only as the trace message, to tell which
// row failed.
struct ParseCase
{
    const char* name;
    const char* text;
    // An empty list means that the text yields no pages, as when no line starts with a single hash
    // and a blank.
    std::vector<ExpectedPage> pages;
};

// Each row isolates one parsing rule, so a failing row points at the rule that changed. When
// adding a row, remember that the words Chapter and Panel are matched in any case, that other "##
// " lines stay in the body, and that lines starting with "//" vanish without leaving an empty
// line.
const ParseCase parseCases[] = {
    { "empty text", "", {} },
    { "text without a title", "intro\n#Title\n  # indented\n", {} },
    { "text before the first title belongs to no page",
      "stray\n## Chapter Lost\n## Panel DECAY\n# One\nbody",
      { { "One", "", "body\n", false, {} } } },
    { "title is trimmed, hash needs a blank after it",
      "#   Spaced title  \n#NotATitle\nx # not a title",
      { { "Spaced title", "", "#NotATitle\nx # not a title\n", false, {} } } },
    { "leading blank lines dropped, inner and trailing ones kept",
      "# P\n\n\nfirst\n\nsecond\n\n\n# Q\nq",
      { { "P", "", "first\n\nsecond\n\n\n", false, {} }, { "Q", "", "q\n", false, {} } } },
    { "CR LF and LF give the same pages",
      "# P\r\n\r\nfirst\r\n\r\nsecond\r\n# Q\nq",
      { { "P", "", "first\n\nsecond\n", false, {} }, { "Q", "", "q\n", false, {} } } },
    { "a final line end is one more (empty) line, whichever the line ends",
      "# P\r\nx\r\n",
      { { "P", "", "x\n\n", false, {} } } },
    { "lines are kept untrimmed",
      "# P\n  indented  ",
      { { "P", "", "  indented  \n", false, {} } } },
    { "a blank line of spaces is text, and starts the body",
      "# P\n \n\nx",
      { { "P", "", " \n\nx\n", false, {} } } },
    { "notes are dropped anywhere",
      "# P\n// note\nx\n// another\ny",
      { { "P", "", "x\ny\n", false, {} } } },
    { "chapter keeps its leading blank and carries over",
      "# A\n## Chapter One\na\n# B\nb\n# C\n## chapter Two\nc",
      { { "A", " One", "a\n", false, {} }, { "B", " One", "b\n", false, {} }, { "C", " Two", "c\n", false, {} } } },
    { "chapter line after the body still names its own page",
      "# A\na\n## Chapter Late",
      { { "A", " Late", "a\n", false, {} } } },
    { "panel names follow entry order, any case",
      "# P\n## Panel hc, lc, Tone\nx",
      { { "P", "", "x\n", true, { "TONE", "LC", "HC" } } } },
    { "PANEL in capitals, and an unknown word shows nothing",
      "# P\n## PANEL DECAY TONE SHIMMER MIX",
      { { "P", "", "", true, { "DECAY", "TONE", "MIX" } } } },
    { "two panel lines add up",
      "# P\n## Panel DECAY\n## Panel SHIMDLY\nx",
      { { "P", "", "x\n", true, { "DECAY", "SHIMDLY" } } } },
    { "a panel line with no names is still a panel page",
      "# P\n## Panel",
      { { "P", "", "", true, {} } } },
    { "other double hashes are body text",
      "# P\n## Heading words\n##Panel DECAY",
      { { "P", "", "## Heading words\n##Panel DECAY\n", false, {} } } },
};

// Compares a whole result with its expectation. Only the page count is fatal; the other checks
// carry on, so one run shows all the differing fields.
void expectPages (const TutorialPages& pages, const std::vector<ExpectedPage>& expected)
{
    // The loop below indexes expected by page number, so differing counts must stop here. A fatal
    // check leaves only this function, hence the caller still goes on to its next row.
    ASSERT_EQ (pages.size(), (int) expected.size());

    for (int i = 0; i < pages.size(); ++i)
    {
        // Counts from 1 in the message, while the index passed to the pages counts from 0.
        SCOPED_TRACE ("page " + std::to_string (i + 1));
        EXPECT_EQ (pages.getTitle (i), expected[(size_t) i].title);
        EXPECT_EQ (pages.getChapter (i), expected[(size_t) i].chapter);
        EXPECT_EQ (pages.getBody (i), expected[(size_t) i].body);
        EXPECT_EQ (pages.isPanelPage (i), expected[(size_t) i].panel);
        // Compares the order as well as the content, which is how the entry order rule gets
        // tested.
        EXPECT_EQ (pages.getPanelNames (i), expected[(size_t) i].names);
    }
}
} // namespace

TEST (TutorialPages, ParsesEdgeCases)
{
    for (const auto& c : parseCases)
    {
        // Lives for one turn of the loop, so failures inside expectPages are reported with the
        // name of the row.
        SCOPED_TRACE (c.name);
        expectPages (TutorialPages::parse (c.text, entryNames), c.pages);
    }
}

TEST (TutorialPages, EmptyEntryNameIsShownOnEveryPanelPage)
{
    const auto pages = TutorialPages::parse ("# P\n## Panel DECAY\n# Q\nq", { "", "DECAY" });
    // Page Q has no panel line, so it gets no names at all, and on page P the names keep the order
    // of the list passed in.
    expectPages (pages, { { "P", "", "", true, { "", "DECAY" } }, { "Q", "", "q\n", false, {} } });
}

TEST (TutorialPages, PagesOutsideTheTextAreEmpty)
{
    // The single page has a title, a body, a panel line and a name, so an index wrongly clamped to
    // page 0 would show up below.
    const auto pages = TutorialPages::parse ("# P\n## Panel DECAY\nx\n", entryNames);

    // One index below the range, one just past the only valid index 0, and one far beyond it.
    for (auto page : { -1, 1, 1000 })
    {
        EXPECT_EQ (pages.getTitle (page), "");
        EXPECT_EQ (pages.getBody (page), "");
        EXPECT_EQ (pages.getChapter (page), "");
        EXPECT_FALSE (pages.isPanelPage (page));
        EXPECT_TRUE (pages.getPanelNames (page).isEmpty());
    }
}

TEST (TutorialPages, EmbeddedTextHasTheProductsPages)
{
    const struct
    {
        const char* title;
        const char* chapter;
        // An empty list stands for "not a panel page" here, as there is no separate flag. A bare
        // panel line in the tutorial could not be described by this table.
        juce::StringArray panel;
    } expected[] = {
        { "Marivel Marivel Tutorial", " Introduction", {} },
        { "The concept of Marivel Marivel (1)", " Introduction", {} },
        { "The concept of Marivel Marivel (2)", " Introduction", {} },
        { "What is a Shimmer Reverb?", " Shimmer Reverbs", {} },
        { "The Pitch in Shimmer Reverbs", " Shimmer Reverbs", {} },
        { "The Delay in Shimmer Reverbs", " Shimmer Reverbs", {} },
        { "Main concepts", " Basics", {} },
        { "Reverberation controls", " Basics", {} },
        { "Shimmer controls", " Basics", {} },
        { "Exciters and engines", " Basics", {} },
        { "How to create a self-oscillation?", " Drones and Textures", { "DECAY", "TONE", "MIX" } },
        { "Direct recording vs automation of parameters", " Drones and Textures", {} },
        { "Frequency", " Drones and Textures", { "TONE", "LC", "HC" } },
        { "Drone adventures", " Drones and Textures", { "DECAY", "EXCIT", "SHIMAMT" } },
        { "Introduction to Tips & Tricks", " Tips & Tricks", {} },
        { "Classic Reverb Tones", " Tips & Tricks", {} },
        { "To play cat and mouse with self-oscillation", " Tips & Tricks", {} },
        { "The Delay category", " Tips & Tricks", { "DECAY", "SHIMAMT", "SHIMDLY" } },
        { "Best friends of Shimmer Reverbs", " Tips & Tricks", {} },
        { "Saturation and Dark Magic", " Tips & Tricks", {} },
        { "Final words", " Conclusion", {} },
    };

    // The resource is a byte array with a separate size, so the length is passed along and the
    // bytes are decoded as UTF-8 before parsing.
    const auto text = juce::String::fromUTF8 (BinaryData::Tutorial_md, BinaryData::Tutorial_mdSize);
    const auto pages = TutorialPages::parse (text, entryNames);
    // Adding or removing a tutorial page means editing the table too. The check is fatal because
    // expected is indexed by page below.
    ASSERT_EQ (pages.size(), (int) std::size (expected));

    for (int i = 0; i < pages.size(); ++i)
    {
        SCOPED_TRACE (pages.getTitle (i));
        const auto& page = expected[i];
        EXPECT_EQ (pages.getTitle (i), page.title);
        EXPECT_EQ (pages.getChapter (i), page.chapter);
        EXPECT_EQ (pages.isPanelPage (i), ! page.panel.isEmpty());
        EXPECT_EQ (pages.getPanelNames (i), page.panel);

        // Prose of one to about fifteen hundred characters, no stray markup.
        const auto body = pages.getBody (i);
        // Lengths are in characters, not bytes, so accented letters count once.
        EXPECT_GE (body.length(), 1);
        EXPECT_LE (body.length(), 1600);
        EXPECT_FALSE (body.contains ("\r"));
        // A heading that the parser did not recognise stays in the body as text, and this finds it
        // after a line end. "##Panel DECAY", with no blank after the hashes, would be such a line.
        EXPECT_FALSE (body.contains ("\n#"));
        EXPECT_FALSE (body.startsWith ("\n"));
    }

    // The panel line of the first panel page names a word that is no control.
    EXPECT_TRUE (text.contains ("## Panel DECAY, TONE, SHIMMER, MIX"));
}
