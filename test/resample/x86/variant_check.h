// Shared pieces of the pass variant tests: the variants this CPU runs,
// seeded inputs, real plans, and buffers that end at a guard page.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/guarded_memory.h"
#include "resample/dispatch.h"
#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "resample/resample_axis.h"
#include "resample/x86/half_weights.h"
#include "test/support/split_mix.h"

namespace variant_check {

struct Variant {
    std::string name;
    ResamplePassFn fn;
};

/// Where a level keeps the kernel of the level below it, by design (see
/// resample/dispatch.cpp): the 32-bit build's horizontal pass at AVX-512.
inline bool KeepsLowerKernel(const char *level, ResamplePassFn ResampleKernels::*slot)
{
#if defined(__i386__)
    return std::string(level) == "avx512" && slot == &ResampleKernels::rows;
#else
    (void)level;
    (void)slot;
    return false;
#endif
}

/// Each x86 level this CPU (or wine) can run, as the dispatch fills it. A
/// level whose kernel is the reference or a lower level's is a dispatch
/// fault, described in `fault`, unless KeepsLowerKernel says it keeps the
/// one right below it, and does.
inline std::vector<Variant> Variants(ResamplePassFn ResampleKernels::*slot, std::string *fault)
{
    ResampleKernels reference;
    InitResampleKernels(&reference, 0);
    std::vector<Variant> out;
    const uint32_t cpu = DetectCpuFlags();
    ResamplePassFn below = nullptr;
    for (const CpuLevel &level : kCpuLevels) {
        ResampleKernels k;
        InitResampleKernels(&k, level.mask);
        const ResamplePassFn fn = k.*slot;
        const bool runs = level.mask != 0 && (cpu & level.mask) == level.mask;
        if (KeepsLowerKernel(level.name, slot)) {
            if (fn != below)
                *fault += std::string(level.name) + " does not keep the kernel below it; ";
        } else if (runs) {
            bool seen = fn == reference.*slot;
            for (const Variant &v : out)
                seen = seen || v.fn == fn;
            if (seen)
                *fault += std::string(level.name) + " has no kernel of its own; ";
            else
                out.push_back({level.name, fn});
        }
        below = fn;
    }
    return out;
}

#if defined(__i386__) || defined(__x86_64__)
constexpr bool kX86 = true;
#else
constexpr bool kX86 = false;
#endif

/// Fixture of a pass's variant tests: SetUp finds the variants. None on
/// x86 is a failure, as SSE2 is always there; elsewhere it is a skip.
class VariantTest : public ::testing::Test {
protected:
    VariantTest(ResamplePassFn ResampleKernels::*slot, const char *pass) : slot_(slot), pass_(pass) {}
    void SetUp() override
    {
        std::string fault;
        variants_ = Variants(slot_, &fault);
        ASSERT_TRUE(fault.empty()) << fault;
        if (variants_.empty()) {
            if (kX86)
                FAIL() << "no x86 variant of " << pass_ << " found: x86 always has SSE2";
            GTEST_SKIP() << "this CPU runs no x86 variant";
        }
        for (const Variant &v : variants_)
            std::printf("checking %s %s\n", pass_, v.name.c_str());
    }
    std::vector<Variant> variants_;

private:
    ResamplePassFn ResampleKernels::*slot_;
    const char *pass_;
};

/// Runs one variant and tells whether its vector code ran, rather than the
/// reference it falls back to (which gives the same bits). A 512-bit
/// horizontal pass runs its last sixteen rows or fewer on 256-bit vectors,
/// a vector run of their own.
inline bool RanVectorCode(const Variant &v, const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    const uint32_t before = VectorPassCount();
    v.fn(plan, src, dst);
    return VectorPassCount() > before;
}

/// DRAVEL_TEST_SEED if set, else the clock; printed so a failure can be rerun.
inline uint64_t Seed()
{
    static const uint64_t seed = [] {
        const char *env = std::getenv("DRAVEL_TEST_SEED");
        const uint64_t s = env != nullptr ? std::strtoull(env, nullptr, 0)
                                          : static_cast<uint64_t>(
                                                std::chrono::steady_clock::now().time_since_epoch().count());
        std::printf("variant tests: DRAVEL_TEST_SEED=%llu\n", static_cast<unsigned long long>(s));
        return s;
    }();
    return seed;
}

using Rng = test::SplitMix64;

enum class Fill {
    kRandom,    ///< any int16
    kExtremes,  ///< each sample 32767, -32767 or -32768
    kRuns,      ///< runs of 1 to 6 samples of 32767 then of -32768: lobes line up and sums wrap
};
constexpr Fill kFills[] = {Fill::kRandom, Fill::kExtremes, Fill::kRuns};

inline const char *FillName(Fill f)
{
    return f == Fill::kRandom ? "random" : f == Fill::kExtremes ? "extremes" : "runs";
}

/// `samples` int16 of pattern `f`. Runs go along the pass's axis: `step`
/// samples apart (3 for neighbouring pixels of a row, the row's length for
/// neighbouring rows), so one run covers taps of the same output.
inline void FillSamples(int16_t *p, size_t samples, size_t step, Fill f, Rng &rng)
{
    switch (f) {
    case Fill::kRandom:
        for (size_t i = 0; i < samples; ++i)
            p[i] = static_cast<int16_t>(rng.Next() >> 48);
        break;
    case Fill::kExtremes:
        for (size_t i = 0; i < samples; ++i) {
            static const int16_t kValues[] = {32767, -32767, -32768};
            p[i] = kValues[rng.Next() % 3];
        }
        break;
    case Fill::kRuns:
        for (size_t lane = 0; lane < step; ++lane) {
            int16_t value = 32767;
            int32_t left = rng.Range(1, 6);
            for (size_t i = lane; i < samples; i += step) {
                p[i] = value;
                if (--left == 0) {
                    value = value == 32767 ? -32768 : 32767;
                    left = rng.Range(1, 6);
                }
            }
        }
        break;
    }
}

/// One axis as PlanAxis and BuildLanczosTables make it, owning its tables.
struct Plan {
    ResampleAxis axis = {};
    std::vector<int32_t> weights, indices;

    Plan(int32_t extent, double lead, double trail, int32_t outputs, int32_t columns, int32_t rows,
         int32_t stride)
    {
        PlanAxis(axis, extent, lead, trail, outputs, columns, rows, stride);
        const size_t n = static_cast<size_t>(axis.outputCount) * axis.tapCount;
        weights.assign(n ? n : 1, 0);
        indices.assign(n ? n : 1, 0);
        axis.weights = weights.data();
        axis.indices = indices.data();
        built = BuildLanczosTables(axis);
    }
    bool built = false;

    /// Whether some row has a weight outside int16, so the high halves count.
    bool HasWideWeights() const
    {
        for (int32_t w : weights)
            if (w > 32767 || w < -32768)
                return true;
        return false;
    }
};

/// int16 samples whose last one lies right before a guard page; the rest
/// of the page before them is untouched.
struct GuardedSamples {
    host::GuardedBlock block;
    explicit GuardedSamples(size_t samples)
        : block(host::AllocateGuarded((samples ? samples : 1) * sizeof(int16_t)))
    {
    }
    ~GuardedSamples() { host::ReleaseGuarded(block); }
    GuardedSamples(const GuardedSamples &) = delete;
    GuardedSamples &operator=(const GuardedSamples &) = delete;
    int16_t *data() { return static_cast<int16_t *>(block.data); }
};

constexpr int16_t kUntouched = 0x5A5A;

/// One pass to check: a plan, the content of its source and a description.
struct PassRun {
    const ResampleAxis &plan;
    Fill fill;
    uint64_t seed;
    std::string what;
};

/// Every sample of `rows` destination rows, `stride` samples apart, against
/// the reference's: the first difference is named, whether in the
/// `written` samples of a row or in the guard area after them.
inline ::testing::AssertionResult SameSamples(const std::vector<int16_t> &expected, const int16_t *got,
                                              size_t rows, size_t stride, size_t written,
                                              const PassRun &run, const Variant &v)
{
    for (size_t r = 0; r < rows; ++r) {
        for (size_t s = 0; s < stride; ++s) {
            const int16_t want = expected[r * stride + s], have = got[r * stride + s];
            if (want == have)
                continue;
            auto failure = ::testing::AssertionFailure();
            failure << v.name << ", " << run.what << ", fill " << FillName(run.fill) << ": ";
            if (s < written)
                failure << "row " << r << " column " << s / 3 << " component " << s % 3 << ": reference "
                        << want << ", " << v.name << " " << have;
            else
                failure << "guard area after row " << r << " written at sample " << s << ": " << have;
            return failure << " (DRAVEL_TEST_SEED=" << Seed() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

struct AxisCase {
    const char *what;
    int32_t extent;
    double lead, trail;
    int32_t outputs;
    int32_t taps;  ///< the plan's tap count, checked; 0 for any
};

/// Axis shapes for both passes: output counts from 1 up past several vector
/// blocks and 64-pixel chunks, with odd tails; the tap counts 1 to 361;
/// reductions, enlargements, sub-pixel and negative margins.
inline const AxisCase kAxes[] = {
    {"one pixel to one", 1, 0, 0, 1, 1},
    {"one pixel to five", 1, 0, 0, 5, 1},
    {"two pixels to three", 2, 0, 0, 3, 2},
    {"doubling", 20, 0, 0, 40, 7},
    {"fourteen to twelve", 14, 0, 0, 12, 8},
    {"halving", 70, 0, 0, 35, 13},
    {"to two thirds, the target job's ratio", 99, 0, 0, 66, 10},
    {"190 to 30", 190, 0, 0, 30, 39},
    {"1920 to 32", 1920, 0, 0, 32, 361},
    {"unchanged, odd width", 33, 0, 0, 33, 7},
    {"sub-pixel clip, enlarged", 50, 10.25, 12.75, 67, 0},
    {"sub-pixel clip, reduced", 700, 3.33, 1.07, 301, 0},
    {"negative margins", 60, -12.5, -7.25, 45, 0},
    {"clip partly off the left", 80, -30.5, 40.2, 33, 0},
    {"clip partly off the right", 80, 50.75, -20.5, 29, 0},
    {"small source, wide output", 17, 0, 0, 150, 7},
};

inline std::string Describe(const char *what, const ResampleAxis &p)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s (extent %d, margins %.2f/%.2f, %d outputs, %d taps; %d columns, %d rows, stride %d)",
                  what, p.sourceExtent, p.clipStart, p.sourceExtent - p.clipExtent - p.clipStart,
                  p.outputCount, p.tapCount, p.columnCount, p.rowCount, p.rowStride);
    return text;
}

}  // namespace variant_check
