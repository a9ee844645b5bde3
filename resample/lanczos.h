// Lanczos-3 weight and index tables of one axis.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/lanczos_pi.h"
#include "resample/resample_axis.h"

/// sinc(t) * sinc(t / 3) for |t| < 3, else 0; exactly 1 for |t| < 2^-52.
double LanczosKernel(double t);

/// How a call built its rows, for the benchmark and tests.
struct LanczosTableStats {
    int32_t fastRows;      ///< built with the fast sine, proven equal to std::sin's
    int32_t fallbackRows;  ///< interior rows the guard sent back to std::sin
    int32_t borderRows;    ///< rows with taps outside the source: std::sin always
    int32_t repeatedRows;  ///< copied from an earlier row with the same offset
};

/// Fills the plan's weights and indices (outputCount rows of tapCount, both
/// allocated by the caller) from its scalar fields. A row whose raw weights
/// sum to exactly 0 (its taps do not reach the source), or one with a weight
/// quotient times 65536 that is not finite or does not fit int32, takes the
/// source pixel nearest to its centre; every other row, a negative sum
/// included, is divided by its sum. Returns false when its scratch memory
/// cannot be had; the tables are then unfilled. Every weight is the one
/// std::sin gives: rows whose taps all lie inside the source use a faster
/// sine where its error provably cannot change a weight (see
/// resample/guarded_row.h). `stats`, when given, receives the row counts.
bool BuildLanczosTables(ResampleAxis &plan, LanczosTableStats *stats = nullptr);

/// The same with the fast rows' vector code chosen by `cpuMask` (kCpuSse2,
/// kCpuAvx2) instead of ResampleCpuFlags(): the same tables on any mask.
bool BuildLanczosTables(ResampleAxis &plan, uint32_t cpuMask, LanczosTableStats *stats);

/// Doubles of scratch a build of any rows of the plan's tables takes; 0
/// when that would not fit in a size_t.
size_t LanczosScratchDoubles(const ResampleAxis &plan);

/// Rows [begin, end) of the tables alone, with `scratch` of
/// LanczosScratchDoubles(plan): the bits the whole build gives them, as a
/// row depends on nothing but the plan. Calls on disjoint ranges of one
/// plan, each with its own scratch, may run at once.
void BuildLanczosTableRows(const ResampleAxis &plan, uint32_t cpuMask, int32_t begin, int32_t end, double *scratch,
                           LanczosTableStats *stats = nullptr);
