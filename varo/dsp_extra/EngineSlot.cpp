/*
 * Guards a single engine pointer with an atomic flag, 0 for free and 1 for held. set(), take() and
 * isEmpty() touch the pointer only between a successful tryLock() and unlock(), whose acquire and
 * release order shows one holder's change to the next.
 */
#include "varo/dsp_extra/EngineSlot.h"

namespace juce
{
namespace varo
{

    EngineSlot::~EngineSlot() = default;

    bool EngineSlot::tryLock() const noexcept
    {
        int expected = 0;
        return lock.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void EngineSlot::unlock() const noexcept
    {
        lock.store (0, std::memory_order_release);
    }

    void EngineSlot::set (std::unique_ptr<MultichannelConvolutionEngine> newEngine)
    {
        for (int attempt = 0; ! tryLock(); ++attempt)
            if (attempt >= 20)
                Thread::yield();

        std::swap (engine, newEngine);
        unlock();

        // newEngine now holds the replaced engine, destroyed here, outside the lock.
    }

    std::unique_ptr<MultichannelConvolutionEngine> EngineSlot::take() noexcept
    {
        if (! tryLock())
            return {};

        auto taken = std::move (engine);
        unlock();
        return taken;
    }

    bool EngineSlot::isEmpty() const noexcept
    {
        // A held lock reads as not empty, so false does not promise that a following take()
        // returns an engine.
        if (! tryLock())
            return false;

        const auto empty = engine == nullptr;
        unlock();
        return empty;
    }

} // namespace varo
} // namespace juce
