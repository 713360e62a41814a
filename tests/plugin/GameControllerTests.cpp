#include "plugin/editor/GameControllerEventGenerator.h"
#include "plugin/editor/GameControllerManager.h"
#include "plugin/editor/LinuxJoystickBackend.h"

#include "support/FakeGameControllerBackend.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <linux/joystick.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Snapshot = gin::GameControllerSnapshot;

/** Every event as a line of text, so a table can list what it expects. */
struct Recorder : gin::GameControllerListener
{
    // Kept in order of arrival, so comparing the whole list also checks the order of events within
    // a poll.
    std::vector<juce::String> events;

    void gameControllerConnected (int c) override { events.push_back ("connect " + juce::String (c)); }
    void gameControllerDisconnected (int c) override { events.push_back ("disconnect " + juce::String (c)); }
    void gameControllerButtonPressed (int c, int b) override { events.push_back ("press " + juce::String (c) + " " + juce::String (b)); }
    void gameControllerButtonReleased (int c, int b) override { events.push_back ("release " + juce::String (c) + " " + juce::String (b)); }
    void gameControllerAxisMoved (int c, int a, float v) override
    {
        // Three decimals hide float rounding: 0.45 / 0.85 is written as 0.529.
        events.push_back ("axis " + juce::String (c) + " " + juce::String (a) + " " + juce::String (v, 3));
    }

    // Empties the list as it returns it, so the next check sees only later events.
    std::vector<juce::String> take() { return std::exchange (events, {}); }
};

// A connected controller at rest unless told otherwise. `axes` holds pairs of index and value, and
// the index is not range-checked; `buttons` has one bit per button.
Snapshot pad (std::initializer_list<std::pair<int, float>> axes = {}, std::uint32_t buttons = 0)
{
    Snapshot s;
    s.connected = true;
    s.buttons = buttons;

    for (const auto& [axis, value] : axes)
        s.axes[(size_t) axis] = value;

    return s;
}

/** Feeds one controller's polls to a fresh generator, slot 0. */
std::vector<juce::String> run (std::initializer_list<Snapshot> polls)
{
    // New for each case, so no connection or held button leaks in from the case before.
    gin::GameControllerEventGenerator generator;
    Recorder recorder;

    for (const auto& p : polls)
    {
        // Rebuilt for each poll, so a snapshot is the full state: an axis or button it leaves out
        // is back at rest, and the other slots stay disconnected.
        gin::GameControllerSnapshots slots {};
        slots[0] = p;
        generator.process (slots, recorder);
    }

    return recorder.events;
}

using Events = std::vector<juce::String>;
} // namespace

TEST (GameControllerEvents, FollowTheRulesForSticksButtonsAndTriggers)
{
    const auto lt = (int) Snapshot::leftTrigger;
    const auto rt = (int) Snapshot::rightTrigger;
    const auto a = 1u << Snapshot::buttonA;

    struct Case
    {
        const char* what;
        // The table is brace-initialised in place, which keeps the arrays behind these lists alive
        // as long as the table. A `Case` returned from a function would be left pointing at dead
        // ones.
        std::initializer_list<Snapshot> polls;
        Events expected;
    };

    // The expected stick values follow (v - 0.15) / 0.85, so 0.6 gives 0.529, and the trigger
    // values follow (v - 0.05) / 0.95, so 0.6 gives 0.579. Trigger presses go by the raw travel:
    // 0.51 presses although its reported value is 0.484. Within a poll, button events come before
    // axis events. What is already held at connection becomes the starting point without an event,
    // yet letting go of such a button is still reported, as the last case shows.
    const Case cases[] = {
        { "connecting at rest reports only the connection",
          { pad ({ { 0, 0.03f }, { 1, -0.04f } }), pad ({ { 0, 0.05f }, { 1, -0.02f } }) },
          { "connect 0" } },
        { "a stick held off centre or a pulled trigger at connection moves nothing",
          { pad ({ { 0, 0.7f }, { rt, 0.9f } }, a), pad ({ { 0, 0.7f }, { rt, 0.9f } }, a) },
          { "connect 0" } },
        { "jitter inside the dead zone moves nothing",
          { pad(), pad ({ { 0, 0.1f } }), pad ({ { 0, -0.12f } }), pad ({ { 2, 0.14f } }) },
          { "connect 0" } },
        { "steps smaller than the minimum step are not reported",
          { pad(), pad ({ { 0, 0.6f } }), pad ({ { 0, 0.6004f } }), pad ({ { 0, 0.6f } }) },
          { "connect 0", "axis 0 0 0.529" } },
        { "the ends and the centre are reached exactly",
          { pad(), pad ({ { 0, 1.0f }, { 1, -1.0f } }), pad ({ { 0, 0.995f }, { 1, -1.0f } }), pad ({ { 0, 0.98f } }), pad() },
          { "connect 0", "axis 0 0 1.000", "axis 0 1 -1.000", "axis 0 0 0.976", "axis 0 1 0.000", "axis 0 0 0.000" } },
        { "a held button is pressed and released once",
          { pad(), pad ({}, a), pad ({}, a), pad ({}, a), pad(), pad() },
          { "connect 0", "press 0 0", "release 0 0" } },
        { "a trigger past half travel is one press, with hysteresis",
          { pad(), pad ({ { lt, 0.6f } }), pad ({ { lt, 0.45f } }), pad ({ { lt, 0.6f } }), pad ({ { lt, 0.3f } }) },
          { "connect 0",
            "press 0 15",
            "axis 0 4 0.579",
            "axis 0 4 0.421",
            "axis 0 4 0.579",
            "release 0 15",
            "axis 0 4 0.263" } },
        { "a trigger chattering at half travel presses once",
          { pad(), pad ({ { rt, 0.51f } }), pad ({ { rt, 0.49f } }), pad ({ { rt, 0.51f } }), pad ({ { rt, 0.49f } }) },
          { "connect 0", "press 0 16", "axis 0 5 0.484", "axis 0 5 0.463", "axis 0 5 0.484", "axis 0 5 0.463" } },
        { "non-finite values read as the centre",
          { pad(), pad ({ { 3, std::numeric_limits<float>::quiet_NaN() } }), pad ({ { 3, std::numeric_limits<float>::infinity() } }) },
          { "connect 0" } },
        { "a disconnection reports only itself, a reconnection starts afresh",
          { pad ({}, a), pad ({ { 0, 0.8f } }, a), Snapshot {}, pad ({ { 0, 0.8f } }, a), pad ({ { 0, 0.8f } }) },
          { "connect 0", "axis 0 0 0.765", "disconnect 0", "connect 0", "release 0 0" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (run (c.polls), c.expected) << c.what;
}

TEST (GameControllerEvents, KeepEachSlotApart)
{
    gin::GameControllerEventGenerator generator;
    Recorder recorder;
    gin::GameControllerSnapshots slots {};
    // Filled in reverse to show that events follow the slot number, not the order of assignment.
    slots[7] = pad();
    slots[2] = pad();
    generator.process (slots, recorder);
    EXPECT_EQ (recorder.take(), (Events { "connect 2", "connect 7" }));

    // Both slots stay connected, so only the changes may appear, again with slot 2 first although
    // slot 7 is changed first.
    slots[7].axes[Snapshot::leftY] = 1.0f;
    slots[2].buttons = 1u << Snapshot::dpadDown;
    generator.process (slots, recorder);
    EXPECT_EQ (recorder.take(), (Events { "press 2 11", "axis 7 1 1.000" }));
}

TEST (GameControllerManager, PollsItsBackendOnTheMessageThreadAndStopsWhenDestroyed)
{
    // Shared with the fake backend, which the manager owns. The test can thus change the input
    // while the manager runs and still read the poll count after both are gone.
    auto state = std::make_shared<FakeGameControllerBackend::State>();
    Recorder recorder;

    {
        gin::GameControllerManager manager (std::make_unique<FakeGameControllerBackend> (state));
        // Added before the message loop runs, otherwise the first poll could report the connection
        // to nobody.
        manager.addListener (&recorder);
        state->slots[0] = pad();
        // Three polls of an unchanged controller must still give a single connect event.
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return state->polls >= 3; }));
        EXPECT_EQ (recorder.take(), (Events { "connect 0" }));

        state->slots[0].buttons = 1u << Snapshot::start;
        // Polling by hand delivers the event before the call returns, so there is no need to run
        // the message loop again.
        manager.poll();
        EXPECT_EQ (recorder.take(), (Events { "press 0 7" }));
    }

    // Read only after the closing brace has destroyed the manager; a poll from then on would raise
    // the count.
    const auto pollsAtDestruction = state->polls;
    // The condition is never met, so the loop runs for its full limit and gives a leftover timer
    // the chance to fire.
    runMessageLoopUntil ([]
                         { return false; },
                         100);
    EXPECT_EQ (state->polls, pollsAtDestruction);
}

TEST (GameControllerManager, AListenerMayRemoveAnotherFromInsideACallback)
{
    auto state = std::make_shared<FakeGameControllerBackend::State>();
    gin::GameControllerManager manager (std::make_unique<FakeGameControllerBackend> (state));

    Recorder second;

    struct Remover : gin::GameControllerListener
    {
        gin::GameControllerManager* manager = nullptr;
        gin::GameControllerListener* other = nullptr;
        int calls = 0;

        // Removes the other listener and then itself while the manager is still going through its
        // list, the case in which a plain loop would call a removed listener or skip one.
        void gameControllerConnected (int) override
        {
            ++calls;
            manager->removeListener (other);
            manager->removeListener (this);
        }
    } remover;

    remover.manager = &manager;
    remover.other = &second;
    // Listeners are called last-added first: the remover acts before the
    // other one is reached.
    manager.addListener (&second);
    manager.addListener (&remover);

    state->slots[0] = pad();
    manager.poll();
    // A second connection shows that both removals last beyond the callback: `calls` stays at 1
    // and `second` hears nothing.
    state->slots[1] = pad();
    manager.poll();

    EXPECT_EQ (remover.calls, 1);
    EXPECT_TRUE (second.events.empty());
}

namespace
{
/** A joystick "device" as the driver would fill it: a file of js_event records. */
struct FakeDeviceFolder
{
    // Only a unique path at first; the constructor turns it into a folder.
    juce::File folder = juce::File::createTempFile ("joysticks");

    FakeDeviceFolder() { folder.createDirectory(); }
    ~FakeDeviceFolder() { folder.deleteRecursively(); }

    void append (int index, std::initializer_list<js_event> events)
    {
        // `FileOutputStream` starts at the end of an existing file, so later calls add records
        // after those already read. The stream closes when the function returns, which puts the
        // records on disk before the next poll.
        juce::FileOutputStream out (folder.getChildFile ("js" + juce::String (index)));
        // A fatal assertion leaves only this function; the calling test carries on.
        ASSERT_TRUE (out.openedOk());

        for (const auto& e : events)
            out.write (&e, sizeof (e));
    }
};

// Fields go in the order of `js_event`: time, value, type, number. `init` adds the flag the driver
// sets on the records that describe a device's state when it is opened.
js_event axis (int number, int value, bool init = false)
{
    return { 0, (__s16) value, (__u8) (JS_EVENT_AXIS | (init ? JS_EVENT_INIT : 0)), (__u8) number };
}

js_event button (int number, int value, bool init = false)
{
    return { 0, (__s16) value, (__u8) (JS_EVENT_BUTTON | (init ? JS_EVENT_INIT : 0)), (__u8) number };
}
} // namespace

TEST (LinuxJoystickBackend, ReadsDeviceEventsIntoTheCommonLayout)
{
    FakeDeviceFolder devices;
    // The usual gamepad driver's order: x, y, z (left trigger), rx, ry, rz
    // (right trigger), hat x, hat y; buttons a, b, x, y, tl, tr, select, start.
    devices.append (0, { axis (0, 0, true), axis (1, 0, true), axis (2, -32767, true), axis (3, 0, true), axis (4, 0, true), axis (5, -32767, true), button (0, 0, true) });

    gin::LinuxJoystickBackend backend (devices.folder, 0);
    gin::GameControllerSnapshots slots {};
    backend.poll (slots);

    ASSERT_TRUE (slots[0].connected);
    EXPECT_FALSE (slots[1].connected);
    EXPECT_EQ (slots[0].buttons, 0u);
    // Triggers rest at the bottom of the raw range, so -32767 has to become 0 and 32767 become 1,
    // while sticks map the same range to -1 to 1.
    EXPECT_FLOAT_EQ (slots[0].axes[Snapshot::leftTrigger], 0.0f);
    EXPECT_FLOAT_EQ (slots[0].axes[Snapshot::rightTrigger], 0.0f);

    // The hat arrives as axes 6 and 7 but must come out as buttons: negative x is left, positive y
    // is down.
    devices.append (0, { button (0, 1), button (7, 1), axis (0, 32767), axis (1, -32767), axis (3, -16384), axis (4, 8192), axis (2, 32767), axis (6, -32767), axis (7, 32767) });
    backend.poll (slots);

    const auto& s = slots[0];
    EXPECT_TRUE (s.isDown (Snapshot::buttonA));
    EXPECT_TRUE (s.isDown (Snapshot::start));
    EXPECT_TRUE (s.isDown (Snapshot::dpadLeft));
    EXPECT_TRUE (s.isDown (Snapshot::dpadDown));
    EXPECT_FALSE (s.isDown (Snapshot::dpadRight));
    EXPECT_FLOAT_EQ (s.axes[Snapshot::leftX], 1.0f);
    EXPECT_FLOAT_EQ (s.axes[Snapshot::leftY], -1.0f);
    // -16384 / 32767 is -0.500015 and 8192 / 32767 is 0.250008, hence the tolerance.
    EXPECT_NEAR (s.axes[Snapshot::rightX], -0.5f, 1.0e-4f);
    EXPECT_NEAR (s.axes[Snapshot::rightY], 0.25f, 1.0e-4f);
    EXPECT_FLOAT_EQ (s.axes[Snapshot::leftTrigger], 1.0f);

    devices.append (0, { button (0, 0), axis (6, 0) });
    backend.poll (slots);
    EXPECT_FALSE (slots[0].isDown (Snapshot::buttonA));
    EXPECT_FALSE (slots[0].isDown (Snapshot::dpadLeft));
    // No record mentioned this button since its press, so it has to stay down: records are
    // changes, not full states.
    EXPECT_TRUE (slots[0].isDown (Snapshot::start));
}

TEST (LinuxJoystickBackend, FindsADevicePluggedInLater)
{
    FakeDeviceFolder devices;
    gin::LinuxJoystickBackend backend (devices.folder, 0);
    gin::GameControllerSnapshots slots {};

    backend.poll (slots);

    for (const auto& s : slots)
        EXPECT_FALSE (s.connected);

    // The number in the file name picks the slot, so `js5` fills slot 5 although it is the only
    // device.
    devices.append (5, { axis (0, 0, true) });
    backend.poll (slots);
    EXPECT_TRUE (slots[5].connected);
}
