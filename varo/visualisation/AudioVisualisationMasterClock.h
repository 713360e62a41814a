#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace juce
{
namespace varo
{
    class AudioVisualisationComponent;

    /** One timer that processes and repaints a list of visualisers, in place
        of a timer per visualiser. Start it with startTimer (period in ms).

        A visualiser added here stops its own timer and goes back to it when it
        is removed or the clock is destroyed; a visualiser that is destroyed
        leaves the clock itself (under the clock's lock), so the clock never
        reaches a destroyed visualiser. The list holds no ownership.

        Threads: the timer thread only posts an asynchronous update; adding,
        removing and the update itself run on the message thread.
    */
    class AudioVisualisationMasterClock : public juce::HighResolutionTimer,
                                          public juce::AsyncUpdater
    {
    public:
        AudioVisualisationMasterClock() = default;
        ~AudioVisualisationMasterClock() override;

        void hiResTimerCallback() override;

        /** For each visible visualiser in order: process it when its input and
            processing stages are active and it is enabled, then repaint it.
        */
        void handleAsyncUpdate() override;

        /** Adds a visualiser (taking it from another clock first). */
        void addComponent (AudioVisualisationComponent* component);
        void removeComponent (AudioVisualisationComponent* component);

        /** Removes every visualiser and frees the list's storage. */
        void clearComponents();

        int getNumComponents() const;
        bool containsComponent (const AudioVisualisationComponent* component) const;

    private:
        friend class AudioVisualisationComponent;

        void removeComponent (AudioVisualisationComponent* component, bool restartOwnTimer);

        juce::Array<AudioVisualisationComponent*> components;
        juce::CriticalSection lock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVisualisationMasterClock)
    };
} // namespace varo
} // namespace juce
