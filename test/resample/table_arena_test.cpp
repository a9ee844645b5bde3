// A frame's tables from the library's static block: the bytes of tables
// from the heap, on one thread and on several, for frames whose tables fit
// and for one whose tables outgrow the block; one frame holds it at a time.
#include "resample/table_memory.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/frame.h"
#include "test/support/frame_cases.h"
#include "test/support/level_kernels.h"

namespace {

// The unit tests' build takes no arena unless asked: every table then goes
// through the allocator hook, which counts here what reaches the heap.
class ArenaOn {
public:
    ArenaOn() : wasOn_(SetTableArenaEnabled(true)), previous_(SetTableAllocator(Count)) { HeapTables() = 0; }
    ~ArenaOn()
    {
        SetTableAllocator(previous_);
        SetTableArenaEnabled(wasOn_);
    }
    ArenaOn(const ArenaOn &) = delete;
    ArenaOn &operator=(const ArenaOn &) = delete;

    static int &HeapTables()
    {
        static int count = 0;
        return count;
    }

private:
    static void *Count(size_t bytes)
    {
        ++HeapTables();
        return std::malloc(bytes);
    }
    bool wasOn_;
    TableAllocFn previous_;
};

TEST(TableArena, FramesGiveTheBytesOfTablesFromTheHeap)
{
    // 256 to 32768 pixels wide: the horizontal pass's tables alone are more
    // than the block holds, so part of the frame's come from the heap.
    const test::Geometry kOutgrows = {"tables past the block", 256, 4, 32768, 4, {0.5, 0, 0.25, 0}};
    std::vector<test::Geometry> geometries(std::begin(test::kFrameGeometries), std::end(test::kFrameGeometries));
    geometries.push_back(kOutgrows);
    test::SplitMix64 rng{0xA7E4Au};
    const int levels = test::ForEachLevelKernels([&](const CpuLevel &level, const ResampleKernels &k) {
        for (const test::Geometry &g : geometries) {
            const std::vector<int16_t> source = test::RandomSource(g, rng);
            for (int32_t threads : {1, 3}) {
                const std::string what = std::string(level.name) + ", " + g.name + ", " + std::to_string(threads) +
                                         " threads";
                std::vector<int16_t> edit = source, temp(source.size(), 0);
                FramePlans plans;
                ASSERT_TRUE(ResampleFrame(plans, k, test::JobFor(g, edit, temp), threads)) << what;
                std::vector<int16_t> arenaEdit = source, arenaTemp(source.size(), 0);
                int heapTables;
                {
                    const ArenaOn on;
                    ASSERT_TRUE(ResampleFrame(plans, k, test::JobFor(g, arenaEdit, arenaTemp), threads)) << what;
                    heapTables = ArenaOn::HeapTables();
                }
                const long e = test::FirstDifference(edit, arenaEdit), t = test::FirstDifference(temp, arenaTemp);
                EXPECT_EQ(e, -1) << what << ": result differs at " << e;
                EXPECT_EQ(t, -1) << what << ": intermediate differs at " << t;
                if (&g == &geometries.back()) {
                    EXPECT_GT(heapTables, 0) << what;
                } else {
                    EXPECT_EQ(heapTables, 0) << what << ": tables that fit went to the heap";
                }
            }
        }
    });
    EXPECT_GT(levels, 0);
}

TEST(TableArena, OneFrameHoldsItAtATime)
{
    const ArenaOn on;
    TableArena *first = ClaimTableArena();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ClaimTableArena(), nullptr);
    // A second frame meanwhile takes its tables from the heap.
    void *table = AllocateTable(nullptr, 100, 8);
    EXPECT_FALSE(InTableArena(table));
    ReleaseTable(table);
    void *own = AllocateTable(first, 100, 8);
    EXPECT_TRUE(InTableArena(own));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(own) % 64, 0u);
    ReleaseTable(own);  // nothing to free
    // More than the block holds, asked for by pieces: the last ones from the heap.
    void *piece = nullptr;
    for (size_t asked = 0; asked <= kTableArenaBytes; asked += 100000) {
        piece = AllocateTable(first, 100000, 1);
        ASSERT_NE(piece, nullptr);
        if (!InTableArena(piece))
            break;
    }
    EXPECT_FALSE(InTableArena(piece));
    ReleaseTable(piece);
    ReturnTableArena(first);
    TableArena *again = ClaimTableArena();
    EXPECT_EQ(again, first);
    EXPECT_TRUE(InTableArena(AllocateTable(again, 100, 8)));  // from the start again
    ReturnTableArena(again);
}

}  // namespace
