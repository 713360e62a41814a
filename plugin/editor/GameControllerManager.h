#pragma once

#include "plugin/editor/GameControllerBackend.h"
#include "plugin/editor/GameControllerEventGenerator.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace gin
{
/** Polls up to eight game controllers every 16 ms on the message thread and
    tells its listeners what changed (see GameControllerEventGenerator for the
    rules: presses once, triggers past half travel as buttons, dead zones,
    nothing on connection).

    Message thread only: construction starts the poll, destruction stops it.
*/
class GameControllerManager : private juce::Timer
{
public:
    using Listener = GameControllerListener;

    static constexpr int pollIntervalMs = 16;

    /** Polls this platform's controllers. */
    GameControllerManager();

    /** Polls the given backend; tests hand in a fake one. */
    explicit GameControllerManager (std::unique_ptr<GameControllerBackend> backendToUse);

    ~GameControllerManager() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** One poll at once, as the timer does it. */
    void poll();

private:
    void timerCallback() override;

    /** Hands the generator's events to every listener; a listener may remove
        itself (or another) from inside its callback.
    */
    struct Broadcaster : GameControllerListener
    {
        juce::ListenerList<Listener> listeners;
        void gameControllerConnected (int c) override;
        void gameControllerDisconnected (int c) override;
        void gameControllerButtonPressed (int c, int b) override;
        void gameControllerButtonReleased (int c, int b) override;
        void gameControllerAxisMoved (int c, int a, float v) override;
    };

    std::unique_ptr<GameControllerBackend> backend;
    GameControllerEventGenerator generator;
    GameControllerSnapshots snapshots;
    Broadcaster broadcaster;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GameControllerManager)
};
} // namespace gin
