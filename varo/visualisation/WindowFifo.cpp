/*
 * Does the index arithmetic for a ring shared by one writer and one reader, without touching
 * samples. The reader derives its window backwards from writePosition and posts its start in
 * readStart, which limits the writer. A readStart equal to size, one past the last index, means no
 * read is in progress.
 */
#include "varo/visualisation/WindowFifo.h"

#include <algorithm>

namespace juce
{
namespace varo
{
    WindowFifo::WindowFifo (int windowLength) noexcept
        : size (8 * std::max (1, windowLength)),
          window (std::max (1, windowLength)),
          readStart (8 * std::max (1, windowLength))
    {
    }

    void WindowFifo::reset() noexcept
    {
        writePosition.store (0, std::memory_order_release);
        readStart.store (size, std::memory_order_release);
    }

    WindowFifo::Regions WindowFifo::prepareToWrite (int wanted) const noexcept
    {
        const auto w = window.load (std::memory_order_relaxed);
        const auto position = writePosition.load (std::memory_order_relaxed);
        const auto reading = readStart.load (std::memory_order_acquire);
        // With window 4 and size 32, at most 27 pass; at position 20 with a read starting at 26,
        // the check below leaves 6.
        auto n = std::clamp (wanted, 0, size - w - 1);

        // A reader stalled while writes went round the ring keeps its window:
        // a write never passes the start of a read in progress.
        if (reading != size)
            n = std::min (n, (reading - position + size) % size);

        Regions r;
        r.start1 = position;
        r.size1 = std::min (n, size - position);
        r.start2 = 0;
        r.size2 = std::min (n - r.size1, reading);
        return r;
    }

    void WindowFifo::finishedWrite (int numWritten) noexcept
    {
        // One subtraction wraps the sum only while numWritten stays within the prepared total,
        // which is below size.
        auto position = writePosition.load (std::memory_order_relaxed) + numWritten;

        if (position >= size)
            position -= size;

        // Release pairs with the acquire in beginRead(), so samples must be written before this
        // call.
        writePosition.store (position, std::memory_order_release);
    }

    WindowFifo::Regions WindowFifo::beginRead() noexcept
    {
        const auto w = window.load (std::memory_order_relaxed);
        // Adding size avoids a negative remainder: position 2, window 4, size 32 gives start 30,
        // split 2 and 2.
        const auto start = (size - w + writePosition.load (std::memory_order_acquire)) % size;
        readStart.store (start, std::memory_order_seq_cst);

        Regions r;
        r.start1 = start;
        r.size1 = std::min (w, size - start);
        r.start2 = 0;
        r.size2 = w - r.size1;
        return r;
    }

    void WindowFifo::endRead() noexcept
    {
        readStart.store (size, std::memory_order_release);
    }
} // namespace varo
} // namespace juce
