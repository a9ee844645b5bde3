// The passes' kernels for the CPU at hand: one record of pointers, filled
// once on first use (never at load) from the CPU's features and the
// DRAVEL_CPU cap. Every kernel gives the same bits as the C reference.
#pragma once

#include <cstdint>

#include "resample/resample_axis.h"

typedef void (*ResamplePassFn)(const ResampleAxis &plan, const int16_t *src, int16_t *dst);

struct ResampleKernels {
    ResamplePassFn rows;     ///< horizontal pass (resample/passes.h, ResampleRows_C)
    ResamplePassFn columns;  ///< vertical pass (ResampleColumns_C)
};

/// Instruction sets, as bits of a CPU mask. Each level needs those below it.
enum : uint32_t {
    kCpuSse2 = 1u << 0,
    kCpuSse41 = 1u << 1,  ///< SSE4.1 with SSSE3
    kCpuAvx2 = 1u << 2,   ///< AVX2 with the OS saving YMM state
};

/// The fastest kernels whose instruction sets are all in `cpuMask`.
void InitResampleKernels(ResampleKernels *k, uint32_t cpuMask);

/// What this CPU and OS support: cpuid, and xgetbv for the YMM state.
uint32_t DetectCpuFlags();

/// `detected` capped by a DRAVEL_CPU value: "c", "sse2", "sse41" or "avx2"
/// keep that level and the ones below it. Null (unset) or any other value
/// leaves `detected` as it is, so a misspelt cap never slows the filter down
/// by accident.
uint32_t CapCpuFlags(uint32_t detected, const char *level);

/// DetectCpuFlags() capped by the environment's DRAVEL_CPU, both read once,
/// on the first call.
uint32_t ResampleCpuFlags();

/// The kernels for ResampleCpuFlags(), chosen on the first call. No lock:
/// a racing first call picks the same kernels itself.
ResampleKernels ActiveResampleKernels();
