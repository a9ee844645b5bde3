// A pass cut into ranges of output rows: what every range reads (tap
// tables, weights in the kernel's layout) is built once per pass, and each
// range computes its rows alone, so any cut of a pass gives the bits of
// the whole pass. The ranges may run on different threads at once.
#pragma once

#include <cstdint>

#include "resample/resample_axis.h"

struct RangePass {
    /// What the ranges share, for a plan whose tables are built, in parts,
    /// so that threads that build the tables a range of their rows each can
    /// build it alike: `start` takes its memory (null when it cannot be had:
    /// run then takes the reference's path, which is exact), `fill` takes
    /// its part of table rows [begin, end) once they are built (disjoint
    /// ranges at once; `end` is clamped to its rows), and `finish`, once
    /// every row is filled, the rest; false: of no use (release it).
    void *(*start)(const ResampleAxis &plan);
    void (*fill)(const ResampleAxis &plan, void *setup, int32_t begin, int32_t end);
    bool (*finish)(const ResampleAxis &plan, void *setup);
    /// Output rows [begin, end) of the pass; reads `setup` only.
    void (*run)(const ResampleAxis &plan, const void *setup, const int16_t *src, int16_t *dst, int32_t begin,
                int32_t end);
    void (*release)(void *setup);
};

// Internal linkage, as the per-ISA files built with their own flags include
// this: no file may lend another its copy.

/// For a kernel with nothing to prepare.
static inline void *StartNothing(const ResampleAxis &) { return nullptr; }
static inline void FillNothing(const ResampleAxis &, void *, int32_t, int32_t) {}
static inline bool FinishNothing(const ResampleAxis &, void *) { return false; }
static inline void ReleaseNothing(void *) {}

/// The set-up on one thread, every row filled at once; null as start's.
static inline void *PrepareRanges(const RangePass &pass, const ResampleAxis &plan)
{
    void *setup = pass.start(plan);
    if (setup == nullptr)
        return nullptr;
    pass.fill(plan, setup, 0, INT32_MAX);
    if (pass.finish(plan, setup))
        return setup;
    pass.release(setup);
    return nullptr;
}

/// The whole pass as one range.
static inline void RunWholePass(const RangePass &pass, const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    void *setup = PrepareRanges(pass, plan);
    pass.run(plan, setup, src, dst, 0, plan.rowCount);
    pass.release(setup);
}
