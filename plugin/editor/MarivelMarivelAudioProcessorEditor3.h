#pragma once

#include "plugin/editor/AboutComponent.h"
#include "plugin/editor/GameControllerManager.h"
#include "plugin/editor/StillhavenLookAndFeel.h"
#include "plugin/editor/TutorialComponent.h"
#include "plugin/processor/MarivelMarivelAudioProcessor.h"
#include "varo/gui/FontAwesomeLookAndFeel.h"
#include "varo/gui/InteractiveHelpComponent.h"
#include "varo/gui/LabelWithAutoScrolling.h"
#include "varo/gui/MasterAnimator.h"
#include "varo/gui/StripSliderLookAndFeel.h"
#include "varo/gui/SuperAudioProcessorEditor.h"

#include <array>
#include <memory>

/** The product window: the pedal picture with fifteen film-strip knobs, the
    processor's two meters at the sides, the preset selector and the Tutorial,
    Settings and Bypass buttons in the top bar, the help line and the logo in
    the bottom bar, and the About and tutorial panels over the picture band.

    The window has one logical size, 1000 x 590, whatever ZOOM says: ZOOM
    times the host's scale only sets a uniform transform, so every rectangle
    and click spot below is in that logical space, and the pictures are
    resampled once. Any other size set on it is put back at once.

    Every programmatic parameter write (FEED and ENGINE clicks, click spots,
    randomise, controller axes) notifies synchronously, so the 50 ms poll
    cannot undo it, and is wrapped in a change gesture so the host records it:
    one pair per one-shot write, one per stick or trigger touch (from leaving
    rest until back at rest, the controller going, or the window closing).
    ZOOM and RESET are settings-only and get no gestures.

    Choices of ours: the Tutorial menu item has id 30; the web pages open
    through openWebPage() so that tests can catch them.

    Message thread only. The meters belong to the processor; the editor only
    shows them and leaves their colours set when it goes.
*/
class MarivelMarivelAudioProcessorEditor3 : public juce::varo::SuperAudioProcessorEditor,
                                            public gin::GameControllerManager::Listener
{
public:
    explicit MarivelMarivelAudioProcessorEditor3 (MarivelMarivelAudioProcessor& processor);

    /** Polls the given controller backend instead of this platform's. */
    MarivelMarivelAudioProcessorEditor3 (MarivelMarivelAudioProcessor& processor,
                                         std::unique_ptr<gin::GameControllerBackend> controllerBackend);

    ~MarivelMarivelAudioProcessorEditor3() override;

    static constexpr int logicalWidth = 1000;
    static constexpr int logicalHeight = 590;

    enum MenuIds
    {
        noResetId = 20,
        resetAlwaysId = 21,
        panicId = 22,
        tutorialId = 30,
        firstZoomId = 40,
        lastZoomId = 49,
        lockMixId = 50,
        makerWebsiteId = 70,
        contestWebsiteId = 71,
        aboutId = 99
    };

    static constexpr const char* makerWebsite = "https://corvanel.example/";
    static constexpr const char* contestWebsite = "https://orbel-trailfest.example/26/";

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Scales the window by ZOOM times newScale. JUCE 7.0.5 keeps
        editorResized() private, so this goes through the base's
        setScaleFactor, which also tells the host wrapper. */
    void setScaleFactor (float newScale) override;

    void updateEditorState() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    void gameControllerDisconnected (int controller) override;
    void gameControllerButtonPressed (int controller, int button) override;
    void gameControllerAxisMoved (int controller, int axis, float value) override;

    //==============================================================================
    /** The Settings menu as the Settings button shows it now. */
    juce::PopupMenu createSettingsMenu();

    /** What the Settings menu calls back with; 0 (dismissed) does nothing. */
    void settingsMenuResult (int id);

    /** The transform's scale: ZOOM's percentage times the host's scale. */
    float getWindowScale() const;

    /** FEED on <-> off, and ENGINE to its next colour, as clicks on them do. */
    void toggleFeed();
    void stepEngine();

    /** Places a bound control's companion: a square of side 100 (class 1),
        80 (2), 50 (3), 55 (4) or 130 (any other) centred at fractions of area. */
    void placeControl (juce::Component& control, float fx, float fy, int sizeClass, juce::Rectangle<int> area);

    /** Gives a control's companion labels this font at a fixed height. */
    void setControlFont (juce::Component& control, const juce::Font& font, float height);

    //==============================================================================
    juce::Slider& getSlider (const juce::String& parameterId);
    juce::TextButton& getSettingsButton() noexcept { return *settingsButton; }
    juce::TextButton& getBypassButton() noexcept { return *bypassButton; }
    juce::TextButton& getTutorialButton() noexcept { return *tutorialButton; }
    juce::TextButton& getPreviousPresetButton() noexcept { return *previousPresetButton; }
    juce::TextButton& getNextPresetButton() noexcept { return *nextPresetButton; }
    juce::ComboBox& getPresetCombo() noexcept { return *presetCombo; }
    AboutComponent& getAboutComponent() noexcept { return *aboutComponent; }
    TutorialComponent& getTutorialComponent() noexcept { return *tutorialComponent; }
    juce::varo::InteractiveHelpComponent& getHelpComponent() noexcept { return *helpComponent; }
    juce::varo::LabelWithAutoScrolling& getHelpLine() noexcept { return *helpLine; }
    juce::varo::MasterAnimator& getAnimator() noexcept { return animator; }
    gin::GameControllerManager& getControllerManager() noexcept { return controllerManager; }
    const juce::Image& getScaledBackground() const noexcept { return scaledBackground; }
    int getShakeCountdown() const noexcept { return shakeCountdown; }
    int getPictureCacheBuilds() const noexcept { return pictureCacheBuilds; }

    static constexpr int shakeCountdownStart = 16;

    /** Caption band of the 50 px knobs (INPUT, OUTPUT, LC, HC), with no gap. */
    static constexpr int smallKnobBand = 11;

protected:
    /** Opens a web page in the default browser. */
    virtual void openWebPage (const juce::URL& url);

private:
    void construct();
    void registerHelpEntries();
    /** 0 none, 1 About, 2 the tutorial; kept by the processor for the next window. */
    void showOverlay (int page);
    void fireImpulses();
    void randomiseDrone (juce::Random& random);
    void setDrone (double frequencyHz, double smoothTimeMs);
    void randomiseKnobs (juce::Random& random);

    /** One host-recorded write: a gesture around a synchronous slider move. */
    void writeSlider (juce::Slider& slider, double value);
    /** DRONEF or DRONES in real units, between a gesture pair. */
    void writeRealValue (juce::varo::CustomAudioParameterDoubleLog& parameter, double value);

    void closeControllerGesture (int controller, int axis);
    /** True while any controller axis away from rest drives this knob. */
    bool isTouchedByController (juce::Slider& slider);
    juce::Slider& sliderForAxis (int axis);
    juce::AudioProcessorParameter* hostParameterFor (juce::Slider& slider);

    MarivelMarivelAudioProcessor& processor;

    std::unique_ptr<juce::Slider> inputSlider, outputSlider, mixSlider, lowCutSlider, highCutSlider, chaosSlider,
        decaySlider, toneSlider, exciterSlider, shimmerAmountSlider, shimmerDelaySlider, shimmerPitchSlider,
        feedSlider, engineSlider, droneFrequencySlider;
    std::unique_ptr<juce::TextButton> settingsButton, bypassButton, tutorialButton, previousPresetButton, nextPresetButton;
    std::unique_ptr<AboutComponent> aboutComponent;
    std::unique_ptr<juce::ComboBox> presetCombo;
    juce::Image logoImage, badgeImage, backgroundImage, pedalImage;
    juce::Image scaledBackground, scaledPedal;
    juce::varo::MasterAnimator animator;
    StillhavenLookAndFeel darkLook;
    juce::varo::FontAwesomeLookAndFeel iconLook;
    std::array<std::unique_ptr<juce::varo::StripSliderLookAndFeel>, 4> knobStrips;
    std::array<std::unique_ptr<juce::varo::StripSliderLookAndFeel>, 2> switchStrips;
    float hostScale = 1.0f;
    gin::GameControllerManager controllerManager;
    std::unique_ptr<juce::varo::InteractiveHelpComponent> helpComponent;
    std::unique_ptr<juce::varo::LabelWithAutoScrolling> helpLine;
    std::unique_ptr<TutorialComponent> tutorialComponent;

    /** The one size of the window, whatever a host sets. */
    juce::Point<int> logicalSize { logicalWidth, logicalHeight };
    int shakeCountdown = 0;
    int pictureCacheBuilds = 0;

    /** Which controller axes are away from rest, each holding its knob's gesture open. */
    std::array<std::array<bool, gin::GameControllerSnapshot::numAxes>, gin::GameControllerSnapshot::maxControllers> axisTouched {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarivelMarivelAudioProcessorEditor3)
};
