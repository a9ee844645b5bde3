// Banded frames: the passes interleaved in bands give the bytes of the
// passes one after the other, in the result and in the intermediate, on
// every level this CPU has, in either order and any band height; and the
// bands counted show they ran.
#include "resample/bands.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/band_count.h"
#include "resample/frame.h"
#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "resample/slices.h"
#include "test/support/frame_cases.h"
#include "test/support/level_kernels.h"

namespace {

using test::FirstDifference;
using test::Geometry;

// Beside the slices' frames, output rows that wait for the whole pass;
// results larger than the source in rows or in row length alone; clips
// partly off the frame or far off it; empty sizes.
const Geometry kMoreGeometries[] = {
    {"partly off", 160, 400, 128, 300, {-80, 150, 20, -40}},
    {"far off", 64, 120, 50, 70, {500, -900, 0, 0}},
    {"taller, narrower", 640, 100, 300, 700, {0, 0, 0, 0}},
    {"shorter, wider", 100, 900, 1500, 300, {2, 3, 0, 0}},
    {"to a few rows", 40, 1000, 30, 7, {0, 0, 0, 0}},
    {"from a few rows", 30, 40, 20, 1000, {0, 0, 0, 0}},
    {"no output rows", 50, 64, 40, 0, {0, 0, 0, 0}},
    {"no output columns", 50, 64, 0, 30, {0, 0, 0, 0}},
    {"no source rows", 50, 0, 40, 30, {0, 0, 0, 0}},
    {"no source columns", 0, 60, 30, 40, {0, 0, 0, 0}},
};

TEST(Bands, GiveTheBytesOfThePassesOneAfterTheOther)
{
    test::SplitMix64 rng{0xBA4D5u};
    const struct {
        const char *name;
        BandOrder order;
    } orders[] = {{"chosen", BandOrder::kChosen}, {"top down", BandOrder::kTopDown}, {"bottom up", BandOrder::kBottomUp}};
    // 0: the frame's own height; 1 << 20: one band.
    const int32_t heights[] = {16, 48, 0, 1 << 20};
    const int levels = test::ForEachLevelKernels([&](const CpuLevel &level, const ResampleKernels &k) {
        std::vector<Geometry> geometries(std::begin(test::kFrameGeometries), std::end(test::kFrameGeometries));
        geometries.insert(geometries.end(), std::begin(kMoreGeometries), std::end(kMoreGeometries));
        for (const Geometry &g : geometries) {
            const std::vector<int16_t> source = test::RandomSource(g, rng);
            std::vector<int16_t> edit = source, temp(source.size(), 0);
            FramePlans plans;
            ASSERT_TRUE(ResampleFrame(plans, k, test::JobFor(g, edit, temp), 1));
            for (const auto &o : orders) {
                for (int32_t height : heights) {
                    std::vector<int16_t> bandedEdit = source, bandedTemp(source.size(), 0);
                    const uint32_t before = BandCount();
                    ASSERT_TRUE(ResampleFrameInBands(plans, k, test::JobFor(g, bandedEdit, bandedTemp), o.order,
                                                     height));
                    const uint32_t bands = BandCount() - before;
                    const std::string what = std::string(level.name) + ", " + g.name + ", " + o.name + ", bands of " +
                                             std::to_string(height);
                    const long e = FirstDifference(edit, bandedEdit), t = FirstDifference(temp, bandedTemp);
                    EXPECT_EQ(e, -1) << what << ": result differs at " << e;
                    EXPECT_EQ(t, -1) << what << ": intermediate differs at " << t;
                    if (height != 0)
                        EXPECT_EQ(bands, static_cast<uint32_t>((g.sourceHeight + height - 1) / height)) << what;
                    else
                        EXPECT_EQ(bands == 0, g.sourceHeight == 0) << what;
                }
            }
        }
    });
    EXPECT_GT(levels, 0);
}

// Frames on several threads take bands and chunks in whatever order the
// threads come: each frame, growing or shrinking (bands from the bottom or
// the top), to one output row or from one source row, with more threads
// than bands, gives one thread's bytes in both buffers; the bands counted
// show that a frame of enough rows was cut.
TEST(Bands, OnSeveralThreadsGiveTheBytesOfOneThread)
{
    const Geometry kEdges[] = {
        {"to one row", 300, 200, 250, 1, {0, 0, 0, 0}},
        {"from one row", 300, 1, 200, 150, {0, 0, 0, 0}},
        {"a few rows more than a cut", 90, 65, 70, 67, {0.5, 0.25, 0, 0}},
        {"tall growth", 40, 300, 60, 1300, {3, 1.5, 0, 0}},
    };
    std::vector<Geometry> geometries(std::begin(test::kFrameGeometries), std::end(test::kFrameGeometries));
    geometries.insert(geometries.end(), std::begin(kMoreGeometries), std::end(kMoreGeometries));
    geometries.insert(geometries.end(), std::begin(kEdges), std::end(kEdges));
    test::SplitMix64 rng{0x7B4D5u};
    const int levels = test::ForEachLevelKernels([&](const CpuLevel &level, const ResampleKernels &k) {
        for (const Geometry &g : geometries) {
            const std::vector<int16_t> source = test::RandomSource(g, rng);
            std::vector<int16_t> edit = source, temp(source.size(), 0);
            FramePlans plans;
            ASSERT_TRUE(ResampleFrame(plans, k, test::JobFor(g, edit, temp), 1));
            for (int32_t threads : {2, 4, 7, kMaxSliceThreads}) {
                std::vector<int16_t> cutEdit = source, cutTemp(source.size(), 0);
                const uint32_t before = BandCount();
                ASSERT_TRUE(ResampleFrame(plans, k, test::JobFor(g, cutEdit, cutTemp), threads));
                const uint32_t bands = BandCount() - before;
                const std::string what =
                    std::string(level.name) + ", " + g.name + ", " + std::to_string(threads) + " threads";
                const long e = FirstDifference(edit, cutEdit), t = FirstDifference(temp, cutTemp);
                EXPECT_EQ(e, -1) << what << ": result differs at " << e;
                EXPECT_EQ(t, -1) << what << ": intermediate differs at " << t;
                if (g.sourceHeight >= 2 * kMinSliceRows) {
                    EXPECT_GE(bands, 2u) << what;
                }
            }
        }
    });
    EXPECT_GT(levels, 0);
}

// A plan with its tables, in vectors of its own.
struct BuiltPlan {
    ResampleAxis plan;
    std::vector<int32_t> weights, indices;
    explicit BuiltPlan(const ResampleAxis &p) : plan(p)
    {
        weights.resize(static_cast<size_t>(plan.outputCount) * static_cast<size_t>(plan.tapCount) + 1);
        indices.resize(weights.size());
        plan.weights = weights.data();
        plan.indices = indices.data();
        EXPECT_TRUE(BuildLanczosTables(plan));
    }
};

TEST(Bands, GoTheWayTheOutputRowsWaitLeast)
{
    const struct {
        const Geometry *g;
        BandOrder expected;
    } cases[] = {{&test::kFrameGeometries[0], BandOrder::kTopDown},
                 {&test::kFrameGeometries[1], BandOrder::kBottomUp},
                 {&test::kFrameGeometries[2], BandOrder::kTopDown},
                 {&kMoreGeometries[5], BandOrder::kBottomUp}};
    for (const auto &c : cases) {
        std::vector<int16_t> none;
        FramePlans plans;
        PlanFrame(plans, test::JobFor(*c.g, none, none));
        const BuiltPlan h(plans.horizontal), v(plans.vertical);
        EXPECT_EQ(ChooseBandOrder(h.plan, v.plan, 16), c.expected) << c.g->name;
    }
}

// The library's entry on one thread: DRAVEL_THREADS=1 (its own CTest entry).
// Bands where the vertical pass shrinks; where it grows, the passes one
// after the other, which measured as fast.
TEST(Bands, OneThreadFramesRunInBandsWhereTheyPay)
{
    if (!ResampleThreadsGiven() || ResampleThreads() != 1)
        GTEST_SKIP() << "DRAVEL_THREADS=1 picks the banded frame";
    const struct {
        const Geometry *g;
        bool banded;
    } cases[] = {{&test::kFrameGeometries[0], true}, {&kMoreGeometries[3], true}, {&test::kFrameGeometries[1], false}};
    for (const auto &c : cases) {
        std::vector<int16_t> edit(c.g->Samples(), 7), temp(edit.size(), 0);
        FramePlans plans;
        const uint32_t before = BandCount();
        ASSERT_TRUE(ResampleFrame(plans, ActiveResampleKernels(), test::JobFor(*c.g, edit, temp)));
        if (c.banded)
            EXPECT_GE(BandCount() - before, 2u) << c.g->name;
        else
            EXPECT_EQ(BandCount() - before, 0u) << c.g->name;
    }
}

}  // namespace
