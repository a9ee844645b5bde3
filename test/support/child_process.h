// A child process waited for with a deadline: one that hangs is killed, so
// a test that waits on it ends either way.
#pragma once

#if !defined(_WIN32)
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace test {

/// Waits up to `seconds` for `child`; false (and the child killed) when it
/// did not end by then. `status` gets what waitpid gave.
inline bool WaitForChild(pid_t child, int seconds, int *status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pid_t ended = 0;
    while ((ended = waitpid(child, status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, status, 0);
    }
    return ended == child;
}

}  // namespace test
#endif
