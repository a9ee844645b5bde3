#include "resample/dispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "resample/passes.h"

#if defined(__i386__) || defined(__x86_64__)
#define DRAVEL_X86 1
#include <cpuid.h>

#include "resample/x86/passes_x86.h"
#endif

namespace {

// Constant-initialised: nothing of this runs at load.
constexpr uint32_t kFlagsKnown = 1u << 31;
constinit std::atomic<uint32_t> gCpuFlags{0};

constexpr int kKernelsUnset = 0, kKernelsFilling = 1, kKernelsReady = 2;
constinit std::atomic<int> gKernelState{kKernelsUnset};
constinit ResampleKernels gKernels = {ResampleRows_C, ResampleColumns_C};

#if DRAVEL_X86
// XCR0 through the instruction itself: the intrinsic would need -mxsave on
// this baseline file.
uint64_t ReadXcr0()
{
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}
#endif

}  // namespace

void InitResampleKernels(ResampleKernels *k, uint32_t cpuMask)
{
    k->rows = ResampleRows_C;
    k->columns = ResampleColumns_C;
#if DRAVEL_X86
    if (!(cpuMask & kCpuSse2))
        return;
    k->rows = ResampleRows_SSE2;
    k->columns = ResampleColumns_SSE2;
    if (!(cpuMask & kCpuSse41))
        return;
    k->rows = ResampleRows_SSE41;
    k->columns = ResampleColumns_SSE41;
    if (!(cpuMask & kCpuAvx2))
        return;
    k->rows = ResampleRows_AVX2;
    k->columns = ResampleColumns_AVX2;
#else
    (void)cpuMask;
#endif
}

uint32_t DetectCpuFlags()
{
    uint32_t flags = 0;
#if DRAVEL_X86
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    if (d & bit_SSE2)
        flags |= kCpuSse2;
    if ((flags & kCpuSse2) && (c & bit_SSSE3) && (c & bit_SSE4_1))
        flags |= kCpuSse41;
    // AVX2 needs the OS to save the YMM registers (XCR0 bits 1 and 2) as
    // well as the CPU to have it.
    const bool osSavesYmm = (c & bit_OSXSAVE) && (c & bit_AVX) && (ReadXcr0() & 6) == 6;
    if ((flags & kCpuSse41) && osSavesYmm && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        if (b & bit_AVX2)
            flags |= kCpuAvx2;
    }
#endif
    return flags;
}

uint32_t CapCpuFlags(uint32_t detected, const char *level)
{
    if (level == nullptr)
        return detected;
    const struct {
        const char *name;
        uint32_t keep;
    } kLevels[] = {
        {"c", 0},
        {"sse2", kCpuSse2},
        {"sse41", kCpuSse2 | kCpuSse41},
        {"avx2", kCpuSse2 | kCpuSse41 | kCpuAvx2},
    };
    for (const auto &l : kLevels)
        if (std::strcmp(level, l.name) == 0)
            return detected & l.keep;
    return detected;
}

uint32_t ResampleCpuFlags()
{
    uint32_t flags = gCpuFlags.load(std::memory_order_relaxed);
    if (!(flags & kFlagsKnown)) {
        flags = CapCpuFlags(DetectCpuFlags(), std::getenv("DRAVEL_CPU")) | kFlagsKnown;
        gCpuFlags.store(flags, std::memory_order_relaxed);
    }
    return flags & ~kFlagsKnown;
}

ResampleKernels ActiveResampleKernels()
{
    if (gKernelState.load(std::memory_order_acquire) == kKernelsReady)
        return gKernels;
    ResampleKernels k;
    InitResampleKernels(&k, ResampleCpuFlags());
    int expected = kKernelsUnset;
    if (gKernelState.compare_exchange_strong(expected, kKernelsFilling, std::memory_order_acq_rel)) {
        gKernels = k;
        gKernelState.store(kKernelsReady, std::memory_order_release);
    }
    return k;
}
