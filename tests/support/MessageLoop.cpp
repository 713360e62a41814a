/*
 * Alternates between testing the condition and dispatching messages for 10 ms, so a condition that
 * already holds returns true without dispatching anything.
 */
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}
