#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace juce
{
namespace varo
{

    /** Holder of oversampling stages, their shared work buffer and four work
        vectors. Only its destruction is defined so far: it deletes every stage
        and frees the buffer and the vectors. There is no construction of
        stages nor any processing yet.
    */
    class Oversampling
    {
    public:
        /** A polymorphic stage, deleted through this base. */
        struct Stage
        {
            virtual ~Stage() = default;
        };

        Oversampling() = default;
        virtual ~Oversampling();

    private:
        juce::OwnedArray<Stage> stages;
        juce::AudioBuffer<float> buffer;
        std::vector<float> workA, workB, workC, workD;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oversampling)
    };

} // namespace varo
} // namespace juce
