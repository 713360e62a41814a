#pragma once

#include "varo/dsp/VolumeMeter.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
namespace varo
{
    /** One frame clock for the editor's level meters. A high-resolution timer
        ticks at the owner's period and only asks for an update; the update runs
        on the message thread, where each registered meter drains its FIFO and
        repaints. Ticks that come while an update is still pending are absorbed,
        so a busy message thread gets one update per free moment, not a backlog.

        The clock does not own the meters (the processor does): it holds safe
        pointers, so a meter that has gone is skipped, and it deletes nothing.
        Set each meter's refresh rate to 1000 / period before starting.

        Threads: hiResTimerCallback() runs on the timer's thread; it sets JUCE's
        pending flag and, when no update is pending, posts one message (the
        message queue's lock; it may allocate). Everything else, `components`
        included, belongs to the message thread and may allocate.
    */
    class MasterAnimator : public juce::HighResolutionTimer,
                           public juce::AsyncUpdater
    {
    public:
        MasterAnimator();

        /** Stops the timer and cancels a pending update; the meters stay. */
        ~MasterAnimator() override;

        void hiResTimerCallback() override;
        void handleAsyncUpdate() override;

        /** The registered meters in registration order; a meter listed twice
            is updated twice per frame. Remove one with removeFirstMatchingValue.
        */
        juce::Array<juce::Component::SafePointer<VolumeMeter>> components;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterAnimator)
    };
} // namespace varo
} // namespace juce
