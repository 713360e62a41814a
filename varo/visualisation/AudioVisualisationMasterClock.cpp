/*
 * Keeps the list of driven visualisers and each one's pointer back to its clock in step:
 * components join through attachToClock() and leave through detachFromClock(), under this clock's
 * lock. A timer tick posts an update, which then walks the list on the message thread.
 */
#include "varo/visualisation/AudioVisualisationMasterClock.h"

#include "varo/visualisation/AudioVisualisationComponent.h"

namespace juce
{
namespace varo
{
    AudioVisualisationMasterClock::~AudioVisualisationMasterClock()
    {
        const juce::ScopedLock sl (lock);
        // Waits for a running callback to end. Holding the lock here cannot deadlock, because the
        // callback only posts an update and never takes the lock.
        stopTimer();

        for (auto* c : components)
            c->detachFromClock (true);

        components.clear();
    }

    void AudioVisualisationMasterClock::hiResTimerCallback()
    {
        triggerAsyncUpdate();
    }

    void AudioVisualisationMasterClock::handleAsyncUpdate()
    {
        const juce::ScopedLock sl (lock);

        for (auto* c : components)
        {
            if (! c->isVisible())
                continue;

            // Processing comes first; repaint() only marks the component dirty, so the later paint
            // shows this tick's data.
            c->processIfActive();
            c->repaint();
        }
    }

    void AudioVisualisationMasterClock::addComponent (AudioVisualisationComponent* component)
    {
        if (component == nullptr || component->masterClock == this)
            return;

        // The old clock is left before this one's lock is taken, so this method never holds both
        // locks. Passing false asks the component not to restart its own timer in between.
        if (auto* other = component->masterClock)
            other->removeComponent (component, false);

        const juce::ScopedLock sl (lock);
        components.addIfNotAlreadyThere (component);
        component->attachToClock (this);
    }

    void AudioVisualisationMasterClock::removeComponent (AudioVisualisationComponent* component)
    {
        removeComponent (component, true);
    }

    void AudioVisualisationMasterClock::removeComponent (AudioVisualisationComponent* component, bool restartOwnTimer)
    {
        const juce::ScopedLock sl (lock);

        // A component that is not in this list is left untouched.
        if (components.removeAllInstancesOf (component) > 0)
            component->detachFromClock (restartOwnTimer);
    }

    void AudioVisualisationMasterClock::clearComponents()
    {
        const juce::ScopedLock sl (lock);

        for (auto* c : components)
            c->detachFromClock (true);

        components.clear();
    }

    int AudioVisualisationMasterClock::getNumComponents() const
    {
        const juce::ScopedLock sl (lock);
        return components.size();
    }

    bool AudioVisualisationMasterClock::containsComponent (const AudioVisualisationComponent* component) const
    {
        const juce::ScopedLock sl (lock);
        return components.contains (const_cast<AudioVisualisationComponent*> (component));
    }
} // namespace varo
} // namespace juce
