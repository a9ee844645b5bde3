#include "resample/guarded_row.h"

#include <cmath>
#include <cstdint>

#include "resample/fast_sine.h"
#include "resample/fast_sine_pair.h"
#include "resample/guarded_row_lanes.h"
#include "resample/lanczos_pi.h"
#include "resample/tap_weights.h"
#include "resample/tap_weights_avx2.h"
#include "resample/cpu_levels.h"
#include "resample/dispatch.h"

using namespace tap_weights;
using namespace guarded_row_lanes;

size_t FastRowQuotientsScratch(int32_t taps)
{
    // t, w and err.
    return taps > 0 ? 3 * static_cast<size_t>(taps) : 0;
}

namespace {

// The raw weight of one tap at stretched distance t, as LanczosKernel gives
// it but with our sines, and a bound on its distance from the library's.
// With e1, e2 the sines' bounds, |s1 s2 - s1' s2'| <= |s1| e2 + |s2| e1 +
// e1 e2 <= kSpread (each |s| at most 1.01, each e at its largest on the
// range: a little more for the few taps near the centre, where 1 / d is
// large, in exchange for a third of the operations), divided by the
// library's d: at most fl(1 / d) (1 + 3.5 * 2^-53), see below, which kSlack
// covers. The quotient rounds differently on the two sides: we take
// (s1 s2) * fl(1 / d), three roundings where the library's product and
// division have two: 5 half-ulps. We take d = u^2 * fl(1/3), a product
// where the library divides by 3: within 2.5 half-ulps of its d (its
// rounding, ours, and fl(1/3)'s 2^-54 below 1/3), so 1 / d moves by as
// much: 7.5 half-ulps in all, and we take 8. Both terms get kSlack's 1%
// for the bound's own roundings.
void TapWeight(double t, double *w, double *err)
{
    const double magnitude = std::fabs(t);
    if (magnitude < kTinyArgument || !(magnitude < 3.0)) {
        *w = magnitude < kTinyArgument ? 1.0 : 0.0;
        *err = 0.0;
        return;
    }
    const double u = kLanczosPi * t;
    const double s2 = FastSine(u * kThird), s1 = SineFromThird(s2);
    const double d = (u * u) * kThird, over = 1.0 / d;
    *w = (s1 * s2) * over;
    *err = over * (kSlack * kSpread) + std::fabs(*w) * (kSlack * 8.0 * kHalfUlp);
}

}  // namespace

void FastTapWeights(const double *t, double *w, double *err, size_t n, uint32_t cpuMask)
{
    GuardedRowKernels k;
    InitGuardedRowKernels(&k, cpuMask);
    size_t j = k.wideTapWeights(t, w, err, n);
#if defined(__SSE2__)
    j += TapWeightBlocks<fast_sine::Sse2Lanes, 6>(t + j, w + j, err + j, n - j);
    j += TapWeightBlocks<fast_sine::Sse2Lanes, 1>(t + j, w + j, err + j, n - j);
#endif
    for (; j < n; ++j)
        TapWeight(t[j], w + j, err + j);
}

bool GuardedQuotients(const double *w, const double *err, int32_t taps, double *q, double *bound)
{
    KeepQuotients<ScalarLanes> keep = {q, bound};
    return GroupQuotients<ScalarLanes>(w, err, taps, keep) != 0;
}

void StepDistances(double x, double filterScale, int32_t taps, double *t)
{
    guarded_row_lanes::StepDistances<ScalarLanes>(&x, filterScale, taps, 1, t);
}

bool FastRowQuotients(double x, double filterScale, int32_t taps, double *scratch, double *q,
                      double *bound)
{
    const size_t n = static_cast<size_t>(taps);
    double *t = scratch, *w = scratch + n, *err = scratch + 2 * n;
    StepDistances(x, filterScale, taps, t);
    FastTapWeights(t, w, err, n, ResampleCpuFlags());
    return GuardedQuotients(w, err, taps, q, bound);
}

bool SettledWeights(const double *q, const double *bound, int32_t taps, int32_t *weights)
{
    int32_t *const rows[1] = {weights};
    SettleQuotients<ScalarLanes> settle = {rows, true};
    for (int32_t j = 0; j < taps && settle.settled; ++j)
        settle(j, q[j], bound[j]);
    return settle.settled;
}

int32_t GuardedRowLanes(uint32_t cpuMask)
{
    GuardedRowKernels k;
    InitGuardedRowKernels(&k, cpuMask);
    return k.lanes;
}

namespace {

constexpr size_t kMostLanes = 8;

// Each group's distances, all its lanes a step at a time.
template <class V>
void StepGroups(const double *xs, double filterScale, int32_t taps, size_t groups, double *t)
{
    const size_t step = static_cast<size_t>(taps) * V::kLanes;
    for (size_t g = 0; g < groups; ++g)
        guarded_row_lanes::StepDistances<V>(xs + g * V::kLanes, filterScale, taps, V::kLanes,
                                            t + g * step);
}

size_t Groups(int32_t rows, size_t lanes)
{
    return (static_cast<size_t>(rows) + lanes - 1) / lanes;
}

}  // namespace

size_t NoWideTapWeights(const double *, double *, double *, size_t)
{
    return 0;
}

void StepGroups_C(const double *xs, double filterScale, int32_t taps, size_t groups, double *t)
{
    StepGroups<ScalarLanes>(xs, filterScale, taps, groups, t);
}

void SettleGroups_C(const double *w, const double *err, int32_t taps, size_t groups,
                    int32_t *const *rows, int *bits)
{
    SettleGroups<ScalarLanes>(w, err, taps, groups, rows, bits);
}

#if defined(__SSE2__)
void StepGroups_SSE2(const double *xs, double filterScale, int32_t taps, size_t groups, double *t)
{
    StepGroups<Twice<fast_sine::Sse2Lanes>>(xs, filterScale, taps, groups, t);
}

void SettleGroups_SSE2(const double *w, const double *err, int32_t taps, size_t groups,
                       int32_t *const *rows, int *bits)
{
    SettleGroups<Twice<fast_sine::Sse2Lanes>>(w, err, taps, groups, rows, bits);
}

// Eight lanes step as two SSE2 pairs twice; they settle in AVX2.
void StepGroups_AVX2(const double *xs, double filterScale, int32_t taps, size_t groups, double *t)
{
    StepGroups<Twice<Twice<fast_sine::Sse2Lanes>>>(xs, filterScale, taps, groups, t);
}

void SettleGroups_AVX2(const double *w, const double *err, int32_t taps, size_t groups,
                       int32_t *const *rows, int *bits)
{
    SettleGroupsAvx2(w, err, taps, groups, rows, bits);
}
#endif

size_t GuardedRowsScratch(int32_t rows, int32_t taps)
{
    if (rows <= 0 || taps <= 0)
        return 0;
    // At the widest: x, then t, w and err, then each lane's row pointer, a
    // row for the spare lanes to write, and each group's bits (ints two to
    // a double).
    static_assert(sizeof(int32_t *) <= sizeof(double), "a pointer in a double's room");
    // Counted in 64 bits: on the 32-bit build an absurd tap count would wrap
    // to a small block; too large to count, it asks for more than memory.
    const uint64_t padded = Groups(rows, kMostLanes) * kMostLanes;
    const uint64_t n = static_cast<uint64_t>(taps);
    const uint64_t total = padded + 3 * padded * n + padded + (n + 1) / 2 + (padded + 1) / 2;
    return total <= SIZE_MAX ? static_cast<size_t>(total) : SIZE_MAX;
}

void BuildGuardedRows(const double *x, int32_t rows, double filterScale, int32_t taps,
                      uint32_t cpuMask, double *scratch, int32_t *const *out, bool *settled)
{
    if (rows <= 0 || taps <= 0)
        return;
    GuardedRowKernels k;
    InitGuardedRowKernels(&k, cpuMask);
    const size_t lanes = static_cast<size_t>(k.lanes);
    const size_t groups = Groups(rows, lanes), padded = groups * lanes;
    const size_t n = static_cast<size_t>(taps), step = n * lanes, total = groups * step;
    double *xs = scratch, *t = xs + padded, *w = t + total, *err = w + total;
    int32_t **rowsOut = reinterpret_cast<int32_t **>(err + total);
    int32_t *spareRow = reinterpret_cast<int32_t *>(err + total + padded);
    int *bits = reinterpret_cast<int *>(err + total + padded + (n + 1) / 2);
    // Spare lanes step from 0 (harmless distances) and write one spare row.
    for (size_t r = 0; r < padded; ++r) {
        const bool real = r < static_cast<size_t>(rows);
        xs[r] = real ? x[r] : 0.0;
        rowsOut[r] = real ? out[r] : spareRow;
    }
    k.stepGroups(xs, filterScale, taps, groups, t);
    FastTapWeights(t, w, err, total, cpuMask);
    k.settleGroups(w, err, taps, groups, rowsOut, bits);
    size_t r = 0;
    for (size_t g = 0; g < groups; ++g)
        for (size_t l = 0; l < lanes && r < static_cast<size_t>(rows); ++l, ++r)
            settled[r] = ((bits[g] >> l) & 1) != 0;
}
