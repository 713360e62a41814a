/*
 * Splits the text into pages in one forward pass. The outer loop finds a title and the inner one
 * consumes lines up to the next. Each page appends one element to every array, so one index serves
 * them all.
 */
#include "TutorialPages.h"

namespace
{
bool startsWithIgnoringCase (const juce::String& line, const char* prefix)
{
    const auto length = (int) std::strlen (prefix);
    return line.length() >= length && line.substring (0, length).equalsIgnoreCase (prefix);
}
} // namespace

TutorialPages TutorialPages::parse (const juce::String& text, const juce::StringArray& entryNames)
{
    TutorialPages pages;
    const auto lines = juce::StringArray::fromLines (text);
    juce::String chapter;

    // No increment here: the inner loop stops on the next title, which this loop must still see.
    for (int i = 0; i < lines.size();)
    {
        if (! lines[i].startsWith ("# "))
        {
            ++i;
            continue;
        }

        pages.titles.add (lines[i].substring (1).trim());

        juce::String body;
        juce::StringArray shown;
        auto isPanel = false;
        auto started = false;

        for (++i; i < lines.size() && ! lines[i].startsWith ("# "); ++i)
        {
            const auto& line = lines[i];

            if (line.isEmpty() && ! started)
                continue;

            if (startsWithIgnoringCase (line, "## Panel"))
            {
                isPanel = true;

                // Several panel lines in one page add up.
                for (const auto& name : entryNames)
                    if (name.isEmpty() || line.containsIgnoreCase (name))
                        shown.add (name);
            }
            else if (startsWithIgnoringCase (line, "## Chapter"))
            {
                // Ten is the length of the marker. The variable outlives the page, so later pages
                // inherit the chapter.
                chapter = line.substring (10);
            }
            else if (! line.startsWith ("//"))
            {
                body << line << "\n";
                started = true;
            }
        }

        pages.panelFlags.add (isPanel);
        pages.bodies.add (body);
        pages.panelNames.add (shown);
        pages.chapters.add (chapter);
    }

    return pages;
}
