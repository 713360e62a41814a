#pragma once

#include <juce_core/juce_core.h>

/** The pages of the embedded tutorial text.

    A line starting with exactly "# " opens a page titled by the rest of the
    line. Inside a page, "## Panel" lines (any case) name the controls shown
    beside it, "## Chapter" lines name the chapter of this and later pages,
    "//" lines are notes to the writer, and everything else is body text. Blank
    lines right after the title are dropped; later ones stay. Lines before the
    first title belong to no page.

    Plain data, built once on the message thread.
*/
class TutorialPages
{
public:
    /** Splits the text into pages; a panel line shows every name of
        `entryNames` that it contains anywhere, ignoring case, in the order of
        `entryNames`. */
    static TutorialPages parse (const juce::String& text, const juce::StringArray& entryNames);

    int size() const noexcept { return titles.size(); }

    /** An index outside the pages gives an empty, non-panel page. */
    juce::String getTitle (int page) const { return titles[page]; }
    juce::String getChapter (int page) const { return chapters[page]; }
    juce::String getBody (int page) const { return bodies[page]; }
    bool isPanelPage (int page) const { return panelFlags[page]; }
    juce::StringArray getPanelNames (int page) const { return panelNames[page]; }

    juce::StringArray titles, chapters, bodies;
    juce::Array<bool> panelFlags;
    juce::Array<juce::StringArray> panelNames;
};
