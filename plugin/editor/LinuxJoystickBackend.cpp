/*
 * Reads joystick device files and turns their event streams into controller snapshots. For each
 * slot, poll opens a missing device when a retry is due, drains its pending events into the state
 * kept in Device, and copies that state out, so a slot without new events repeats its last
 * reading. The slot owns its file descriptor, and a negative one means closed. Outside Linux the
 * same class compiles to a backend that reports no controllers.
 */
#include "plugin/editor/LinuxJoystickBackend.h"

#if JUCE_LINUX
    #include <cerrno>
    #include <fcntl.h>
    #include <linux/input-event-codes.h>
    #include <linux/joystick.h>
    #include <sys/ioctl.h>
    #include <unistd.h>
#endif

namespace gin
{
#if JUCE_LINUX
namespace
{
    using Snapshot = GameControllerSnapshot;

    // The usual gamepad driver's order, for files whose maps can't be asked.
    constexpr std::uint8_t defaultAxes[] = { ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y };
    constexpr std::uint16_t defaultButtons[] = { BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR };

    // Codes without a place of their own go to firstOtherButton (17) plus the driver's button
    // number: number 5 gives bit 22. The cap at 31 keeps the shift in setButton within 32 bits, so
    // numbers from 14 up share the last bit.
    int buttonFor (std::uint16_t code, int number)
    {
        switch (code)
        {
            case BTN_SOUTH:
                return Snapshot::buttonA;
            case BTN_EAST:
                return Snapshot::buttonB;
            case BTN_NORTH:
                return Snapshot::buttonX;
            case BTN_WEST:
                return Snapshot::buttonY;
            case BTN_TL:
                return Snapshot::leftShoulder;
            case BTN_TR:
                return Snapshot::rightShoulder;
            case BTN_TL2:
                return Snapshot::leftTriggerButton;
            case BTN_TR2:
                return Snapshot::rightTriggerButton;
            case BTN_SELECT:
                return Snapshot::back;
            case BTN_START:
                return Snapshot::start;
            case BTN_MODE:
                return Snapshot::guide;
            case BTN_THUMBL:
                return Snapshot::leftThumb;
            case BTN_THUMBR:
                return Snapshot::rightThumb;
            case BTN_DPAD_UP:
                return Snapshot::dpadUp;
            case BTN_DPAD_DOWN:
                return Snapshot::dpadDown;
            case BTN_DPAD_LEFT:
                return Snapshot::dpadLeft;
            case BTN_DPAD_RIGHT:
                return Snapshot::dpadRight;
            default:
                return juce::jmin ((int) Snapshot::firstOtherButton + number, Snapshot::numButtons - 1);
        }
    }

    void setButton (Snapshot& state, int button, bool down)
    {
        const auto mask = 1u << button;
        state.buttons = down ? (state.buttons | mask) : (state.buttons & ~mask);
    }
} // namespace

// A negative interval becomes 0, since poll casts it to unsigned, where it would turn into a wait
// of weeks.
LinuxJoystickBackend::LinuxJoystickBackend (juce::File deviceFolder, int rescanIntervalMs)
    : folder (std::move (deviceFolder)), rescanInterval (juce::jmax (0, rescanIntervalMs))
{
}

LinuxJoystickBackend::~LinuxJoystickBackend()
{
    for (int slot = 0; slot < (int) devices.size(); ++slot)
        close (slot);
}

void LinuxJoystickBackend::poll (GameControllerSnapshots& slots)
{
    const auto now = juce::Time::getMillisecondCounter();

    for (int slot = 0; slot < (int) devices.size(); ++slot)
    {
        auto& device = devices[(size_t) slot];

        // The unsigned difference stays right when the millisecond counter wraps: a last attempt
        // at 4294967000 and a now of 204 are 500 ms apart. The attempted flag lets the first poll
        // open at once, whatever the counter reads.
        if (device.fd < 0 && (! attempted[(size_t) slot] || now - lastAttempt[(size_t) slot] >= (juce::uint32) rescanInterval))
        {
            attempted[(size_t) slot] = true;
            lastAttempt[(size_t) slot] = now;
            open (slot);
        }

        if (device.fd >= 0)
            readEvents (slot);

        // Copied after reading, so a device that readEvents has just closed already shows as
        // disconnected in this poll.
        slots[(size_t) slot] = device.state;
    }
}

void LinuxJoystickBackend::open (int slot)
{
    const auto path = folder.getChildFile ("js" + juce::String (slot)).getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return;

    auto& device = devices[(size_t) slot];
    // Clears buttons and axes left from an earlier device. This also resets fd to -1, so the new
    // descriptor is stored afterwards.
    device = {};
    device.fd = fd;

    std::uint8_t axes = 0, buttons = 0;
    std::uint8_t axisMap[ABS_CNT] {};
    std::uint16_t buttonMap[KEY_MAX - BTN_MISC + 1] {};

    // The map requests return the number of bytes copied on success, not 0, hence the different
    // comparisons.
    if (::ioctl (fd, JSIOCGAXES, &axes) == 0 && ::ioctl (fd, JSIOCGBUTTONS, &buttons) == 0
        && ::ioctl (fd, JSIOCGAXMAP, axisMap) >= 0 && ::ioctl (fd, JSIOCGBTNMAP, buttonMap) >= 0)
    {
        // The driver's counts are capped at the 64 codes a Device can hold; apply ignores events
        // numbered beyond them.
        device.numAxes = juce::jmin ((int) axes, (int) device.axisCodes.size());
        device.numButtons = juce::jmin ((int) buttons, (int) device.buttonCodes.size());

        for (int i = 0; i < device.numAxes; ++i)
            device.axisCodes[(size_t) i] = axisMap[i];

        for (int i = 0; i < device.numButtons; ++i)
            device.buttonCodes[(size_t) i] = buttonMap[i];
    }
    else
    {
        device.numAxes = (int) std::size (defaultAxes);
        device.numButtons = (int) std::size (defaultButtons);
        std::copy (std::begin (defaultAxes), std::end (defaultAxes), device.axisCodes.begin());
        std::copy (std::begin (defaultButtons), std::end (defaultButtons), device.buttonCodes.begin());
    }

    device.state.connected = true;
}

// Resetting the whole Device marks the slot as closed and disconnected, so a second call does
// nothing and poll will try to open it again.
void LinuxJoystickBackend::close (int slot)
{
    auto& device = devices[(size_t) slot];

    if (device.fd >= 0)
        ::close (device.fd);

    device = {};
}

void LinuxJoystickBackend::readEvents (int slot)
{
    auto& device = devices[(size_t) slot];
    js_event events[64];

    // Reads batches of 64 events of 8 bytes each. A full 512 bytes may mean more are waiting, so
    // it reads again; 80 bytes are 10 events and end the loop.
    for (;;)
    {
        const auto got = ::read (device.fd, events, sizeof (events));

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            // Unplugged: the driver answers ENODEV from then on.
            if (errno != EAGAIN)
                close (slot);

            return;
        }

        const auto count = (size_t) got / sizeof (js_event);

        // After opening, the driver sends the current position of each control with JS_EVENT_INIT
        // set. Dropping that bit lets these events set the starting state like ordinary ones.
        for (size_t i = 0; i < count; ++i)
            apply (device, events[i].type & ~JS_EVENT_INIT, events[i].number, events[i].value);

        if ((size_t) got < sizeof (events))
            return;
    }
}

void LinuxJoystickBackend::apply (Device& device, int type, int number, int value)
{
    auto& state = device.state;
    // The raw range is uneven: -32768 / 32767 falls just below -1 and is clamped.
    const auto v = juce::jlimit (-1.0f, 1.0f, (float) value / 32767.0f);

    if (type == JS_EVENT_BUTTON)
    {
        if (number < device.numButtons)
            setButton (state, buttonFor (device.buttonCodes[(size_t) number], number), value != 0);

        return;
    }

    if (type != JS_EVENT_AXIS || number >= device.numAxes)
        return;

    switch (device.axisCodes[(size_t) number])
    {
        case ABS_X:
            state.axes[Snapshot::leftX] = v;
            break;
        case ABS_Y:
            state.axes[Snapshot::leftY] = v;
            break;
        case ABS_RX:
            state.axes[Snapshot::rightX] = v;
            break;
        case ABS_RY:
            state.axes[Snapshot::rightY] = v;
            break;
        case ABS_Z:
        case ABS_BRAKE:
            // Triggers rest at the low end of the raw range: -32767 becomes 0, 0 becomes 0.5 and
            // 32767 becomes 1.
            state.axes[Snapshot::leftTrigger] = (v + 1.0f) * 0.5f;
            break;
        case ABS_RZ:
        case ABS_GAS:
            state.axes[Snapshot::rightTrigger] = (v + 1.0f) * 0.5f;
            break;
        case ABS_HAT0X:
            // Both directions are written for each hat event, so a return to 0 releases whichever
            // was held.
            setButton (state, Snapshot::dpadLeft, value < 0);
            setButton (state, Snapshot::dpadRight, value > 0);
            break;
        case ABS_HAT0Y:
            setButton (state, Snapshot::dpadUp, value < 0);
            setButton (state, Snapshot::dpadDown, value > 0);
            break;
        default:
            break;
    }
}
#else
LinuxJoystickBackend::LinuxJoystickBackend (juce::File deviceFolder, int rescanIntervalMs)
    : folder (std::move (deviceFolder)), rescanInterval (rescanIntervalMs)
{
}

LinuxJoystickBackend::~LinuxJoystickBackend() = default;

// Default snapshots have connected set to false, so each slot reads as empty.
void LinuxJoystickBackend::poll (GameControllerSnapshots& slots)
{
    for (auto& slot : slots)
        slot = {};
}

void LinuxJoystickBackend::open (int) {}
void LinuxJoystickBackend::close (int) {}
void LinuxJoystickBackend::readEvents (int) {}
void LinuxJoystickBackend::apply (Device&, int, int, int) {}
#endif
} // namespace gin
