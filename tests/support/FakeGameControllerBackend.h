#pragma once

#include "plugin/editor/GameControllerBackend.h"

#include <memory>

/** A backend whose slots the test sets by hand; the manager reads them at
    every poll. The state lives outside the backend, so a test keeps its
    handle after the manager has taken the backend over.
*/
class FakeGameControllerBackend : public gin::GameControllerBackend
{
public:
    struct State
    {
        gin::GameControllerSnapshots slots {};
        int polls = 0;
    };

    explicit FakeGameControllerBackend (std::shared_ptr<State> s) : state (std::move (s)) {}

    void poll (gin::GameControllerSnapshots& out) override
    {
        ++state->polls;
        out = state->slots;
    }

private:
    std::shared_ptr<State> state;
};
