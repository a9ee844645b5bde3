#include "resample/lanczos.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "resample/dispatch.h"
#include "resample/geometry.h"

namespace {

// A plan with its tables, built as a pass builds it.
struct BuiltPlan {
    ResampleAxis plan = {};
    std::vector<int32_t> weights, indices;

    BuiltPlan(int32_t extent, double lead, double trail, int32_t outputs)
    {
        PlanAxis(plan, extent, lead, trail, outputs, outputs, 1, extent);
        Build();
    }
    explicit BuiltPlan(const ResampleAxis &p) : plan(p) { Build(); }

    void Build()
    {
        const size_t n = static_cast<size_t>(plan.outputCount) * plan.tapCount;
        weights.assign(n, 0x7EEEEEEE);
        indices.assign(n, 0x7EEEEEEE);
        plan.weights = weights.data();
        plan.indices = indices.data();
        ASSERT_TRUE(BuildLanczosTables(plan));
    }
    std::vector<int32_t> Weights(int32_t row) const
    {
        return {weights.begin() + row * plan.tapCount, weights.begin() + (row + 1) * plan.tapCount};
    }
    int32_t First(int32_t row) const { return indices[static_cast<size_t>(row) * plan.tapCount]; }
};

void ExpectConsecutive(const BuiltPlan &b)
{
    for (int32_t i = 0; i < b.plan.outputCount; ++i) {
        const int32_t first = b.First(i);
        ASSERT_GE(first, 0) << "row " << i;
        for (int32_t j = 0; j < b.plan.tapCount; ++j) {
            const size_t at = static_cast<size_t>(i) * b.plan.tapCount + j;
            ASSERT_EQ(b.indices[at], first + j) << "row " << i << " tap " << j;
            if (first + j >= b.plan.sourceExtent) {
                ASSERT_EQ(b.weights[at], 0) << "row " << i << " tap " << j << " lies past the source";
            }
        }
    }
}

TEST(LanczosKernel, ValuesAtTheEdgesOfItsRules)
{
    EXPECT_EQ(kLanczosPi, 4 * std::atan(1.0));
    EXPECT_EQ(LanczosKernel(0.0), 1.0);
    EXPECT_EQ(LanczosKernel(0x1p-53), 1.0);
    EXPECT_EQ(LanczosKernel(-0x1p-53), 1.0);
    EXPECT_NE(LanczosKernel(0x1p-52), 0.0);
    EXPECT_EQ(LanczosKernel(3.0), 0.0);
    EXPECT_EQ(LanczosKernel(-3.0), 0.0);
    EXPECT_EQ(LanczosKernel(1e300), 0.0);
    EXPECT_NE(LanczosKernel(2.999), 0.0);
    EXPECT_GT(LanczosKernel(0.5), 0.0);
    EXPECT_LT(LanczosKernel(1.5), 0.0);  // the negative lobe
    EXPECT_GT(LanczosKernel(2.5), 0.0);
    EXPECT_EQ(LanczosKernel(0.5), LanczosKernel(-0.5));
}

struct RowCase {
    const char *what;
    int32_t extent;
    double lead, trail;
    int32_t outputs, row, first;
    std::vector<int32_t> weights;
};

TEST(BuildLanczosTables, KnownRows)
{
    const RowCase cases[] = {
        {"half, middle", 640, 0, 0, 320, 160, 315,
         {241, 986, -2228, -4367, 8880, 29254, 29254, 8880, -4367, -2228, 986, 241, 0}},
        {"half, first: taps left of pixel 0 absent", 640, 0, 0, 320, 0, 0,
         {30911, 30911, 9383, -4614, -2354, 1042, 255, 0, 0, 0, 0, 0, 0}},
        {"half, last: taps past the source weigh 0", 640, 0, 0, 320, 319, 633,
         {255, 1042, -2354, -4614, 9383, 30911, 30911, 0, 0, 0, 0, 0, 0}},
        {"doubling, first: a weight above 65536", 320, 0, 0, 640, 0, 0,
         {74098, -11061, 2499, 0, 0, 0, 0}},
        {"doubling, middle", 320, 0, 0, 640, 320, 157, {483, -4456, 17760, 58508, -8734, 1973, 0}},
        {"unchanged size", 640, 0, 0, 640, 320, 318, {0, 0, 65536, 0, 0, 0, 0}},
        {"fractional clip", 720, 8.5, 8.5, 640, 0, 6, {1856, -8708, 36226, 43046, -8626, 1741, 0}},
        {"rows above the clip count", 480, 100, 100, 240, 0, 97,
         {807, -3202, 3655, 55871, 12691, -5658, 1371, 0}},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.what);
        const BuiltPlan b(c.extent, c.lead, c.trail, c.outputs);
        ASSERT_EQ(b.plan.tapCount, static_cast<int32_t>(c.weights.size()));
        EXPECT_EQ(b.First(c.row), c.first);
        EXPECT_EQ(b.Weights(c.row), c.weights);
        ExpectConsecutive(b);
    }
}

TEST(BuildLanczosTables, UnchangedSizeIsOneWeightPerRow)
{
    const BuiltPlan b(640, 0, 0, 640);
    for (int32_t i = 0; i < 640; ++i) {
        const std::vector<int32_t> w = b.Weights(i);
        for (int32_t j = 0; j < b.plan.tapCount; ++j)
            ASSERT_EQ(w[j], b.First(i) + j == i ? 65536 : 0) << "row " << i << " tap " << j;
    }
}

// Rows whose kernel reaches no pixel of the frame (a raw sum of 0) take the
// source pixel nearest to their centre, so nothing divides by zero.
TEST(BuildLanczosTables, RowsOffTheFrameTakeTheNearestPixel)
{
    struct Case {
        const char *what;
        int32_t extent;
        double lead, trail;
        int32_t outputs, row, first;
    };
    const Case cases[] = {
        {"clip far left of the frame", 640, -100, 0, 640, 0, 0},
        {"clip far right of the frame", 640, 1e9, -1e9 - 100, 640, 0, 639},
        // Every centre rounds to the same double: rows share one key, and a
        // repeat of a row that took the nearest pixel must take it too.
        {"clip so far right its centres coincide", 640, 1e17, -1e17 - 100, 640, 639, 639},
        {"clip at the int32 limit", 640, 2147483647.99, -2147483648.0, 640, 639, 639},
        {"one-pixel source", 1, 0, 0, 32, 31, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BuiltPlan b(c.extent, c.lead, c.trail, c.outputs);
        EXPECT_EQ(b.First(c.row), c.first);
        std::vector<int32_t> expected(b.plan.tapCount, 0);
        expected[0] = 65536;
        EXPECT_EQ(b.Weights(c.row), expected);
        ExpectConsecutive(b);
    }
}

// A centre just before the frame, where only the kernel's negative lobe and
// the next one reach pixels: the raw sum is negative and the row is divided
// by it like any other. Left margin -1.5 (whole -1, hundredths -50), 640 to
// 640: output 0 is centred at -0.998828125.
TEST(BuildLanczosTables, NegativeRawSumIsDividedByAsAnyOther)
{
    const BuiltPlan b(640, -50 * 0.01 + -1, 0, 640);
    EXPECT_EQ(((0 + 0.5) / b.plan.scale) + b.plan.clipStart, -0.998828125);
    EXPECT_EQ(b.First(0), 0);
    EXPECT_EQ(b.Weights(0), (std::vector<int32_t>{80131, -14595, 0, 0, 0, 0, 0}));
}

// Steps 1 to 5 of a table row as written, with a kernel of their own.
struct TranscribedRow {
    bool formed = true;  // false: a zero sum or a quotient beyond int32
    double sum = 0.0;
    int32_t first = 0;
    std::vector<int32_t> weights;
};

double Kernel(double t)
{
    const double pi = 4 * std::atan(1.0);
    if (std::fabs(t) < 0x1p-52)
        return 1.0;
    if (std::fabs(t) >= 3)
        return 0.0;
    const double u = pi * t;
    return (std::sin(u) * std::sin(u / 3)) / ((u * u) / 3);
}

TranscribedRow Transcribe(const ResampleAxis &p, int32_t i)
{
    TranscribedRow row;
    const double centre = ((i + 0.5) / p.scale) + p.clipStart;
    const double low = (centre - p.radius) + 0.5;
    row.first = low > 0 ? static_cast<int32_t>(low) : 0;
    double x = (row.first - centre) + 0.5;
    std::vector<double> w(p.tapCount);
    for (int32_t j = 0; j < p.tapCount; ++j) {
        w[j] = row.first + j >= p.sourceExtent ? 0.0 : Kernel(x * p.filterScale);
        row.sum = row.sum + w[j];
        x = x + 1;
    }
    row.formed = row.sum != 0.0;
    for (int32_t j = 0; row.formed && j < p.tapCount; ++j) {
        const double q = (w[j] / row.sum) * 65536;
        row.formed = std::isfinite(q) && q > -2147483649.0 && q < 2147483648.0;
        row.weights.push_back(static_cast<int32_t>(row.formed ? q : 0));
    }
    return row;
}

// Negative margins put sample centres up to a few pixels off the frame:
// every row that can be formed is the transcription's, negative sums
// included; the others take one pixel whole.
TEST(BuildLanczosTables, NegativeMarginPlansFollowEveryStep)
{
    struct Case {
        int32_t extent;
        double lead, trail;
        int32_t outputs;
    };
    const Case cases[] = {
        {640, -1.5, 0, 640},   {640, -1.5, -1.5, 640}, {320, -1.2, -0.7, 960},
        {64, -1.1, -1.4, 64},  {720, -0.75, -1.25, 1280}, {100, -2.25, 1.5, 37},
        {480, -3.33, -2.67, 240}, {50, -20.5, -18.25, 200},
    };
    int negativeSums = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.extent << " pixels, margins " << c.lead << " and "
                                        << c.trail << ", " << c.outputs << " outputs");
        const BuiltPlan b(c.extent, c.lead, c.trail, c.outputs);
        ExpectConsecutive(b);
        for (int32_t i = 0; i < c.outputs; ++i) {
            const TranscribedRow want = Transcribe(b.plan, i);
            if (want.formed) {
                negativeSums += want.sum < 0;
                ASSERT_EQ(b.First(i), want.first) << "row " << i;
                ASSERT_EQ(b.Weights(i), want.weights) << "row " << i << ", raw sum " << want.sum;
            } else {
                std::vector<int32_t> one(b.plan.tapCount, 0);
                one[0] = 65536;
                ASSERT_EQ(b.Weights(i), one) << "row " << i;
            }
        }
    }
    EXPECT_GT(negativeSums, 8);  // the table must reach the rows in question
}

TEST(BuildLanczosTables, EmptySourceGivesZeroRowsThatReadNothing)
{
    const BuiltPlan b(0, 0, 0, 4);
    for (int32_t v : b.weights)
        EXPECT_EQ(v, 0);
    ExpectConsecutive(b);
}

TEST(BuildLanczosTables, CappedTapCountKeepsEveryWeight)
{
    // 100 pixels to one sample: radius 300 would give 601 taps, 501 of them
    // past the source. The plan stops at the source's 100.
    const BuiltPlan capped(100, 0, 0, 1);
    ASSERT_EQ(capped.plan.tapCount, 100);
    ResampleAxis full = capped.plan;
    full.tapCount = 601;
    const BuiltPlan uncapped(full);
    for (int32_t j = 0; j < 601; ++j)
        EXPECT_EQ(uncapped.weights[j], j < 100 ? capped.weights[j] : 0) << "tap " << j;
}

TEST(BuildLanczosTables, HugeClipBuildsBoundedTables)
{
    const BuiltPlan b(640, -1e9, -1e9, 32);
    EXPECT_EQ(b.plan.tapCount, 640);
    ExpectConsecutive(b);
}

// Threads build a plan's tables a range of rows each, each range with its
// own memo of repeated rows: any cut must give the whole build's bits,
// fast rows, fallbacks, border rows and repeats alike.
TEST(BuildLanczosTableRows, AnyCutGivesTheWholeBuild)
{
    struct Case {
        int32_t extent;
        double lead, trail;
        int32_t outputs;
    };
    const Case cases[] = {
        {1920, 0, 0, 1280},      {1920, 30.75, 40.1, 1280}, {640, 0, 0, 1920},
        {1920, 0, 0, 320},       {100, -2.25, 1.5, 37},     {50, -20.5, -18.25, 200},
        {1080, 10.25, 20.5, 720},
    };
    const int32_t cuts[] = {2, 3, 7, 64};
    for (const Case &c : cases) {
        const BuiltPlan whole(c.extent, c.lead, c.trail, c.outputs);
        ResampleAxis plan = whole.plan;
        const size_t doubles = LanczosScratchDoubles(plan);
        ASSERT_GT(doubles, 0u);
        for (int32_t cut : cuts) {
            SCOPED_TRACE(testing::Message() << c.extent << " pixels, margins " << c.lead << " and " << c.trail << ", "
                                            << c.outputs << " outputs, " << cut << " ranges");
            std::vector<int32_t> weights(whole.weights.size(), 0x7EEEEEEE), indices(whole.indices.size(), 0x7EEEEEEE);
            plan.weights = weights.data();
            plan.indices = indices.data();
            std::vector<double> scratch(doubles * static_cast<size_t>(cut));
            // Out of order, as threads may take them.
            for (int32_t k = cut - 1; k >= 0; --k) {
                const int64_t n = plan.outputCount;
                BuildLanczosTableRows(plan, ResampleCpuFlags(), static_cast<int32_t>(n * k / cut),
                                      static_cast<int32_t>(n * (k + 1) / cut), scratch.data() + doubles * k);
            }
            EXPECT_EQ(weights, whole.weights);
            EXPECT_EQ(indices, whole.indices);
        }
    }
}

}  // namespace
