/*
 * Picks the kernels and the thread count for this machine on first use and keeps each answer in a
 * constant-initialised global. The capped CPU mask drives a climb through the level table, and the
 * thread count comes from the usable cores and DRAVEL_THREADS. The flags and the thread count each
 * fit one atomic word, so relaxed order is enough; the kernel record is several pointers, so a
 * separate state publishes it.
 */
#include "resample/dispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "resample/passes.h"
#include "resample/tap_weights_avx2.h"
#include "resample/slices.h"

#if defined(__i386__) || defined(__x86_64__)
#define DRAVEL_X86 1

#include "resample/x86/passes_x86.h"
#endif

namespace {

// Constant-initialised: nothing of this runs at load.
constexpr uint32_t kFlagsKnown = 1u << 31;
// 0 means not read yet; kFlagsKnown marks a stored value, so a CPU with no flags is not detected
// again on later calls.
constinit std::atomic<uint32_t> gCpuFlags{0};

constexpr int kKernelsUnset = 0, kKernelsFilling = 1, kKernelsReady = 2;
constinit std::atomic<int> gKernelState{kKernelsUnset};
constinit ResampleKernels gKernels = {ResampleRows_C, ResampleColumns_C, &kRowsRange_C, &kColumnsRange_C};
constinit std::atomic<int32_t> gThreads{0};

}  // namespace

#if DRAVEL_X86
// The kernels of each level in kCpuLevels, in its order. A level may keep
// the one below's kernel for a pass; the variant tests list where.
constexpr ResampleKernels kLevelKernels[] = {
    {ResampleRows_C, ResampleColumns_C, &kRowsRange_C, &kColumnsRange_C},
    {ResampleRows_SSE2, ResampleColumns_SSE2, &kRowsRange_SSE2, &kColumnsRange_SSE2},
    {ResampleRows_AVX2, ResampleColumns_AVX2, &kRowsRange_AVX2, &kColumnsRange_AVX2},
#if defined(__x86_64__)
    {ResampleRows_AVX512, ResampleColumns_AVX512, &kRowsRange_AVX512, &kColumnsRange_AVX512},
#else
    // Eight registers: the 256-bit horizontal pass by hand serves.
    {ResampleRows_AVX2, ResampleColumns_AVX512, &kRowsRange_AVX2, &kColumnsRange_AVX512},
#endif
};
// InitResampleKernels uses one index for both tables, so a level added to kCpuLevels without
// kernels here must stop the build.
static_assert(sizeof kLevelKernels / sizeof kLevelKernels[0] == kCpuLevelCount,
              "one pair of kernels per level");
#endif

// A mask of 5 (SSE2 and AVX2) passes the first three levels and stops at avx512, which needs 13.
void InitResampleKernels(ResampleKernels *k, uint32_t cpuMask)
{
    *k = ResampleKernels{ResampleRows_C, ResampleColumns_C, &kRowsRange_C, &kColumnsRange_C};
#if DRAVEL_X86
    // Up the levels while the mask has all a level needs: a gap stops it.
    for (int i = 0; i < kCpuLevelCount && (cpuMask & kCpuLevels[i].mask) == kCpuLevels[i].mask; ++i)
        *k = kLevelKernels[i];
#else
    (void)cpuMask;
#endif
}

void InitGuardedRowKernels(GuardedRowKernels *k, uint32_t cpuMask)
{
    *k = GuardedRowKernels{1, NoWideTapWeights, StepGroups_C, SettleGroups_C};
#if defined(__SSE2__)
    *k = GuardedRowKernels{4, NoWideTapWeights, StepGroups_SSE2, SettleGroups_SSE2};
    if ((cpuMask & kCpuAvx2) == 0)
        return;
    *k = GuardedRowKernels{8, TapWeightsAvx2, StepGroups_AVX2, SettleGroups_AVX2};
#else
    (void)cpuMask;
#endif
}

uint32_t ResampleCpuFlags()
{
    uint32_t flags = gCpuFlags.load(std::memory_order_relaxed);
    if (!(flags & kFlagsKnown)) {
        flags = CappedCpuFlags() | kFlagsKnown;
        gCpuFlags.store(flags, std::memory_order_relaxed);
    }
    return flags & ~kFlagsKnown;
}

namespace {

// A DRAVEL_THREADS count, else 0 (resample/usable_cores.h).
int32_t ThreadCount(const char *value) { return ThreadsCount(value, kMaxSliceThreads); }

}  // namespace

int32_t CapThreads(int32_t cores, const char *value)
{
    // A count can lower `cores` but not raise it: with 4 cores, 2 gives 2 and 16 gives 4.
    const int32_t n = ThreadCount(value);
    return n > 0 && n < cores ? n : cores;
}

namespace {

// The count and, above it, whether DRAVEL_THREADS gave it.
constexpr int32_t kThreadsGiven = 1 << 16;

int32_t ThreadsWord()
{
    int32_t word = gThreads.load(std::memory_order_relaxed);
    if (word == 0) {
        const char *value = std::getenv("DRAVEL_THREADS");
        const bool given = ThreadCount(value) > 0;
        int32_t n = CapThreads(UsableCores(), value);
        if (!given && n > kDefaultSliceThreads)
            n = kDefaultSliceThreads;
        if (n > kMaxSliceThreads)
            n = kMaxSliceThreads;
        // At least 1 also keeps the stored word from being 0, which would read as not yet
        // computed.
        if (n < 1)
            n = 1;
        // The count must stay below 1 << 16 for the two halves to separate again: a given count of
        // 4 on enough cores is stored as 65540.
        word = n | (given ? kThreadsGiven : 0);
        gThreads.store(word, std::memory_order_relaxed);
    }
    return word;
}

}  // namespace

int32_t ResampleThreads() { return ThreadsWord() & (kThreadsGiven - 1); }

bool ResampleThreadsGiven() { return (ThreadsWord() & kThreadsGiven) != 0; }

ResampleKernels ActiveResampleKernels()
{
    // The acquire pairs with the release store below: a thread that sees the ready state also sees
    // the whole record.
    if (gKernelState.load(std::memory_order_acquire) == kKernelsReady)
        return gKernels;
    ResampleKernels k;
    InitResampleKernels(&k, ResampleCpuFlags());
    int expected = kKernelsUnset;
    // One thread wins the exchange and writes gKernels; a loser returns its own copy without
    // waiting and never touches the record while it is being filled.
    if (gKernelState.compare_exchange_strong(expected, kKernelsFilling, std::memory_order_acq_rel)) {
        gKernels = k;
        gKernelState.store(kKernelsReady, std::memory_order_release);
    }
    return k;
}
