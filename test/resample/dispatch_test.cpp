// The dispatch table: levels capped by DRAVEL_CPU, kernels within the mask.
// ctest runs this file again with DRAVEL_CPU set, so the process-wide cap is
// checked as the frame callback meets it.
#include "resample/dispatch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "resample/slices.h"

namespace {

constexpr uint32_t kAll = kCpuSse2 | kCpuAvx2 | kCpuAvx512;
constexpr uint32_t kUpToAvx2 = kCpuSse2 | kCpuAvx2;

TEST(Dispatch, DravelCpuCapsTheLevel)
{
    const struct {
        const char *level;
        uint32_t detected, expected;
    } cases[] = {
        {"c", kAll, 0},
        {"sse2", kAll, kCpuSse2},
        {"avx2", kAll, kUpToAvx2},
        {"avx512", kAll, kAll},
        // The dropped SSE4.1 level ran the SSE2 code: its cap keeps AVX2 off.
        {"sse41", kAll, kCpuSse2},
        // A cap never adds what the CPU lacks.
        {"avx2", kCpuSse2, kCpuSse2},
        {"avx512", kUpToAvx2, kUpToAvx2},
        {"sse41", 0, 0},
        // Unset, misspelt or unknown: detection stands.
        {nullptr, kAll, kAll},
        {"", kAll, kAll},
        {"SSE2", kAll, kAll},
        {"avx10", kCpuSse2, kCpuSse2},
        {"sse2 ", kAll, kAll},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CapCpuFlags(c.detected, c.level), c.expected) << (c.level ? c.level : "(unset)");
}

TEST(Dispatch, ALevelNeedsEveryLevelBelowIt)
{
    // A mask with a gap gets the kernels of the levels under the gap.
    const struct {
        uint32_t mask, same;
    } cases[] = {
        {kCpuAvx2, 0},
        {kCpuAvx2 | 0x2u, 0},
        {kCpuSse2 | 0x2u, kCpuSse2},
        {kCpuSse2 | kCpuAvx512, kCpuSse2},
        {kAll | 0x80u, kAll},
    };
    for (const auto &c : cases) {
        ResampleKernels k, same;
        InitResampleKernels(&k, c.mask);
        InitResampleKernels(&same, c.same);
        EXPECT_EQ(k.rows, same.rows) << c.mask;
        EXPECT_EQ(k.columns, same.columns) << c.mask;
        EXPECT_EQ(k.rowRanges, same.rowRanges) << c.mask;
        EXPECT_EQ(k.columnRanges, same.columnRanges) << c.mask;
    }
}

TEST(Dispatch, TheActiveTableFollowsTheEnvironment)
{
    const uint32_t expected = CappedCpuFlags();
    EXPECT_EQ(ResampleCpuFlags(), expected);
    ResampleKernels want;
    InitResampleKernels(&want, expected);
    const ResampleKernels active = ActiveResampleKernels();
    EXPECT_EQ(active.rows, want.rows);
    EXPECT_EQ(active.columns, want.columns);
    EXPECT_EQ(active.rowRanges, want.rowRanges);
    EXPECT_EQ(active.columnRanges, want.columnRanges);
    // Detection says nothing the CPU cannot do: every level needs the ones below.
    const uint32_t cpu = DetectCpuFlags();
    if (cpu & kCpuAvx2) {
        EXPECT_TRUE(cpu & kCpuSse2);
    }
    if (cpu & kCpuAvx512) {
        EXPECT_TRUE(cpu & kCpuAvx2);
    }
#if defined(__x86_64__)
    EXPECT_TRUE(cpu & kCpuSse2);
#endif
}

TEST(Dispatch, DravelThreadsCapsTheCores)
{
    const struct {
        const char *value;
        int32_t cores, expected;
    } cases[] = {
        {"1", 8, 1},
        {"3", 8, 3},
        {"3", 2, 2},  // never more than the cores
        {"0008", 16, 8},
        {"99999999999999999999", 4, 4},
        // Unset or not a plain count from 1 up: the cores stand.
        {nullptr, 6, 6},
        {"", 6, 6},
        {"0", 6, 6},
        {"-2", 6, 6},
        {"+2", 6, 6},
        {" 2", 6, 6},
        {"2 ", 6, 6},
        {"2x", 6, 6},
        {"two", 6, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CapThreads(c.cores, c.value), c.expected) << (c.value ? c.value : "(unset)") << " on " << c.cores;
}

TEST(Dispatch, TheThreadCountFollowsTheEnvironment)
{
    // A count given holds up to the cores, past the default's cap; without
    // one (ctest runs this with "abc" and "0" too), the default's cap.
    const char *value = std::getenv("DRAVEL_THREADS");
    const bool counted = value != nullptr && CapThreads(kMaxSliceThreads + 1, value) <= kMaxSliceThreads;
    int32_t expected = CapThreads(UsableCores(), value);
    if (!counted)
        expected = std::min(expected, kDefaultSliceThreads);
    expected = std::min(expected, kMaxSliceThreads);
    EXPECT_EQ(ResampleThreads(), expected);
    EXPECT_GE(ResampleThreads(), 1);
}

}  // namespace
