/*
 * Runs a timer on JUCE's message thread that reads the controller backend and passes changes on to
 * listeners. Each tick goes through poll: the backend fills the snapshots, the generator compares
 * them with what it remembers, and the broadcaster repeats each resulting event to its listener
 * list. Snapshots and generator live as long as the manager, so changes are judged from one poll
 * to the next.
 */
#include "plugin/editor/GameControllerManager.h"

namespace gin
{
GameControllerManager::GameControllerManager()
    : GameControllerManager (GameControllerBackend::createForThisPlatform())
{
}

GameControllerManager::GameControllerManager (std::unique_ptr<GameControllerBackend> backendToUse)
    : backend (std::move (backendToUse))
{
    startTimer (pollIntervalMs);
}

GameControllerManager::~GameControllerManager()
{
    // Stopped first, so no tick can reach the members while they are being destroyed.
    stopTimer();
    broadcaster.listeners.clear();
}

void GameControllerManager::addListener (Listener* listener) { broadcaster.listeners.add (listener); }
void GameControllerManager::removeListener (Listener* listener) { broadcaster.listeners.remove (listener); }

void GameControllerManager::poll()
{
    // A null backend leaves the manager idle: the timer runs on but sends no events.
    if (backend == nullptr)
        return;

    backend->poll (snapshots);
    generator.process (snapshots, broadcaster);
}

void GameControllerManager::timerCallback() { poll(); }

void GameControllerManager::Broadcaster::gameControllerConnected (int c)
{
    listeners.call ([c] (Listener& l)
                    { l.gameControllerConnected (c); });
}

void GameControllerManager::Broadcaster::gameControllerDisconnected (int c)
{
    listeners.call ([c] (Listener& l)
                    { l.gameControllerDisconnected (c); });
}

void GameControllerManager::Broadcaster::gameControllerButtonPressed (int c, int b)
{
    listeners.call ([c, b] (Listener& l)
                    { l.gameControllerButtonPressed (c, b); });
}

void GameControllerManager::Broadcaster::gameControllerButtonReleased (int c, int b)
{
    listeners.call ([c, b] (Listener& l)
                    { l.gameControllerButtonReleased (c, b); });
}

void GameControllerManager::Broadcaster::gameControllerAxisMoved (int c, int a, float v)
{
    listeners.call ([c, a, v] (Listener& l)
                    { l.gameControllerAxisMoved (c, a, v); });
}
} // namespace gin
