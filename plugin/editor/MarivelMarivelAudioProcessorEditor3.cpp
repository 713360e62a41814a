/*
 * Builds the plug-in's editor window, lays its knobs out over a picture, and turns mouse clicks
 * and game controller input into parameter changes. Both constructors end up in construct, which
 * binds sliders to parameters before it assigns looks, starts listening and fixes the window size.
 * Clicks and controller moves then reach the parameters through slider or direct writes, with
 * change gestures around host parameters, or raise a flag on the processor. The overlay page and
 * the zoom choice are kept in the processor, so a new window picks them up again.
 */
#include "MarivelMarivelAudioProcessorEditor3.h"

#include "BinaryData.h"
#include "plugin/editor/CImageResizer.h"
#include "varo/gui/EmbeddedFonts.h"

#include <cmath>
#include <cstdlib>

namespace
{
// ImageCache shares the decoded picture between callers, so a second window need not decode it
// again. Data that can't be decoded gives an invalid image, which the callers have to allow for.
juce::Image imageFromResource (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

/** Logical bands of the window: the top bar, the picture band, the bottom bar
    and the meter columns beside the picture. */
struct Bands
{
    int top, bottom, middle, left, right, centre;

    // Each band takes what the ones before it leave, so no size goes negative for a window of zero
    // or more pixels. A 1000 x 590 window gives bars of 40, a middle of 510, columns of 70 and a
    // centre of 860; a height of 60 gives 40, 20 and a middle of 0.
    explicit Bands (int W, int H)
    {
        top = juce::jmin (H, 40);
        bottom = juce::jmin (H - top, 40);
        middle = H - top - bottom;
        left = juce::jmin (W, 70);
        right = juce::jmin (W - left, 70);
        centre = W - left - right;
    }
};

struct ClickSpot
{
    // Half-open ranges in window coordinates: x0 and y0 belong to the spot, x1 and y1 do not. They
    // are fixed numbers, so they fit the artwork only at the window's one logical size.
    int x0, x1, y0, y1;
    enum Action
    {
        impulse,
        randomDrone,
        drone,
        randomise
    } action;
    // Read for the drone action alone; the other actions leave them at 0.
    double frequencyHz = 0.0, smoothTimeMs = 0.0;
};

// Over the pictures' drawings (title, star, cat, submarine, rocket, jellyfish,
// constellation end, bubble); tested in this order after the badge.
constexpr ClickSpot clickSpots[] = {
    { 350, 640, 305, 380, ClickSpot::impulse },
    { 555, 585, 155, 185, ClickSpot::impulse },
    { 840, 920, 300, 390, ClickSpot::randomDrone },
    { 340, 405, 225, 285, ClickSpot::drone, 50.0, 3000.0 },
    { 580, 655, 225, 285, ClickSpot::drone, 60.0, 1000.0 },
    { 190, 230, 155, 225, ClickSpot::drone, 41.2, 100.0 },
    { 800, 825, 170, 200, ClickSpot::drone, 73.42, 10000.0 },
    { 180, 205, 335, 365, ClickSpot::randomise },
};
} // namespace

MarivelMarivelAudioProcessorEditor3::MarivelMarivelAudioProcessorEditor3 (MarivelMarivelAudioProcessor& p)
    : MarivelMarivelAudioProcessorEditor3 (p, gin::GameControllerBackend::createForThisPlatform())
{
}

MarivelMarivelAudioProcessorEditor3::MarivelMarivelAudioProcessorEditor3 (MarivelMarivelAudioProcessor& p,
                                                                          std::unique_ptr<gin::GameControllerBackend> backend)
    : SuperAudioProcessorEditor (p),
      processor (p),
      inputSlider (std::make_unique<juce::Slider>()),
      outputSlider (std::make_unique<juce::Slider>()),
      mixSlider (std::make_unique<juce::Slider>()),
      lowCutSlider (std::make_unique<juce::Slider>()),
      highCutSlider (std::make_unique<juce::Slider>()),
      chaosSlider (std::make_unique<juce::Slider>()),
      decaySlider (std::make_unique<juce::Slider>()),
      toneSlider (std::make_unique<juce::Slider>()),
      exciterSlider (std::make_unique<juce::Slider>()),
      shimmerAmountSlider (std::make_unique<juce::Slider>()),
      shimmerDelaySlider (std::make_unique<juce::Slider>()),
      shimmerPitchSlider (std::make_unique<juce::Slider>()),
      feedSlider (std::make_unique<juce::Slider>()),
      engineSlider (std::make_unique<juce::Slider>()),
      droneFrequencySlider (std::make_unique<juce::Slider>()),
      settingsButton (std::make_unique<juce::TextButton> ("Settings")),
      bypassButton (std::make_unique<juce::TextButton>()),
      tutorialButton (std::make_unique<juce::TextButton> ("Tutorial")),
      previousPresetButton (std::make_unique<juce::TextButton> ("P")),
      nextPresetButton (std::make_unique<juce::TextButton> ("N")),
      aboutComponent (std::make_unique<AboutComponent>()),
      presetCombo (std::make_unique<juce::ComboBox>()),
      controllerManager (std::move (backend))
{
    construct();
}

// The order matters here: controls are bound before their fonts and looks are set, the overlays
// exist before updateEditorState shows one of them, and logicalSize is set before the first
// resize.
void MarivelMarivelAudioProcessorEditor3::construct()
{
    setLookAndFeel (&darkLook);

    // The arrow buttons use iconLook, so it takes over these colours from darkLook to match the
    // other controls. Asking a JUCE look for a colour it does not hold trips an assertion, hence
    // the test and the black fallback.
    for (int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId, (int) juce::ComboBox::outlineColourId })
        iconLook.setColour (id, darkLook.isColourSpecified (id) ? darkLook.findColour (id) : juce::Colours::black);

    // One row ties a slider to its parameter and to the layout kind handed to addSlider. The
    // references need both objects to exist already, which holds because the member initialisers
    // created the sliders.
    const struct
    {
        juce::Slider& slider;
        juce::varo::CustomAudioParameterGeneral& parameter;
        int layoutKind;
    } bindings[] = {
        { *inputSlider, *processor.inputParameter, 16 },
        { *outputSlider, *processor.outputParameter, 16 },
        { *lowCutSlider, *processor.lowCutParameter, 16 },
        { *highCutSlider, *processor.highCutParameter, 16 },
        { *decaySlider, *processor.decayParameter, 16 },
        { *toneSlider, *processor.toneParameter, 16 },
        { *mixSlider, *processor.mixParameter, 16 },
        { *exciterSlider, *processor.exciterParameter, 16 },
        { *chaosSlider, *processor.chaosParameter, 16 },
        { *shimmerAmountSlider, *processor.shimmerAmountParameter, 16 },
        { *shimmerDelaySlider, *processor.shimmerDelayParameter, 16 },
        { *shimmerPitchSlider, *processor.shimmerPitchParameter, 16 },
        { *feedSlider, *processor.feedParameter, 2 },
        { *engineSlider, *processor.engineParameter, 2 },
        { *droneFrequencySlider, *processor.droneFrequencyParameter, 2 },
    };

    for (auto& b : bindings)
    {
        b.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        b.slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addSlider (b.slider, b.parameter, b.layoutKind);
    }

    // These two work as switches. Disabled, a juce::Slider ignores drags itself, but its mouse
    // listeners still hear the press, so mouseDown gets it and calls toggleFeed or stepEngine.
    for (auto* s : { feedSlider.get(), engineSlider.get() })
    {
        s->addMouseListener (this, false);
        s->setEnabled (false);
    }

    const juce::Font bold (juce::varo::EmbeddedFonts::getBoldTypeface());

    for (auto* s : { shimmerAmountSlider.get(), shimmerPitchSlider.get(), shimmerDelaySlider.get(), decaySlider.get(), toneSlider.get(), mixSlider.get(), exciterSlider.get(), chaosSlider.get(), inputSlider.get(), outputSlider.get(), lowCutSlider.get(), highCutSlider.get(), feedSlider.get(), engineSlider.get() })
        setControlFont (*s, bold, 15.0f);

    // A 15 px caption needs more than the automatic 8 px band of a 50 px
    // square, or its tops are cut; the knob keeps its size (40 -> 39 px).
    for (auto* s : { inputSlider.get(), outputSlider.get(), lowCutSlider.get(), highCutSlider.get() })
        if (auto* companion = getSuperAudioComponent (s))
        {
            companion->bandSize = smallKnobBand;
            companion->gapSize = 0;
        }

    for (auto* meter : { &processor.inputMeter, &processor.outputMeter })
    {
        animator.components.add (meter);
        addAndMakeVisible (meter);
    }

    // 62.5 Hz is one refresh per 16 ms, the same period as the animator's timer below; change the
    // two together.
    for (auto& meter : animator.components)
        if (meter != nullptr)
            meter->setRefreshRate (62.5);

    animator.startTimer (16);

    // The top byte is the alpha: 0xbf lets about a quarter of the picture show through the bars.
    processor.inputMeter.levelColour = juce::Colour (0xbf00cffe);
    processor.outputMeter.levelColour = juce::Colour (0xbfa947c6);

    for (auto* meter : { &processor.inputMeter, &processor.outputMeter })
    {
        meter->clipColour = juce::Colour (0xbfff0000);
        meter->backgroundColour = juce::Colour (0x00000000);
        meter->vertical = true;
        meter->reductionMode = false;
        meter->showPeakText = false;
    }

    addAndMakeVisible (*settingsButton);
    settingsButton->addListener (this);
    addAndMakeVisible (*tutorialButton);
    tutorialButton->addListener (this);

    bypassButton->setButtonText (processor.bypassParameter->shortLabel);
    addButton (*bypassButton, *processor.bypassParameter);
    bypassButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff0000));

    // The three buttons stand edge to edge in the order Tutorial, Settings, Bypass, so joined
    // sides are drawn flat. This has to follow the order in which resized places them.
    settingsButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    tutorialButton->setConnectedEdges (juce::Button::ConnectedOnRight);
    bypassButton->setConnectedEdges (juce::Button::ConnectedOnLeft);

    addAndMakeVisible (*presetCombo);
    // Selected without a notification, so the first entry is not taken for a choice made by the
    // user.
    presetCombo->addItem ("default preset", 1);
    presetCombo->setSelectedId (1, juce::dontSendNotification);
    presetCombo->setLookAndFeel (&darkLook);
    presetCombo->addListener (this);

    // These code points lie in Unicode's private use area and show a symbol only in a font that
    // defines them. The two arrow buttons get iconLook below instead of darkLook.
    previousPresetButton->setButtonText (juce::String::charToString ((juce::juce_wchar) 0xf0d9));
    nextPresetButton->setButtonText (juce::String::charToString ((juce::juce_wchar) 0xf0da));
    previousPresetButton->setConnectedEdges (juce::Button::ConnectedOnRight);
    nextPresetButton->setConnectedEdges (juce::Button::ConnectedOnLeft);

    for (auto* b : { previousPresetButton.get(), nextPresetButton.get() })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
        b->setLookAndFeel (&iconLook);
    }

    // Added hidden: updateEditorState decides from the processor's overlayPage whether it shows.
    // The component broadcasts a change when it wants to be closed, which changeListenerCallback
    // turns into page 0.
    addChildComponent (*aboutComponent);
    aboutComponent->addChangeListener (this);

    // Created after the controls it explains and given this editor to work on. The destructor has
    // to delete it while those controls still exist.
    helpComponent = std::make_unique<juce::varo::InteractiveHelpComponent> (
        processor, *this, juce::String::fromUTF8 (BinaryData::MarivelMarivelHelp_xml, BinaryData::MarivelMarivelHelp_xmlSize));
    addAndMakeVisible (*helpComponent);

    helpLine = std::make_unique<juce::varo::LabelWithAutoScrolling>();
    helpLine->getLabel().setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (*helpLine);

    tutorialComponent = std::make_unique<TutorialComponent> (processor);
    addChildComponent (*tutorialComponent);
    tutorialComponent->addChangeListener (this);

    logoImage = imageFromResource (BinaryData::Logo_png, BinaryData::Logo_pngSize);
    badgeImage = imageFromResource (BinaryData::LogoOrbelTF26_png, BinaryData::LogoOrbelTF26_pngSize);
    backgroundImage = imageFromResource (BinaryData::Background_png, BinaryData::Background_pngSize);
    pedalImage = imageFromResource (BinaryData::BackgroundPedal_png, BinaryData::BackgroundPedal_pngSize);

    using Strip = juce::varo::StripSliderLookAndFeel;
    knobStrips[0] = std::make_unique<Strip> (BinaryData::Knob256x256128_png, BinaryData::Knob256x256128_pngSize, 128, 0.65f);
    knobStrips[1] = std::make_unique<Strip> (BinaryData::Knob160x160128_png, BinaryData::Knob160x160128_pngSize, 128, 0.75f);
    knobStrips[2] = std::make_unique<Strip> (BinaryData::Knob128x128128_png, BinaryData::Knob128x128128_pngSize, 128, 0.65f);
    knobStrips[3] = std::make_unique<Strip> (BinaryData::SmallKnob364x64128_png, BinaryData::SmallKnob364x64128_pngSize, 128, 0.65f);
    // The 2 and the 4 match the switches' positions: toggleFeed writes two values and stepEngine
    // four.
    switchStrips[0] = std::make_unique<Strip> (BinaryData::switchs_metal64_png, BinaryData::switchs_metal64_pngSize, 2, 0.6f);
    switchStrips[1] = std::make_unique<Strip> (BinaryData::switchs_colour_metal64_png, BinaryData::switchs_colour_metal64_pngSize, 4, 0.6f);

    // Components do not own their look, and JUCE asserts when a look is deleted while in use. A
    // slider given a strip here therefore also needs its reset in the destructor.
    shimmerPitchSlider->setLookAndFeel (knobStrips[0].get());

    for (auto* s : { shimmerAmountSlider.get(), shimmerDelaySlider.get(), decaySlider.get(), chaosSlider.get() })
        s->setLookAndFeel (knobStrips[1].get());

    for (auto* s : { toneSlider.get(), mixSlider.get(), exciterSlider.get() })
        s->setLookAndFeel (knobStrips[2].get());

    for (auto* s : { inputSlider.get(), outputSlider.get(), lowCutSlider.get(), highCutSlider.get() })
        s->setLookAndFeel (knobStrips[3].get());

    feedSlider->setLookAndFeel (switchStrips[0].get());
    engineSlider->setLookAndFeel (switchStrips[1].get());

    // Shows the page that was open when the last window closed, since overlayPage belongs to the
    // processor.
    updateEditorState();

    // Controller callbacks move sliders and look up their parameters, so listening starts only
    // after the bindings above are made.
    controllerManager.addListener (this);

    startControlSync();

    enablePresetMenu (presetCombo.get());
    rebuildPresetMenu();
    selectCurrentPresetInMenu();
    updatePresetDisplay();

    // A picture that does not decode must not leave a window of height 0/0:
    // the picture band then keeps the proportion of the 1920 x 980 artwork.
    const auto bandHeight = backgroundImage.isValid() && backgroundImage.getWidth() > 0
                                ? juce::roundToInt (1000.0 * backgroundImage.getHeight() / backgroundImage.getWidth())
                                : juce::roundToInt (1000.0 * 980.0 / 1920.0);
    // Has to be set before setBounds, because resized forces the window back to logicalSize. A
    // 1920 x 980 picture gives a band of 510 and, with the two 40 px bars, a height of 590.
    logicalSize = { logicalWidth, bandHeight + 80 };
    setBounds (getX(), getY(), logicalSize.x, logicalSize.y);

    registerHelpEntries();
}

MarivelMarivelAudioProcessorEditor3::~MarivelMarivelAudioProcessorEditor3()
{
    // An open menu (Settings, presets, the tutorial's pages) holds one of our
    // looks and would stay on screen until JUCE deletes it later: close it
    // and let go of the look now, as JUCE's plug-in wrappers do before they
    // delete an editor.
    juce::PopupMenu::dismissAllActiveMenus();

    // Comes before the gestures are closed, so no controller event can open a new one afterwards.
    controllerManager.removeListener (this);

    // A stick still held when the window closes has an open gesture. Without this the host would
    // see a beginning but no end and might treat the parameter as still being touched. It needs
    // the sliders and sliderTable, so it runs while both are intact.
    for (int c = 0; c < (int) axisTouched.size(); ++c)
        for (int a = 0; a < (int) axisTouched[(size_t) c].size(); ++a)
            closeControllerGesture (c, a);

    setLookAndFeel (nullptr);
    presetCombo->setLookAndFeel (nullptr);

    // Each slider that was given a strip in construct is let go here, before the strips are
    // destroyed with the other members.
    for (auto* s : { shimmerPitchSlider.get(), shimmerAmountSlider.get(), shimmerDelaySlider.get(), decaySlider.get(), chaosSlider.get(), toneSlider.get(), mixSlider.get(), exciterSlider.get(), inputSlider.get(), outputSlider.get(), highCutSlider.get(), lowCutSlider.get(), feedSlider.get(), engineSlider.get() })
        s->setLookAndFeel (nullptr);

    previousPresetButton->setLookAndFeel (nullptr);
    nextPresetButton->setLookAndFeel (nullptr);

    // The help component listens to the knobs: it goes before them.
    tutorialComponent.reset();
    helpLine.reset();
    helpComponent.reset();

    // The tutorial was deleted above, but this component lives on until the members are destroyed,
    // so its link to the editor is cut by hand.
    aboutComponent->removeChangeListener (this);

    // The processor keeps its meters (and their colours) for the next window.
    for (auto* meter : { &processor.inputMeter, &processor.outputMeter })
        removeChildComponent (meter);
}

//==============================================================================
void MarivelMarivelAudioProcessorEditor3::setControlFont (juce::Component& control, const juce::Font& font, float height)
{
    // A control without a companion is left as it is. The labels are set as well as the companion
    // because either may already exist; a missing one is skipped.
    if (auto* companion = getSuperAudioComponent (&control))
    {
        companion->fixedFontHeight = height;
        companion->font = font;

        if (auto* value = companion->getValueLabel())
            value->setFont (font);

        if (auto* title = companion->getTitleLabel())
            title->setFont (font);
    }
}

// Called at the end of construct, when the controls are in place. The help layer is brought to the
// front without taking keyboard focus.
void MarivelMarivelAudioProcessorEditor3::registerHelpEntries()
{
    helpComponent->toFront (false);
    helpComponent->enableHelp (true);

    // A parameter may have controls in more than one table. findControlsForParameter returns them
    // together, so each id is handled once and later repeats are skipped, or the same controls
    // would be registered again.
    juce::StringArray done;

    for (auto* table : { &sliderTable, &comboBoxTable, &buttonTable, &labelTable })
        for (auto& id : table->parameterIds)
        {
            if (done.contains (id))
                continue;

            done.add (id);

            // An id without a matching parameter gets no help entry.
            if (auto* parameter = processor.getParameterByID (id, false))
                for (auto* control : findControlsForParameter (id))
                    helpComponent->addHelpEntryForParameter (control, control, *parameter, {});
        }

    helpComponent->addHelpEntry (presetCombo.get(), presetCombo.get(), "PRESETS", {}, {});
    helpComponent->addHelpEntry (settingsButton.get(), settingsButton.get(), "SETTINGS", {}, {});
    helpComponent->addChangeListener (this);
}

//==============================================================================
void MarivelMarivelAudioProcessorEditor3::placeControl (juce::Component& control, float fx, float fy, int sizeClass, juce::Rectangle<int> area)
{
    // Centres a square on the point at fractions fx and fy of the area. With an area of 860 x 510
    // at (70, 40), the pitch knob at 0.5 and 0.4 has its centre at (500, 244); its side of 130
    // puts the corner at (435, 179).
    auto* companion = getSuperAudioComponent (&control);

    if (companion == nullptr)
        return;

    // Size class 0, like any number not listed, gives the largest square of 130.
    const auto side = sizeClass == 1 ? 100 : sizeClass == 2 ? 80
                                         : sizeClass == 3   ? 50
                                         : sizeClass == 4   ? 55
                                                            : 130;
    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();
    const auto left = ((float) w - (float) side) * 0.5f + (w * fx - w * 0.5f + (float) area.getX());
    const auto top = ((float) h - (float) side) * 0.5f + (h * fy - h * 0.5f + (float) area.getY());
    companion->setBounds (juce::roundToInt (left), juce::roundToInt (top), side, side);
}

void MarivelMarivelAudioProcessorEditor3::resized()
{
    // JUCE's VST3 wrapper hands the size back after a host scale change as
    // its rounded physical size divided by the new scale (1001 x 591 after
    // 1.5 x 1.25 and back): the window keeps its one size instead.
    if (getWidth() != logicalSize.x || getHeight() != logicalSize.y)
    {
        // Setting the size calls resized again with the right numbers, and that inner call does
        // the layout. Returning here avoids laying out at the wrong size.
        setSize (logicalSize.x, logicalSize.y);
        return;
    }

    const auto W = getWidth();
    const auto H = getHeight();
    const Bands b (W, H);

    aboutComponent->setBounds (0, b.top, W, b.middle);

    if (tutorialComponent != nullptr)
        tutorialComponent->setBounds (0, b.top, W, b.middle);

    // At a width of 1000 the line runs from 10 to 750, which leaves the right end of the bottom
    // bar for the logo that paint draws there.
    if (helpLine != nullptr)
        helpLine->setBounds (10, b.top + b.middle, juce::jmax (0, juce::jmax (0, W - 20) - 240), b.bottom);

    // The meters are children of this window but belong to the processor. Each is inset by 10 px
    // in its column, so a 70 px column gives a 50 px wide meter; jmax stops small bands from
    // giving negative sizes.
    processor.inputMeter.setBounds (10, b.top + 10, juce::jmax (b.left - 20, 0), juce::jmax (b.middle - 20, 0));
    processor.outputMeter.setBounds (W - b.right + 10, b.top + 10, juce::jmax (b.right - 20, 0), juce::jmax (b.middle - 20, 0));

    // Scaling is costly, so it is done only when there is no result yet or the centre width has
    // changed. Both pictures are built together because paint looks at scaledBackground alone to
    // choose between scaled and unscaled for either one.
    if (scaledBackground.isNull() || scaledBackground.getWidth() != b.centre)
    {
        const avir::CImageResizer resizer;
        scaledBackground = resizer.resizeImage (backgroundImage, b.centre, b.middle);
        scaledPedal = resizer.resizeImage (pedalImage, b.centre, b.middle);
        ++pictureCacheBuilds;
    }

    // Centres the 24 px high controls in the top bar: y is 8 for a bar of 40. The bypass, settings
    // and tutorial buttons are 80 px wide and spaced by 80, so they touch.
    const auto y = (b.top - 24) / 2;
    bypassButton->setBounds (W - 90, y, 80, 24);
    settingsButton->setBounds (W - 170, y, 80, 24);
    tutorialButton->setBounds (W - 250, y, 80, 24);
    // The combo box and its two arrows, 370 px together, centred.
    presetCombo->setBounds ((W - 370) / 2, y, 300, 24);
    previousPresetButton->setBounds (presetCombo->getX() + 310, presetCombo->getY(), 30, 24);
    nextPresetButton->setBounds (presetCombo->getX() + 340, presetCombo->getY(), 30, 24);

    const juce::Rectangle<int> area (b.left, b.top, b.centre, b.middle);
    placeControl (*shimmerPitchSlider, 0.5f, 0.4f, 0, area);
    placeControl (*shimmerAmountSlider, 0.233f, 0.415f, 1, area);
    placeControl (*shimmerDelaySlider, 0.767f, 0.415f, 1, area);
    placeControl (*decaySlider, 0.233f, 0.777f, 1, area);
    placeControl (*chaosSlider, 0.767f, 0.777f, 1, area);
    placeControl (*toneSlider, 0.377f, 0.777f, 2, area);
    placeControl (*mixSlider, 0.5f, 0.777f, 2, area);
    placeControl (*exciterSlider, 0.623f, 0.777f, 2, area);
    placeControl (*inputSlider, 0.233f, 0.22f, 3, area);
    placeControl (*lowCutSlider, 0.377f, 0.22f, 3, area);
    placeControl (*highCutSlider, 0.623f, 0.22f, 3, area);
    placeControl (*outputSlider, 0.767f, 0.22f, 3, area);
    placeControl (*feedSlider, 0.233f, 0.585f, 4, area);
    placeControl (*engineSlider, 0.767f, 0.585f, 4, area);

    // The film strips are drawn larger than the companions lay the knobs out,
    // behind the title and value labels. The companion lays its knob out
    // afresh first: an unchanged companion does not, and every later layout
    // (a preset load, a host restore, a size choice) would enlarge it again.
    for (auto* s : { shimmerDelaySlider.get(), shimmerAmountSlider.get(), shimmerPitchSlider.get(), decaySlider.get(), toneSlider.get(), mixSlider.get(), exciterSlider.get(), chaosSlider.get() })
    {
        if (auto* companion = getSuperAudioComponent (s))
            companion->resized();

        // Grows the slider by 20 px on each side, so a knob of 60 px becomes 100. It works on the
        // bounds the companion has just set, which is why that layout must run first.
        const auto r = s->getBounds();
        s->setBounds (r.getX() - 20, r.getY() - 20, juce::jmax (0, r.getWidth() + 40), juce::jmax (0, r.getHeight() + 40));
        s->toBack();
    }
}

void MarivelMarivelAudioProcessorEditor3::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const Bands b (W, H);

    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    // Darkens the bars to about 71% of the background: a channel of 100 becomes 71. The alpha is
    // kept.
    const auto k = 0.7142857f;
    const auto bar = juce::Colour ((juce::uint8) (int) ((float) background.getRed() * k),
                                   (juce::uint8) (int) ((float) background.getGreen() * k),
                                   (juce::uint8) (int) ((float) background.getBlue() * k),
                                   background.getAlpha());
    g.setColour (bar);
    g.fillRect (0, 0, W, b.top);
    g.fillRect (0, b.top + b.middle, W, b.bottom);

    g.setColour (background);
    g.fillRect (0, b.top, W, b.middle);

    g.drawImageAt (logoImage, W - logoImage.getWidth() - 10, b.top + b.middle + (b.bottom - logoImage.getHeight()) / 2);
    // The frame starts at -463 and is as wide as the window, so at a width of 1000 the badge is
    // centred on x = 37. That lies inside the 75 px wide corner where mouseDown opens the About
    // page; move the two together.
    g.drawImageWithin (badgeImage, -463, 0, W, b.top, juce::RectanglePlacement::onlyReduceInSize);

    const auto* picture = scaledBackground.isNull() ? &backgroundImage : &scaledBackground;

    if (picture->isValid())
        g.drawImageWithin (*picture, 0, b.top, W, b.middle, juce::RectanglePlacement::stretchToFit);

    // Laid over the picture, which is stretched across the full width, to shade the columns behind
    // the meters. The alpha of 0x26 is about 15%.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x26));
    g.fillRect (0, b.top, b.left, b.middle);
    g.fillRect (W - b.right, b.top, b.right, b.middle);

    // A negative countdown means no shake. At 0 the pedal picture is still drawn, without an
    // offset, and the next timer tick ends the effect.
    if (shakeCountdown >= 0)
    {
        // The strength falls with the countdown: 2.5 px at the start, 1.25 px halfway, 0 at the
        // end. Each draw from 0 to 1 is mapped to -a to +a, so the picture moves either way on
        // both axes.
        const auto a = (float) ((double) shakeCountdown / (double) shakeCountdownStart) * 2.5f;
        juce::Random random;
        const auto u1 = random.nextFloat();
        const auto u2 = random.nextFloat();
        const auto shakeOffsetX = u1 * 2.0f * a - a;
        const auto shakeOffsetY = u2 * 2.0f * a - a;

        const auto* pedal = scaledBackground.isNull() ? &pedalImage : &scaledPedal;

        if (pedal->isValid())
        {
            g.setOpacity (0.45f);
            g.drawImage (*pedal,
                         juce::Rectangle<float> (shakeOffsetX, (float) b.top + shakeOffsetY, (float) W, (float) b.middle),
                         juce::RectanglePlacement::stretchToFit);
        }
    }
}

//==============================================================================
void MarivelMarivelAudioProcessorEditor3::setScaleFactor (float newScale)
{
    // Stored apart from the zoom, so a later zoom choice can be combined with the same host scale.
    // The base class receives the product of the two.
    hostScale = newScale;
    juce::AudioProcessorEditor::setScaleFactor (getWindowScale());
}

float MarivelMarivelAudioProcessorEditor3::getWindowScale() const
{
    auto* zoom = processor.zoomParameter;
    const auto text = zoom->choices[zoom->getIndex()];
    // Reads the digits at the start of the choice's text: one that begins with 150, at a host
    // scale of 1.25, gives 1.875. The texts must therefore begin with the percentage.
    const auto z = std::atoi (text.toRawUTF8());
    return (float) z * 0.01f * hostScale;
}

void MarivelMarivelAudioProcessorEditor3::updateEditorState()
{
    // Page 1 is About and page 2 the tutorial; other values hide both, so the two are never shown
    // together.
    const auto v = processor.overlayPage.load();
    aboutComponent->setVisible (v == 1);

    if (tutorialComponent != nullptr)
        tutorialComponent->setVisible (v == 2);
}

void MarivelMarivelAudioProcessorEditor3::showOverlay (int page)
{
    processor.overlayPage.exchange (page);
    updateEditorState();
}

void MarivelMarivelAudioProcessorEditor3::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A change message from either overlay means it wants to close. It is handled here and not
    // passed to the base class.
    if (source == aboutComponent.get() || source == tutorialComponent.get())
    {
        showOverlay (0);
        return;
    }

    // The help line is read by the timer.
    if (source == helpComponent.get())
        return;

    // A host restore or preset load selects the preset and refreshes at once.
    SuperAudioProcessorEditor::changeListenerCallback (source);
}

void MarivelMarivelAudioProcessorEditor3::timerCallback()
{
    // The base class does its own timed work first; the help text and the shake are added on top.
    SuperAudioProcessorEditor::timerCallback();

    helpLine->setText (helpComponent->getCurrentHelpText());

    if (shakeCountdown >= 0)
    {
        // Repaints on the tick that goes from 0 to -1 too, since that last paint removes the pedal
        // picture. A start value of 3 would be followed by 2, 1, 0 and -1.
        --shakeCountdown;
        repaint();
    }
}

void MarivelMarivelAudioProcessorEditor3::openWebPage (const juce::URL& url)
{
    url.launchInDefaultBrowser();
}

//==============================================================================
juce::PopupMenu MarivelMarivelAudioProcessorEditor3::createSettingsMenu()
{
    // Built afresh for each click, so the ticks show the current zoom, reset and lock settings.
    // The item ids are what settingsMenuResult acts on.
    auto* zoom = processor.zoomParameter;
    const auto zoomIndex = zoom->getIndex();
    const auto resetOn = processor.resetParameter->get();

    juce::PopupMenu sizes;

    for (int i = 0; i < zoom->getNumChoices(); ++i)
        sizes.addItem (firstZoomId + i, zoom->choices[i], true, i == zoomIndex);

    juce::PopupMenu resets;
    resets.addItem (noResetId, "No reset", true, ! resetOn);
    resets.addItem (resetAlwaysId, "Reset all the time", true, resetOn);

    juce::PopupMenu menu;
    // The menu only points at this look, so it must not outlive the editor; the destructor
    // dismisses open menus for that reason.
    menu.setLookAndFeel (&darkLook);
    menu.addSubMenu ("User interface size", sizes);
    menu.addSubMenu ("Reset delay lines at startup", resets);
    menu.addItem (panicId, "Panic reset");
    menu.addSeparator();
    menu.addItem (lockMixId, "Lock mix control", true, processor.mixParameter->lockedForPresets);
    menu.addItem (tutorialId, "Tutorial");
    menu.addSeparator();
    menu.addItem (makerWebsiteId, "Visit the Corvanel website");
    menu.addItem (contestWebsiteId, "Visit the Orbel Trailfest 26 website");
    menu.addSeparator();
    menu.addItem (aboutId, "About Marivel Marivel...");
    return menu;
}

// Carries out the chosen item. JUCE passes 0 when the menu is closed without a choice, and then
// nothing happens.
void MarivelMarivelAudioProcessorEditor3::settingsMenuResult (int id)
{
    if (id == makerWebsiteId)
        openWebPage (juce::URL (makerWebsite));
    else if (id == contestWebsiteId)
        openWebPage (juce::URL (contestWebsite));
    else if (id == tutorialId)
        showOverlay (2);
    else if (id == lockMixId)
    {
        processor.mixParameter->lockedForPresets = ! processor.mixParameter->lockedForPresets;
        repaint();
    }
    else if (id >= firstZoomId && id <= lastZoomId)
    {
        // Settings only: no gesture (the host does not know it).
        auto* zoom = processor.zoomParameter;
        // Turns the item id back into a choice index, limited to the choices that exist even if
        // the id range is wider.
        const auto index = juce::jlimit (0, zoom->getNumChoices() - 1, id - firstZoomId);

        if (index != zoom->getIndex())
            zoom->setValue (zoom->convertTo0to1 (index));

        // Runs after the zoom has been stored, because getWindowScale reads the choice again.
        // Passing the unchanged host scale applies the new zoom alone.
        setScaleFactor (hostScale);
        resized();
    }
    else if (id == noResetId || id == resetAlwaysId)
    {
        auto* reset = processor.resetParameter;
        const auto on = id == resetAlwaysId;

        if (on != reset->get())
            reset->setValue (on ? 1.0f : 0.0f);
    }
    else if (id == panicId)
        processor.clearRequested.exchange (true);
    else if (id == aboutId)
        showOverlay (1);
}

void MarivelMarivelAudioProcessorEditor3::buttonClicked (juce::Button* button)
{
    SuperAudioProcessorEditor::buttonClicked (button);

    if (button == settingsButton.get())
    {
        // The menu answers later, when this window may already be deleted. The safe pointer then
        // reads as null and the choice is dropped, where a plain this would dangle.
        juce::Component::SafePointer<MarivelMarivelAudioProcessorEditor3> safeThis (this);
        createSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (settingsButton.get()),
                                            [safeThis] (int id)
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->settingsMenuResult (id);
                                            });
    }
    else if (button == tutorialButton.get())
        showOverlay (2);
    else if (button == previousPresetButton.get())
        selectPreviousPreset();
    else if (button == nextPresetButton.get())
        selectNextPreset();
}

//==============================================================================
juce::AudioProcessorParameter* MarivelMarivelAudioProcessorEditor3::hostParameterFor (juce::Slider& slider)
{
    // Returns null for a slider that is not in the table or whose id finds no parameter. Callers
    // take null to mean that no gesture is needed.
    const auto i = sliderTable.indexOf (&slider);
    return i < 0 ? nullptr : processor.getParameterByID (sliderTable.parameterIds[i], true);
}

juce::Slider& MarivelMarivelAudioProcessorEditor3::getSlider (const juce::String& parameterId)
{
    const auto i = sliderTable.parameterIds.indexOf (parameterId);
    // An unknown id stops in a debug build; a release build falls back to the first slider in the
    // table. The cast relies on the table holding sliders only.
    jassert (i >= 0);
    return *static_cast<juce::Slider*> (sliderTable.controls[juce::jmax (0, i)]);
}

// Moves a slider as one complete user action. The notification is synchronous, so the slider's
// listeners run between the beginning and the end of the gesture; an asynchronous one would arrive
// after the gesture had ended.
void MarivelMarivelAudioProcessorEditor3::writeSlider (juce::Slider& slider, double value)
{
    auto* host = hostParameterFor (slider);

    if (host != nullptr)
        host->beginChangeGesture();

    slider.setValue (value, juce::sendNotificationSync);

    if (host != nullptr)
        host->endChangeGesture();
}

// Takes a value in real units and goes straight to the parameter, so it also serves the smoothing
// time, which has no slider here. The parameter converts the value to its 0 to 1 form, which is
// then set and sent to the listeners within one gesture.
void MarivelMarivelAudioProcessorEditor3::writeRealValue (juce::varo::CustomAudioParameterDoubleLog& parameter, double value)
{
    parameter.beginChangeGesture();
    parameter.setUnnormalisedValue (value);
    const auto x = parameter.getNormalisedValue();
    parameter.setValue (x);
    parameter.sendValueChangedMessageToListeners (x);
    parameter.endChangeGesture();
}

void MarivelMarivelAudioProcessorEditor3::toggleFeed()
{
    auto* feed = processor.feedParameter;
    // Going through the text and back turns the slider's position into the value the parameter
    // would show, so the comparison with 0 works on a rounded setting. The 100 is only the
    // greatest text length.
    const auto x = feed->getValueForText (feed->getText ((float) feedSlider->getValue(), 100));
    writeSlider (*feedSlider, x == 0.0f ? 1.0 : 0.0);
}

void MarivelMarivelAudioProcessorEditor3::stepEngine()
{
    auto* engine = processor.engineParameter;
    // Reads the position through the parameter's text, as toggleFeed does, and picks the next of
    // four: 0 leads to 0.3, 0.3 to 0.7, 0.7 to 1.0, and 1.0 back to 0. The ranges leave room for
    // values the parameter has rounded.
    const auto x = engine->getValueForText (engine->getText ((float) engineSlider->getValue(), 100));
    writeSlider (*engineSlider, x <= 0.25f ? 0.3 : x <= 0.5f ? 0.7
                                               : x <= 0.75f  ? 1.0
                                                             : 0.0);
}

void MarivelMarivelAudioProcessorEditor3::fireImpulses()
{
    // Only raises a flag on the processor. The countdown starts the picture's shake and, on a
    // second click, starts it over from full strength.
    processor.pingRequested.exchange (true);
    shakeCountdown = shakeCountdownStart;
}

// Two separate gestures, one per parameter, with the frequency written before the smoothing time.
void MarivelMarivelAudioProcessorEditor3::setDrone (double frequencyHz, double smoothTimeMs)
{
    writeRealValue (*processor.droneFrequencyParameter, frequencyHz);
    writeRealValue (*processor.droneSmoothTimeParameter, smoothTimeMs);
}

void MarivelMarivelAudioProcessorEditor3::randomiseDrone (juce::Random& random)
{
    // Drawn into named values first, so the order of the two draws is fixed; the order in which
    // function arguments are evaluated is not.
    const auto u1 = random.nextDouble();
    const auto u2 = random.nextDouble();

    // Spreads the draw evenly over the logarithm, so each octave is equally likely. Between 20 and
    // 2000, a draw of 0.5 gives 200, not 1010. The minimum must be above 0, and a maximum below it
    // is raised to it.
    auto logUniform = [] (const juce::varo::CustomAudioParameterDoubleLog& p, double u)
    {
        const auto lo = std::log10 (p.getMinimum());
        const auto hi = std::log10 (juce::jmax (p.getMaximum(), p.getMinimum()));
        return std::pow (10.0, lo + u * (hi - lo));
    };

    setDrone (logUniform (*processor.droneFrequencyParameter, u1), logUniform (*processor.droneSmoothTimeParameter, u2));
}

// Writes 14 sliders, each with its own gesture. The draws run from 0 up to but not including 1,
// the same scale the switches use.
void MarivelMarivelAudioProcessorEditor3::randomiseKnobs (juce::Random& random)
{
    for (auto* s : { shimmerPitchSlider.get(), shimmerAmountSlider.get(), shimmerDelaySlider.get(), decaySlider.get(), toneSlider.get(), mixSlider.get(), exciterSlider.get(), chaosSlider.get() })
        writeSlider (*s, random.nextDouble());

    // Input and output are not random: both go to the middle of their travel.
    writeSlider (*inputSlider, 0.5);
    writeSlider (*outputSlider, 0.5);

    for (auto* s : { lowCutSlider.get(), highCutSlider.get(), engineSlider.get(), feedSlider.get() })
        writeSlider (*s, random.nextDouble());
}

void MarivelMarivelAudioProcessorEditor3::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the two switches arrive here because the editor listens to them. Their
    // coordinates are relative to the switch, so they must not reach the tests for click spots
    // below.
    if (e.eventComponent != this)
    {
        if (e.eventComponent == feedSlider.get())
            toggleFeed();
        else if (e.eventComponent == engineSlider.get())
            stepEngine();

        return;
    }

    juce::Random random;
    const auto x = e.getPosition().x;
    const auto y = e.getPosition().y;

    // The badge corner is tested before the spots. The limits also shrink with a window smaller
    // than 75 x 40.
    if (x >= 0 && x < juce::jmin (getWidth(), 75) && y >= 0 && y < juce::jmin (getHeight(), 40))
    {
        showOverlay (1);
        return;
    }

    // The first spot that contains the point acts and ends the search. A press at (360, 260)
    // passes the first three and matches the fourth, which sets a 50 Hz drone with a smoothing
    // time of 3000 ms.
    for (auto& spot : clickSpots)
    {
        if (! (x >= spot.x0 && x < spot.x1 && y >= spot.y0 && y < spot.y1))
            continue;

        switch (spot.action)
        {
            case ClickSpot::impulse:
                fireImpulses();
                break;
            case ClickSpot::randomDrone:
                randomiseDrone (random);
                break;
            case ClickSpot::drone:
                setDrone (spot.frequencyHz, spot.smoothTimeMs);
                break;
            case ClickSpot::randomise:
                randomiseKnobs (random);
                break;
        }

        return;
    }
}

//==============================================================================
juce::Slider& MarivelMarivelAudioProcessorEditor3::sliderForAxis (int axis)
{
    return axis == 0 ? *chaosSlider : axis == 1 ? *droneFrequencySlider
                                                : *decaySlider;
}

// Any button on any controller moves the engine one step; releases are ignored.
void MarivelMarivelAudioProcessorEditor3::gameControllerButtonPressed (int, int)
{
    stepEngine();
}

void MarivelMarivelAudioProcessorEditor3::gameControllerAxisMoved (int controller, int axis, float value)
{
    // Keeps both indices inside axisTouched, so an event from a slot or axis the array does not
    // cover is dropped.
    if (! juce::isPositiveAndBelow (controller, (int) axisTouched.size())
        || ! juce::isPositiveAndBelow (axis, (int) axisTouched[0].size()))
        return;

    auto& slider = sliderForAxis (axis);
    // Maps -1 to +1 onto 0 to 1. Axis 0 is used as it is; the others are turned round, because up
    // on a stick is -1 and should raise the value: -1 gives 1, 0 gives 0.5 and +1 gives 0.
    const auto v = (value + 1.0f) * 0.5f;
    const auto target = axis == 0 ? (double) v : (double) (1.0f - v);

    // Sticks and triggers both rest at 0; a touch runs from leaving it to coming back.
    auto& touched = axisTouched[(size_t) controller][(size_t) axis];

    if (! touched)
    {
        // The check must come before touched is set, or this axis would find itself and the
        // gesture would never begin. If another axis already holds the same slider, its open
        // gesture covers this move too.
        if (auto* host = hostParameterFor (slider); host != nullptr && ! isTouchedByController (slider))
            host->beginChangeGesture();

        touched = true;
    }

    slider.setValue (target, juce::sendNotificationSync);

    // The comparison is exact because the dead zone reports the centre as exactly 0. It follows
    // the slider write, so the return to centre is still part of the gesture.
    if (value == 0.0f)
        closeControllerGesture (controller, axis);
}

// Unplugging sends no return to centre, so a held axis would leave its gesture open. The sliders
// stay where they were.
void MarivelMarivelAudioProcessorEditor3::gameControllerDisconnected (int controller)
{
    if (juce::isPositiveAndBelow (controller, (int) axisTouched.size()))
        for (int a = 0; a < (int) axisTouched[0].size(); ++a)
            closeControllerGesture (controller, a);
}

void MarivelMarivelAudioProcessorEditor3::closeControllerGesture (int controller, int axis)
{
    auto& touched = axisTouched[(size_t) controller][(size_t) axis];

    // Makes the call harmless for an axis that is not held, so the destructor and a disconnection
    // can run through the whole range.
    if (! touched)
        return;

    // Cleared before the check below, which would otherwise count this axis as still holding the
    // slider. With two axes on the decay knob, the first release leaves the gesture open and the
    // second ends it.
    touched = false;
    auto& slider = sliderForAxis (axis);

    if (auto* host = hostParameterFor (slider); host != nullptr && ! isTouchedByController (slider))
        host->endChangeGesture();
}

// Looks across all controllers and compares sliders by address, since different axes can lead to
// the same one.
bool MarivelMarivelAudioProcessorEditor3::isTouchedByController (juce::Slider& slider)
{
    for (auto& axes : axisTouched)
        for (int a = 0; a < (int) axes.size(); ++a)
            if (axes[(size_t) a] && &sliderForAxis (a) == &slider)
                return true;

    return false;
}
