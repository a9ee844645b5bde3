// Slice threads kept between calls, each ending by itself after a short
// idle time, so that a frame pays for waking its helpers, not for starting
// them. On Windows each holds a reference to this module and leaves through
// FreeLibraryAndExitThread (slice_pool.cpp); natively the library's
// unload-time function stops and joins them (slice_pool_posix.cpp). Either
// way a host may unload the library right after a frame: it is unmapped
// only once no thread of the pool is left in its code.
#pragma once

#include <cstdint>

/// How long a pool thread waits for work before it ends, milliseconds:
/// longer than the gap between two frames of a preview that plays (even at
/// a few frames a second), so that playing pays no thread start; short
/// enough that a library the host unloads is gone a moment later.
constexpr uint32_t kPoolIdleMs = 200;

/// Turns the caller waits for its helpers to leave a run (a spin, then
/// giving its core away) before it sleeps until they have.
constexpr int32_t kLeaveTurns = 4096;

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
