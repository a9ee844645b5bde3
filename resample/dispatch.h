// The passes' kernels for the CPU at hand: one record of pointers, filled
// once on first use (never at load) from the CPU's features and the
// DRAVEL_CPU cap. Every kernel gives the same bits as the C reference.
#pragma once

#include <cstdint>

#include "resample/cpu_levels.h"
#include "resample/guarded_row.h"
#include "resample/range_pass.h"
#include "resample/resample_axis.h"

typedef void (*ResamplePassFn)(const ResampleAxis &plan, const int16_t *src, int16_t *dst);

struct ResampleKernels {
    ResamplePassFn rows;     ///< horizontal pass (resample/passes.h, ResampleRows_C)
    ResamplePassFn columns;  ///< vertical pass (ResampleColumns_C)
    const RangePass *rowRanges;  ///< the same passes in ranges of rows, for slices
    const RangePass *columnRanges;
};

/// The fastest kernels whose instruction sets are all in `cpuMask`.
void InitResampleKernels(ResampleKernels *k, uint32_t cpuMask);

/// The weight builder's lane code for `cpuMask`: on a build with SSE2 (both
/// x86 targets) its four lanes serve even the "c" level, and AVX2 in the
/// mask takes eight.
void InitGuardedRowKernels(GuardedRowKernels *k, uint32_t cpuMask);

/// DetectCpuFlags() capped by the environment's DRAVEL_CPU, both read once,
/// on the first call.
uint32_t ResampleCpuFlags();

/// The threads a frame may use: `cores` capped by a DRAVEL_THREADS value,
/// a decimal count from 1 up. Null (unset) or any other value leaves
/// `cores`, as a misspelt DRAVEL_CPU leaves the CPU's own level.
int32_t CapThreads(int32_t cores, const char *value);

/// The default's cap: past it a frame of 1080p gains nothing measurable, and
/// every thread costs its start in each frame.
constexpr int32_t kDefaultSliceThreads = 8;

/// CapThreads(UsableCores(), DRAVEL_THREADS), both read once, on the first
/// call, and at most kMaxSliceThreads (resample/slices.h); without a count
/// in DRAVEL_THREADS, at most kDefaultSliceThreads.
int32_t ResampleThreads();

/// Whether DRAVEL_THREADS gave that count: then every frame takes it as it
/// is, where the default takes only the threads worth their wake-up.
bool ResampleThreadsGiven();

/// The kernels for ResampleCpuFlags(), chosen on the first call. No lock:
/// a racing first call picks the same kernels itself.
ResampleKernels ActiveResampleKernels();
