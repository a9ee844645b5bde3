// Slice threads: the rows of a pass shared out over threads. Natively they
// live for one call only: nothing starts before a call and nothing runs
// after it, so a host may unload the library at any time between frames. On
// Windows they come from a pool (resample/slice_pool.h) whose threads keep
// the module loaded until they end by themselves, soon after the last call.
#pragma once

#include <cstdint>

#include "resample/usable_cores.h"

/// Threads one call may use at the most.
constexpr int32_t kMaxSliceThreads = 64;

/// Output rows a thread gets at the fewest: below that, fewer threads.
constexpr int32_t kMinSliceRows = 32;

/// One round of slices: work(context, i) for each i in [0, count).
struct SlicePhase {
    int32_t count;
    void (*work)(void *context, int32_t index);
    void *context;
};

/// Phases in the order given, on `threads` threads at the most, the
/// caller's one of them, started once for all of them (as a tree, each
/// thread starting two more before it works; on Windows, pool threads woken
/// or started): every slice of a phase has returned before any of the next
/// starts. Returns when all have returned and every thread that took part
/// has left them (natively, has ended). A thread that cannot be started, or starts
/// late, leaves its share to the others: at worst the caller does all of it.
constexpr int32_t kMaxSlicePhases = 3;
void RunSlicePhases(const SlicePhase *phases, int32_t phaseCount, int32_t threads);

/// One turn of a wait for another thread's progress that is sure to come:
/// a short spin at first (`spins` counts the turns), then giving the core
/// away, so that a thread waited for on the same core gets to run.
void PauseWhileWaiting(int32_t *spins);

/// A monotonic clock, nanoseconds.
int64_t SliceClockNs();

/// What a thread costs a call in this process, timed on the first call:
/// natively the least of a few empty starts and ends; on Windows, where
/// the pool's threads are kept, waking one and hearing back (wine's starts
/// take some twenty times a native thread's). Threads that cannot be
/// started cost too much.
int64_t ThreadStartNs();

/// Each thread started must be worth this many of its starts in work.
constexpr int64_t kWorkPerStart = 8;

/// Of `threads`, those worth starting for `workNs` of work (one thread's
/// time) when a start costs `startNs`: at least 1.
int32_t ThreadsWorth(int32_t threads, int64_t workNs, int64_t startNs);

/// One phase.
void RunSlices(int32_t count, int32_t threads, void (*work)(void *context, int32_t index), void *context);
