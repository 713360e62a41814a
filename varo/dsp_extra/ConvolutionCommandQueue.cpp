#include "varo/dsp_extra/ConvolutionCommandQueue.h"

namespace juce
{
namespace varo
{

    // AbstractFifo keeps one slot free: one more slot gives the requested capacity.
    ConvolutionCommandQueue::ConvolutionCommandQueue (int capacity)
        : Thread ("Convolution commands"),
          fifo (jmax (1, capacity) + 1),
          commands ((size_t) (jmax (1, capacity) + 1))
    {
    }

    ConvolutionCommandQueue::~ConvolutionCommandQueue()
    {
        stopThread (-1);
    }

    bool ConvolutionCommandQueue::pushLocked (Command& command) noexcept
    {
        if (command == nullptr || fifo.getFreeSpace() < 1)
            return false;

        // Counted before it can be read, so that isPending() never misses it.
        outstanding.fetch_add (1);

        const auto scope = fifo.write (1);
        commands[(size_t) scope.startIndex1] = std::move (command);
        return true;
    }

    bool ConvolutionCommandQueue::push (Command& command)
    {
        pending.exchange (1, std::memory_order_acq_rel);

        bool pushed;
        {
            const SpinLock::ScopedLockType lock (producerLock);
            pushed = pushLocked (command);
        }

        if (pushed)
            notify();

        return pushed;
    }

    int ConvolutionCommandQueue::popAll()
    {
        const auto ready = fifo.getNumReady();

        if (ready == 0)
            return 0;

        const auto scope = fifo.read (ready);

        const auto runAndClear = [this] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
            {
                auto& command = commands[(size_t) i];

                // A command that throws must not take the worker with it.
                try
                {
                    if (command != nullptr)
                        command();
                }
                catch (...)
                {
                }

                command = nullptr;
                outstanding.fetch_sub (1);
            }
        };

        runAndClear (scope.startIndex1, scope.blockSize1);
        runAndClear (scope.startIndex2, scope.blockSize2);
        return ready;
    }

    void ConvolutionCommandQueue::run()
    {
        while (! threadShouldExit())
        {
            {
                const ScopedLock lock (consumerLock);
                popAll();
            }

            if (threadShouldExit())
                return;

            // Only what refused pushes raised: queued commands are counted apart.
            pending.store (0);

            if (fifo.getNumReady() == 0)
                wait (pollIntervalMs);
        }
    }

} // namespace varo
} // namespace juce
