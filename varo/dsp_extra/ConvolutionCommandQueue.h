#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace juce
{
namespace varo
{

    /** A thread that runs commands posted to it through a lock-free FIFO: the
    convolution front end's loads, and the destruction of engines the audio
    thread is done with.

    Commands are fixed-size functions (no allocation to post one). The FIFO has
    one consumer at a time (whoever holds getLock(): the worker, or a prepare
    that runs the queue itself) and producers serialised by a spin lock:
    push() and emplace() spin for it, emplaceFromAudioThread() gives up
    instead. The worker wakes on push() and emplace(), and every pollIntervalMs
    without one, which is how the audio thread's commands are found without
    signalling (and so locking) from there.

    Every push raises the pending flag (also one that fails), which the worker
    lowers after each pass; the commands queued or running are counted besides.
    isPending() is either of them: true from a push until its command has run.

    Destruction stops the worker after the command it is running (never by
    force) and destroys the commands that did not run without calling them.
*/
    class ConvolutionCommandQueue : public Thread
    {
    public:
        using Command = dsp::FixedSizeFunction<400, void()>;

        static constexpr int defaultCapacity = 32;
        static constexpr int pollIntervalMs = 20;

        explicit ConvolutionCommandQueue (int capacity = defaultCapacity);
        ~ConvolutionCommandQueue() override;

        /** Moves the command in and wakes the worker. Returns false, leaving the
        command with the caller, when the FIFO is full or the command empty.
        Any thread but the audio thread.
    */
        bool push (Command& command);

        /** Builds the command with makeCommand() and posts it, but only when that
        cannot fail (the FIFO has room); otherwise makeCommand is not called, so
        whatever it would move into the command stays where it is. Wakes the
        worker. Any thread but the audio thread.
    */
        template <typename MakeCommand>
        bool emplace (MakeCommand&& makeCommand)
        {
            pending.exchange (1, std::memory_order_acq_rel);
            bool pushed = false;

            {
                const SpinLock::ScopedLockType lock (producerLock);

                if (fifo.getFreeSpace() >= 1)
                {
                    Command command (makeCommand());
                    pushed = pushLocked (command);
                }
            }

            if (pushed)
                notify();

            return pushed;
        }

        /** Like emplace() but never waits and does not wake the worker: it also
        gives up while another thread is pushing. For the audio thread.
    */
        template <typename MakeCommand>
        bool emplaceFromAudioThread (MakeCommand&& makeCommand) noexcept
        {
            pending.exchange (1, std::memory_order_acq_rel);

            const SpinLock::ScopedTryLockType lock (producerLock);

            if (! lock.isLocked() || fifo.getFreeSpace() < 1)
                return false;

            Command command (makeCommand());
            return pushLocked (command);
        }

        /** Runs every queued command in order, then destroys it. The caller holds getLock(). */
        int popAll();

        int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }
        bool isPending() const noexcept { return outstanding.load() > 0 || pending.load() != 0; }
        const CriticalSection& getLock() const noexcept { return consumerLock; }

        void run() override;

    private:
        bool pushLocked (Command& command) noexcept;

        AbstractFifo fifo;
        std::vector<Command> commands;
        SpinLock producerLock;
        CriticalSection consumerLock;
        std::atomic<int> pending { 0 };
        std::atomic<int> outstanding { 0 }; // in the FIFO or running

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionCommandQueue)
    };

} // namespace varo
} // namespace juce
