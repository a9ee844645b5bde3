/*
 * Chooses the table of row loops from a mask of CPU flags, once per process for ordinary callers,
 * who each get a copy.
 */
#include "formats/convert_rows.h"

#if defined(DRAVEL_TEST_HOOKS)
#include <atomic>
#endif

#include "resample/cpu_levels.h"

namespace formats {

#if defined(DRAVEL_TEST_HOOKS)
namespace {
constinit std::atomic<uint32_t> gVectorRuns{0};
}  // namespace

// Relaxed order suffices, since the count publishes no other data.
void CountConvertVectorRun() { gVectorRuns.fetch_add(1, std::memory_order_relaxed); }

uint32_t ConvertVectorRuns() { return gVectorRuns.load(std::memory_order_relaxed); }
#endif

void InitConvertRows(ConvertRowKernels *k, uint32_t cpuMask)
{
    *k = ConvertRows_Baseline();
#if defined(__i386__) || defined(__x86_64__)
    // AVX2 needs the levels below it, as the filter's table has it.
    const uint32_t avx2 = kCpuSse2 | kCpuAvx2;
    // Both bits must be set: kCpuAvx2 without kCpuSse2 keeps the baseline.
    if ((cpuMask & avx2) == avx2)
        *k = ConvertRows_AVX2();
#else
    (void)cpuMask;
#endif
}

ConvertRowKernels ActiveConvertRows()
{
    // Initialised once, even if several threads call first together.
    static const ConvertRowKernels kernels = [] {
        ConvertRowKernels k;
        InitConvertRows(&k, CappedCpuFlags());
        return k;
    }();
    return kernels;
}

}  // namespace formats
