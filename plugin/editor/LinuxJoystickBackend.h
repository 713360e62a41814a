#pragma once

#include "plugin/editor/GameControllerBackend.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace gin
{
/** Game controllers through the Linux joystick API: the device files js0 to
    js7 of a folder (/dev/input), read without blocking. Slot i is jsi.

    The driver's axis and button maps (JSIOCGAXMAP, JSIOCGBTNMAP) place each
    axis and button in the common layout of GameControllerSnapshot: sticks
    (ABS_X/Y, ABS_RX/RY), triggers (ABS_Z/RZ or ABS_BRAKE/GAS, from -1..+1 to
    0..1), hats as D-pad buttons, the standard gamepad buttons in their
    places and any other button from firstOtherButton on. A file whose maps
    can't be read (not a joystick device) is taken to have the usual
    gamepad driver's layout.

    A missing device is looked for again at most every rescanIntervalMs, so
    an idle poll costs no system calls beyond one read per open device.
    Message thread only; Linux only (elsewhere it sees no controller).
*/
class LinuxJoystickBackend : public GameControllerBackend
{
public:
    explicit LinuxJoystickBackend (juce::File deviceFolder = juce::File ("/dev/input"), int rescanIntervalMs = 1000);
    ~LinuxJoystickBackend() override;

    void poll (GameControllerSnapshots& slots) override;

private:
    struct Device
    {
        int fd = -1;
        std::array<std::uint8_t, 64> axisCodes {};
        std::array<std::uint16_t, 64> buttonCodes {};
        int numAxes = 0;
        int numButtons = 0;
        GameControllerSnapshot state;
    };

    void open (int slot);
    void close (int slot);
    void readEvents (int slot);
    void apply (Device& device, int type, int number, int value);

    juce::File folder;
    int rescanInterval;
    std::array<Device, GameControllerSnapshot::maxControllers> devices;
    std::array<juce::uint32, GameControllerSnapshot::maxControllers> lastAttempt {};
    std::array<bool, GameControllerSnapshot::maxControllers> attempted {};

    JUCE_DECLARE_NON_COPYABLE (LinuxJoystickBackend)
};
} // namespace gin
