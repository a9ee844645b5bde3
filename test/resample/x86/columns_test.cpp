// The vertical pass's x86 variants against the reference, every sample:
// the same seeded intermediate image through both, on real plans of every
// shape, its last row ending at a guard page, a guard area after each row.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/passes.h"
#include "test/resample/x86/variant_check.h"

namespace {

using namespace variant_check;

// Row lengths of 3 to 129 samples: none, one and several 8- and 16-sample
// vectors, with every tail length.
const int32_t kColumnCounts[] = {1, 2, 3, 5, 8, 11, 16, 21, 43};
const int32_t kStrideSlack[] = {0, 3};

::testing::AssertionResult SameAsReference(const PassRun &run, const Variant &v)
{
    const ResampleAxis &p = run.plan;
    const size_t stride = static_cast<size_t>(p.rowStride) * 3;
    const size_t written = static_cast<size_t>(p.columnCount) * 3;
    const size_t srcSamples = (static_cast<size_t>(p.sourceExtent) - 1) * stride + written;
    const size_t dstSamples = static_cast<size_t>(p.rowCount) * stride;
    Rng rng{run.seed};
    GuardedSamples src(srcSamples), dst(dstSamples);
    if (src.data() == nullptr || dst.data() == nullptr)
        return ::testing::AssertionFailure() << "no guarded memory";
    // Runs go down the columns, so a run meets the taps of one output.
    FillSamples(src.data(), srcSamples, stride, run.fill, rng);
    std::vector<int16_t> expected(dstSamples, kUntouched);
    for (size_t i = 0; i < dstSamples; ++i)
        dst.data()[i] = kUntouched;

    ResampleColumns_C(p, src.data(), expected.data());
    if (!RanVectorCode(v, p, src.data(), dst.data()))
        return ::testing::AssertionFailure() << v.name << ", " << run.what
                                             << ": ran the reference, not its vector code";

    return SameSamples(expected, dst.data(), static_cast<size_t>(p.rowCount), stride, written, run, v);
}

class ColumnsVariants : public VariantTest {
protected:
    ColumnsVariants() : VariantTest(&ResampleKernels::columns, "ResampleColumns") {}
};

TEST_F(ColumnsVariants, MatchTheReferenceOnEveryPlanShape)
{
    uint64_t n = 0;
    for (const AxisCase &c : kAxes) {
        for (int32_t columns : kColumnCounts) {
            for (int32_t slack : kStrideSlack) {
                // As the frame plans it: output rows of `columns` pixels.
                Plan plan(c.extent, c.lead, c.trail, c.outputs, columns, c.outputs, columns + slack);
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

TEST_F(ColumnsVariants, MatchTheReferenceOnRandomPlans)
{
    Rng rng{Seed() ^ 0x436F6C73ull};
    for (int n = 0; n < 150; ++n) {
        const int32_t extent = rng.Range(1, 400);
        const int32_t outputs = rng.Range(1, 400);
        const double lead = rng.Range(-extent * 50, extent * 60) * 0.01;
        const double trail = rng.Range(-extent * 50, extent * 60) * 0.01;
        const int32_t columns = rng.Range(1, 70);
        Plan plan(extent, lead, trail, outputs, columns, outputs, columns + rng.Range(0, 4));
        ASSERT_TRUE(plan.built);
        const PassRun run{plan.axis, kFills[rng.Next() % 3], rng.Next(), Describe("random plan", plan.axis)};
        for (const Variant &v : variants_)
            ASSERT_TRUE(SameAsReference(run, v));
    }
}

}  // namespace
