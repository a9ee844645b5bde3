// The weight tables of many random plans, held to one committed hash. The
// C library's sin differs between our targets in its last bits; the integer
// weights must not, and this keeps the native and Windows builds to the same
// tables.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "test/support/split_mix.h"

namespace {

struct Fnv1a {
    uint64_t h = 0xCBF29CE484222325ull;
    void Add(int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int b = 0; b < 4; ++b) {
            h ^= (u >> (8 * b)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    }
};

TEST(WeightSweep, TablesOfRandomPlansMatchTheCommittedHash)
{
    constexpr uint64_t kSeed = 20261222;
    constexpr int kPlans = 3000;
    constexpr uint64_t kExpected = 0x9C716A5F07C0EDB6ull;

    test::SplitMix64 rng{kSeed};
    Fnv1a hash;
    std::vector<int32_t> weights, indices;
    uint64_t entries = 0;
    for (int n = 0; n < kPlans; ++n) {
        const int32_t extent = rng.Range(32, 1920);
        const int32_t outputs = rng.Range(32, 1920);
        // Margins in hundredths, leaving at least one pixel of clip.
        const int32_t room = (extent - 1) * 100;
        const int32_t lead = rng.Range(0, room / 2);
        const int32_t trail = rng.Range(0, room / 2);
        ResampleAxis plan = {};
        // As the filter reads a margin: hundredths * 0.01 + whole pixels.
        const double leadMargin = (lead % 100) * 0.01 + lead / 100;
        const double trailMargin = (trail % 100) * 0.01 + trail / 100;
        PlanAxis(plan, extent, leadMargin, trailMargin, outputs, outputs, 1, extent);
        const size_t size = static_cast<size_t>(plan.outputCount) * plan.tapCount;
        weights.assign(size, 0);
        indices.assign(size, 0);
        plan.weights = weights.data();
        plan.indices = indices.data();
        ASSERT_TRUE(BuildLanczosTables(plan));
        hash.Add(plan.tapCount);
        for (size_t i = 0; i < size; ++i) {
            hash.Add(weights[i]);
            hash.Add(indices[i]);
        }
        entries += size;
    }
    std::printf("swept %d plans, %" PRIu64 " weights: hash 0x%016" PRIX64 "\n", kPlans, entries,
                hash.h);
    EXPECT_EQ(hash.h, kExpected);
}

}  // namespace
