// A frame's row work (resample/frame.h): each source row handed over once,
// before the horizontal pass reads it, and each output row once, right
// after the vertical pass wrote it and only once its own source row was
// handed over; the bytes of the frame without it, on any thread count and
// every level.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/frame.h"
#include "resample/slices.h"
#include "test/support/frame_cases.h"
#include "test/support/level_kernels.h"

namespace {

using test::Geometry;

// What the row work saw. The source rows reach the edit buffer only from
// the source row work, as a front end's conversion writes them: a pass
// that read a row before it was handed over reads the wrong samples.
struct Watch {
    const Geometry *g;
    const std::vector<int16_t> *source, *want;
    int16_t *edit;
    std::unique_ptr<std::atomic<int32_t>[]> given, written;
    std::atomic<int32_t> sourceCalls{0}, outputCalls{0}, faults{0};

    size_t RowSamples() const { return static_cast<size_t>(g->Stride()) * 3; }
};

void GiveSourceRows(void *context, int32_t begin, int32_t end)
{
    Watch &w = *static_cast<Watch *>(context);
    w.sourceCalls.fetch_add(1);
    for (int32_t y = begin; y < end; ++y) {
        if (y < 0 || y >= w.g->sourceHeight || w.given[y].fetch_add(1) != 0) {
            w.faults.fetch_add(1);
            continue;
        }
        const size_t at = static_cast<size_t>(y) * w.RowSamples();
        std::copy(w.source->begin() + static_cast<ptrdiff_t>(at),
                  w.source->begin() + static_cast<ptrdiff_t>(at + w.RowSamples()), w.edit + at);
    }
}

// Each output row final when handed over, its own source row handed over.
void TakeOutputRows(void *context, int32_t begin, int32_t end)
{
    Watch &w = *static_cast<Watch *>(context);
    w.outputCalls.fetch_add(1);
    const size_t samples = static_cast<size_t>(w.g->outputWidth) * 3;
    for (int32_t y = begin; y < end; ++y) {
        const size_t at = static_cast<size_t>(y) * w.RowSamples();
        const bool final = std::equal(w.edit + at, w.edit + at + samples, w.want->begin() + static_cast<ptrdiff_t>(at));
        const bool split = y >= w.g->sourceHeight || w.given[y].load() == 1;
        if (y < 0 || y >= w.g->outputHeight || w.written[y].fetch_add(1) != 0 || !final || !split)
            w.faults.fetch_add(1);
    }
}

TEST(RowWork, ComesOnceARowAroundThePassesAndKeepsTheBytes)
{
    // Beside the frames every core test takes: wide ones, whose rows go in
    // several bands and pieces on one thread too, growing and shrinking.
    const Geometry kWide[] = {
        {"wide growth", 1000, 150, 1200, 300, {10, 20.5, 30, 0}},
        {"wide shrink", 1300, 400, 1100, 170, {0, 3, 0, 7}},
    };
    std::vector<Geometry> geometries(std::begin(test::kFrameGeometries), std::end(test::kFrameGeometries));
    geometries.insert(geometries.end(), std::begin(kWide), std::end(kWide));
    test::SplitMix64 rng{0x50A7u};
    const int levels = test::ForEachLevelKernels([&](const CpuLevel &level, const ResampleKernels &k) {
        for (const Geometry &g : geometries) {
            const std::vector<int16_t> source = test::RandomSource(g, rng);
            std::vector<int16_t> want = source, wantTemp(source.size(), 0);
            FramePlans plans;
            ASSERT_TRUE(ResampleFrame(plans, k, test::JobFor(g, want, wantTemp), 1));
            const bool wide = g.sourceWidth >= 1000;
            for (const int32_t threads : {1, 2, 3, 7, ResampleThreads()}) {
                const std::string what =
                    std::string(level.name) + ", " + g.name + ", " + std::to_string(threads) + " threads";
                // Not yet split: what a pass would read too early.
                std::vector<int16_t> edit(source.size(), 0x2BAD), temp(source.size(), 0);
                Watch w;
                w.g = &g;
                w.source = &source;
                w.want = &want;
                w.edit = edit.data();
                w.given.reset(new std::atomic<int32_t>[static_cast<size_t>(g.sourceHeight)]());
                w.written.reset(new std::atomic<int32_t>[static_cast<size_t>(g.outputHeight)]());
                FrameSideWork side{{0, nullptr, nullptr}, {0, nullptr, nullptr}};
                side.sourceRows = RowWork{GiveSourceRows, &w};
                side.outputRows = RowWork{TakeOutputRows, &w};
                ASSERT_TRUE(ResampleFrame(plans, k, test::JobFor(g, edit, temp), side, threads)) << what;
                EXPECT_EQ(w.faults.load(), 0) << what;
                for (int32_t y = 0; y < g.sourceHeight; ++y)
                    ASSERT_EQ(w.given[y].load(), 1) << what << ", source row " << y;
                for (int32_t y = 0; y < g.outputHeight; ++y)
                    ASSERT_EQ(w.written[y].load(), 1) << what << ", output row " << y;
                // The result's own samples: past them lie source rows and
                // columns that only one of the two buffers was given.
                for (int32_t y = 0; y < g.outputHeight; ++y) {
                    const auto at = static_cast<ptrdiff_t>(y) * g.Stride() * 3;
                    ASSERT_TRUE(std::equal(edit.begin() + at, edit.begin() + at + g.outputWidth * 3, want.begin() + at))
                        << what << ": result row " << y;
                }
                const long t = test::FirstDifference(wantTemp, temp);
                EXPECT_EQ(t, -1) << what << ": intermediate differs at " << t;
                if (wide) {
                    EXPECT_GE(w.sourceCalls.load(), 2) << what;
                    EXPECT_GE(w.outputCalls.load(), 2) << what;
                }
            }
        }
    });
    EXPECT_GT(levels, 0);
}

}  // namespace
