#pragma once

#include <memory>

namespace juce
{
namespace varo
{

    /** What the processor offers; one record per module, made when it loads. */
    struct CPU_Features
    {
        CPU_Features();

        bool hasAVXAndFMA3 = false;
    };

    /** The module's one record; safe from any thread. */
    std::shared_ptr<CPU_Features> getSharedCpuFeatures();

} // namespace varo
} // namespace juce
