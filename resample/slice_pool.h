// Windows only: slice threads kept between calls, each ending by itself
// after a short idle time. Each holds a reference to this module and leaves
// through FreeLibraryAndExitThread, so a host that unloads the library right
// after a frame only unmaps it once the last of them has left its code.
#pragma once

#include <cstdint>

#if defined(_WIN32)

/// How long a pool thread waits for work before it ends, milliseconds:
/// longer than the gap between two frames of a preview that plays (even at
/// a few frames a second), so that playing pays no thread start; short
/// enough that a library the host unloads is gone a moment later.
constexpr uint32_t kPoolIdleMs = 200;

/// task(context) on the calling thread and on up to `helpers` pool threads,
/// those free now or started for it; returns once each that took part has
/// returned. A helper that comes after the caller's own run has returned
/// does not take part, so the task must not need any helper.
void RunOnPool(void (*task)(void *context), void *context, int32_t helpers);

#if defined(DRAVEL_TEST_HOOKS)
/// Pool threads started and ended since load (the tests' build alone).
struct PoolCounts {
    int32_t started, ended;
};
PoolCounts CountPool();

/// While held, idle pool threads stay: for tests that count starts.
void HoldPool(bool hold);
#endif

/// What handing work to a waiting thread and hearing back costs here, the
/// least of a few, nanoseconds (timed once, on a thread of its own).
int64_t PoolWakeNs();

#endif
