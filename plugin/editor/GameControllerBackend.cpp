/*
 * Chooses at compile time which controller backend the caller receives and owns, with a fallback
 * that reports no controllers.
 */
#include "plugin/editor/GameControllerBackend.h"

#include "plugin/editor/LinuxJoystickBackend.h"
#include "plugin/editor/XInputBackend.h"

namespace gin
{
namespace
{
    struct NoControllers : GameControllerBackend
    {
        void poll (GameControllerSnapshots& slots) override
        {
            // Resets the slots on every poll, so nothing the caller left in them survives.
            for (auto& slot : slots)
                slot = {};
        }
    };
} // namespace

std::unique_ptr<GameControllerBackend> GameControllerBackend::createForThisPlatform()
{
#if JUCE_LINUX
    return std::make_unique<LinuxJoystickBackend>();
#elif JUCE_WINDOWS
    return std::make_unique<XInputBackend>();
#else
    return std::make_unique<NoControllers>();
#endif
}
} // namespace gin
