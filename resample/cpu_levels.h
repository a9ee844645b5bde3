// The dispatch levels, lowest first: the one list that the dispatch, the
// DRAVEL_CPU cap, the tests, the fuzzers and the benchmark all read. The
// build reads the names from here too, for its per-level test runs.
#pragma once

#include <cstdint>

/// Instruction sets, as bits of a CPU mask.
enum : uint32_t {
    kCpuSse2 = 1u << 0,
    kCpuAvx2 = 1u << 2,  ///< AVX2 with the OS saving YMM state
};

struct CpuLevel {
    const char *name;  ///< its DRAVEL_CPU value
    uint32_t mask;     ///< the instruction sets it needs, those of the levels before it included
};

inline constexpr CpuLevel kCpuLevels[] = {
    {"c", 0},
    {"sse2", kCpuSse2},
    {"avx2", kCpuSse2 | kCpuAvx2},
};
inline constexpr int kCpuLevelCount = static_cast<int>(sizeof kCpuLevels / sizeof kCpuLevels[0]);
