/*
 * Shows one tutorial page at a time and moves between pages by button, menu or typed number. Those
 * routes end in showPage, which stores the index in the processor; updatePage then sets the
 * counter, chooses the visible knobs and lays everything out, and paint draws the text. Nothing
 * here keeps a second copy of the index. Both layout and painting take their measurements from
 * getBars, so the drawn lines and the child components stay aligned.
 */
#include "TutorialComponent.h"

#include "BinaryData.h"
#include "varo/gui/EmbeddedFonts.h"
#include "varo/gui/JustifiedText.h"

namespace
{
constexpr int panelRows = 4;
} // namespace

// The order matters: the entry names must be filled before the text is parsed, because panel lines
// are matched against them, and the pages must exist before updatePage asks for one.
TutorialComponent::TutorialComponent (MarivelMarivelAudioProcessor& p)
    : SuperAudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&darkLook);
    valueBubble->setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::black);

    pageLabel.setJustificationType (juce::Justification::centredLeft);
    // A double click opens the counter for typing, a single click does not, and losing the focus
    // keeps what was typed.
    pageLabel.setEditable (false, true, false);
    pageLabel.addListener (this);
    addAndMakeVisible (pageLabel);

    for (auto* button : { &pagesButton, &previousButton, &nextButton, &backButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    previousButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    pagesButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    nextButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    // A new control needs a row here. To appear on a page it also needs a row in entries, and to
    // get the knob look a place in getKnobSliders.
    const struct
    {
        juce::Slider& slider;
        juce::varo::CustomAudioParameterGeneral& parameter;
        int layoutKind;
    } bindings[] = {
        { inputSlider, *p.inputParameter, 16 },
        { outputSlider, *p.outputParameter, 16 },
        { mixSlider, *p.mixParameter, 16 },
        { lowCutSlider, *p.lowCutParameter, 16 },
        { highCutSlider, *p.highCutParameter, 16 },
        { decaySlider, *p.decayParameter, 16 },
        { toneSlider, *p.toneParameter, 16 },
        { chaosSlider, *p.chaosParameter, 16 },
        { exciterSlider, *p.exciterParameter, 16 },
        { shimmerAmountSlider, *p.shimmerAmountParameter, 16 },
        { shimmerDelaySlider, *p.shimmerDelayParameter, 16 },
        { shimmerPitchSlider, *p.shimmerPitchParameter, 16 },
        { feedSlider, *p.feedParameter, 2 },
        { engineSlider, *p.engineParameter, 2 },
    };

    for (const auto& b : bindings)
    {
        b.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        b.slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addSlider (b.slider, b.parameter, b.layoutKind);
    }

    knobLook = std::make_unique<juce::varo::StripSliderLookAndFeel> (BinaryData::Knob160x160128_png, BinaryData::Knob160x160128_pngSize, 128, 0.75f);

    // setLookAndFeel takes no ownership, so knobLook must exist first and be detached before it
    // goes.
    for (auto* knob : getKnobSliders())
        knob->setLookAndFeel (knobLook.get());

    // FEED and ENGINE stay bound for the poll but no page shows them.
    const struct
    {
        juce::Slider& slider;
        const char* name;
    } entries[] = {
        { decaySlider, "DECAY" },
        { toneSlider, "TONE" },
        { mixSlider, "MIX" },
        { exciterSlider, "EXCIT" },
        { chaosSlider, "CHAOS" },
        { shimmerAmountSlider, "SHIMAMT" },
        { shimmerPitchSlider, "SHIMP" },
        { shimmerDelaySlider, "SHIMDLY" },
        { inputSlider, "INPUT" },
        { outputSlider, "OUTPUT" },
        { lowCutSlider, "LC" },
        { highCutSlider, "HC" },
    };

    // The two arrays run in parallel: index i is one control and its name. Their order is the
    // order down the panel. Users of the components check for null.
    for (const auto& e : entries)
    {
        entryComponents.add (getSuperAudioComponent (&e.slider));
        entryNames.add (e.name);
    }

    // updatePage changes only the entries, so hiding these two once is enough.
    for (auto* companion : { getSuperAudioComponent (&feedSlider), getSuperAudioComponent (&engineSlider) })
        if (companion != nullptr)
            companion->setVisible (false);

    // The background is slightly transparent, so JUCE has to paint what lies behind as well.
    setOpaque (false);
    parseTutorialText();
    updatePage();
    startControlSync();
}

TutorialComponent::~TutorialComponent()
{
    // Drops a queued repaint before the object comes apart.
    cancelPendingUpdate();

    // Members die in reverse order, so darkLook and knobLook go before the sliders that use them.
    // Both looks must therefore be taken off here.
    for (auto* knob : getKnobSliders())
        knob->setLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
}

std::array<juce::Slider*, 12> TutorialComponent::getKnobSliders() noexcept
{
    return { &inputSlider, &outputSlider, &mixSlider, &lowCutSlider, &highCutSlider, &decaySlider, &toneSlider, &chaosSlider, &exciterSlider, &shimmerAmountSlider, &shimmerDelaySlider, &shimmerPitchSlider };
}

void TutorialComponent::parseTutorialText()
{
    // Replaces the pages without refreshing the display; updatePage has to follow.
    pages = TutorialPages::parse (juce::String::fromUTF8 (BinaryData::Tutorial_md, BinaryData::Tutorial_mdSize), entryNames);
}

void TutorialComponent::updatePage()
{
    const auto page = getCurrentPage();
    // The third of nine pages reads "3 / 9". No notification is sent, because labelTextChanged
    // would call showPage and come straight back here.
    pageLabel.setText (juce::String (page + 1) + " / " + juce::String (pages.size()), juce::dontSendNotification);

    const auto panel = pages.isPanelPage (page);
    const auto shown = pages.getPanelNames (page);

    for (int i = 0; i < entryComponents.size(); ++i)
        if (auto* entry = entryComponents[i])
            entry->setVisible (panel && shown.contains (entryNames[i]));

    // Runs last, since the layout takes in only visible entries. It is needed even at an unchanged
    // size, because a panel page narrows the text.
    resized();
}

void TutorialComponent::showPage (int page)
{
    // The index is stored unchecked; callers keep it within the pages.
    processor.tutorialPage.exchange (page);
    updatePage();
    repaint();
}

// With nine pages, "5 / 9" stops at the space and gives 4, "99" gives 8, and "-4" or "abc" gives
// 0.
int TutorialComponent::pageForTypedText (const juce::String& text, int numPages)
{
    auto* c = text.toRawUTF8();

    // The cast keeps bytes above 127 from turning negative. The loop cannot pass the terminating
    // zero, which is not white space.
    while (juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) *c))
        ++c;

    const auto negative = *c == '-';

    if (*c == '-' || *c == '+')
        ++c;

    // Past any page count the exact value no longer matters: saturate there.
    constexpr juce::int64 ceiling = 1000000000000LL;
    juce::int64 n = 0;

    // Ten times the ceiling plus a digit still fits in 64 bits, so no length of input overflows.
    for (; *c >= '0' && *c <= '9'; ++c)
        n = juce::jmin (ceiling, n * 10 + (*c - '0'));

    if (negative)
        n = -n;

    // The lower limit is applied last, so zero pages also give 0.
    return (int) juce::jmax ((juce::int64) 0, juce::jmin (n, (juce::int64) numPages) - 1);
}

juce::PopupMenu TutorialComponent::createPagesMenu() const
{
    juce::PopupMenu menu;
    juce::String chapter;
    const auto current = getCurrentPage();

    for (int page = 0; page < pages.size(); ++page)
    {
        // A header is added on each change, so a chapter that returns after another gets a second
        // one.
        if (pages.getChapter (page) != chapter)
        {
            chapter = pages.getChapter (page);
            menu.addSectionHeader (chapter);
        }

        menu.addItem (page + 1, pages.getTitle (page), true, page == current);
    }

    return menu;
}

std::function<void (int)> TutorialComponent::makePagesMenuCallback()
{
    return [safeThis = juce::Component::SafePointer<TutorialComponent> (this)] (int id)
    {
        // JUCE reports 0 when the menu is dismissed without a choice, which is why ids start at 1.
        if (safeThis != nullptr && id >= 1)
            safeThis->showPage (id - 1);
    };
}

void TutorialComponent::buttonClicked (juce::Button* button)
{
    const auto page = getCurrentPage();

    if (button == &previousButton)
    {
        if (page > 0)
            showPage (page - 1);
    }
    else if (button == &nextButton)
    {
        if (page < pages.size() - 1)
            showPage (page + 1);
    }
    else if (button == &pagesButton)
    {
        auto menu = createPagesMenu();
        // A popup menu is not a child of this component, so it has to be given the look
        // explicitly.
        menu.setLookAndFeel (&getLookAndFeel());
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&pagesButton), makePagesMenuCallback());
    }
    else if (button == &backButton)
    {
        // The message is delivered later, so the owner hides this component after the click has
        // been handled.
        sendChangeMessage();
    }
    else
    {
        SuperAudioProcessorEditor::buttonClicked (button);
    }
}

void TutorialComponent::labelTextChanged (juce::Label* label)
{
    if (label == &pageLabel)
        showPage (pageForTypedText (pageLabel.getText(), pages.size()));
    else
        SuperAudioProcessorEditor::labelTextChanged (label);
}

void TutorialComponent::updateEditorState()
{
    // Several state changes before the next message-loop turn merge into one repaint.
    triggerAsyncUpdate();
}

void TutorialComponent::handleAsyncUpdate()
{
    repaint();
}

void TutorialComponent::lookAndFeelChanged()
{
    repaint();
}

TutorialComponent::Bars TutorialComponent::getBars() const
{
    // At 800 by 400 the bars are 60, 280 and 60 high, and the text is 640 wide on a panel page,
    // 800 otherwise. In a low window the top bar takes its height first and the middle shrinks to
    // nothing.
    const auto W = getWidth(), H = getHeight();

    Bars bars;
    bars.top = juce::jmin (H, 60);
    bars.bottom = juce::jmin (H - bars.top, 60);
    bars.middle = H - bars.top - bars.bottom;
    bars.columnWidth = juce::jmin (W, 160);
    bars.textWidth = pages.isPanelPage (getCurrentPage()) ? W - bars.columnWidth : W;
    return bars;
}

juce::Font TutorialComponent::getBodyFont() const
{
    return juce::Font (juce::varo::EmbeddedFonts::getBoldTypeface()).withHeight (20.0f);
}

juce::Font TutorialComponent::getTitleFont() const
{
    return juce::Font (juce::varo::EmbeddedFonts::getBoldTypeface()).withHeight (30.0f);
}

juce::Rectangle<int> TutorialComponent::getBodyArea() const
{
    const auto bars = getBars();
    return { 20, bars.top + 20, juce::jmax (0, bars.textWidth - 40), juce::jmax (0, bars.middle - 60) };
}

void TutorialComponent::resized()
{
    const auto bars = getBars();

    // The column is subtracted on every page, so the three navigation buttons keep their place
    // when the page kind changes. The Back button follows the text's right edge instead.
    const auto groupWidth = getWidth() - bars.columnWidth;
    const juce::Rectangle<int> group (228, 24);
    const auto groupBox = group.withCentre ({ groupWidth / 2, bars.top + bars.middle + bars.bottom / 2 });

    juce::Grid buttons;
    using Track = juce::Grid::TrackInfo;
    buttons.templateColumns = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)) };
    buttons.templateRows = { Track (juce::Grid::Fr (1)) };
    buttons.columnGap = juce::Grid::Px (10.0f);
    buttons.items = { juce::GridItem (previousButton), juce::GridItem (pagesButton), juce::GridItem (nextButton) };
    buttons.performLayout (groupBox);

    const auto next = nextButton.getBounds();
    pageLabel.setBounds (16, next.getY(), 70, next.getHeight());
    backButton.setBounds (next.withX (bars.textWidth - 20 - next.getWidth()));

    if (pages.isPanelPage (getCurrentPage()))
    {
        juce::Grid panel;
        panel.templateColumns = { Track (juce::Grid::Fr (1)) };

        for (int i = 0; i < panelRows; ++i)
            panel.templateRows.add (Track (juce::Grid::Fr (1)));

        panel.rowGap = juce::Grid::Px (20.0f);

        // Entries go in from top to bottom in list order. isVisible reads the entry's own flag, so
        // this also works while the tutorial itself is hidden.
        for (auto* entry : entryComponents)
            if (entry != nullptr && entry->isVisible())
                panel.items.add (juce::GridItem (*entry));

        // At 800 by 400 this is 120 wide and 360 high from (660, 40) and reaches the bottom edge;
        // after three gaps each of the four rows is 75 high.
        const juce::Rectangle<int> area (bars.textWidth + 20,
                                         bars.top - 20,
                                         juce::jmax (0, bars.columnWidth - 40),
                                         juce::jmax (0, bars.middle + 80));
        panel.performLayout (area);
    }
}

void TutorialComponent::paint (juce::Graphics& g)
{
    const auto bars = getBars();
    const auto page = getCurrentPage();

    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId).brighter (0.05f).withAlpha ((juce::uint8) 242));

    const auto textColour = findColour (juce::Label::textColourId);

    // Both rules are inset by 20 at each end, so a width of 40 or less leaves nothing to draw.
    if (bars.textWidth > 40)
    {
        g.setColour (textColour.withAlpha ((juce::uint8) 128));
        const auto length = bars.textWidth - 40;
        g.fillRect (20, bars.top, length, 1);
        g.fillRect (20, bars.top + bars.middle, length, 1);
    }

    g.setColour (textColour);
    g.setFont (getTitleFont());
    g.drawFittedText (pages.getTitle (page),
                      { 20, 20, juce::jmax (0, bars.textWidth - 40), juce::jmax (0, bars.top - 40) },
                      juce::Justification::centredLeft,
                      1);

    g.setFont (getBodyFont());
    juce::varo::drawMultiLineTextJustified (g, pages.getBody (page), getBodyArea(), juce::Justification::left | juce::Justification::top);

    if (pages.isPanelPage (page))
    {
        g.setColour (juce::Colour (0xff555555));
        g.fillRect (bars.textWidth, 0, 1, getHeight());
    }
}
