// The dispatch levels, lowest first, and the one CPU detection of the tree:
// the list and the DRAVEL_CPU cap that the filter's dispatch, the frei0r
// filter, the tool's conversion loops, the tests, the fuzzers and the
// benchmark all read. The build reads the level names from here too, for its
// per-level test runs. Header-only and host-free, so that the tool, which
// links nothing of the filter, can include it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

/// Instruction sets, as bits of a CPU mask.
enum : uint32_t {
    kCpuSse2 = 1u << 0,
    kCpuAvx2 = 1u << 2,  ///< AVX2 with the OS saving YMM state
    kCpuAvx512 = 1u << 3,  ///< AVX-512 F and BW with the OS saving ZMM and mask state
};

struct CpuLevel {
    const char *name;  ///< its DRAVEL_CPU value
    uint32_t mask;     ///< the instruction sets it needs, those of the levels before it included
};

inline constexpr CpuLevel kCpuLevels[] = {
    {"c", 0},
    {"sse2", kCpuSse2},
    {"avx2", kCpuSse2 | kCpuAvx2},
    {"avx512", kCpuSse2 | kCpuAvx2 | kCpuAvx512},
};
inline constexpr int kCpuLevelCount = static_cast<int>(sizeof kCpuLevels / sizeof kCpuLevels[0]);

/// What this CPU and OS support: cpuid, and xgetbv for the YMM state.
inline uint32_t DetectCpuFlags()
{
    uint32_t flags = 0;
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    if (d & bit_SSE2)
        flags |= kCpuSse2;
    // AVX2 needs the OS to save the YMM registers (XCR0 bits 1 and 2) as
    // well as the CPU to have it. XCR0 through the instruction itself: the
    // intrinsic would need -mxsave on baseline files.
    // AVX-512 needs the mask registers and both halves of ZMM saved too
    // (bits 5 to 7).
    bool osSavesYmm = false, osSavesZmm = false;
    if ((c & bit_OSXSAVE) && (c & bit_AVX)) {
        uint32_t lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        osSavesYmm = (lo & 6) == 6;
        osSavesZmm = (lo & 0xE6) == 0xE6;
    }
    if ((flags & kCpuSse2) && osSavesYmm && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        if (b & bit_AVX2) {
            flags |= kCpuAvx2;
            if (osSavesZmm && (b & bit_AVX512F) && (b & bit_AVX512BW))
                flags |= kCpuAvx512;
        }
    }
#endif
    return flags;
}

/// `detected` capped by a DRAVEL_CPU value: the name of a level in
/// kCpuLevels keeps that level and the ones below it; "sse41", a level since
/// dropped whose kernels were the SSE2 code, keeps "sse2". Null (unset) or
/// any other value leaves `detected` as it is, so a misspelt cap never slows
/// the filter down by accident.
inline uint32_t CapCpuFlags(uint32_t detected, const char *level)
{
    if (level == nullptr)
        return detected;
    if (std::strcmp(level, "sse41") == 0)
        level = "sse2";
    for (const CpuLevel &l : kCpuLevels)
        if (std::strcmp(level, l.name) == 0)
            return detected & l.mask;
    return detected;
}

/// DetectCpuFlags() capped by the environment's DRAVEL_CPU, read now.
inline uint32_t CappedCpuFlags()
{
    return CapCpuFlags(DetectCpuFlags(), std::getenv("DRAVEL_CPU"));
}
