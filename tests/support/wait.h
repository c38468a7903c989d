#pragma once
/// Waiting for a state that another thread, the X server or a child process brings about, in
/// its own time: the tests ask for the state until it holds, never sleep for a fixed time.

#include <chrono>
#include <functional>
#include <thread>

namespace tessix::test
{

/// Asks `condition` every `intervalMs` until it holds or `timeoutMs` passed; returns its last
/// answer. The default bound is generous: on a busy machine a whole frame of the editor, or the
/// server's answer, can take seconds, and a passing run never waits it out. A condition that is
/// costly to ask (one that runs a tool) takes a longer interval.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000,
                      int intervalMs = 2)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
}

} // namespace tessix::test
