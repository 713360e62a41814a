#pragma once

#include <functional>

/** Runs the message loop until condition holds; false when timeoutMs passes
    first. For tests that wait on a timer or an async update. */
bool runMessageLoopUntil (std::function<bool()> condition, int timeoutMs = 3000);
