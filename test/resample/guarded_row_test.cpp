// The guard against this build's own sin: the bound on q must hold, and the
// tables built with the fast sine must be the std::sin tables bit for bit.
#include "resample/guarded_row.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "resample/cpu_levels.h"
#include "resample/dispatch.h"
#include "resample/fast_sine.h"
#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "resample/tap_weights.h"
#include "resample/tap_weights_avx2.h"
#include "test/support/sine_arguments.h"
#include "test/support/split_mix.h"

namespace {

// What the guard assumes of our sines against this build's own sin, on the
// arguments it gets: FastSine for u, and for u * kOneThird against the
// library's sin(u / 3); SineFromThird for u.
TEST(GuardedRow, OurSinesStayWithinTheBoundsOfThisBuildsSin)
{
    const std::vector<double> u = test::SineArguments(4000000, 31);
    std::vector<double> third(u.size()), s(u.size()), s3(u.size());
    for (size_t i = 0; i < u.size(); ++i)
        third[i] = u[i] * kOneThird;
    FastSines(u.data(), s.data(), u.size());
    FastSines(third.data(), s3.data(), u.size());
    double worstFast = 0.0, worstThird = 0.0, worstTriple = 0.0;
    size_t outside = 0;
    for (size_t i = 0; i < u.size(); ++i) {
        const double library = std::sin(u[i]), library3 = std::sin(u[i] / 3.0);
        const double fastBound = kFastSineAbsError + kLibrarySineAbsError +
                                 (kFastSineRelError + kLibrarySineRelError) * std::fabs(library);
        const double fast = std::fabs(s[i] - library) / fastBound;
        const double gap = tap_weights::kArg2 * std::fabs(u[i]);
        const double thirdBound =
            kFastSineAbsError + kLibrarySineAbsError + gap +
            (kFastSineRelError + kLibrarySineRelError) * (std::fabs(library3) + gap);
        const double thirdShare = std::fabs(s3[i] - library3) / thirdBound;
        const double tripleBound = kTripleSineAbsError + kLibrarySineAbsError +
                                   kTripleSineArgError * std::fabs(u[i]) +
                                   kLibrarySineRelError * std::fabs(library);
        const double triple = std::fabs(SineFromThird(s3[i]) - library) / tripleBound;
        worstFast = std::max(worstFast, fast);
        worstThird = std::max(worstThird, thirdShare);
        worstTriple = std::max(worstTriple, triple);
        if ((fast > 1.0 || thirdShare > 1.0 || triple > 1.0) && ++outside <= 5)
            ADD_FAILURE() << std::hexfloat << "u " << u[i] << ": fast " << s[i] << ", of the third "
                          << s3[i] << ", from the third " << SineFromThird(s3[i]) << ", sin "
                          << library << ", sin of u / 3 " << library3;
    }
    std::printf("%zu arguments: |FastSine - sin| at most %.3g of the two bounds, of the third "
                "%.3g, |SineFromThird - sin| at most %.3g\n",
                u.size(), worstFast, worstThird, worstTriple);
    EXPECT_EQ(outside, 0u);
}

// The std::sin quotients of a row, as the tables define them.
std::vector<double> LibraryQuotients(double x, double filterScale, int32_t taps)
{
    std::vector<double> w(static_cast<size_t>(taps));
    double sum = 0.0;
    for (double &v : w) {
        v = LanczosKernel(x * filterScale);
        sum = sum + v;
        x = x + 1.0;
    }
    for (double &v : w)
        v = (v / sum) * 65536.0;
    return w;
}

// Every lane width must give the scalar bits: the bound is derived for the
// scalar operations, and each width is only another schedule of them.
TEST(GuardedRow, EveryLaneWidthGivesTheScalarTapWeights)
{
    test::SplitMix64 rng{9090};
    std::vector<double> t = {0.0, -0.0, 0x1p-53, -0x1p-52, 0x1p-52, 1.0, -1.0, 2.0, -2.0,
                             3.0, -3.0, 0x1.fffffffffffffp1, 2.5, 0.5, -0.5, 1e-300};
    while (t.size() < 4099)
        t.push_back(test::Uniform(rng, -3.5, 3.5));
    const size_t n = t.size();
    std::vector<double> w(n), err(n), w1(1), err1(1);
    const auto expectScalarBits = [&](const char *width, size_t done) {
        for (size_t j = 0; j < done; ++j) {
            FastTapWeights(&t[j], w1.data(), err1.data(), 1, 0);
            ASSERT_EQ(std::memcmp(&w[j], w1.data(), sizeof(double)), 0)
                << width << " tap " << j << " t " << std::hexfloat << t[j];
            ASSERT_EQ(std::memcmp(&err[j], err1.data(), sizeof(double)), 0)
                << width << " tap " << j << " t " << std::hexfloat << t[j];
        }
    };
#if defined(__SSE2__)
    size_t done = tap_weights::TapWeightBlocks<fast_sine::Sse2Lanes, 6>(t.data(), w.data(),
                                                                          err.data(), n);
    done += tap_weights::TapWeightBlocks<fast_sine::Sse2Lanes, 1>(t.data() + done, w.data() + done,
                                                                  err.data() + done, n - done);
    ASSERT_EQ(done, n - 1);
    expectScalarBits("sse2", done);
    if ((DetectCpuFlags() & kCpuAvx2) != 0) {
        std::fill(w.begin(), w.end(), -1.0);
        ASSERT_EQ(TapWeightsAvx2(t.data(), w.data(), err.data(), n), n - n % 4);
        expectScalarBits("avx2", n - n % 4);
    } else {
        std::printf("this CPU lacks AVX2: its tap weights are not checked here\n");
    }
#endif
    // And the dispatched pass over all of them, tail included.
    FastTapWeights(t.data(), w.data(), err.data(), n, ResampleCpuFlags());
    expectScalarBits("dispatched", n);
}

TEST(GuardedRow, BoundCoversTheLibraryQuotients)
{
    test::SplitMix64 rng{4242};
    double worst = 0.0;
    int64_t checked = 0;
    for (int row = 0; row < 200000; ++row) {
        // Enlarging rows (filterScale 1) and reducing ones down to 1/40.
        const double filterScale = row % 3 == 0 ? 1.0 : test::Uniform(rng, 0.025, 1.0);
        const double radius = 3.0 / filterScale;
        const int32_t taps = 1 + static_cast<int32_t>(2.0 * radius);
        const double centre = test::Uniform(rng, 0.0, 1.0);
        const double x = (std::floor((centre - radius) + 0.5) - centre) + 0.5;
        std::vector<double> scratch(FastRowQuotientsScratch(taps)), q(taps + 1), bound(taps + 1);
        ASSERT_TRUE(FastRowQuotients(x, filterScale, taps, scratch.data(), q.data(), bound.data()));
        const std::vector<double> library = LibraryQuotients(x, filterScale, taps);
        for (int32_t j = 0; j < taps; ++j, ++checked) {
            // Taps past the kernel's support, and its centre, are exact.
            const double diff = std::fabs(q[j] - library[j]);
            const double share = diff == 0.0 ? 0.0 : diff / bound[j];
            worst = std::max(worst, share);
            ASSERT_LE(share, 1.0) << "row " << row << " tap " << j << ": fast " << std::hexfloat
                                  << q[j] << ", sin " << library[j] << ", bound " << bound[j];
        }
    }
    std::printf("%lld quotients: |q - q of sin| at most %.3g of its bound\n",
                static_cast<long long>(checked), worst);
}

// The scratch a block asks for is never a wrapped, smaller count: on the
// 32-bit build a tap count this large cannot be counted at all.
TEST(GuardedRow, ScratchForAbsurdTapCountsDoesNotWrap)
{
    for (const int32_t taps : {INT32_MAX, (INT32_MAX / 97) + 1, 1 << 24}) {
        const uint64_t atLeast = uint64_t{3} * 32 * static_cast<uint64_t>(taps);
        const size_t count = GuardedRowsScratch(32, taps);
        EXPECT_TRUE(count == SIZE_MAX || count >= atLeast) << taps << " taps: " << count;
    }
}

// Rows side by side, one a lane, must settle exactly the rows the one-row
// guard settles, with its weights, at every width: the bound is derived for
// the one-row operations, and each width is only another schedule of them.
TEST(GuardedRow, EveryLaneWidthSettlesTheRowsOfTheOneRowGuard)
{
    test::SplitMix64 rng{777};
    int64_t rowsSeen = 0, settledRows = 0;
    int levels = 0;
    for (const CpuLevel &level : kCpuLevels) {
        if ((DetectCpuFlags() & level.mask) != level.mask)
            continue;
        ++levels;
        SCOPED_TRACE(level.name);
#if defined(__SSE2__)
        // The level's own width, not a narrower one quietly.
        EXPECT_EQ(GuardedRowLanes(level.mask), (level.mask & kCpuAvx2) != 0 ? 8 : 4);
#endif
        for (int call = 0; call < 3000; ++call) {
            const double filterScale = call % 3 == 0 ? 1.0 : test::Uniform(rng, 0.025, 1.0);
            const double radius = 3.0 / filterScale;
            const int32_t taps = 1 + static_cast<int32_t>(2.0 * radius);
            const int32_t rows = rng.Range(1, 37);  // spare lanes in the last group
            std::vector<double> x(rows);
            for (double &v : x) {
                const double centre = test::Uniform(rng, 0.0, 1.0);
                v = (std::floor((centre - radius) + 0.5) - centre) + 0.5;
            }
            // Rows no tap of which reaches the kernel: no sum to divide by.
            if (call % 50 == 0)
                x[rng.Range(0, rows - 1)] = 4.0 / filterScale;
            std::vector<double> scratch(GuardedRowsScratch(rows, taps));
            std::vector<int32_t> got(static_cast<size_t>(rows) * taps, -7);
            std::vector<int32_t *> out(rows);
            for (int32_t r = 0; r < rows; ++r)
                out[r] = got.data() + static_cast<size_t>(r) * taps;
            std::unique_ptr<bool[]> settled(new bool[rows]);
            BuildGuardedRows(x.data(), rows, filterScale, taps, level.mask, scratch.data(),
                             out.data(), settled.get());
            std::vector<double> one(FastRowQuotientsScratch(taps)), q(taps), bound(taps);
            std::vector<int32_t> want(taps, -7);
            for (int32_t r = 0; r < rows; ++r, ++rowsSeen) {
                std::fill(want.begin(), want.end(), -7);
                const bool expect =
                    FastRowQuotients(x[r], filterScale, taps, one.data(), q.data(), bound.data()) &&
                    SettledWeights(q.data(), bound.data(), taps, want.data());
                ASSERT_EQ(settled[r], expect) << "call " << call << " row " << r << " of " << rows
                                              << ", x " << std::hexfloat << x[r];
                if (expect) {
                    ++settledRows;
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), out[r]))
                        << "call " << call << " row " << r;
                }
            }
        }
    }
#if defined(__SSE2__)
    if ((DetectCpuFlags() & kCpuAvx2) != 0) {
        // The eight-lane guard itself ran: it reports the groups it did.
        std::vector<double> w(8 * 3, 0.25), err(8 * 3, 0.0);
        std::vector<int32_t> weights(8 * 3);
        int32_t *rows[8];
        for (int l = 0; l < 8; ++l)
            rows[l] = &weights[3 * l];
        int bits = 0;
        ASSERT_EQ(SettleGroupsAvx2(w.data(), err.data(), 3, 1, rows, &bits), 1u);
        EXPECT_EQ(bits, 255);
        EXPECT_EQ(weights, std::vector<int32_t>(24, 21845));  // 65536 / 3, truncated
    }
#endif
    std::printf("%d levels: %lld rows, %lld settled\n", levels, static_cast<long long>(rowsSeen),
                static_cast<long long>(settledRows));
    // Both outcomes must have come up.
    EXPECT_GT(settledRows, 0);
    EXPECT_LT(settledRows, rowsSeen);
}

TEST(GuardedRow, SettlesOnlyWhereTruncationCannotChange)
{
    struct Case {
        double q, bound;
        bool settled;
        int32_t weight;
    };
    const Case cases[] = {
        {1234.5, 1e-6, true, 1234},
        {-4367.14, 1e-6, true, -4367},
        {0.3, 0.5, true, 0},   // (-0.2, 0.8): trunc is 0 throughout
        {-0.3, 0.5, true, 0},
        {0.5, 0.6, false, 0},  // reaches 1
        {-0.5, 0.6, false, 0},  // reaches -1
        {65536.0, 1e-9, false, 0},  // on an integer
        {65535.9999999999, 1e-9, false, 0},
        {65536.0000000001, 1e-9, false, 0},
        {3e9, 1e-6, false, 0},  // past int32
        {NAN, 1e-6, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.q);
        int32_t weight = 0x7EEEEEEE;
        EXPECT_EQ(SettledWeights(&c.q, &c.bound, 1, &weight), c.settled);
        if (c.settled) {
            EXPECT_EQ(weight, c.weight);
        }
    }
}

// Tables as the definition builds them: every row with std::sin.
std::vector<int32_t> LibraryTable(const ResampleAxis &plan)
{
    std::vector<int32_t> weights(static_cast<size_t>(plan.outputCount) * plan.tapCount);
    for (int32_t i = 0; i < plan.outputCount; ++i) {
        const double centre = ((i + 0.5) / plan.scale) + plan.clipStart;
        const double low = (centre - plan.radius) + 0.5;
        const int32_t first = low > 0.0 ? static_cast<int32_t>(low) : 0;
        double x = (first - centre) + 0.5;
        std::vector<double> raw(plan.tapCount);
        double sum = 0.0;
        for (int32_t j = 0; j < plan.tapCount; ++j) {
            raw[j] = first + j >= plan.sourceExtent ? 0.0 : LanczosKernel(x * plan.filterScale);
            sum = sum + raw[j];
            x = x + 1.0;
        }
        for (int32_t j = 0; j < plan.tapCount; ++j)
            weights[static_cast<size_t>(i) * plan.tapCount + j] =
                static_cast<int32_t>((raw[j] / sum) * 65536.0);
    }
    return weights;
}

// At every level this CPU has: each lane width takes its own schedule
// through the block pass, its tails and spare lanes included.
TEST(GuardedRow, TablesOfRandomPlansAreTheSinTables)
{
    int levels = 0;
    for (const CpuLevel &level : kCpuLevels) {
        if ((DetectCpuFlags() & level.mask) != level.mask) {
            std::printf("%s: this CPU lacks it\n", level.name);
            continue;
        }
        SCOPED_TRACE(level.name);
        ++levels;
        test::SplitMix64 rng{20261223};
        LanczosTableStats total = {0, 0, 0, 0};
        for (int n = 0; n < 1500; ++n) {
            const int32_t extent = rng.Range(32, 1920);
            const int32_t outputs = rng.Range(32, 1920);
            const int32_t room = (extent - 1) * 100;
            const double lead = rng.Range(0, room / 2) * 0.01, trail = rng.Range(0, room / 2) * 0.01;
            ResampleAxis plan = {};
            PlanAxis(plan, extent, lead, trail, outputs, outputs, 1, extent);
            std::vector<int32_t> weights(static_cast<size_t>(plan.outputCount) * plan.tapCount);
            std::vector<int32_t> indices(weights.size());
            plan.weights = weights.data();
            plan.indices = indices.data();
            LanczosTableStats stats;
            ASSERT_TRUE(BuildLanczosTables(plan, level.mask, &stats));
            ASSERT_EQ(weights, LibraryTable(plan)) << "plan " << n << ": " << extent << " -> "
                                                  << outputs << ", margins " << lead << ", "
                                                  << trail;
            total.fastRows += stats.fastRows;
            total.fallbackRows += stats.fallbackRows;
            total.borderRows += stats.borderRows;
            total.repeatedRows += stats.repeatedRows;
        }
        std::printf("%s rows: %d fast, %d fell back, %d at the borders, %d repeated\n", level.name,
                    total.fastRows, total.fallbackRows, total.borderRows, total.repeatedRows);
        // The sweep must have exercised the fast rows at all.
        EXPECT_GT(total.fastRows, total.borderRows);
    }
    EXPECT_GT(levels, 0);
}

}  // namespace
