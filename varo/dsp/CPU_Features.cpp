#include "varo/dsp/CPU_Features.h"

#include <juce_core/juce_core.h>

namespace juce
{
namespace varo
{

    CPU_Features::CPU_Features()
        : hasAVXAndFMA3 (juce::SystemStats::hasAVX() && juce::SystemStats::hasFMA3())
    {
    }

    std::shared_ptr<CPU_Features> getSharedCpuFeatures()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<CPU_Features> shared;

        const juce::SpinLock::ScopedLockType scopedLock (lock);

        if (auto existing = shared.lock())
            return existing;

        auto created = std::make_shared<CPU_Features>();
        shared = created;
        return created;
    }

    namespace
    {
        // Holds the record for the module's lifetime, so users share one.
        const std::shared_ptr<CPU_Features> moduleCpuFeatures = getSharedCpuFeatures();
    } // namespace

} // namespace varo
} // namespace juce
