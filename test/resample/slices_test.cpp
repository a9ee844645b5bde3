// Slice threads: a frame cut over any number of threads gives the bytes of
// one thread, on every level this CPU has; the slices themselves are each
// taken once, whatever the threads.
#include "resample/slices.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/frame.h"
#include "resample/passes.h"
#include "test/support/frame_cases.h"
#include "test/support/level_kernels.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#if !defined(_WIN32)
#include <unistd.h>

#include "test/support/child_process.h"
#endif

#include "resample/slice_pool.h"

#if defined(__i386__) || defined(__x86_64__)
#include "resample/x86/half_weights.h"
#define DRAVEL_TEST_X86 1
#endif

namespace {

using test::FirstDifference;
using test::Geometry;

struct Buffers {
    std::vector<int16_t> edit, temp;
};

Buffers RunFrame(const Geometry &g, const ResampleKernels &k, int32_t threads, const std::vector<int16_t> &source)
{
    Buffers b{source, std::vector<int16_t>(source.size(), 0)};
    FramePlans plans;
    EXPECT_TRUE(ResampleFrame(plans, k, test::JobFor(g, b.edit, b.temp), threads));
    return b;
}

TEST(Slices, AnyThreadCountGivesTheBytesOfOneThread)
{
    test::SplitMix64 rng{0x5EED5u};
    const int32_t counts[] = {2, 3, 7, ResampleThreads()};
    const int levels = test::ForEachLevelKernels([&](const CpuLevel &level, const ResampleKernels &k) {
        // The level's kernels in both passes, then in one pass at a time
        // beside the reference, so that the vector ranges counted are that
        // pass's alone.
        ResampleKernels rowsOnly = k, columnsOnly = k;
        rowsOnly.columnRanges = &kColumnsRange_C;
        columnsOnly.rowRanges = &kRowsRange_C;
        const struct {
            const char *name;
            const ResampleKernels *kernels;
            bool counted;
        } sets[] = {{"both passes", &k, false}, {"rows", &rowsOnly, true}, {"columns", &columnsOnly, true}};
        for (const Geometry &g : test::kFrameGeometries) {
            const std::vector<int16_t> source = test::RandomSource(g, rng);
            const Buffers one = RunFrame(g, k, 1, source);
            for (const auto &set : sets) {
                for (int32_t threads : counts) {
#if DRAVEL_TEST_X86
                    const uint32_t before = VectorPassCount();
#endif
                    const Buffers many = RunFrame(g, *set.kernels, threads, source);
                    const long e = FirstDifference(one.edit, many.edit), t = FirstDifference(one.temp, many.temp);
                    const std::string what = std::string(level.name) + ", " + g.name + ", " + set.name + ", " +
                                             std::to_string(threads) + " threads";
                    EXPECT_EQ(e, -1) << what << ": result differs at " << e;
                    EXPECT_EQ(t, -1) << what << ": intermediate differs at " << t;
#if DRAVEL_TEST_X86
                    // Each slice ran the vector code over a range of its own.
                    const uint32_t ranges = VectorPassCount() - before;
                    if (level.mask != 0 && set.counted) {
                        const int32_t passRows = set.kernels == &rowsOnly ? g.sourceHeight : g.outputHeight;
                        const bool cut = threads > 1 && passRows >= 2 * kMinSliceRows;
                        if (cut)
                            EXPECT_GE(ranges, 2u) << what;
                        else
                            EXPECT_EQ(ranges, 1u) << what;
                    }
#endif
                }
            }
        }
    });
    EXPECT_GT(levels, 0);
}

// The kernels of this CPU and a frame's source, for the pool's tests.
struct PoolFrame {
    explicit PoolFrame(uint64_t seed) : rng{seed}
    {
        InitResampleKernels(&k, DetectCpuFlags());
        source = test::RandomSource(g, rng);
    }
    Buffers Run(int32_t threads) const { return RunFrame(g, k, threads, source); }
    ResampleKernels k;
    const Geometry &g = test::kFrameGeometries[0];
    test::SplitMix64 rng;
    std::vector<int16_t> source;
};

// Frames in quick succession take their helpers from the pool: held, so
// that none ends between frames however slowly they come, the pool starts
// three threads at the most for twenty frames of four, where threads of
// one call would be sixty; and each frame has the bytes of one thread.
TEST(Slices, FramesReuseThePoolsThreads)
{
    struct Held {
        Held() { HoldPool(true); }
        ~Held() { HoldPool(false); }
    } held;
    const PoolCounts before = CountPool();
    const PoolFrame frame(0x9001u);
    const Buffers one = frame.Run(1);
    constexpr int kFrames = 20, kThreads = 4;
    for (int f = 0; f < kFrames; ++f) {
        const Buffers many = frame.Run(kThreads);
        EXPECT_EQ(FirstDifference(one.edit, many.edit), -1) << "frame " << f;
        EXPECT_EQ(FirstDifference(one.temp, many.temp), -1) << "frame " << f;
    }
    const PoolCounts after = CountPool();
    EXPECT_LE(after.started - before.started, kThreads - 1);
    EXPECT_EQ(after.ended, before.ended) << "a held pool's thread ended";
    EXPECT_GE(after.started - after.ended, 1) << "no pool thread";
}

#if !defined(_WIN32)
// A child of fork has none of the parent's pool threads: it starts its own,
// gets the same bytes, and its exit (which ends and joins the pool) does not
// wait for threads that are not there.
TEST(Slices, ForkedChildStartsItsOwnPool)
{
    const PoolFrame frame(0x9003u);
    const Buffers one = frame.Run(1);
    frame.Run(4);
    ASSERT_GE(CountPool().started - CountPool().ended, 1) << "no pool thread in the parent";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const PoolCounts before = CountPool();
        const Buffers many = frame.Run(4);
        const bool same = FirstDifference(one.edit, many.edit) == -1 && FirstDifference(one.temp, many.temp) == -1;
        const bool started = CountPool().started > before.started;
        std::exit(same && started ? 0 : same ? 3 : 4);
    }
    int status = 0;
    ASSERT_TRUE(test::WaitForChild(child, 30, &status)) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the child started no thread of its own; 4: other bytes";
}
#endif

// Left alone, the pool's threads end by themselves a moment after their
// last frame: nothing of ours waits on a host that has stopped calling.
TEST(Slices, IdlePoolThreadsEnd)
{
    PoolFrame(0x9002u).Run(4);
    const PoolCounts ran = CountPool();
    ASSERT_GE(ran.started - ran.ended, 1) << "no pool thread to end";
    // Far past the idle time, so only a thread that never ends reaches it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50 * kPoolIdleMs);
    PoolCounts now = CountPool();
    while (now.started != now.ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = CountPool();
    }
    EXPECT_EQ(now.started, now.ended) << "pool threads still waiting long after their last frame";
}

TEST(Slices, EverySliceIsTakenOnce)
{
    const struct {
        int32_t count, threads;
    } cases[] = {{1, 1}, {5, 1}, {5, 2}, {3, 7}, {40, 7}, {200, kMaxSliceThreads + 5}};
    for (const auto &c : cases) {
        std::vector<std::atomic<int32_t>> taken(static_cast<size_t>(c.count));
        for (auto &t : taken)
            t.store(0);
        RunSlices(c.count, c.threads, [](void *context, int32_t i) {
            (*static_cast<std::vector<std::atomic<int32_t>> *>(context))[static_cast<size_t>(i)].fetch_add(1);
        }, &taken);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(taken[static_cast<size_t>(i)].load(), 1) << c.count << " slices on " << c.threads << ", slice " << i;
    }
}

TEST(Slices, OnlyThreadsWorthTheirWakeUpAreUsed)
{
    const struct {
        int32_t threads;
        int64_t workNs, wakeNs;
        int32_t expected;
    } cases[] = {
        {8, 3000000, 50000, 7},    // a slow wake-up: 1080p is worth seven
        {4, 3000000, 50000, 4},    // capped by what was asked for
        {8, 3000000, 1000000, 1},  // a wake-up dearer than an eighth of the frame
        {8, 0, 50000, 1},          // no frame timed yet
        {1, 1000000000, 1, 1},
        {8, INT64_MAX / 2, INT64_MAX / 4, 1},  // no pool thread came
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThreadsWorth(c.threads, c.workNs, c.wakeNs), c.expected)
            << c.threads << " threads, " << c.workNs << " ns of work, " << c.wakeNs << " ns a wake-up";
}

// The timing hears back from a pool thread each time (the long wait only
// matters where it does not): a timing that never did would leave every
// default frame on one thread.
TEST(Slices, WakeUpTimingHearsFromAPoolThread)
{
    constexpr int64_t kWait = 10000000000;
    const int64_t ns = TimePoolWake(kWait);
    EXPECT_GT(ns, 0);
    EXPECT_LT(ns, kWait);
}

}  // namespace
