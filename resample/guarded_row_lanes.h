// The guard over a lane type V, one row a lane: the rows of a group lie
// side by side, tap-major (tap j of lane l at j * kLanes + l), so each step
// takes kLanes rows at once and no sum needs a reduction across lanes. The
// same operations in the same order on every lane, so every width gives the
// q, bounds and weights of ScalarLanes, the one-row form. Internal linkage,
// as in resample/tap_weights.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "resample/tap_weights.h"

namespace {
namespace guarded_row_lanes {

using tap_weights::kHalfUlp;
using tap_weights::kSlack;

/// One lane of doubles, its masks plain bools: the guard one row at a time,
/// as GuardedQuotients and SettledWeights run it, and on a build without
/// SSE2.
struct ScalarLanes {
    using T = double;
    static constexpr int kLanes = 1;
    static T Set(double v) { return v; }
    static T Load(const double *p) { return *p; }
    static void Store(double *p, T v) { *p = v; }
    static T Add(T a, T b) { return a + b; }
    static T Sub(T a, T b) { return a - b; }
    static T Mul(T a, T b) { return a * b; }
    static T Div(T a, T b) { return a / b; }
    static T AndNot(T a, T b)
    {
        uint64_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        x = ~x & y;
        T r;
        std::memcpy(&r, &x, sizeof r);
        return r;
    }
    static int Bits(bool m) { return m ? 1 : 0; }
    static bool And(bool a, bool b) { return a && b; }
    static bool Less(T a, T b) { return a < b; }
    static bool AtLeast(T a, T b) { return a >= b; }
    // As cvttpd: a quotient out of int32 (or NaN) gives INT32_MIN, no UB.
    static int32_t Trunc(T v)
    {
        return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : INT32_MIN;
    }
    static bool SameTrunc(T lo, T hi) { return Trunc(lo) == Trunc(hi); }
    static void StoreTrunc(int32_t *const *rows, size_t j, T v) { rows[0][j] = Trunc(v); }
};

/// Two of V's vectors as one, for the guard: two groups' chains side by
/// side where one group's leave the units idle. Lane l < V::kLanes is a's.
template <class V>
struct Twice {
    struct T {
        typename V::T a, b;
    };
    static constexpr int kLanes = 2 * V::kLanes;
    static T Set(double v) { return {V::Set(v), V::Set(v)}; }
    static T Load(const double *p) { return {V::Load(p), V::Load(p + V::kLanes)}; }
    static void Store(double *p, T v)
    {
        V::Store(p, v.a);
        V::Store(p + V::kLanes, v.b);
    }
    static T Add(T x, T y) { return {V::Add(x.a, y.a), V::Add(x.b, y.b)}; }
    static T Sub(T x, T y) { return {V::Sub(x.a, y.a), V::Sub(x.b, y.b)}; }
    static T Mul(T x, T y) { return {V::Mul(x.a, y.a), V::Mul(x.b, y.b)}; }
    static T Div(T x, T y) { return {V::Div(x.a, y.a), V::Div(x.b, y.b)}; }
    static T And(T x, T y) { return {V::And(x.a, y.a), V::And(x.b, y.b)}; }
    static T AndNot(T x, T y) { return {V::AndNot(x.a, y.a), V::AndNot(x.b, y.b)}; }
    static T Less(T x, T y) { return {V::Less(x.a, y.a), V::Less(x.b, y.b)}; }
    static T AtLeast(T x, T y) { return {V::AtLeast(x.a, y.a), V::AtLeast(x.b, y.b)}; }
    static T SameTrunc(T x, T y) { return {V::SameTrunc(x.a, y.a), V::SameTrunc(x.b, y.b)}; }
    static int Bits(T m) { return V::Bits(m.a) | (V::Bits(m.b) << V::kLanes); }
    static void StoreTrunc(int32_t *const *rows, size_t j, T v)
    {
        V::StoreTrunc(rows, j, v.a);
        V::StoreTrunc(rows + V::kLanes, j, v.b);
    }
};

/// t[j * stride + l] = row l's distances as the tables step them (x *
/// scale, then x + 1, ...), from x[l], for the kLanes rows from x.
template <class V>
void StepDistances(const double *x, double filterScale, int32_t taps, size_t stride, double *t)
{
    using T = typename V::T;
    const T scale = V::Set(filterScale), one = V::Set(1.0);
    T xv = V::Load(x);
    for (int32_t j = 0; j < taps; ++j) {
        V::Store(t + static_cast<size_t>(j) * stride, V::Mul(xv, scale));
        xv = V::Add(xv, one);
    }
}

/// A group's quotients q = (w / sum) * 65536 and their bounds, tap by tap to
/// sink(j, q, bound); returns the bits of the lanes whose raw sum is large
/// enough to bound (the others' quotients mean nothing). The bounds:
///
/// Each running sum strays from the exact sum of its terms by at most
/// (n - 1) half-ulps of the magnitudes, in any order of the additions (two
/// chains here, even taps and odd, then their sum), on our side and on the
/// library's: 2n half-ulps. A row whose sum is small is a border row, built
/// exactly anyway.
///
/// |w/sum - w'/sum'| <= (|w - w'| + |w| |sum - sum'| / sum) / (sum - E). We
/// form w / sum as w * fl(1 / sum): two roundings where the library's
/// division has one, so |w| / sum is |quotient| to 2 half-ulps and the two
/// sides' roundings add up to 3. The last term of the bound keeps q - bound
/// from rounding onto an integer.
template <class V, class Sink>
int GroupQuotients(const double *w, const double *err, int32_t taps, Sink &sink)
{
    using T = typename V::T;
    constexpr size_t L = V::kLanes;
    const T signless = V::Set(-0.0), zero = V::Set(0.0), one = V::Set(1.0);
    // Named chains, not an array indexed by parity: that would keep them in
    // memory, each addition waiting on a store.
    T sumEven = zero, sumOdd = zero, sizeEven = zero, sizeOdd = zero, errorEven = zero,
      errorOdd = zero;
    int32_t j = 0;
    for (; j + 2 <= taps; j += 2) {
        const T even = V::Load(w + j * L), odd = V::Load(w + (j + 1) * L);
        sumEven = V::Add(sumEven, even);
        sumOdd = V::Add(sumOdd, odd);
        sizeEven = V::Add(sizeEven, V::AndNot(signless, even));
        sizeOdd = V::Add(sizeOdd, V::AndNot(signless, odd));
        errorEven = V::Add(errorEven, V::Load(err + j * L));
        errorOdd = V::Add(errorOdd, V::Load(err + (j + 1) * L));
    }
    if (j < taps) {
        const T even = V::Load(w + j * L);
        sumEven = V::Add(sumEven, even);
        sizeEven = V::Add(sizeEven, V::AndNot(signless, even));
        errorEven = V::Add(errorEven, V::Load(err + j * L));
    }
    const T sum = V::Add(sumEven, sumOdd);
    const T magnitudes = V::Add(sizeEven, sizeOdd);
    const T sumError = V::Mul(
        V::Set(kSlack),
        V::Add(V::Add(errorEven, errorOdd),
               V::Mul(V::Set(2.0 * static_cast<double>(taps) * kHalfUlp), magnitudes)));
    const T least = V::Sub(sum, sumError);
    const int bits = V::Bits(V::AtLeast(least, V::Set(0.5)));
    // 1 / least, rounded and then raised past its rounding.
    const T raise = V::Set(1.0 + 4.0 * kHalfUlp);
    const T overLeast = V::Mul(V::Div(one, least), raise);
    const T shared = V::Mul(V::Mul(sumError, overLeast), raise);
    const T factor = V::Add(V::Mul(shared, raise), V::Set(3.01 * kHalfUlp));
    // Per tap, with |q| = 65536 |quotient|, the bound is kSlack * 65536 *
    // (err * overLeast + |quotient| * factor) + 2^-51 |q| = err * perError +
    // |q| * perQuotient, both factors the row's: a handful of roundings
    // more, far inside kSlack's 1%. 65536 * fl(1 / sum) is exact, and w
    // times it rounds as w * fl(1 / sum) does, scaled.
    const T scale = V::Mul(V::Div(one, sum), V::Set(65536.0));
    const T perError = V::Mul(V::Mul(overLeast, V::Set(kSlack)), V::Set(65536.0));
    const T perQuotient = V::Add(V::Mul(factor, V::Set(kSlack)), V::Set(0x1p-51));
    for (j = 0; j < taps; ++j) {
        const T q = V::Mul(V::Load(w + j * L), scale);
        const T bound = V::Add(V::Mul(V::Load(err + j * L), perError),
                               V::Mul(V::AndNot(signless, q), perQuotient));
        sink(j, q, bound);
    }
    return bits;
}

/// A sink that keeps q and the bounds, tap-major.
template <class V>
struct KeepQuotients {
    double *q, *bound;
    void operator()(int32_t j, typename V::T qv, typename V::T b)
    {
        V::Store(q + j * V::kLanes, qv);
        V::Store(bound + j * V::kLanes, b);
    }
};

/// A sink that settles each quotient as it comes: rows[l][j] = trunc(q) of
/// lane l, and Bits() gives the lanes where every trunc is the same over
/// all of [q - bound, q + bound] and |q| + bound < 2^30, well inside int32.
/// trunc is the same on (-1, 1); elsewhere it changes at every integer.
template <class V>
struct SettleQuotients {
    using T = typename V::T;
    using Mask = decltype(V::Less(T(), T()));
    int32_t *const *rows;  ///< kLanes rows, each written straight to its place
    Mask settled;          ///< start with every lane set
    void operator()(int32_t j, T qv, T b)
    {
        const T lo = V::Sub(qv, b), hi = V::Add(qv, b);
        const Mask inRange = V::Less(V::Add(V::AndNot(V::Set(-0.0), qv), b), V::Set(0x1p30));
        settled = V::And(settled, V::And(inRange, V::SameTrunc(lo, hi)));
        V::StoreTrunc(rows, static_cast<size_t>(j), qv);
    }
    int Bits() const { return V::Bits(settled); }
};

/// Both steps on `groups` groups laid end to end (w and err each taps *
/// kLanes a group; rows kLanes pointers a group); bits[g] gets group g's
/// settled lanes. Unsettled rows are written too, with weights that mean
/// nothing.
template <class V>
void SettleGroups(const double *w, const double *err, int32_t taps, size_t groups,
                  int32_t *const *rows, int *bits)
{
    const size_t step = static_cast<size_t>(taps) * V::kLanes;
    for (size_t g = 0; g < groups; ++g) {
        SettleQuotients<V> settle = {rows + g * V::kLanes, V::Less(V::Set(0.0), V::Set(1.0))};
        bits[g] = GroupQuotients<V>(w + g * step, err + g * step, taps, settle) & settle.Bits();
    }
}

}  // namespace guarded_row_lanes
}  // namespace
