#pragma once

#include "plugin/editor/GameControllerSnapshot.h"

#include <array>

namespace gin
{
/** Receives what changed between two polls. Every slot has a default that
    does nothing.
*/
class GameControllerListener
{
public:
    virtual ~GameControllerListener() = default;
    virtual void gameControllerConnected (int /*controller*/) {}
    virtual void gameControllerDisconnected (int /*controller*/) {}
    virtual void gameControllerButtonPressed (int /*controller*/, int /*button*/) {}
    virtual void gameControllerButtonReleased (int /*controller*/, int /*button*/) {}
    virtual void gameControllerAxisMoved (int /*controller*/, int /*axis*/, float /*value*/) {}
};

/** Turns successive polls into events, without any device or timer, so the
    rules can be tested on their own:

    - A controller that connects is taken as it is: held buttons, a stick off
      centre or a pulled trigger at that moment report nothing, so plugging a
      pad in moves no control.
    - Each press and each release is reported once, however long a button
      is held.
    - A trigger counts as a button press when it passes pressThreshold and as
      a release when it falls back below releaseThreshold; the gap keeps a
      trigger held near half travel from chattering.
    - Stick values within stickDeadZone of the centre read as exactly 0, and
      the rest of the travel is rescaled so the stick still reaches +-1;
      triggers below triggerDeadZone read as 0. An axis is reported when its
      value has moved by at least minimumStep since the last report, or
      reaches its centre or an end, so sensor noise never moves a control.
    - Disconnection reports nothing but itself.
*/
class GameControllerEventGenerator
{
public:
    static constexpr float stickDeadZone = 0.15f;
    static constexpr float triggerDeadZone = 0.05f;
    static constexpr float minimumStep = 0.01f;
    static constexpr float pressThreshold = 0.5f;
    static constexpr float releaseThreshold = 0.4f;

    void process (const GameControllerSnapshots& polled, GameControllerListener& listener);

    /** A raw axis value as it is reported, after the dead zone. */
    static float shapeAxis (int axis, float raw) noexcept;

private:
    struct Slot
    {
        bool connected = false;
        std::uint32_t buttons = 0;
        std::array<float, GameControllerSnapshot::numAxes> reported {};
    };

    std::array<Slot, GameControllerSnapshot::maxControllers> slots;
};
} // namespace gin
