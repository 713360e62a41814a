#pragma once

#include "plugin/editor/GameControllerSnapshot.h"

#include <memory>

namespace gin
{
/** Reads the controllers of one platform API. Message thread only; poll()
    must not block (a backend rate-limits its own slow calls, such as looking
    for newly plugged devices).
*/
class GameControllerBackend
{
public:
    virtual ~GameControllerBackend() = default;

    /** Overwrites every slot with what it reads now; slots without a
        controller read as not connected.
    */
    virtual void poll (GameControllerSnapshots& slots) = 0;

    /** The Linux joystick API on Linux, XInput on Windows, otherwise a
        backend that never sees a controller.
    */
    static std::unique_ptr<GameControllerBackend> createForThisPlatform();
};
} // namespace gin
