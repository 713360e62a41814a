#pragma once

#include "varo/dsp_extra/MultichannelConvolutionEngine.h"

#include <atomic>
#include <memory>

namespace juce
{
namespace varo
{

    /** Hands a newly built engine from the thread that built it to the audio
    thread: a one-engine slot guarded by a spin lock (an int used with
    compare-exchange).

    set() spins for the lock (20 quick attempts, then yielding between them)
    and replaces the held engine; the replaced one is destroyed after the lock
    is released, so a take() never fails for the length of a destruction.
    take() makes a single attempt: it never waits, and while set() holds the
    lock it returns nothing and leaves the engine for the next take().

    Threads: set() off the audio thread (it may destroy an engine); take() is
    wait-free and meant for the audio thread.
*/
    class EngineSlot
    {
    public:
        EngineSlot() = default;
        ~EngineSlot();

        void set (std::unique_ptr<MultichannelConvolutionEngine> engine);
        std::unique_ptr<MultichannelConvolutionEngine> take() noexcept;

        /** Whether an engine waits in the slot (a snapshot: it may be taken at once). */
        bool isEmpty() const noexcept;

    private:
        bool tryLock() const noexcept;
        void unlock() const noexcept;

        mutable std::atomic<int> lock { 0 };
        std::unique_ptr<MultichannelConvolutionEngine> engine;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineSlot)
    };

} // namespace varo
} // namespace juce
