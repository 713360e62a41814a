#pragma once

#include "plugin/editor/GameControllerBackend.h"

#include <juce_core/juce_core.h>

#include <array>

namespace gin
{
/** Game controllers through XInput on Windows: slots 0 to 3 (XInput's own
    limit), slots 4 to 7 never connect.

    The XInput library is loaded at run time (the newest of the system's
    xinput1_4, xinput1_3 and xinput9_1_0), so the plug-in starts on a system
    without it and links nothing extra. Asking for a slot with no pad is
    slow in XInput, so an empty slot is asked again only every
    rescanIntervalMs. Sticks are mapped to -1..+1 with y pointing down,
    triggers to 0..1, the D-pad to buttons. Message thread only; Windows only
    (elsewhere it sees no controller).
*/
class XInputBackend : public GameControllerBackend
{
public:
    explicit XInputBackend (int rescanIntervalMs = 1000);
    ~XInputBackend() override;

    void poll (GameControllerSnapshots& slots) override;

    /** True when an XInput library was found. */
    bool isAvailable() const noexcept { return getState != nullptr; }

private:
    void* library = nullptr;
    void* getState = nullptr;
    int rescanInterval;
    std::array<bool, 4> connected {};
    std::array<juce::uint32, 4> lastAttempt {};
    std::array<bool, 4> attempted {};

    JUCE_DECLARE_NON_COPYABLE (XInputBackend)
};
} // namespace gin
