// Both passes' x86 variants against the reference, every sample: the same
// seeded image through both, on real plans of every shape, the source ending
// at a guard page and a guard area after each row. The horizontal pass reads
// along the rows, the vertical one down the columns; one body checks each.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/passes.h"
#include "resample/x86/stream_output.h"
#include "test/resample/x86/variant_check.h"

namespace {

using namespace variant_check;

const int32_t kStrideSlack[] = {0, 3};

// What tells the two passes apart.
struct Pass {
    ResamplePassFn reference;
    bool vertical;             ///< filters down the columns
    std::vector<int32_t> crosswise;  ///< the other axis's lengths to try
    int32_t randomCrosswise;   ///< the most the random plans take
    uint64_t salt;             ///< of the random plans' seed

    // A plan of `across` rows (horizontal) or columns (vertical), laid in
    // rows `slack` pixels longer than they need.
    Plan PlanFor(int32_t extent, double lead, double trail, int32_t outputs, int32_t across,
                 int32_t slack) const
    {
        if (vertical)  // as the frame plans it: output rows of `across` pixels
            return Plan(extent, lead, trail, outputs, across, outputs, across + slack);
        const int32_t stride = (extent > outputs ? extent : outputs) + slack;
        return Plan(extent, lead, trail, outputs, outputs, across, stride);
    }
};

// The horizontal pass on 1 to 33 rows; the vertical one on rows of 3 to 129
// samples: none, one and several 8- and 16-sample vectors, every tail length.
const Pass kRows{ResampleRows_C, false, {1, 5, 8, 9, 16, 17, 33}, 20, 0x526F7773ull};
const Pass kColumns{ResampleColumns_C, true, {1, 2, 3, 5, 8, 11, 16, 21, 43}, 70, 0x436F6C73ull};

// Reference and variant on one source; every output sample and every guard
// sample of every row checked, the first difference reported.
::testing::AssertionResult SameAsReference(const Pass &pass, const PassRun &run, const Variant &v)
{
    const ResampleAxis &p = run.plan;
    const size_t stride = static_cast<size_t>(p.rowStride) * 3;
    const size_t rows = static_cast<size_t>(p.rowCount);
    const size_t written = static_cast<size_t>(p.columnCount) * 3;
    const size_t srcSamples = pass.vertical
                                  ? (static_cast<size_t>(p.sourceExtent) - 1) * stride + written
                                  : (rows - 1) * stride + static_cast<size_t>(p.sourceExtent) * 3;
    const size_t dstSamples = rows * stride;
    Rng rng{run.seed};
    GuardedSamples src(srcSamples), dst(dstSamples);
    if (src.data() == nullptr || dst.data() == nullptr)
        return ::testing::AssertionFailure() << "no guarded memory";
    // Runs go along the axis filtered, so a run meets the taps of one output.
    FillSamples(src.data(), srcSamples, pass.vertical ? stride : 3, run.fill, rng);
    std::vector<int16_t> expected(dstSamples, kUntouched);
    for (size_t i = 0; i < dstSamples; ++i)
        dst.data()[i] = kUntouched;

    pass.reference(p, src.data(), expected.data());
    if (!RanVectorCode(v, p, src.data(), dst.data()))
        return ::testing::AssertionFailure() << v.name << ", " << run.what
                                             << ": ran the reference, not its vector code";
    return SameSamples(expected, dst.data(), rows, stride, written, run, v);
}

void MatchOnEveryPlanShape(const Pass &pass, const std::vector<Variant> &variants)
{
    uint64_t n = 0;
    for (const AxisCase &c : kAxes) {
        for (int32_t across : pass.crosswise) {
            for (int32_t slack : kStrideSlack) {
                Plan plan = pass.PlanFor(c.extent, c.lead, c.trail, c.outputs, across, slack);
                ASSERT_TRUE(plan.built) << c.what;
                if (c.taps != 0) {
                    ASSERT_EQ(plan.axis.tapCount, c.taps) << c.what;
                }
                for (Fill f : kFills) {
                    const PassRun run{plan.axis, f, Seed() + ++n, Describe(c.what, plan.axis)};
                    for (const Variant &v : variants)
                        ASSERT_TRUE(SameAsReference(pass, run, v));
                }
            }
        }
    }
}

// Plans of any size and margin, negative ones included.
void MatchOnRandomPlans(const Pass &pass, const std::vector<Variant> &variants)
{
    Rng rng{Seed() ^ pass.salt};
    for (int n = 0; n < 150; ++n) {
        const int32_t extent = rng.Range(1, 400);
        const int32_t outputs = rng.Range(1, 400);
        const double lead = rng.Range(-extent * 50, extent * 60) * 0.01;
        const double trail = rng.Range(-extent * 50, extent * 60) * 0.01;
        const int32_t across = rng.Range(1, pass.randomCrosswise);
        Plan plan = pass.PlanFor(extent, lead, trail, outputs, across, rng.Range(0, 4));
        ASSERT_TRUE(plan.built);
        const PassRun run{plan.axis, kFills[rng.Next() % 3], rng.Next(), Describe("random plan", plan.axis)};
        for (const Variant &v : variants)
            ASSERT_TRUE(SameAsReference(pass, run, v));
    }
}

class RowsVariants : public VariantTest {
protected:
    RowsVariants() : VariantTest(&ResampleKernels::rows, "ResampleRows") {}
};

class ColumnsVariants : public VariantTest {
protected:
    ColumnsVariants() : VariantTest(&ResampleKernels::columns, "ResampleColumns") {}
};

TEST_F(RowsVariants, MatchTheReferenceOnEveryPlanShape) { MatchOnEveryPlanShape(kRows, variants_); }
TEST_F(RowsVariants, MatchTheReferenceOnRandomPlans) { MatchOnRandomPlans(kRows, variants_); }
TEST_F(ColumnsVariants, MatchTheReferenceOnEveryPlanShape) { MatchOnEveryPlanShape(kColumns, variants_); }
TEST_F(ColumnsVariants, MatchTheReferenceOnRandomPlans) { MatchOnRandomPlans(kColumns, variants_); }

#if defined(__i386__)
// The 32-bit build's loops by hand give the lane code's bits, so the tests
// above pass whether they run or not. On 16 evenly spaced rows (whole
// groups at every level) each must take blocks.
TEST_F(RowsVariants, TheirLoopsByHandRunOnWholeGroups)
{
    struct Case {
        const char *what;
        int32_t extent, outputs;
        uint32_t loops;
    };
    const Case cases[] = {
        {"shrinking, pixel pairs", 600, 100, kHandPixelPairs | kHandStores},
        {"growing, sample pairs", 100, 300, kHandSamplePairs | kHandStores},
    };
    uint64_t n = 0;
    for (const Case &c : cases) {
        Plan plan = kRows.PlanFor(c.extent, 0.0, 0.0, c.outputs, 16, 0);
        ASSERT_TRUE(plan.built) << c.what;
        for (const Variant &v : variants_) {
            TakeHandLoops();
            const PassRun run{plan.axis, Fill::kRandom, Seed() + ++n, Describe(c.what, plan.axis)};
            ASSERT_TRUE(SameAsReference(kRows, run, v));
            EXPECT_EQ(TakeHandLoops() & c.loops, c.loops) << v.name << ", " << c.what;
        }
    }
}
#endif

// A frame that grows into an output too large for the caches: the vertical
// variants store it past them from each row's first vector-aligned sample
// on. Rows of 640 pixels all start at one alignment, rows of 643 at every
// even one in turn.
TEST_F(ColumnsVariants, MatchTheReferenceWhereTheyStreamTheirRows)
{
    for (int32_t slack : kStrideSlack) {
        Plan plan = kColumns.PlanFor(300, 0.25, 0.5, 1100, 640, slack);
        ASSERT_TRUE(plan.built);
        ASSERT_TRUE(StreamsColumns(plan.axis)) << "the case must reach the streamed stores";
        for (Fill f : {Fill::kRandom, Fill::kRuns}) {
            const PassRun run{plan.axis, f, Seed() + 0x5354u + static_cast<uint64_t>(slack),
                              Describe("streamed rows", plan.axis)};
            for (const Variant &v : variants_)
                ASSERT_TRUE(SameAsReference(kColumns, run, v));
        }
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
