/*
 * Works out which instruction sets the conversion loops may use, as a bit mask. The CPU and OS are
 * probed first, then the environment's DRAVEL_CPU masks bits off. The result is computed on the
 * first call and kept, so a later change to the variable has no effect.
 */
#include "formats/cpu_level.h"

#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#define DRAVEL_TOOL_X86 1
#include <cpuid.h>
#endif

namespace formats {

uint32_t DetectToolCpu()
{
    uint32_t flags = 0;
#if DRAVEL_TOOL_X86
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    if (d & bit_SSE2)
        flags |= kToolSse2;
    // XCR0 bits 1 and 2: the OS saves the XMM and YMM registers. Read by
    // the instruction itself, since the intrinsic needs -mxsave.
    bool osSavesYmm = false;
    // xgetbv is an invalid instruction unless the OS has set OSXSAVE, so that bit is tested first.
    if ((c & bit_OSXSAVE) && (c & bit_AVX)) {
        uint32_t lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        osSavesYmm = (lo & 6) == 6;
    }
    if ((flags & kToolSse2) && osSavesYmm && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        if (b & bit_AVX2)
            flags |= kToolAvx2;
    }
#endif
    return flags;
}

uint32_t CapToolCpu(uint32_t detected, const char *level)
{
    if (level == nullptr)
        return detected;
    struct Cap {
        const char *name;
        uint32_t keeps;
    };
    static const Cap kCaps[] = {
        {"c", 0}, {"sse2", kToolSse2}, {"sse41", kToolSse2}, {"avx2", kToolSse2 | kToolAvx2}};
    // Masking can't add a set: "avx2" where SSE2 alone was detected still gives SSE2.
    for (const Cap &cap : kCaps)
        if (std::strcmp(level, cap.name) == 0)
            return detected & cap.keeps;
    return detected;
}

uint32_t ToolCpuFlags()
{
    static const uint32_t flags = CapToolCpu(DetectToolCpu(), std::getenv("DRAVEL_CPU"));
    return flags;
}

}  // namespace formats
