// The runs a slice pool's callers offer and its threads take seats in: the
// bookkeeping both pools share (resample/slice_pool.h), kept under the
// pool's own lock.
#pragma once

#include <cstdint>

/// A call's offer of work to the pool.
struct PoolRun {
    void (*task)(void *);
    void *context;
    int32_t seats;   ///< helpers that may still take part
    int32_t active;  ///< helpers in the task now
    PoolRun *next;
};

/// One pool's runs and threads. Constant-initialised, so a pool's state
/// needs nothing run at load.
struct PoolRuns {
    PoolRun *offered = nullptr;  ///< runs with seats left, newest first
    int32_t free = 0;            ///< threads alive and in no run
    int32_t started = 0, ended = 0;
    bool held = false;  ///< idle threads stay (the tests' build alone sets it)

    void Offer(PoolRun &run)
    {
        run.next = offered;
        offered = &run;
    }
    /// A seat in the newest run that has one, for a free thread; null if none.
    PoolRun *Take()
    {
        PoolRun *run = offered;
        if (run != nullptr) {
            if (--run->seats == 0)
                offered = run->next;
            ++run->active;
            --free;
        }
        return run;
    }
    /// A thread back from `run`: true when it was the run's last helper.
    bool Leave(PoolRun &run)
    {
        ++free;
        return --run.active == 0;
    }
    /// The caller's run out of the offers, its own part done.
    void Withdraw(PoolRun &run)
    {
        for (PoolRun **p = &offered; *p != nullptr; p = &(*p)->next)
            if (*p == &run) {
                *p = run.next;
                return;
            }
    }
};
