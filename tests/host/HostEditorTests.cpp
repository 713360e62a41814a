#include "HostFixture.h"
#include "support/HostedEditorWindow.h"
#include "support/JuceAssertionReporter.h"
#include "support/MessageLoop.h"
#include "support/ScreenCapture.h"
#include "support/Snapshot.h"
#include "support/TemporaryHome.h"

#include "plugin/processor/MarivelMarivelAudioProcessor.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
/** A real left click on the X display, as a user's. */
void clickOnScreen (juce::Point<int> p)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XTestFakeMotionEvent (display, -1, p.x, p.y, 0);
    XTestFakeButtonEvent (display, 1, True, 0);
    XTestFakeButtonEvent (display, 1, False, 30);
    XSync (display, False);
    XCloseDisplay (display);
}

/** True while a popup (an override-redirect window, as menus are) covers p. */
bool popupCovers (juce::Point<int> p)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    bool covered = false;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a;

            if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable && a.override_redirect
                && juce::Rectangle<int> (a.x, a.y, a.width, a.height).contains (p))
                covered = true;
        }

        XFree (children);
    }

    XCloseDisplay (display);
    return covered;
}

/** Where to click to open a menu, and a point that the menu then covers. */
struct MenuOpener
{
    juce::Point<int> button, under;
    const char* name;
};

const MenuOpener settingsMenu { { 870, 20 }, { 860, 60 }, "host-settings-menu" };
const MenuOpener presetMenu { { 465, 20 }, { 400, 50 }, "host-preset-menu" };

void pump (int ms)
{
    runMessageLoopUntil ([]
                         { return false; },
                         ms);
}

/** The meters' own colours over the dark picture: cyan at the input, purple at the output. */
bool looksCyan (juce::Colour c) { return c.getGreen() > 110 && c.getBlue() > 120 && c.getRed() < 80; }
bool looksPurple (juce::Colour c) { return c.getRed() > 80 && c.getBlue() > 110 && c.getGreen() < 90; }

/** The hosted plug-in playing a -6 dB sine on a thread of its own, as a host's audio thread would. */
struct PlayingPlugin
{
    PlayingPlugin()
    {
        juce::String error;
        plugin = HostedPlugin::load (HostedPlugin::getDefaultBundle(), 48000.0, 256, error);

        if (plugin == nullptr || ! plugin->prepare (48000.0, 256, 2))
        {
            ADD_FAILURE() << error;
            plugin.reset();
            return;
        }

        audio = std::thread ([this]
                             {
                                 juce::AudioBuffer<float> block (2, 256);
                                 double phase = 0.0;

                                 while (running.load())
                                 {
                                     for (int i = 0; i < block.getNumSamples(); ++i)
                                     {
                                         const auto x = 0.5f * (float) std::sin (phase);
                                         phase += juce::MathConstants<double>::twoPi * 220.0 / 48000.0;
                                         block.setSample (0, i, x);
                                         block.setSample (1, i, x);
                                     }

                                     plugin->processBlock (block);
                                     ++blocks;
                                     std::this_thread::sleep_for (std::chrono::milliseconds (5));
                                 } });
    }

    ~PlayingPlugin()
    {
        running = false;

        if (audio.joinable())
            audio.join();

        // The last instance shuts the plug-in's JUCE down on this thread
        // (JUCE 7.0.5's Linux VST3 wrapper) while the plug-in's own message
        // thread still runs, and JUCE's own timers are still going (the image
        // cache purges seconds after an editor has closed; the mouse sources
        // after a menu): JUCE asserts on destroying a running timer off the
        // message thread.
        const JuceAssertionReporter::Tolerated unload ("juce_Timer.cpp:325");
        plugin.reset();
    }

    std::unique_ptr<HostedPlugin> plugin;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio;
};
} // namespace

TEST (HostEditor, ShowsTheWindowAtItsSize)
{
    PlayingPlugin playing;
    ASSERT_NE (playing.plugin, nullptr);

    HostedEditorWindow window (playing.plugin->getInstance(), { 20, 20 });
    ASSERT_NE (window.getEditor(), nullptr);
    pump (600);
    EXPECT_EQ (window.getEditor()->getWidth(), 1000);
    EXPECT_EQ (window.getEditor()->getHeight(), 590);

    const auto screen = captureScreen (window.getScreenBounds());
    ASSERT_TRUE (screen.isValid());
    saveSnapshot (screen, "host-editor");

    // The bars in their shade, the meters lit in their colours by the sine.
    EXPECT_EQ (screen.getPixelAt (300, 2), juce::Colour (0xff0e0e0e));
    EXPECT_EQ (screen.getPixelAt (300, 586), juce::Colour (0xff0e0e0e));
    EXPECT_TRUE (looksCyan (screen.getPixelAt (23, 530))) << screen.getPixelAt (23, 530).toDisplayString (true);
    EXPECT_TRUE (looksPurple (screen.getPixelAt (953, 530))) << screen.getPixelAt (953, 530).toDisplayString (true);

    // The two menus as they open, for looking at; a click on the picture closes each.
    const auto origin = window.getScreenBounds().getPosition();

    for (auto& menu : { settingsMenu, presetMenu })
    {
        clickOnScreen (origin + menu.button);
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return popupCovers (origin + menu.under); },
                                          3000))
            << menu.name;
        pump (300);
        const auto bounds = window.getScreenBounds();
        saveSnapshot (captureScreen (bounds.withSize (bounds.getWidth() + 240, bounds.getHeight() + 60)), menu.name);
        clickOnScreen (origin + juce::Point<int> (100, 300));
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return ! popupCovers (origin + menu.under); },
                                          3000))
            << menu.name;
    }
}

TEST (HostEditor, OpensAtTheStoredUserInterfaceSize)
{
    // "150 %" stored in the settings file by an earlier instance: the host's
    // window opens at 1.5 times the logical size, the picture scaled alike.
    TemporaryHome home;
    {
        MarivelMarivelAudioProcessor earlier;
        earlier.zoomParameter->setValue (earlier.zoomParameter->convertTo0to1 (7));
    }

    PlayingPlugin playing;
    ASSERT_NE (playing.plugin, nullptr);
    HostedEditorWindow window (playing.plugin->getInstance(), { 20, 20 });
    ASSERT_NE (window.getEditor(), nullptr);
    pump (600);
    EXPECT_EQ (window.getEditor()->getWidth(), 1500);
    EXPECT_EQ (window.getEditor()->getHeight(), 885);

    // What of it the screen shows (the test display may be narrower).
    const auto shown = window.getScreenBounds().getIntersection (juce::Desktop::getInstance().getDisplays().getTotalBounds (false));
    const auto screen = captureScreen (shown);
    ASSERT_GE (screen.getWidth(), 1200);
    saveSnapshot (screen, "host-editor-150");
    EXPECT_EQ (screen.getPixelAt (450, 3), juce::Colour (0xff0e0e0e));
    EXPECT_EQ (screen.getPixelAt (450, 880), juce::Colour (0xff0e0e0e));
    EXPECT_TRUE (looksCyan (screen.getPixelAt (35, 795))) << screen.getPixelAt (35, 795).toDisplayString (true);
    EXPECT_TRUE (looksCyan (screen.getPixelAt (69, 795))) << screen.getPixelAt (69, 795).toDisplayString (true);
    EXPECT_FALSE (looksCyan (screen.getPixelAt (52, 795))) << "the gap between the bars, 1.5 times as far in";

    // The host's scale changes under the open window (moved to another
    // screen): ZOOM times the new scale, the picture drawn at it, and back.
    // Round trips included: the size must not creep by a rounded pixel.
    const struct
    {
        float hostScale;
        int width, height;
    } scales[] = { { 1.25f, 1875, 1107 }, { 1.0f, 1500, 885 }, { 1.25f, 1875, 1107 }, { 1.0f, 1500, 885 } };

    for (auto& s : scales)
    {
        SCOPED_TRACE (s.hostScale);
        window.getEditor()->setScaleFactor (s.hostScale);
        pump (400);
        EXPECT_NEAR (window.getEditor()->getWidth(), s.width, s.hostScale == 1.0f ? 0 : 1);
        EXPECT_NEAR (window.getEditor()->getHeight(), s.height, s.hostScale == 1.0f ? 0 : 1);
        const auto scaled = captureScreen (window.getScreenBounds().getIntersection (juce::Desktop::getInstance().getDisplays().getTotalBounds (false)));
        ASSERT_TRUE (scaled.isValid());
        const auto k = 1.5f * s.hostScale;
        EXPECT_EQ (scaled.getPixelAt (juce::roundToInt (300 * k), juce::roundToInt (2 * k)), juce::Colour (0xff0e0e0e));
        EXPECT_EQ (scaled.getPixelAt (juce::roundToInt (300 * k), juce::roundToInt (38 * k)), juce::Colour (0xff0e0e0e));
        EXPECT_TRUE (looksCyan (scaled.getPixelAt (juce::roundToInt (23 * k), juce::roundToInt (450 * k))));
    }
}

namespace
{
/** Mean difference of the colour channels of two captures over an area. */
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }

    return sum / (3.0 * area.getWidth() * area.getHeight());
}
} // namespace

TEST (HostEditor, APanelOpenWhenTheWindowClosesIsOpenWhenItReopens)
{
    PlayingPlugin playing;
    ASSERT_NE (playing.plugin, nullptr);

    // The picture band without the meter columns: nothing there moves by itself.
    const juce::Rectangle<int> band (80, 60, 840, 460);
    auto window = std::make_unique<HostedEditorWindow> (playing.plugin->getInstance(), juce::Point<int> (20, 20));
    ASSERT_NE (window->getEditor(), nullptr);
    pump (400);
    const auto origin = window->getScreenBounds().getPosition();
    auto capture = [&window]
    { return captureScreen (window->getScreenBounds()); };
    const auto plain = capture();

    auto reopen = [&]
    {
        window.reset();
        pump (100);
        window = std::make_unique<HostedEditorWindow> (playing.plugin->getInstance(), juce::Point<int> (20, 20));
        pump (400);
    };

    // The badge opens the About panel; closed and reopened, the window shows it again.
    clickOnScreen (origin + juce::Point<int> (10, 10));
    pump (300);
    const auto about = capture();
    EXPECT_GT (meanDifference (about, plain, band), 10.0);
    reopen();
    EXPECT_LT (meanDifference (capture(), about, band), 1.0);

    // A click on it closes it, away from any knob.
    clickOnScreen (origin + juce::Point<int> (150, 480));
    pump (300);
    EXPECT_LT (meanDifference (capture(), plain, band), 1.0);

    // The same for the tutorial, from its button.
    clickOnScreen (origin + juce::Point<int> (790, 20));
    pump (300);
    const auto tutorial = capture();
    EXPECT_GT (meanDifference (tutorial, plain, band), 10.0);
    EXPECT_GT (meanDifference (tutorial, about, band), 10.0);
    reopen();
    EXPECT_LT (meanDifference (capture(), tutorial, band), 1.0);
    saveSnapshot (capture(), "host-editor-tutorial-reopened");
}

// Run by tools/asan-editor.sh under AddressSanitizer too.
TEST (HostEditorLifetime, OpenAndCloseTwentyTimesWhileAudioRunsWithAMenuOpen)
{
    PlayingPlugin playing;
    ASSERT_NE (playing.plugin, nullptr);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        auto window = std::make_unique<HostedEditorWindow> (playing.plugin->getInstance(), juce::Point<int> (20, 20));
        ASSERT_NE (window->getEditor(), nullptr);
        pump (250);

        const auto meters = captureScreen (window->getScreenBounds());
        ASSERT_TRUE (meters.isValid());
        EXPECT_TRUE (looksCyan (meters.getPixelAt (23, 530))) << meters.getPixelAt (23, 530).toDisplayString (true);
        EXPECT_TRUE (looksPurple (meters.getPixelAt (953, 530))) << meters.getPixelAt (953, 530).toDisplayString (true);

        // The Settings menu, or the preset menu, open when the window closes.
        const auto origin = window->getScreenBounds().getPosition();
        const auto& menu = round % 2 == 0 ? settingsMenu : presetMenu;
        clickOnScreen (origin + menu.button);
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return popupCovers (origin + menu.under); },
                                          3000));

        window.reset();
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return ! popupCovers (origin + menu.under); },
                                          3000))
            << "the menu goes with the window";
        pump (50);
    }

    EXPECT_GT (playing.blocks.load(), 200);
}
