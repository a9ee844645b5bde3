// The tool's own CPU detection for its conversion loops, with the same
// DRAVEL_CPU cap as the filter's kernels: the tool links nothing of the
// filter, so it reads the CPU and the cap itself.
#pragma once

#include <cstdint>

namespace formats {

/// Instruction sets, as bits of a mask.
enum : uint32_t {
    kToolSse2 = 1u << 0,
    kToolAvx2 = 1u << 1,  ///< AVX2 with the OS saving the YMM registers
};

/// What this CPU and OS support (cpuid, and xgetbv for the YMM state).
uint32_t DetectToolCpu();

/// `detected` capped by a DRAVEL_CPU value: "c" keeps nothing, "sse2" SSE2,
/// "avx2" both; "sse41", a level of earlier versions, keeps SSE2. Null or
/// any other value leaves `detected` as it is.
uint32_t CapToolCpu(uint32_t detected, const char *level);

/// DetectToolCpu() capped by the environment's DRAVEL_CPU.
uint32_t ToolCpuFlags();

}  // namespace formats
