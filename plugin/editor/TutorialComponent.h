#pragma once

#include "plugin/editor/StillhavenLookAndFeel.h"
#include "plugin/editor/TutorialPages.h"
#include "plugin/processor/MarivelMarivelAudioProcessor.h"
#include "varo/gui/StripSliderLookAndFeel.h"
#include "varo/gui/SuperAudioProcessorEditor.h"

#include <array>
#include <memory>

/** The paged tutorial over the product window's middle band.

    Its pages come from the embedded tutorial text (see TutorialPages). Panel
    pages show, in a column on the right, the knobs they discuss, bound to the
    processor's parameters like the editor's own. The page index lives in the
    processor, so it survives closing the tutorial or the whole window.

    "Back" asks to be closed with a change message; the owner listens and
    hides it. The Pages menu's answer arrives after the menu closes and is
    dropped if the component has gone by then.

    Body text is set in the embedded bold typeface, so every page wraps the
    same way on every machine; each page is written to fit its area.

    Message thread only.
*/
class TutorialComponent : public juce::varo::SuperAudioProcessorEditor,
                          public juce::AsyncUpdater,
                          public juce::ChangeBroadcaster
{
public:
    explicit TutorialComponent (MarivelMarivelAudioProcessor& processor);
    ~TutorialComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void updateEditorState() override;
    void handleAsyncUpdate() override;

    void parseTutorialText();

    /** Shows the processor's page: counter, panel knobs, layout. */
    void updatePage();

    int getNumPages() const noexcept { return pages.size(); }
    const TutorialPages& getPages() const noexcept { return pages; }

    /** The page (0-based) for a number typed into the counter: its leading
        integer, read like atoi but without overflow, then clamped to the
        pages; text that is no number gives the first page. */
    static int pageForTypedText (const juce::String& text, int numPages);

    /** The Pages menu: a section header where the chapter changes, one item
        per page (id = page + 1), the current page ticked. */
    juce::PopupMenu createPagesMenu() const;

    /** What the Pages menu calls back with; it does nothing once this
        component has gone. */
    std::function<void (int)> makePagesMenuCallback();

    /** Where the page's body text goes, and the font it is set in. */
    juce::Rectangle<int> getBodyArea() const;
    juce::Font getBodyFont() const;
    juce::Font getTitleFont() const;

    juce::Label& getPageLabel() noexcept { return pageLabel; }
    juce::TextButton& getPagesButton() noexcept { return pagesButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getBackButton() noexcept { return backButton; }

    /** The controls a panel page can show, in panel order, with their names. */
    const juce::Array<juce::Component*>& getEntryComponents() const noexcept { return entryComponents; }
    const juce::StringArray& getEntryNames() const noexcept { return entryNames; }

private:
    struct Bars
    {
        int top, middle, bottom, textWidth, columnWidth;
    };

    Bars getBars() const;
    int getCurrentPage() const { return processor.tutorialPage.load(); }
    void showPage (int page);

    /** One list for putting the knob look on and taking it off again. */
    std::array<juce::Slider*, 12> getKnobSliders() noexcept;

    MarivelMarivelAudioProcessor& processor;

    juce::Slider inputSlider, outputSlider, mixSlider, lowCutSlider, highCutSlider, decaySlider, toneSlider,
        chaosSlider, exciterSlider, shimmerAmountSlider, shimmerDelaySlider, shimmerPitchSlider, feedSlider, engineSlider;

    juce::Array<juce::Component*> entryComponents;
    juce::StringArray entryNames;

    TutorialPages pages;

    juce::Label pageLabel;
    juce::TextButton pagesButton { "Pages" }, previousButton { "Previous" }, nextButton { "Next" }, backButton { "Back" };

    std::unique_ptr<juce::varo::StripSliderLookAndFeel> knobLook;
    StillhavenLookAndFeel darkLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TutorialComponent)
};
