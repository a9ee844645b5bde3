// Slice threads: the rows of a pass shared out over threads. They come from
// a pool (resample/slice_pool.h) whose threads end by themselves soon after
// the last call, and which a host may unload with the library at any time
// between frames.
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
/// caller's one of them, pool threads woken or started once for all of
/// them: every slice of a phase has returned before any of the next
/// starts. Returns when all have returned and every thread that took part
/// has left them. A thread that cannot be started, or starts
/// late, leaves its share to the others: at worst the caller does all of it.
constexpr int32_t kMaxSlicePhases = 4;
void RunSlicePhases(const SlicePhase *phases, int32_t phaseCount, int32_t threads);

/// One turn of a wait for another thread's progress that is sure to come:
/// a short spin at first (`spins` counts the turns), then giving the core
/// away, so that a thread waited for on the same core gets to run.
void PauseWhileWaiting(int32_t *spins);

/// A monotonic clock, nanoseconds.
int64_t SliceClockNs();

/// What a slice thread costs a call: handing work to a waiting thread of
/// the pool and hearing back, the least of a few, timed on the first call
/// (the pool keeps its threads between calls, so a frame pays for waking
/// them, not for starting them). A pool that cannot start threads costs
/// too much.
int64_t PoolWakeNs();

/// The timing itself, uncached, each try waiting `waitNs` at the most for
/// the pool's thread; INT64_MAX / 4 where one never came.
int64_t TimePoolWake(int64_t waitNs);

/// Each thread woken must be worth this many of its wake-ups in work.
constexpr int64_t kWorkPerWake = 8;

/// Of `threads`, those worth waking for `workNs` of work (one thread's
/// time) when waking one costs `wakeNs`: at least 1.
int32_t ThreadsWorth(int32_t threads, int64_t workNs, int64_t wakeNs);

/// One phase.
void RunSlices(int32_t count, int32_t threads, void (*work)(void *context, int32_t index), void *context);
