#pragma once

#include <atomic>

namespace juce
{
namespace varo
{
    /** Ring index that keeps the most recent samples of one channel for a
        single writer and a single reader; the samples live in one channel of
        the owner's buffer.

        The reader always takes the newest `window` positions and consumes
        nothing. The ring is eight windows long and a write takes at most
        size - window - 1 samples; while a read is in progress a write also
        stops at its start, so a reader stalled for seven windows of input
        makes the writer drop samples rather than overwrite its window.

        Writer: prepareToWrite() then finishedWrite(); reader: beginRead()
        then endRead(). Both sides are lock- and allocation-free.
    */
    class WindowFifo
    {
    public:
        /** Two parts of the ring, the second starting at index 0. */
        struct Regions
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;

            int getTotal() const noexcept { return size1 + size2; }
        };

        /** A ring of 8 x window positions (window at least 1). Allocates nothing. */
        explicit WindowFifo (int windowLength) noexcept;

        /** writePosition 0, no read in progress; size and window stay. */
        void reset() noexcept;

        int getSize() const noexcept { return size; }
        int getWindow() const noexcept { return window.load (std::memory_order_relaxed); }
        int getWritePosition() const noexcept { return writePosition.load (std::memory_order_acquire); }
        int getReadStart() const noexcept { return readStart.load (std::memory_order_acquire); }

        /** Where the next `wanted` samples go: capped at size - window - 1
            and, while a read is in progress, at its start; the first part
            runs from the write position to the ring end, the second from
            index 0.
        */
        Regions prepareToWrite (int wanted) const noexcept;

        /** Publishes `numWritten` samples written into the regions. */
        void finishedWrite (int numWritten) noexcept;

        /** Marks the newest window as being read and returns where it lies
            (oldest sample first).
        */
        Regions beginRead() noexcept;

        /** The window taken by beginRead() may be overwritten again. */
        void endRead() noexcept;

    private:
        const int size;
        std::atomic<int> window;
        std::atomic<int> readStart;
        std::atomic<int> writePosition { 0 };
    };
} // namespace varo
} // namespace juce
