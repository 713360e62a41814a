/*
 * Turns polled controller snapshots into listener events by comparing each one with the state kept
 * per slot. process first settles connection changes, then buttons, then axes. Triggers take part
 * twice, as buttons through buttonsWithTriggers and as axes through shapeAxis.
 */
#include "plugin/editor/GameControllerEventGenerator.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace gin
{
namespace
{
    bool isTrigger (int axis) noexcept
    {
        return axis == GameControllerSnapshot::leftTrigger || axis == GameControllerSnapshot::rightTrigger;
    }

    int triggerButton (int axis) noexcept
    {
        return axis == GameControllerSnapshot::leftTrigger ? GameControllerSnapshot::leftTriggerButton
                                                           : GameControllerSnapshot::rightTriggerButton;
    }

    std::uint32_t bit (int button) noexcept { return 1u << button; }

    /** The polled buttons with the triggers folded in, given which trigger
        buttons were held before (the hysteresis needs the previous state).
    */
    std::uint32_t buttonsWithTriggers (const GameControllerSnapshot& polled, std::uint32_t before) noexcept
    {
        auto buttons = polled.buttons & ~(bit (GameControllerSnapshot::leftTriggerButton) | bit (GameControllerSnapshot::rightTriggerButton));

        for (const auto axis : { (int) GameControllerSnapshot::leftTrigger, (int) GameControllerSnapshot::rightTrigger })
        {
            const auto button = triggerButton (axis);
            const auto value = polled.axes[(size_t) axis];
            const auto wasDown = (before & bit (button)) != 0;

            // Between the two thresholds a trigger keeps its previous state, so a value hovering
            // there causes no stream of presses and releases. A button bit set by the backend
            // counts as down whatever the axis says.
            if (value > GameControllerEventGenerator::pressThreshold
                || (wasDown && value >= GameControllerEventGenerator::releaseThreshold)
                || polled.isDown (button))
                buttons |= bit (button);
        }

        return buttons;
    }
} // namespace

float GameControllerEventGenerator::shapeAxis (int axis, float raw) noexcept
{
    // NaN fails every comparison, so jlimit would let it through; infinities also read as rest.
    if (! std::isfinite (raw))
        return 0.0f;

    if (isTrigger (axis))
    {
        const auto v = juce::jlimit (0.0f, 1.0f, raw);
        return v < triggerDeadZone ? 0.0f : (v - triggerDeadZone) / (1.0f - triggerDeadZone);
    }

    const auto v = juce::jlimit (-1.0f, 1.0f, raw);
    const auto magnitude = std::abs (v);

    if (magnitude < stickDeadZone)
        return 0.0f;

    // Rescales what lies beyond the dead zone, so output starts at 0 without a jump and still
    // reaches 1. With a dead zone of 0.2, for example, -0.6 would give -(0.4 / 0.8) = -0.5.
    return std::copysign ((magnitude - stickDeadZone) / (1.0f - stickDeadZone), v);
}

void GameControllerEventGenerator::process (const GameControllerSnapshots& polled, GameControllerListener& listener)
{
    for (int index = 0; index < (int) slots.size(); ++index)
    {
        auto& slot = slots[(size_t) index];
        const auto& now = polled[(size_t) index];

        if (! now.connected)
        {
            if (slot.connected)
            {
                // Held buttons get no release events, so a listener has to drop them itself on
                // disconnection.
                slot = {};
                listener.gameControllerDisconnected (index);
            }

            continue;
        }

        if (! slot.connected)
        {
            // The first snapshot becomes the baseline without button or axis events: a button
            // already held when connecting is reported only on its release.
            slot.connected = true;
            slot.buttons = buttonsWithTriggers (now, 0);

            for (int axis = 0; axis < GameControllerSnapshot::numAxes; ++axis)
                slot.reported[(size_t) axis] = shapeAxis (axis, now.axes[(size_t) axis]);

            listener.gameControllerConnected (index);
            continue;
        }

        const auto buttons = buttonsWithTriggers (now, slot.buttons);
        // A set bit marks a change: from 0101 to 0110 the result is 0011, so button 0 was released
        // and button 1 pressed.
        const auto changed = buttons ^ slot.buttons;
        slot.buttons = buttons;

        for (int button = 0; button < GameControllerSnapshot::numButtons; ++button)
        {
            if ((changed & bit (button)) == 0)
                continue;

            if ((buttons & bit (button)) != 0)
                listener.gameControllerButtonPressed (index, button);
            else
                listener.gameControllerButtonReleased (index, button);
        }

        for (int axis = 0; axis < GameControllerSnapshot::numAxes; ++axis)
        {
            const auto value = shapeAxis (axis, now.axes[(size_t) axis]);
            auto& last = slot.reported[(size_t) axis];

            if (value == last)
                continue;

            // Rest and full deflection skip the minimum step; otherwise a stick let go from a
            // small value could stay reported as slightly off centre.
            const auto atRestOrEnd = value == 0.0f || std::abs (value) == 1.0f;

            if (atRestOrEnd || std::abs (value - last) >= minimumStep)
            {
                // Updated only when reported, so slow movement adds up against the old value until
                // it reaches the minimum step.
                last = value;
                listener.gameControllerAxisMoved (index, axis, value);
            }
        }
    }
}
} // namespace gin
