/*
 * Drives the plugin's editor as a host and a user would, with synthetic mouse events, menu ids,
 * hand-called timer ticks and a fake controller, then checks parameters, processor flags,
 * component bounds and rendered pixels. Every test gets a new fixture whose processor outlives its
 * editor, so a test can drop the editor, open another on the same processor and see what
 * persisted. Direct calls are checked at once, while results that travel through JUCE's message
 * queue are awaited with runMessageLoopUntil. The gesture recorder listens on the processor's
 * side, so it also hears what an editor does while it is being destroyed.
 */
#include "plugin/editor/MarivelMarivelAudioProcessorEditor3.h"

#include "BinaryData.h"

#include "support/FakeGameControllerBackend.h"
#include "support/ImageCoverage.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/SyntheticMouseEvent.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace
{
/** Counts the gestures and host-visible value changes of every parameter. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers with what getParameters() lists and nothing else. A parameter the processor keeps
    // outside that list has to be added by the test, and removed by it too, because the destructor
    // walks the same list.
    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // Parameters hold a raw pointer to the listener, so it has to deregister before it dies. As a
    // local of a test body it goes before the fixture's processor, which keeps the reference valid
    // here.
    ~GestureRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++changes[index]; }

    // Checked at each call, so a bad sequence fails where it happens: a second begin without an
    // end gives begins 2 against ends 0, and 2 <= 0 + 1 is false. The checks also touch both maps,
    // which leaves a key in each for every parameter that had a gesture.
    void parameterGestureChanged (int index, bool starting) override
    {
        (starting ? begins : ends)[index]++;
        // A gesture never opens twice, nor closes unopened.
        EXPECT_LE (ends[index], begins[index]) << index;
        EXPECT_LE (begins[index], ends[index] + 1) << index;
    }

    // The string id exists only on HostedAudioProcessorParameter, hence the cast; other parameters
    // are skipped. The result is the same index the listener callbacks receive, so it serves as a
    // key into the maps. An unknown id gives -1, which the maps would accept as just another key.
    int indexOf (const juce::String& id) const
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter); withId != nullptr && withId->getParameterID() == id)
                return parameter->getParameterIndex();

        return -1;
    }

    // Reading through operator[] inserts a zero for a parameter not seen yet, in begins alone.
    // balanced() compares whole maps, keys included, so ask here about parameters that have had a
    // gesture.
    int gestures (const juce::String& id) { return begins[indexOf (id)]; }
    bool balanced() const { return begins == ends; }

    juce::AudioProcessor& processor;
    std::map<int, int> begins, ends, changes;
};

/** An editor on a fresh processor, with a fake controller, its web pages
    caught, in a private home. */
struct EditorFixture : public ::testing::Test
{
    // Stands in for the real editor with two hooks: web pages are noted and not opened, and the
    // area of each paint is kept for the repaint test.
    struct Editor : MarivelMarivelAudioProcessorEditor3
    {
        // The backend shares the pad state with the fixture. A test writes to pad->slots and the
        // next poll() of the controller manager reads it, and a reopened editor sees the same
        // controllers.
        Editor (MarivelMarivelAudioProcessor& p, std::shared_ptr<FakeGameControllerBackend::State> pad)
            : MarivelMarivelAudioProcessorEditor3 (p, std::make_unique<FakeGameControllerBackend> (std::move (pad)))
        {
        }

        // The address is stored without its query parameters, which is what toString (false)
        // leaves out.
        void openWebPage (const juce::URL& url) override { openedPages.add (url.toString (false)); }
        juce::StringArray openedPages;

        // The clip bounds are the region being redrawn in this call, noted before the real
        // painting so that the drawing under test stays unchanged.
        void paint (juce::Graphics& g) override
        {
            paintedAreas.push_back (g.getClipBounds());
            MarivelMarivelAudioProcessorEditor3::paint (g);
        }

        std::vector<juce::Rectangle<int>> paintedAreas;
    };

    void SetUp() override { open(); }
    // The editor refers to the processor and shows its meters as child components, so it has to go
    // first.
    void TearDown() override { editor.reset(); }

    // The replacement is constructed before the assignment releases the old editor. A test that
    // means to close and reopen the window calls editor.reset() first, so that two editors do not
    // overlap.
    void open() { editor = std::make_unique<Editor> (processor, pad); }

    // Calls the handler directly with editor coordinates. There is no hit testing, so a child
    // lying over the point does not intercept the click, and the effect is complete on return
    // unless the editor itself defers it.
    void click (int x, int y) { editor->mouseDown (makeMouseDownEvent (*editor, { (float) x, (float) y })); }

    // Paints the editor and its children at the logical size of 1000 x 590. The zoom transform
    // belongs to the parent's side of painting and does not apply, so pixel checks can use layout
    // coordinates at any zoom.
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        return image;
    }

    // Declaration order matters: the private home exists before the processor is built and is
    // removed after it, and the editor, declared last, is destroyed first even without TearDown.
    TemporaryHome home;
    MarivelMarivelAudioProcessor processor;
    std::shared_ptr<FakeGameControllerBackend::State> pad = std::make_shared<FakeGameControllerBackend::State>();
    std::unique_ptr<Editor> editor;
};
} // namespace

//==============================================================================
TEST_F (EditorFixture, OneLogicalSizeAtEveryZoomAndHostScale)
{
    // The component keeps one size for good and expresses both zoom and host scale in its
    // transform. Layout and click areas can therefore use fixed numbers.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1000, 590));

    // In the order of the zoom parameter's indices: the menu id firstZoomId + i selects entry i.
    const float percent[] = { 60, 75, 80, 90, 100, 110, 125, 150 };

    for (auto hostScale : { 1.0f, 1.5f })
    {
        // The host scale stays in force for all eight zoom choices below, so the two factors have
        // to multiply: neither may replace the other.
        editor->setScaleFactor (hostScale);

        for (int i = 0; i < 8; ++i)
        {
            editor->settingsMenuResult (MarivelMarivelAudioProcessorEditor3::firstZoomId + i);
            EXPECT_EQ (processor.zoomParameter->getIndex(), i);
            EXPECT_EQ (editor->getWidth(), 1000);
            EXPECT_EQ (editor->getHeight(), 590);
            EXPECT_FLOAT_EQ (editor->getWindowScale(), percent[i] * 0.01f * hostScale);
            EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (percent[i] * 0.01f * hostScale));
            // What a host window shows of it.
            const auto onScreen = editor->getLocalBounds().toFloat().transformedBy (editor->getTransform());
            EXPECT_NEAR (onScreen.getWidth(), 1000.0f * percent[i] * 0.01f * hostScale, 0.01f);
        }
    }

    // Id 41 is index 1, 75 %. The host scale is still 1.5 from the last pass of the loop, and 0.75
    // x 1.5 = 1.125.
    editor->settingsMenuResult (41);
    EXPECT_FLOAT_EQ (editor->getWindowScale(), 1.125f) << "75 % x 1.5";

    // What JUCE's VST3 wrapper sets after the host's scale goes from 1.5 x
    // 1.25 back to 1.5 x 1: its rounded size divided by the scale. Another
    // size, however it comes, does not stick either.
    for (auto size : { juce::Point<int> (1001, 591), { 999, 590 }, { 1500, 885 } })
    {
        editor->setSize (size.x, size.y);
        EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1000, 590)) << size.toString();
    }

    // Ids past the list clamp to its ends.
    editor->settingsMenuResult (49);
    // 49 would be index 9; the list ends at 7, the 150 % entry, which the reopened window below
    // relies on.
    EXPECT_EQ (processor.zoomParameter->getIndex(), 7);

    // The pictures were resampled once, at construction.
    EXPECT_EQ (editor->getPictureCacheBuilds(), 1);
    // The cached picture is narrower than the 1000 x 510 band it is stretched over when painted.
    EXPECT_EQ (editor->getScaledBackground().getWidth(), 860);
    EXPECT_EQ (editor->getScaledBackground().getHeight(), 510);

    // A reopened window takes the stored size from the host's call.
    editor.reset();
    open();
    // The new editor knows nothing of the 1.5 set on the old one. The zoom index 7 lives in the
    // processor, so 150 % x 1.0 gives 1.5.
    editor->setScaleFactor (1.0f);
    EXPECT_FLOAT_EQ (editor->getWindowScale(), 1.5f);
}

TEST_F (EditorFixture, LayoutInTheLogicalSpace)
{
    // The companion is the component that holds a knob's place in the window, captions included.
    // Its bounds are in editor coordinates, while the slider's own bounds further down are
    // relative to its parent.
    auto companion = [this] (const char* id)
    { return editor->getSuperAudioComponent (&editor->getSlider (id))->getBounds(); };

    const struct
    {
        const char* id;
        juce::Rectangle<int> square;
        bool enlarged;
    } knobs[] = {
        { "SHIMP", { 435, 179, 130, 130 }, true },
        { "SHIMAMT", { 220, 202, 100, 100 }, true },
        { "SHIMDLY", { 680, 202, 100, 100 }, true },
        { "DECAY", { 220, 386, 100, 100 }, true },
        { "CHAOS", { 680, 386, 100, 100 }, true },
        { "TONE", { 354, 396, 80, 80 }, true },
        { "MIX", { 460, 396, 80, 80 }, true },
        { "EXCIT", { 566, 396, 80, 80 }, true },
        { "INPUT", { 245, 127, 50, 50 }, false },
        { "LC", { 369, 127, 50, 50 }, false },
        { "HC", { 581, 127, 50, 50 }, false },
        { "OUTPUT", { 705, 127, 50, 50 }, false },
        { "FEED", { 243, 311, 55, 55 }, false },
        { "ENGINE", { 702, 311, 55, 55 }, false },
    };

    // As built, and laid out again: a processor change message (a preset
    // load, a host restore) and a size choice each run resized() once more.
    for (int layout = 0; layout < 3; ++layout)
    {
        // All three passes compare with the same table. A layout that accumulates offsets, or
        // applies the 150 % zoom of the last pass to its coordinates, fails in pass 1 or 2 even if
        // the first layout was right.
        SCOPED_TRACE (layout);

        if (layout == 1)
            processor.sendSynchronousChangeMessage();
        if (layout == 2)
            editor->settingsMenuResult (MarivelMarivelAudioProcessorEditor3::firstZoomId + 7);

        for (auto& k : knobs)
        {
            EXPECT_EQ (companion (k.id), k.square) << k.id;

            // An enlarged film strip sits 20 px outside the area its labels leave,
            // behind them.
            auto& slider = editor->getSlider (k.id);
            auto* parent = slider.getParentComponent();
            const auto side = k.square.getWidth();
            // Caption band and gap scale with the knob and are rounded separately. For a side of
            // 100 they are 15 and 4, leaving a height of 81; enlarged by 20 px on every side that
            // is (-20, -20, 140, 121). For a side of 55 they are 8 and 2, leaving 45.
            const auto band = juce::roundToInt ((float) side * 0.15f), gap = juce::roundToInt ((float) side * 0.04f);

            if (k.enlarged)
            {
                EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (-20, -20, side + 40, side - band - gap + 40)) << k.id;
                EXPECT_EQ (parent->getIndexOfChildComponent (&slider), 0) << k.id;
            }
            else if (side == 50)
            {
                // The smallest knobs use a fixed band with no gap, because a proportional one
                // would shrink with them.
                EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, 0, 50, 50 - MarivelMarivelAudioProcessorEditor3::smallKnobBand)) << k.id;
            }
            else
            {
                EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, 0, side, side - band - gap)) << k.id;
            }
        }
    }

    // This slider exists to follow its parameter but has no place in the window; the drone is set
    // by clicks on the picture.
    EXPECT_TRUE (editor->getSlider ("DRONEF").getBounds().isEmpty());

    // The window is three bands: a bar from y 0 to 40, the picture from 40 to 550 and a bar from
    // 550 to 590. The two panels fill exactly the picture, so the bars stay reachable while one is
    // open. The meters are owned by the processor and only parented here.
    const struct
    {
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } parts[] = {
        { editor->getTutorialButton(), { 750, 8, 80, 24 } },
        { editor->getSettingsButton(), { 830, 8, 80, 24 } },
        { editor->getBypassButton(), { 910, 8, 80, 24 } },
        { editor->getPresetCombo(), { 315, 8, 300, 24 } },
        { editor->getPreviousPresetButton(), { 625, 8, 30, 24 } },
        { editor->getNextPresetButton(), { 655, 8, 30, 24 } },
        { processor.inputMeter, { 10, 50, 50, 490 } },
        { processor.outputMeter, { 940, 50, 50, 490 } },
        { editor->getHelpLine(), { 10, 550, 740, 40 } },
        { editor->getAboutComponent(), { 0, 40, 1000, 510 } },
        { editor->getTutorialComponent(), { 0, 40, 1000, 510 } },
    };

    for (auto& part : parts)
    {
        EXPECT_EQ (part.component.getBounds(), part.bounds) << part.component.getName();
        EXPECT_EQ (part.component.getParentComponent(), editor.get());
    }

    // Tutorial | Settings | Bypass read as one group, the arrows as a pair.
    const struct
    {
        juce::Button& button;
        bool left, right;
    } edges[] = {
        { editor->getTutorialButton(), false, true },
        { editor->getSettingsButton(), true, true },
        { editor->getBypassButton(), true, false },
        { editor->getPreviousPresetButton(), false, true },
        { editor->getNextPresetButton(), true, false },
    };

    for (auto& e : edges)
    {
        EXPECT_EQ (e.button.isConnectedOnLeft(), e.left) << e.button.getName();
        EXPECT_EQ (e.button.isConnectedOnRight(), e.right) << e.button.getName();
    }
}

TEST_F (EditorFixture, CaptionsAreNotCutByTheirBands)
{
    // Ink of a caption drawn in its own label against the same label with
    // room to spare: any loss is text cut off at the band's edges.
    auto ink = [] (const juce::Label& model, int extraHeight)
    {
        // A fresh label is drawn instead of the real one so that its height can change without
        // disturbing the layout. Everything that decides where the glyphs fall is copied from the
        // model.
        juce::Label label;
        label.setFont (model.getFont());
        label.setJustificationType (model.getJustificationType());
        label.setBorderSize (model.getBorderSize());
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setText (model.getText(), juce::dontSendNotification);
        label.setSize (model.getWidth(), model.getHeight() + extraHeight);
        juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        juce::Graphics g (image);
        label.paintEntireComponent (g, false);
        // The label has no fill here, so the summed alpha measures the text alone. The sum does
        // not depend on where the text sits, which makes two labels of different height
        // comparable.
        double sum = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getAlpha();

        return sum;
    };

    // Each knob at both ends of its range, so the widest value texts show too.
    for (auto value : { 0.0f, 1.0f })
        for (auto* id : { "INPUT", "OUTPUT", "LC", "HC", "SHIMP", "SHIMAMT", "SHIMDLY", "DECAY", "CHAOS", "TONE", "MIX", "EXCIT", "FEED", "ENGINE" })
        {
            // The value is normalised, so 0 and 1 are the ends whatever the unit. The tick moves
            // the slider to it, and updateValueText() then renews the caption that is measured.
            processor.getParameterByID (id, true)->setValue (value);
            editor->timerCallback();
            auto* companion = editor->getSuperAudioComponent (&editor->getSlider (id));
            companion->updateValueText();

            // A label without height has no band to be cut by and is left out.
            for (auto* label : { companion->getTitleLabel(), companion->getValueLabel() })
                if (label->getHeight() > 0)
                {
                    const auto inBand = ink (*label, 0), roomy = ink (*label, 20);
                    EXPECT_GT (inBand, 0.0) << id;
                    // Up to half a percent of the ink may differ between the two drawings. The
                    // comparison is strict, so a caption without ink fails as well.
                    EXPECT_GT (inBand, roomy * 0.995) << id << " \"" << label->getText() << "\"";
                }
        }
}

TEST_F (EditorFixture, ControlsFollowTheirParameters)
{
    // Every knob but FEED and ENGINE takes drags; the two switches take clicks only.
    for (auto* id : { "INPUT", "OUTPUT", "MIX", "LC", "HC", "CHAOS", "DECAY", "TONE", "EXCIT", "SHIMAMT", "SHIMDLY", "SHIMP" })
        EXPECT_TRUE (editor->getSlider (id).isEnabled()) << id;

    EXPECT_FALSE (editor->getSlider ("FEED").isEnabled());
    EXPECT_FALSE (editor->getSlider ("ENGINE").isEnabled());

    // Sliders work in normalised values whatever the parameter's unit: 110 is the top of the drone
    // range and reads exactly 1.0. Both writes go to the parameters, and the one tick carries them
    // to the sliders.
    processor.droneFrequencyParameter->setUnnormalisedValue (110.0);
    processor.chaosParameter->setValue (0.25f);
    editor->timerCallback();
    EXPECT_EQ (editor->getSlider ("DRONEF").getValue(), 1.0);
    EXPECT_EQ (editor->getSlider ("CHAOS").getValue(), 0.25);

    EXPECT_EQ (editor->getBypassButton().getButtonText(), "Bypass");
    EXPECT_EQ (editor->getBypassButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffff0000));
    // triggerClick() posts a message and returns, so the parameter changes only while the message
    // loop runs. The wait can end by timeout, which is why the state is checked again after it.
    editor->getBypassButton().triggerClick();
    runMessageLoopUntil ([this]
                         { return processor.bypassParameter->get(); });
    EXPECT_TRUE (processor.bypassParameter->get());
}

//==============================================================================
TEST_F (EditorFixture, ClickSpots)
{
    // Lives across all rows. Counts are therefore compared with a copy taken before each click,
    // and the final balance covers the whole run.
    GestureRecorder gestures (processor);

    // Each click has one effect at most. Every row is checked against all of them, so a spot that
    // does two things at once fails too.
    enum Effect
    {
        about,
        ping,
        drone,
        randomDrone,
        randomise,
        nothing
    };

    // Many rows sit in pairs astride an edge: x = 639 still pings and x = 640 does nothing. The
    // frequency and smoothing time are read for the fixed drone spots and are placeholders
    // elsewhere.
    const struct
    {
        int x, y;
        Effect effect;
        double frequency, smoothTime;
    } cases[] = {
        { 10, 10, about, 0.0, 0.0 },
        { 74, 39, about, 0.0, 0.0 },
        { 75, 39, nothing, 0.0, 0.0 },
        { 400, 320, ping, 0.0, 0.0 },
        { 350, 305, ping, 0.0, 0.0 },
        { 639, 379, ping, 0.0, 0.0 },
        { 640, 379, nothing, 0.0, 0.0 },
        { 570, 170, ping, 0.0, 0.0 },
        { 570, 190, nothing, 0.0, 0.0 },
        { 350, 225, drone, 50.0, 3000.0 },
        { 404, 284, drone, 50.0, 3000.0 },
        { 405, 284, nothing, 0.0, 0.0 },
        { 600, 250, drone, 60.0, 1000.0 },
        { 200, 160, drone, 41.2, 100.0 },
        { 230, 160, nothing, 0.0, 0.0 },
        { 810, 180, drone, 73.42, 10000.0 },
        { 825, 180, nothing, 0.0, 0.0 },
        { 850, 310, randomDrone, 0.0, 0.0 },
        { 919, 389, randomDrone, 0.0, 0.0 },
        { 920, 389, nothing, 0.0, 0.0 },
        { 190, 340, randomise, 0.0, 0.0 },
        { 205, 340, nothing, 0.0, 0.0 },
        { 500, 560, nothing, 0.0, 0.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        // The previous row may have opened the panel or written the drone. The values 33 and 20
        // belong to none of the drone rows, so reading them back later proves that a click left
        // the drone alone.
        processor.overlayPage = 0;
        editor->updateEditorState();
        processor.pingRequested = false;
        processor.droneFrequencyParameter->setUnnormalisedValue (33.0);
        processor.droneSmoothTimeParameter->setUnnormalisedValue (20.0);
        // The sliders take the written values here, before the gesture counts are copied, so
        // whatever is counted afterwards comes from the click.
        editor->timerCallback();
        editor->timerCallback();
        // Not const: the lookups below use operator[], which adds a zero for a parameter that has
        // had no gesture yet.
        auto before = gestures.begins;
        const auto shimp = processor.shimmerPitchParameter->getValue();

        click (c.x, c.y);

        EXPECT_EQ (processor.overlayPage.load(), c.effect == about ? 1 : 0);
        EXPECT_EQ (editor->getAboutComponent().isVisible(), c.effect == about);
        EXPECT_EQ (processor.pingRequested.load(), c.effect == ping);
        // 16 is the full shake just started and -1 is rest. Rows without a ping depend on the
        // ticks at the end of the previous row having run a shake out completely.
        EXPECT_EQ (editor->getShakeCountdown(), c.effect == ping ? 16 : -1);

        const auto f = processor.droneFrequencyParameter->get();
        const auto t = processor.droneSmoothTimeParameter->get();

        if (c.effect == drone)
        {
            // Stored through the float normalised value the host sees.
            EXPECT_NEAR (f, c.frequency, c.frequency * 1e-6);
            EXPECT_NEAR (t, c.smoothTime, c.smoothTime * 1e-6);
        }
        else if (c.effect == randomDrone)
        {
            // The random spot draws both values, so only their ranges can be checked here; how the
            // frequency is spread is a test of its own.
            EXPECT_TRUE (f >= 32.7 && f <= 110.0) << f;
            EXPECT_TRUE (t >= 10.0 && t <= 30000.0) << t;
        }
        else
        {
            EXPECT_EQ (f, 33.0);
            EXPECT_EQ (t, 20.0);
        }

        // The drone writes reach the host inside a gesture each.
        const auto droneWritten = c.effect == drone || c.effect == randomDrone;
        EXPECT_EQ (gestures.begins[gestures.indexOf ("DRONEF")] - before[gestures.indexOf ("DRONEF")], droneWritten ? 1 : 0);
        EXPECT_EQ (gestures.begins[gestures.indexOf ("DRONES")] - before[gestures.indexOf ("DRONES")], droneWritten ? 1 : 0);

        if (c.effect == randomise)
        {
            // Randomising spares the levels and the drone: input and output read 0 afterwards, and
            // the drone keeps the 33 and 20 set above.
            EXPECT_EQ (processor.inputParameter->get(), 0.0f);
            EXPECT_EQ (processor.outputParameter->get(), 0.0f);
            EXPECT_NE (processor.shimmerPitchParameter->getValue(), shimp);
            EXPECT_EQ (f, 33.0);
            EXPECT_EQ (t, 20.0);
            // Each knob written in one gesture, and the poll changes nothing afterwards.
            for (auto* id : { "SHIMP", "SHIMAMT", "SHIMDLY", "DECAY", "TONE", "MIX", "EXCIT", "CHAOS", "LC", "HC" })
                EXPECT_EQ (gestures.begins[gestures.indexOf (id)] - before[gestures.indexOf (id)], 1) << id;

            // A slider still holding the old pitch could overwrite the new one at the next tick,
            // so the parameter is read on both sides of a tick. The slider stores a double, hence
            // the cast for an exact comparison.
            const auto written = processor.shimmerPitchParameter->getValue();
            editor->timerCallback();
            EXPECT_EQ (processor.shimmerPitchParameter->getValue(), written);
            EXPECT_EQ ((float) editor->getSlider ("SHIMP").getValue(), written);
        }
        else
        {
            EXPECT_EQ (processor.shimmerPitchParameter->getValue(), shimp);
        }

        // Let a shake run out.
        for (int i = 0; i < 17; ++i)
            editor->timerCallback();
    }

    EXPECT_TRUE (gestures.balanced());
}

TEST_F (EditorFixture, RandomDroneIsLogUniform)
{
    // Over many clicks the log of the frequency spreads evenly over its range.
    std::array<int, 4> quarters {};
    // The spread is judged on the logarithm: u runs from 0 at 32.7 Hz to 1 at 110 Hz, and each
    // quarter of it is one bin.
    const auto lo = std::log10 (32.7), hi = std::log10 (110.0);

    for (int i = 0; i < 800; ++i)
    {
        click (850, 310);
        const auto u = (std::log10 (processor.droneFrequencyParameter->get()) - lo) / (hi - lo);
        // A draw at the very top gives u = 1 and bin 4, which the limit folds into the last bin,
        // 3. It also covers a rounding error that lands just outside the range.
        ++quarters[(size_t) juce::jlimit (0, 3, (int) (u * 4.0))];
    }

    // 800 clicks put about 200 in each bin with a standard deviation of about 12, so bounds 80
    // away keep a random run from failing by chance.
    for (auto count : quarters)
        EXPECT_TRUE (count > 120 && count < 280) << count;

    // Half the clicks fall below the range's geometric centre (60 Hz); a
    // linear spread puts only 35 % there.
    EXPECT_TRUE (quarters[0] + quarters[1] > 340 && quarters[0] + quarters[1] < 460) << quarters[0] + quarters[1];
}

// The countdown is read before each tick: 16 right after the click, 0 before the seventeenth, then
// -1. One more tick checks that it stays at rest and does not count on below -1.
TEST_F (EditorFixture, PingShakesThePedalOverSixteenTicks)
{
    processor.overlayPage = 0;
    click (400, 320);
    EXPECT_TRUE (processor.pingRequested.load());

    // 16 ticks draw the overlay with shrinking amplitude, the 17th rests.
    for (int tick = 16; tick >= 0; --tick)
    {
        EXPECT_EQ (editor->getShakeCountdown(), tick);
        editor->timerCallback();
    }

    EXPECT_EQ (editor->getShakeCountdown(), -1);
    editor->timerCallback();
    EXPECT_EQ (editor->getShakeCountdown(), -1);
}

TEST_F (EditorFixture, EachShakeTickRepaintsThePicture)
{
    // On the screen, with the window's and the meters' timers stopped: the
    // ticks below are the only ones. A point of the picture above the meters,
    // away from every control, shows whether the band was painted again (the
    // screen may merge repainted areas into one rectangle).
    editor->addToDesktop (0);
    // Repaint requests need a native window to become paint calls, so here the editor is put on
    // the desktop instead of being rendered into an image.
    editor->setVisible (true);
    editor->stopTimer();
    editor->getAnimator().stopTimer();
    // The picture starts at y = 40 and the meters at y = 50, which leaves this point inside the
    // shaken band but clear of them.
    const juce::Point<int> bare (150, 45);

    // Until a stretch of 200 ms paints nothing: whatever was still pending
    // (a busy X server can be late) must not count for the next tick.
    auto settle = [this]
    {
        // Each round waits a full 200 ms, as its condition is never true, and the list is cleared
        // first, so returning early means it is empty. After 50 rounds, about 10 seconds, it gives
        // up and goes on.
        for (int i = 0; i < 50; ++i)
        {
            editor->paintedAreas.clear();
            runMessageLoopUntil ([]
                                 { return false; },
                                 200);

            if (editor->paintedAreas.empty())
                return;
        }
    };

    // Returns as soon as a paint covers the point, so a long timeout costs time only on failure.
    // When no repaint is expected the whole timeout elapses, which is why that call uses a short
    // one.
    auto repaintedAfterATick = [this, bare, &settle] (int timeoutMs)
    {
        settle();
        editor->timerCallback();
        return runMessageLoopUntil ([this, bare]
                                    { return std::any_of (editor->paintedAreas.begin(), editor->paintedAreas.end(), [bare] (auto& r)
                                                          { return r.contains (bare); }); },
                                    timeoutMs);
    };

    click (400, 320);

    for (int tick = 0; tick < 3; ++tick)
        EXPECT_TRUE (repaintedAfterATick (10000)) << tick;

    // Ticks by hand to the end of the shake. Paints left over from these ticks are drained by
    // settle() before the final check.
    while (editor->getShakeCountdown() >= 0)
        editor->timerCallback();

    EXPECT_FALSE (repaintedAfterATick (500)) << "at rest the picture is left alone";
}

//==============================================================================
TEST_F (EditorFixture, SettingsMenuStructure)
{
    // Index 6 is the 125 % entry. Zoom, reset and the lock are set before the menu is built,
    // because the ticks show the state at the time of building.
    processor.zoomParameter->setValue (processor.zoomParameter->convertTo0to1 (6));
    processor.resetParameter->setValue (1.0f);
    processor.mixParameter->lockedForPresets = true;

    struct Entry
    {
        juce::String text;
        int id;
        bool ticked, separator, subMenu;
    };

    // Flattens one level of a menu. The iterator does not descend, so a submenu appears as a
    // single entry with its flag set and is listed by a second call.
    auto list = [] (const juce::PopupMenu& menu)
    {
        std::vector<Entry> entries;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            EXPECT_TRUE (item.isEnabled) << item.text;
            entries.push_back ({ item.text, item.itemID, item.isTicked, item.isSeparator, item.subMenu != nullptr });
        }

        return entries;
    };

    const auto menu = editor->createSettingsMenu();
    const auto top = list (menu);
    // Separators and submenu headers carry id 0, the value a popup also returns when dismissed.
    // Every selectable entry therefore needs an id other than 0.
    const std::vector<Entry> expected = {
        { "User interface size", 0, false, false, true },
        { "Reset delay lines at startup", 0, false, false, true },
        { "Panic reset", 22, false, false, false },
        { "", 0, false, true, false },
        { "Lock mix control", 50, true, false, false },
        { "Tutorial", 30, false, false, false },
        { "", 0, false, true, false },
        { "Visit the Corvanel website", 70, false, false, false },
        { "Visit the Orbel Trailfest 26 website", 71, false, false, false },
        { "", 0, false, true, false },
        { "About Marivel Marivel...", 99, false, false, false },
    };

    // The loop below indexes both vectors by the same counter, so a length mismatch has to stop
    // the test here.
    ASSERT_EQ (top.size(), expected.size());

    for (size_t i = 0; i < top.size(); ++i)
    {
        EXPECT_EQ (top[i].text, expected[i].text) << i;
        EXPECT_EQ (top[i].id, expected[i].id) << i;
        EXPECT_EQ (top[i].ticked, expected[i].ticked) << i;
        EXPECT_EQ (top[i].separator, expected[i].separator) << i;
        EXPECT_EQ (top[i].subMenu, expected[i].subMenu) << i;
    }

    // The first two entries are the submenus. The iterator points into menu, which has to stay
    // alive while they are read.
    juce::PopupMenu::MenuItemIterator it (menu);
    it.next();
    const auto sizes = list (*it.getItem().subMenu);
    it.next();
    const auto resets = list (*it.getItem().subMenu);

    const char* sizeTexts[] = { "60 %", "75 %", "80 %", "90 %", "100 %", "110 %", "125 %", "150 %" };
    ASSERT_EQ (sizes.size(), 8u);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (sizes[(size_t) i].text, sizeTexts[i]);
        EXPECT_EQ (sizes[(size_t) i].id, 40 + i);
        EXPECT_EQ (sizes[(size_t) i].ticked, i == 6);
    }

    ASSERT_EQ (resets.size(), 2u);
    EXPECT_EQ (resets[0].text, "No reset");
    EXPECT_EQ (resets[0].id, 20);
    EXPECT_FALSE (resets[0].ticked);
    EXPECT_EQ (resets[1].text, "Reset all the time");
    EXPECT_EQ (resets[1].id, 21);
    EXPECT_TRUE (resets[1].ticked);
}

// Results are fed in by id without showing a menu. The recorder stays attached throughout to prove
// that none of these choices opens a gesture on a parameter.
TEST_F (EditorFixture, SettingsMenuEffects)
{
    GestureRecorder gestures (processor);

    // ZOOM and RESET are not among the host's parameters: heard directly.
    const std::array<juce::AudioProcessorParameter*, 2> settingsOnly { processor.zoomParameter, processor.resetParameter };

    for (auto* parameter : settingsOnly)
        parameter->addListener (&gestures);

    editor->settingsMenuResult (MarivelMarivelAudioProcessorEditor3::firstZoomId + 2);
    EXPECT_EQ (processor.zoomParameter->getIndex(), 2);
    editor->settingsMenuResult (21);
    EXPECT_TRUE (processor.resetParameter->get());
    // The reset entries set a state and do not toggle it: choosing 21 twice leaves it on. The mix
    // lock, id 50, does toggle, and is tried twice for that reason.
    editor->settingsMenuResult (21);
    EXPECT_TRUE (processor.resetParameter->get());
    editor->settingsMenuResult (20);
    EXPECT_FALSE (processor.resetParameter->get());

    processor.clearRequested = false;
    editor->settingsMenuResult (22);
    EXPECT_TRUE (processor.clearRequested.load());

    EXPECT_FALSE (processor.mixParameter->lockedForPresets);
    editor->settingsMenuResult (50);
    EXPECT_TRUE (processor.mixParameter->lockedForPresets);
    EXPECT_TRUE (editor->createSettingsMenu().containsAnyActiveItems());
    editor->settingsMenuResult (50);
    EXPECT_FALSE (processor.mixParameter->lockedForPresets);

    editor->settingsMenuResult (30);
    // The page number is the single record of which panel is open: 0 for none, 1 for About, 2 for
    // the tutorial. Opening About replaces the tutorial without a step through 0.
    EXPECT_EQ (processor.overlayPage.load(), 2);
    EXPECT_TRUE (editor->getTutorialComponent().isVisible());
    editor->settingsMenuResult (99);
    EXPECT_EQ (processor.overlayPage.load(), 1);
    EXPECT_TRUE (editor->getAboutComponent().isVisible());
    EXPECT_FALSE (editor->getTutorialComponent().isVisible());

    editor->settingsMenuResult (70);
    editor->settingsMenuResult (71);
    EXPECT_EQ (editor->openedPages, juce::StringArray ({ MarivelMarivelAudioProcessorEditor3::makerWebsite, MarivelMarivelAudioProcessorEditor3::contestWebsite }));

    // Dismissed, or no such item: nothing changes.
    processor.clearRequested = false;
    const auto zoom = processor.zoomParameter->getIndex();

    // 0 is a dismissed menu, and most of the others sit right beside valid ids, such as 19 and 23
    // around 20 to 22. 49 is not among them because it clamps to the last zoom size.
    for (auto id : { 0, 1, 19, 23, 39, 51, 98, 100, -1 })
    {
        editor->settingsMenuResult (id);
        EXPECT_EQ (processor.overlayPage.load(), 1) << id;
        EXPECT_EQ (processor.zoomParameter->getIndex(), zoom) << id;
        EXPECT_FALSE (processor.clearRequested.load()) << id;
        EXPECT_FALSE (processor.resetParameter->get()) << id;
    }

    EXPECT_EQ (editor->openedPages.size(), 2);

    // Settings-only parameters never reach the host.
    EXPECT_TRUE (gestures.begins.empty() || std::all_of (gestures.begins.begin(), gestures.begins.end(), [] (auto& p)
                                                         { return p.second == 0; }));

    // The recorder's destructor does not know these two parameters, and they outlive it.
    for (auto* parameter : settingsOnly)
        parameter->removeListener (&gestures);
}

// The window is put on the desktop and each menu is opened for real, because the point is what
// remains in JUCE's modal handling once the editor has gone.
TEST_F (EditorFixture, AWindowClosedWithAMenuOpenTakesTheMenuAlong)
{
    // The real menus: Settings, presets, the tutorial's pages. Each holds one
    // of the window's looks; with the window gone it must be off the screen
    // at once (not at JUCE's next check), and its late answer must not reach
    // the editor.
    const struct
    {
        const char* name;
        std::function<void (Editor&)> open;
    } menus[] = {
        { "settings", [] (Editor& e)
          { e.getSettingsButton().triggerClick(); } },
        { "presets", [] (Editor& e)
          { e.getPresetCombo().showPopup(); } },
        { "tutorial pages", [this] (Editor& e)
          {
              // The pages button belongs to a panel that is hidden by default, so the tutorial has
              // to be showing before its button is clicked.
              processor.overlayPage = 2;
              e.updateEditorState();
              e.getTutorialComponent().getPagesButton().triggerClick();
          } },
    };

    // Counts visible top-level windows. With a menu open there are two, the editor and the menu;
    // after the editor is closed there must be none.
    auto visibleOnDesktop = []
    {
        int n = 0;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            n += juce::Desktop::getInstance().getComponent (i)->isVisible() ? 1 : 0;

        return n;
    };

    for (auto& menu : menus)
    {
        SCOPED_TRACE (menu.name);
        open();
        editor->addToDesktop (0);
        editor->setVisible (true);
        menu.open (*editor);
        // Menus open through the message loop, not inside the call. Without a menu on the screen
        // the checks below would prove nothing, so a timeout ends the test.
        ASSERT_TRUE (runMessageLoopUntil ([]
                                          { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; },
                                          2000));
        EXPECT_EQ (visibleOnDesktop(), 2);

        editor.reset();
        // Checked before the message loop runs again, so hiding the menu has to happen inside the
        // editor's destructor.
        EXPECT_EQ (visibleOnDesktop(), 0);
        // Running the loop now delivers the menu's pending answer while the editor no longer
        // exists. A callback still holding the editor would touch freed memory here.
        runMessageLoopUntil ([]
                             { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                             2000);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        processor.overlayPage = 0;
    }
}

//==============================================================================
TEST_F (EditorFixture, FeedTogglesAndEngineCyclesWithThePollRunning)
{
    GestureRecorder gestures (processor);
    auto& feed = editor->getSlider ("FEED");
    auto& engine = editor->getSlider ("ENGINE");

    // The tables below are counted from these starting values. From engine index 2 the cycle over
    // four states runs 3, 0, 1, 2.
    ASSERT_TRUE (processor.feedParameter->get());
    ASSERT_EQ (processor.engineParameter->getIndex(), 2);

    // Clicks come faster than the poll; none may be lost to it.
    const bool feedStates[] = { false, true, false, true };
    const int engineIndices[] = { 3, 0, 1, 2, 3, 0, 1, 2 };

    for (int i = 0; i < 8; ++i)
    {
        // The editor receives the clicks of its switches, and the event names the slider that was
        // clicked. It decides by that source component, not by a position in the window.
        editor->mouseDown (makeMouseDownEvent (engine, { 20.0f, 20.0f }).withNewPosition (juce::Point<float> (20.0f, 20.0f)));
        EXPECT_EQ (processor.engineParameter->getIndex(), engineIndices[i]) << i;
        editor->timerCallback();
        // Read once directly after the click and once after a tick: a poll that wrote a slider's
        // old position back would undo the click in between.
        EXPECT_EQ (processor.engineParameter->getIndex(), engineIndices[i]) << i;

        if (i < 4)
        {
            editor->mouseDown (makeMouseDownEvent (feed));
            EXPECT_EQ (processor.feedParameter->get(), feedStates[i]) << i;
            // Lets the message loop run for 60 ms, so that the editor's own timer and queued
            // updates get a chance to disturb the new state, not just a tick called by hand.
            runMessageLoopUntil ([]
                                 { return false; },
                                 60);
            EXPECT_EQ (processor.feedParameter->get(), feedStates[i]) << i;
        }
    }

    EXPECT_EQ (gestures.gestures ("ENGINE"), 8);
    EXPECT_EQ (gestures.gestures ("FEED"), 4);
    EXPECT_TRUE (gestures.balanced());

    // A controller button steps ENGINE the same way, whichever button.
    pad->slots[3].connected = true;
    // The controller is first polled with no button down, so its arrival is already dealt with
    // when the presses begin.
    editor->getControllerManager().poll();

    for (int button : { 0, 5, 13 })
    {
        const auto before = processor.engineParameter->getIndex();
        pad->slots[3].buttons = 1u << button;
        // One poll sees the button down and the next sees it up. The release poll ends each press,
        // so the next button counts as a new one.
        editor->getControllerManager().poll();
        pad->slots[3].buttons = 0;
        editor->getControllerManager().poll();
        EXPECT_EQ (processor.engineParameter->getIndex(), (before + 1) % 4) << button;
    }

    // Clicks on other children do nothing here.
    const auto engineIndex = processor.engineParameter->getIndex();
    editor->mouseDown (makeMouseDownEvent (editor->getSlider ("MIX")));
    EXPECT_EQ (processor.engineParameter->getIndex(), engineIndex);
}

// Polls are called by hand, so each assignment to a slot followed by poll() is one reading of the
// controller. The sections build on each other: gesture counts add up through the test.
TEST_F (EditorFixture, ControllerMapping)
{
    GestureRecorder gestures (processor);
    auto& slot = pad->slots[0];

    // Connecting at rest (with sensor jitter inside the dead zone), or with
    // a stick off centre, moves nothing and leaves the preset unmodified.
    processor.presetModified = false;
    const auto chaos = processor.chaosParameter->getValue();
    const auto decay = processor.decayParameter->getValue();
    const auto drone = processor.droneFrequencyParameter->getValue();
    slot.connected = true;
    slot.axes = { 0.02f, -0.03f, 0.0f, 0.01f, 0.0f, 0.0f };
    editor->getControllerManager().poll();

    for (int i = 0; i < 10; ++i)
    {
        // The readings wander without passing 0.12 in magnitude: axis 2 drifts from 0.12 down to
        // -0.06, and axis 0 flips between 0 and 0.1.
        slot.axes = { 0.1f * (float) (i % 2), -0.08f, 0.12f - 0.02f * (float) i, 0.05f, 0.03f, 0.01f * (float) (i % 3) };
        editor->getControllerManager().poll();
    }

    pad->slots[1].connected = true;
    // These positions would move knobs if they were taken as a movement. Seen in the first poll
    // after connecting, they must not.
    pad->slots[1].axes = { 0.7f, -0.6f, 0.9f, 0.4f, 1.0f, 0.8f };
    editor->getControllerManager().poll();

    EXPECT_EQ (processor.chaosParameter->getValue(), chaos);
    EXPECT_EQ (processor.decayParameter->getValue(), decay);
    EXPECT_EQ (processor.droneFrequencyParameter->getValue(), drone);
    EXPECT_FALSE (processor.presetModified.load());
    EXPECT_TRUE (gestures.begins.empty());
    // Unplugged again, so that the moves below come from the first controller alone.
    pad->slots[1].connected = false;
    editor->getControllerManager().poll();
    slot.axes = {};
    editor->getControllerManager().poll();

    // Axis 0 follows (1 + v) / 2, so -1 gives 0. The others are reversed, (1 - v) / 2: axis 1 at
    // -1 gives 1. Axes 2 to 5 all lead to DECAY.
    const struct
    {
        int axis;
        float value;
        const char* id;
        float expected;
    } moves[] = {
        { 0, 1.0f, "CHAOS", 1.0f },
        { 0, -1.0f, "CHAOS", 0.0f },
        { 1, -1.0f, "DRONEF", 1.0f },
        { 1, 1.0f, "DRONEF", 0.0f },
        { 2, 1.0f, "DECAY", 0.0f },
        { 3, -1.0f, "DECAY", 1.0f },
        { 4, 1.0f, "DECAY", 0.0f },
        { 5, 1.0f, "DECAY", 0.0f },
    };

    for (auto& m : moves)
    {
        SCOPED_TRACE (juce::String (m.axis) + " " + juce::String (m.value));
        // The previous axis returns to rest and the next one moves within a single poll, with no
        // reading at rest in between.
        slot.axes = {};
        slot.axes[(size_t) m.axis] = m.value;
        editor->getControllerManager().poll();
        EXPECT_NEAR (processor.getParameterByID (m.id, true)->getValue(), m.expected, 1e-6f);
        // The poll does not undo it.
        editor->timerCallback();
        EXPECT_NEAR (processor.getParameterByID (m.id, true)->getValue(), m.expected, 1e-6f);
    }

    // Back at rest: every touch has closed its gesture.
    slot.axes = {};
    editor->getControllerManager().poll();
    EXPECT_TRUE (gestures.balanced());
    // CHAOS swings from 1 to -1 on the same axis without a rest, so two rows make one gesture.
    // DECAY has four rows on four different axes, and each one opens a gesture of its own.
    EXPECT_EQ (gestures.gestures ("CHAOS"), 1);
    EXPECT_EQ (gestures.gestures ("DRONEF"), 1);
    EXPECT_EQ (gestures.gestures ("DECAY"), 4);
    // The last row pulled axis 5 to 1, which put DECAY at 0. Letting go reads as 0, and (1 - 0) /
    // 2 = 0.5.
    EXPECT_NEAR (processor.decayParameter->getValue(), 0.5f, 1e-6f) << "a released trigger reads 0";

    // Two axes on one knob share one gesture; pulling the plug closes it.
    slot.axes = { 0.0f, 0.0f, 0.5f, 0.0f, 0.9f, 0.0f };
    // Axes 2 and 4 both act on DECAY in this poll, yet the count rises by one only, from 4 to 5.
    editor->getControllerManager().poll();
    EXPECT_EQ (gestures.gestures ("DECAY"), 5);
    slot.connected = false;
    editor->getControllerManager().poll();
    EXPECT_TRUE (gestures.balanced());

    // A trigger pulled and held presses once, however long, and a release
    // near half travel does not chatter.
    const auto engine = processor.engineParameter->getIndex();
    // The slot is cleared completely and polled once at rest, so the trigger sequence starts from
    // a released state.
    slot = {};
    slot.connected = true;
    editor->getControllerManager().poll();

    for (float t : { 0.3f, 0.6f, 0.9f, 0.9f, 0.45f, 0.55f, 0.45f, 0.2f })
    {
        slot.axes[5] = t;
        // The raw bit switches at half travel and so rises twice in this sequence, at 0.6 and
        // again when 0.45 is followed by 0.55. ENGINE may step once, so the bit cannot be taken as
        // the press by itself; 0.45 does not yet count as a release.
        slot.buttons = t > 0.5f ? (1u << gin::GameControllerSnapshot::rightTriggerButton) : 0u;
        editor->getControllerManager().poll();
    }

    EXPECT_EQ (processor.engineParameter->getIndex(), (engine + 1) % 4);

    // A gesture still open when the window closes is closed with it.
    slot.axes[0] = 0.8f;
    // Axis 0 opens a gesture on CHAOS that no later poll will close. The editor has to end it
    // while being destroyed, and the recorder, attached to the processor, still hears that.
    editor->getControllerManager().poll();
    editor.reset();
    EXPECT_TRUE (gestures.balanced());
}

//==============================================================================
TEST_F (EditorFixture, OverlayPanels)
{
    // Checks the stored page together with both panels, so a page number that changed without its
    // panel, or two panels visible at once, fails.
    auto shows = [this] (int page)
    {
        EXPECT_EQ (processor.overlayPage.load(), page);
        EXPECT_EQ (editor->getAboutComponent().isVisible(), page == 1);
        EXPECT_EQ (editor->getTutorialComponent().isVisible(), page == 2);
    };

    // A panel asks to be closed by a change message, which is delivered later. The editor then
    // sets the page to 0, and that is what the wait looks for.
    auto closeBy = [this] (juce::ChangeBroadcaster& panel)
    {
        panel.sendChangeMessage();
        runMessageLoopUntil ([this]
                             { return processor.overlayPage.load() == 0; });
    };

    shows (0);
    click (10, 10); // the badge
    shows (1);
    // A click anywhere on the panel closes it.
    editor->getAboutComponent().mouseDown (makeMouseDownEvent (editor->getAboutComponent(), { 20.0f, 20.0f }));
    runMessageLoopUntil ([this]
                         { return processor.overlayPage.load() == 0; });
    shows (0);

    editor->getTutorialButton().triggerClick();
    runMessageLoopUntil ([this]
                         { return processor.overlayPage.load() == 2; });
    shows (2);
    editor->getTutorialComponent().getBackButton().triggerClick();
    runMessageLoopUntil ([this]
                         { return processor.overlayPage.load() == 0; });
    shows (0);

    // Each opener replaces the other panel.
    editor->settingsMenuResult (30);
    shows (2);
    click (30, 20);
    shows (1);
    // Calls the handler directly, so the page has changed on return, unlike with triggerClick()
    // above.
    editor->buttonClicked (&editor->getTutorialButton());
    shows (2);
    editor->settingsMenuResult (99);
    shows (1);

    // A panel open when the window closes is open again when it reopens.
    for (int page : { 1, 2, 0 })
    {
        // Page 1 needs no step because About is still open from the lines above. Page 2 then
        // replaces it, and page 0 closes the tutorial that the reopened window has just restored.
        if (page == 2)
            editor->settingsMenuResult (30);
        if (page == 0)
            closeBy (editor->getTutorialComponent());

        editor.reset();
        open();
        shows (page);
    }

    // Other broadcasters leave the panels alone.
    editor->settingsMenuResult (99);
    editor->getHelpComponent().sendChangeMessage();
    processor.sendChangeMessage();
    // Change messages are asynchronous, so both have to be given time to arrive before an
    // unchanged panel means anything.
    runMessageLoopUntil ([]
                         { return false; },
                         100);
    shows (1);
}

// Slider and parameter are both brought back to 0 after the state is saved, so the 0.75 seen at
// the end can only come from the restore.
TEST_F (EditorFixture, AHostRestoreReachesTheControlsAtOnce)
{
    // The processor's change message (a state restore, a preset load) is not
    // left to the poll.
    processor.chaosParameter->setValue (0.0f);
    editor->timerCallback();
    juce::MemoryBlock state;
    processor.chaosParameter->setValue (0.75f);
    processor.getStateInformation (state);
    processor.chaosParameter->setValue (0.0f);
    editor->timerCallback();

    // With the timer stopped, the processor's change message is the one remaining way to the
    // slider. The stored value 0.75 is exact in binary, which allows the comparison without a
    // tolerance.
    editor->stopTimer();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    runMessageLoopUntil ([this]
                         { return editor->getSlider ("CHAOS").getValue() == 0.75; },
                         1000);
    EXPECT_EQ (editor->getSlider ("CHAOS").getValue(), 0.75);
}

// The pointer is imitated by handing the help component a move event that names the knob. The
// control is found at once, while its text shows up some ticks later.
TEST_F (EditorFixture, HelpLineFollowsTheHoveredControl)
{
    // Not on the desktop, where the real pointer would move over it too.
    editor->setVisible (true);

    // Everything bound is registered except DRONEF (no text), then presets and settings.
    EXPECT_EQ (editor->getHelpComponent().getNumRegistrations(), 14 + 1 + 2);

    auto& knob = editor->getSlider ("DECAY");
    editor->getHelpComponent().mouseMove (makeMouseMoveEvent (knob, { 60.0f, 60.0f }));
    EXPECT_GE (editor->getHelpComponent().getCurrentIndex(), 0);
    // The condition itself ticks the editor each time it is evaluated, so the text can advance
    // without waiting for the real timer.
    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      {
                                          editor->timerCallback();
                                          return editor->getHelpLine().getText().isNotEmpty(); },
                                      2000));
    EXPECT_TRUE (editor->getHelpLine().getText().startsWith (processor.decayParameter->getName (100) + ": sets the decay"))
        << editor->getHelpLine().getText();
    EXPECT_EQ (editor->getHelpLine().getLabel().findColour (juce::Label::textColourId), juce::Colours::white);
}

//==============================================================================
TEST_F (EditorFixture, MetersBelongToTheProcessor)
{
    // The second round repeats everything on a reopened editor, which shows that closing the first
    // neither destroyed the meters nor left them tied to it.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ (editor->getAnimator().components.size(), 2);
        EXPECT_EQ (editor->getAnimator().components[0].getComponent(), &processor.inputMeter);
        EXPECT_EQ (editor->getAnimator().components[1].getComponent(), &processor.outputMeter);
        EXPECT_TRUE (editor->getAnimator().isTimerRunning());
        EXPECT_EQ (editor->getAnimator().getTimerInterval(), 16);
        editor.reset();

        // Closed: the meters are still whole, detached, with their looks.
        for (auto* meter : { &processor.inputMeter, &processor.outputMeter })
        {
            // The parent pointer must be empty after closing. The colours and modes are stored in
            // the meters themselves and so survive until the next editor.
            EXPECT_EQ (meter->getParentComponent(), nullptr);
            EXPECT_EQ (meter->clipColour, juce::Colour (0xbfff0000));
            EXPECT_EQ (meter->backgroundColour, juce::Colour (0x00000000));
            EXPECT_TRUE (meter->vertical);
            EXPECT_FALSE (meter->reductionMode);
            EXPECT_FALSE (meter->showPeakText);
        }

        EXPECT_EQ (processor.inputMeter.levelColour, juce::Colour (0xbf00cffe));
        EXPECT_EQ (processor.outputMeter.levelColour, juce::Colour (0xbfa947c6));
        open();
        EXPECT_EQ (processor.inputMeter.getParentComponent(), editor.get());
    }
}

TEST_F (EditorFixture, PaintedWindow)
{
    // Both meters are then given a fixed level, so the picture does not depend on audio having
    // run.
    processor.prepareToPlay (48000.0, 512);
    processor.inputMeter.reset (true, true, juce::Decibels::decibelsToGain (-6.0f));
    processor.outputMeter.reset (true, true, juce::Decibels::decibelsToGain (-6.0f));
    editor->timerCallback();
    editor->timerCallback(); // past the first paint's pedal overlay
    const auto image = render();

    // Bars at the background colour / 1.4, the badge unscaled at the corner,
    // the logo at the right of the bottom bar.
    EXPECT_TRUE (pixelIs (image, 300, 2, juce::Colour (0xff0e0e0e)));
    EXPECT_TRUE (pixelIs (image, 100, 585, juce::Colour (0xff0e0e0e)));
    EXPECT_TRUE (pixelIs (image, 740, 39, juce::Colour (0xff0e0e0e)));
    const auto badge = juce::ImageCache::getFromMemory (BinaryData::LogoOrbelTF26_png, BinaryData::LogoOrbelTF26_pngSize);
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::Logo_png, BinaryData::Logo_pngSize);
    EXPECT_EQ (badge.getWidth(), 74);
    EXPECT_TRUE (pixelIs (image, 37, 20, badge.getPixelAt (37, 20)));
    EXPECT_TRUE (pixelIs (image, 5, 35, badge.getPixelAt (5, 35)));

    // Opaque logo pixels have to match exactly; the transparent and soft ones mix with the bar and
    // are skipped. Each mismatch subtracts 1000, so one wrong pixel cancels a thousand right ones.
    int logoPixels = 0;

    for (int y = 0; y < logo.getHeight(); ++y)
        for (int x = 0; x < logo.getWidth(); ++x)
            if (logo.getPixelAt (x, y).getAlpha() == 255)
                logoPixels += pixelIs (image, 761 + x, 554 + y, logo.getPixelAt (x, y)) ? 1 : -1000;

    EXPECT_GT (logoPixels, 100);

    // The side columns darken the picture behind the meters: compare with the
    // picture drawn alone.
    juce::Image plain (juce::Image::ARGB, 1000, 590, true);
    {
        juce::Graphics g (plain);
        // The stretch has to equal the editor's own drawing, from the 860 px wide cache to the
        // full 1000 px, or the brightness comparison would measure scaling.
        g.drawImageWithin (editor->getScaledBackground(), 0, 40, 1000, 510, juce::RectanglePlacement::stretchToFit);
    }

    // Averages over the rectangle, so single pixels and the picture's detail weigh little.
    auto luminance = [] (const juce::Image& im, juce::Rectangle<int> r)
    {
        double sum = 0.0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                sum += im.getPixelAt (x, y).getPerceivedBrightness();
        return sum / (double) (r.getWidth() * r.getHeight());
    };

    const juce::Rectangle<int> leftGap (0, 40, 10, 510), rightGap (990, 40, 10, 510), inside (300, 60, 10, 20);
    // 0x26 is 38 of 255, so the column keeps about 85 % of the picture's brightness. The strips
    // measured are the 10 px between meter and window edge, where no meter covers the result.
    EXPECT_NEAR (luminance (image, leftGap), luminance (plain, leftGap) * (1.0 - 0x26 / 255.0), 0.01);
    EXPECT_NEAR (luminance (image, rightGap), luminance (plain, rightGap) * (1.0 - 0x26 / 255.0), 0.01);
    EXPECT_NEAR (luminance (image, inside), luminance (plain, inside), 0.005);

    // Meters at -6 dB: the bars fill the lower three quarters of y 16..486 in
    // the meter, at x 4..23 and 27..46, in their own colours.
    auto tinted = [&image] (int x, int y, bool cyan)
    {
        const auto p = image.getPixelAt (x, y);
        return cyan ? (p.getGreen() > 120 && p.getBlue() > 120 && p.getRed() < 80)
                    : (p.getRed() > 90 && p.getBlue() > 120 && p.getGreen() < 90);
    };

    // The scale is 470 px high, so a quarter unlit puts the edge at 16 + 117.5 = 133.5: y 136 is
    // lit and 131 is not. At the bottom, 484 is inside and 488 is below it. The x values are the
    // bars' left edges, 10 + 4 and 10 + 27, plus 9 to reach their middle.
    for (auto x : { 14 + 9, 37 + 9 })
    {
        EXPECT_TRUE (tinted (x, 50 + 136, true)) << x;
        EXPECT_TRUE (tinted (x, 50 + 484, true)) << x;
        EXPECT_FALSE (tinted (x, 50 + 131, true)) << x;
        EXPECT_FALSE (tinted (x, 50 + 488, true)) << x;
    }

    EXPECT_FALSE (tinted (35, 300, true)) << "the gap between the bars";
    EXPECT_TRUE (tinted (940 + 13, 50 + 300, false));
    EXPECT_FALSE (tinted (940 + 13, 50 + 120, false));

    saveSnapshot (image, "editor-100");
}

// The page is set on the processor, as a stored state would have it, and updateEditorState() then
// shows the matching panel before rendering.
TEST_F (EditorFixture, PanelsOverThePicture)
{
    processor.overlayPage = 1;
    editor->updateEditorState();
    const auto about = render();
    // Veil, card and its lighter strip over the band; bars untouched.
    EXPECT_TRUE (pixelIs (about, 500, 40 + 300, juce::Colour (0xff141414)));
    EXPECT_TRUE (pixelIs (about, 260, 40 + 420, juce::Colour (0xff1a1a1a)));
    EXPECT_TRUE (pixelIs (about, 300, 2, juce::Colour (0xff0e0e0e)));
    saveSnapshot (about, "editor-about");

    processor.overlayPage = 2;
    editor->updateEditorState();
    const auto tutorial = render();
    const auto page = juce::Colour (0xff141414).brighter (0.05f);
    // Nearly opaque over the picture, with the rule under the title.
    const auto p = tutorial.getPixelAt (990, 300);
    EXPECT_NEAR (p.getRed(), page.getRed(), 12);
    EXPECT_NEAR (p.getBlue(), page.getBlue(), 12);
    EXPECT_TRUE (pixelIs (tutorial, 300, 2, juce::Colour (0xff0e0e0e)));
    saveSnapshot (tutorial, "editor-tutorial");
}

TEST_F (EditorFixture, Snapshots)
{
    // For looking at: the window at 100 % and 150 % with the meters lit, and
    // with a knob hovered (its value in the caption band, its help below).
    processor.prepareToPlay (48000.0, 512);
    processor.inputMeter.reset (true, true, 0.3f);
    processor.outputMeter.reset (true, true, 0.6f);
    editor->setVisible (true);
    editor->timerCallback();
    editor->timerCallback();
    // Renders at 1.5 times the logical size, so text and knobs are drawn at that resolution and
    // not enlarged afterwards.
    EXPECT_TRUE (saveSnapshot (renderComponent (*editor, 1.5f), "editor-150"));

    for (auto* id : { "DECAY", "INPUT", "LC" })
    {
        auto& knob = editor->getSlider (id);
        // Entering is sent to each companion, which puts all three knobs into their hovered state
        // at once. A real pointer could hover just one of them.
        editor->getSuperAudioComponent (&knob)->mouseEnter (makeMouseMoveEvent (knob, { 20.0f, 20.0f }));
    }

    auto& hovered = editor->getSlider ("DECAY");
    // The help line describes one control at a time, so this move goes to DECAY alone.
    editor->getHelpComponent().mouseMove (makeMouseMoveEvent (hovered, { 60.0f, 60.0f }));
    runMessageLoopUntil ([this]
                         {
                             editor->timerCallback();
                             return editor->getHelpLine().getText().isNotEmpty(); },
                         2000);
    const auto image = renderComponent (*editor, 1.0f);
    EXPECT_TRUE (saveSnapshot (image, "editor-hover"));
    // The crop is given in logical pixels times the scale of 4. It spans x 200 to 440 and y 110 to
    // 490, which holds all three hovered knobs.
    EXPECT_TRUE (saveSnapshot (renderComponent (*editor, 4.0f).getClippedImage ({ 200 * 4, 110 * 4, 240 * 4, 380 * 4 }), "editor-hover-detail"));
}
