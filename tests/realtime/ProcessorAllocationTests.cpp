#include "AllocationGuard.h"
#include "plugin/processor/MarivelMarivelAudioProcessor.h"
#include "tests/support/StereoLayout.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
    #include <dlfcn.h>
    #include <pthread.h>

// Blocking locks taken on this thread while counting is on. The binary's own
// definitions come before the C library's, so every mutex and read-write lock
// (JUCE's CriticalSection, std::mutex) passes through here on its way to
// glibc; try-locks are allowed on the audio thread and are not counted.
namespace
{
thread_local bool countingLocks = false;
thread_local size_t locksTaken = 0;

template <typename Function>
Function* next (const char* name)
{
    return reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
}

using MutexLock = int (pthread_mutex_t*);
using RwLock = int (pthread_rwlock_t*);

// The C library's own functions, looked up once while the binary starts.
MutexLock* const libraryMutexLock = next<MutexLock> ("pthread_mutex_lock");
RwLock* const libraryReadLock = next<RwLock> ("pthread_rwlock_rdlock");
RwLock* const libraryWriteLock = next<RwLock> ("pthread_rwlock_wrlock");
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) __THROWNL
{
    locksTaken += countingLocks ? 1 : 0;
    // Calls made before this file's statics are set find the library's function themselves.
    auto* real = libraryMutexLock != nullptr ? libraryMutexLock : next<MutexLock> ("pthread_mutex_lock");
    return real (mutex);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock) __THROWNL
{
    locksTaken += countingLocks ? 1 : 0;
    auto* real = libraryReadLock != nullptr ? libraryReadLock : next<RwLock> ("pthread_rwlock_rdlock");
    return real (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock) __THROWNL
{
    locksTaken += countingLocks ? 1 : 0;
    auto* real = libraryWriteLock != nullptr ? libraryWriteLock : next<RwLock> ("pthread_rwlock_wrlock");
    return real (lock);
}

/** Counts the blocking locks this thread takes while it lives. */
struct LockCounter
{
    LockCounter() : start (locksTaken) { countingLocks = true; }
    ~LockCounter() { countingLocks = false; }
    size_t getCount() const { return locksTaken - start; }
    const size_t start;
};
#else
struct LockCounter
{
    size_t getCount() const { return 0; }
};
#endif

// Everything the audio thread does after prepareToPlay: blocks of every size
// up to (and past) the prepared one, parameter automation with its callbacks
// (every parameter at its minimum and its maximum too), pings, panics and the
// RESET restart, at each sample rate.
TEST (MarivelProcessorRealtime, ProcessBlockDoesNotAllocateOrLock)
{
    TemporaryHome home;

#if defined(__GLIBC__)
    {
        juce::CriticalSection lock;
        LockCounter counter;
        const juce::ScopedLock sl (lock);
        ASSERT_EQ (counter.getCount(), 1u) << "the lock counter does not see locks";
    }
#endif

    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        MarivelMarivelAudioProcessor p;
        setStereoLayout (p, rate, 512);
        p.prepareToPlay (rate, 512);

        juce::AudioBuffer<float> buffer (2, 2048);
        juce::MidiBuffer midi;
        juce::Random random (2);
        const auto& parameters = p.getParameters();
        const int blockSizes[] = { 1, 7, 64, 512, 333, 2048 };

        size_t allocations = 0, locks = 0;
        {
            AllocationGuard guard;
            LockCounter lockCounter;

            for (int block = 0; block < 120; ++block)
            {
                if (block % 3 == 0)
                    parameters[random.nextInt (parameters.size())]->setValue (block % 2 == 0 ? random.nextFloat() : (float) (block % 4 == 0));
                if (block == 40 || block == 80) // every knob at one end, then at the other
                    for (auto* parameter : parameters)
                        parameter->setValue (block == 40 ? 0.0f : 1.0f);
                if (block % 17 == 0)
                    p.pingRequested.exchange (true);
                if (block % 29 == 0)
                    p.clearRequested.exchange (true);
                if (block % 41 == 0)
                {
                    p.resetParameter->setValue (1.0f);
                    p.reset();
                }

                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, blockSizes[block % 6]);
                for (int i = 0; i < view.getNumSamples(); ++i)
                    view.setSample (0, i, random.nextFloat() - 0.5f);
                p.processBlock (view, midi);
            }

            allocations = guard.getAllocationCount();
            locks = lockCounter.getCount();
        }

        EXPECT_EQ (allocations, 0u) << rate << " Hz";
        EXPECT_EQ (locks, 0u) << rate << " Hz";
    }
}
