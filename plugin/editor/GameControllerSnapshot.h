#pragma once

#include <array>
#include <cstdint>

namespace gin
{
/** What one controller slot reads at one poll, in the one layout every
    backend maps its device to:

    - axes 0 to 3: left stick x, left stick y, right stick x, right stick y,
      each from -1 to +1 (x: -1 left; y: -1 up);
    - axes 4 and 5: left and right trigger, from 0 (released) to 1;
    - buttons: one bit per button, numbered as below; a D-pad (also one that a
      device reports as a hat axis) is four buttons, never an axis.
*/
struct GameControllerSnapshot
{
    static constexpr int maxControllers = 8;
    static constexpr int numAxes = 6;
    static constexpr int numButtons = 32;

    enum Axis
    {
        leftX = 0,
        leftY,
        rightX,
        rightY,
        leftTrigger,
        rightTrigger
    };

    enum Button
    {
        buttonA = 0,
        buttonB,
        buttonX,
        buttonY,
        leftShoulder,
        rightShoulder,
        back,
        start,
        leftThumb,
        rightThumb,
        dpadUp,
        dpadDown,
        dpadLeft,
        dpadRight,
        guide,
        /** The triggers as buttons, when pulled past half travel. */
        leftTriggerButton,
        rightTriggerButton,
        /** Device buttons without a standard place start here. */
        firstOtherButton
    };

    bool connected = false;
    std::array<float, numAxes> axes {};
    std::uint32_t buttons = 0;

    bool isDown (int button) const noexcept { return ((buttons >> button) & 1u) != 0; }
};

using GameControllerSnapshots = std::array<GameControllerSnapshot, GameControllerSnapshot::maxControllers>;
} // namespace gin
