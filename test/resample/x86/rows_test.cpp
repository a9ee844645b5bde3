// The horizontal pass's x86 variants against the reference, every sample:
// the same seeded source through both, on real plans of every shape, with
// the source ending at a guard page and a guard area after each row.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/passes.h"
#include "test/resample/x86/variant_check.h"

namespace {

using namespace variant_check;

const int32_t kRowCounts[] = {1, 5, 8, 9, 16, 17, 33};
const int32_t kStrideSlack[] = {0, 3};

// Reference and variant on one source; every output sample and every guard
// sample of every row checked, the first difference reported.
::testing::AssertionResult SameAsReference(const PassRun &run, const Variant &v)
{
    const ResampleAxis &p = run.plan;
    const size_t stride = static_cast<size_t>(p.rowStride) * 3;
    const size_t rows = static_cast<size_t>(p.rowCount);
    const size_t srcSamples = (rows - 1) * stride + static_cast<size_t>(p.sourceExtent) * 3;
    const size_t dstSamples = rows * stride;
    Rng rng{run.seed};
    GuardedSamples src(srcSamples), dst(dstSamples);
    if (src.data() == nullptr || dst.data() == nullptr)
        return ::testing::AssertionFailure() << "no guarded memory";
    FillSamples(src.data(), srcSamples, 3, run.fill, rng);
    std::vector<int16_t> expected(dstSamples, kUntouched);
    for (size_t i = 0; i < dstSamples; ++i)
        dst.data()[i] = kUntouched;

    ResampleRows_C(p, src.data(), expected.data());
    if (!RanVectorCode(v, p, src.data(), dst.data()))
        return ::testing::AssertionFailure() << v.name << ", " << run.what
                                             << ": ran the reference, not its vector code";

    const size_t written = static_cast<size_t>(p.columnCount) * 3;
    return SameSamples(expected, dst.data(), rows, stride, written, run, v);
}

class RowsVariants : public VariantTest {
protected:
    RowsVariants() : VariantTest(&ResampleKernels::rows, "ResampleRows") {}
};

TEST_F(RowsVariants, MatchTheReferenceOnEveryPlanShape)
{
    uint64_t n = 0;
    for (const AxisCase &c : kAxes) {
        for (int32_t rows : kRowCounts) {
            for (int32_t slack : kStrideSlack) {
                const int32_t stride = (c.extent > c.outputs ? c.extent : c.outputs) + slack;
                Plan plan(c.extent, c.lead, c.trail, c.outputs, c.outputs, rows, stride);
                ASSERT_TRUE(plan.built) << c.what;
                if (c.taps != 0) {
                    ASSERT_EQ(plan.axis.tapCount, c.taps) << c.what;
                }
                for (Fill f : kFills) {
                    const PassRun run{plan.axis, f, Seed() + ++n, Describe(c.what, plan.axis)};
                    for (const Variant &v : variants_)
                        ASSERT_TRUE(SameAsReference(run, v));
                }
            }
        }
    }
}

// Plans of any size and margin, negative ones included.
TEST_F(RowsVariants, MatchTheReferenceOnRandomPlans)
{
    Rng rng{Seed() ^ 0x526F7773ull};
    for (int n = 0; n < 150; ++n) {
        const int32_t extent = rng.Range(1, 400);
        const int32_t outputs = rng.Range(1, 400);
        const double lead = rng.Range(-extent * 50, extent * 60) * 0.01;
        const double trail = rng.Range(-extent * 50, extent * 60) * 0.01;
        const int32_t rows = rng.Range(1, 20);
        const int32_t stride = (extent > outputs ? extent : outputs) + rng.Range(0, 4);
        Plan plan(extent, lead, trail, outputs, outputs, rows, stride);
        ASSERT_TRUE(plan.built);
        const PassRun run{plan.axis, kFills[rng.Next() % 3], rng.Next(), Describe("random plan", plan.axis)};
        for (const Variant &v : variants_)
            ASSERT_TRUE(SameAsReference(run, v));
    }
}

// The extreme fixture must really drive sums past int32, or the runs above
// would not show a variant that saturates or drops the high halves.
TEST(RowsFixture, ExtremeRunsMakeSumsWrap)
{
    Plan plan(20, 0, 0, 40, 40, 1, 40);
    ASSERT_TRUE(plan.HasWideWeights());
    Rng rng{Seed()};
    std::vector<int16_t> src(20 * 3);
    int wrapped = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        FillSamples(src.data(), src.size(), 3, Fill::kRuns, rng);
        for (int32_t j = 0; j < 40; ++j) {
            for (int k = 0; k < 3; ++k) {
                int64_t sum = 0;
                for (int32_t t = 0; t < plan.axis.tapCount; ++t) {
                    const int32_t x = plan.indices[j * plan.axis.tapCount + t];
                    if (x < 20)
                        sum += static_cast<int64_t>(plan.weights[j * plan.axis.tapCount + t]) * src[x * 3 + k];
                }
                wrapped += sum > INT32_MAX || sum < INT32_MIN;
            }
        }
    }
    EXPECT_GT(wrapped, 0);
}

}  // namespace
