/*
 * Reads gamepads through an XInputGetState pointer that the constructor looks up and that stays
 * valid while the library handle is held. On Windows poll() overwrites each slot with a fresh
 * reading or a default snapshot, so old axes and buttons do not linger. Between polls, connected,
 * attempted and lastAttempt decide which pads are asked again. In builds without Windows, poll()
 * only resets the slots.
 */
#include "plugin/editor/XInputBackend.h"

#if JUCE_WINDOWS
    #include <windows.h>
    #include <xinput.h>
#endif

namespace gin
{
#if JUCE_WINDOWS
namespace
{
    using Snapshot = GameControllerSnapshot;

    struct ButtonBit
    {
        WORD mask;
        // A bit index, not a mask: poll() shifts 1u left by it.
        int button;
    };

    constexpr ButtonBit buttonBits[] = {
        { XINPUT_GAMEPAD_A, Snapshot::buttonA },
        { XINPUT_GAMEPAD_B, Snapshot::buttonB },
        { XINPUT_GAMEPAD_X, Snapshot::buttonX },
        { XINPUT_GAMEPAD_Y, Snapshot::buttonY },
        { XINPUT_GAMEPAD_LEFT_SHOULDER, Snapshot::leftShoulder },
        { XINPUT_GAMEPAD_RIGHT_SHOULDER, Snapshot::rightShoulder },
        { XINPUT_GAMEPAD_BACK, Snapshot::back },
        { XINPUT_GAMEPAD_START, Snapshot::start },
        { XINPUT_GAMEPAD_LEFT_THUMB, Snapshot::leftThumb },
        { XINPUT_GAMEPAD_RIGHT_THUMB, Snapshot::rightThumb },
        { XINPUT_GAMEPAD_DPAD_UP, Snapshot::dpadUp },
        { XINPUT_GAMEPAD_DPAD_DOWN, Snapshot::dpadDown },
        { XINPUT_GAMEPAD_DPAD_LEFT, Snapshot::dpadLeft },
        { XINPUT_GAMEPAD_DPAD_RIGHT, Snapshot::dpadRight },
    };

    using GetStateFunction = DWORD (WINAPI*) (DWORD, XINPUT_STATE*);

    // SHORT reaches -32768, which divided by 32767 gives about -1.00003, so the limit brings it
    // back to -1.
    float stick (SHORT value) { return juce::jlimit (-1.0f, 1.0f, (float) value / 32767.0f); }
} // namespace

// A negative interval becomes 0, because poll() casts it to unsigned, where -1 would mean a wait
// of about 49 days.
XInputBackend::XInputBackend (int rescanIntervalMs)
    : rescanInterval (juce::jmax (0, rescanIntervalMs))
{
    for (const auto* name : { "xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll" })
    {
        if (auto* module = ::LoadLibraryA (name))
        {
            if (auto* function = ::GetProcAddress (module, "XInputGetState"))
            {
                library = module;
                getState = reinterpret_cast<void*> (function);
                break;
            }

            ::FreeLibrary (module);
        }
    }
}

XInputBackend::~XInputBackend()
{
    if (library != nullptr)
        ::FreeLibrary ((HMODULE) library);
}

void XInputBackend::poll (GameControllerSnapshots& slots)
{
    const auto now = juce::Time::getMillisecondCounter();

    for (int slot = 0; slot < (int) slots.size(); ++slot)
    {
        auto& out = slots[(size_t) slot];

        if (getState == nullptr || slot >= (int) connected.size())
        {
            out = {};
            continue;
        }

        const auto i = (size_t) slot;

        // The unsigned difference stays right when the millisecond counter wraps. With an interval
        // of 1000 and a last attempt at 5000, a poll at 5600 skips the slot and one at 6000 asks.
        // attempted lets the first poll through, since lastAttempt starts at 0 and could look
        // recent just after boot.
        if (! connected[i] && attempted[i] && now - lastAttempt[i] < (juce::uint32) rescanInterval)
        {
            out = {};
            continue;
        }

        attempted[i] = true;
        lastAttempt[i] = now;

        XINPUT_STATE state {};
        connected[i] = reinterpret_cast<GetStateFunction> (getState) ((DWORD) slot, &state) == ERROR_SUCCESS;
        out = {};

        if (! connected[i])
            continue;

        const auto& pad = state.Gamepad;
        out.connected = true;
        out.axes[Snapshot::leftX] = stick (pad.sThumbLX);
        // XInput reports up as positive, hence the change of sign.
        out.axes[Snapshot::leftY] = -stick (pad.sThumbLY);
        out.axes[Snapshot::rightX] = stick (pad.sThumbRX);
        out.axes[Snapshot::rightY] = -stick (pad.sThumbRY);
        out.axes[Snapshot::leftTrigger] = (float) pad.bLeftTrigger / 255.0f;
        out.axes[Snapshot::rightTrigger] = (float) pad.bRightTrigger / 255.0f;

        for (const auto& b : buttonBits)
            if ((pad.wButtons & b.mask) != 0)
                out.buttons |= 1u << b.button;
    }
}
#else
XInputBackend::XInputBackend (int rescanIntervalMs) : rescanInterval (rescanIntervalMs)
{
}
XInputBackend::~XInputBackend() = default;

void XInputBackend::poll (GameControllerSnapshots& slots)
{
    for (auto& slot : slots)
        slot = {};
}
#endif
} // namespace gin
