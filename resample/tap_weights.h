// The guarded rows' tap weights, written once over a lane type V (two lanes
// with SSE2 here, four with AVX2 in resample/tap_weights_avx2.cpp): the same
// operations in the same order on every lane, so every width gives the bits
// of the scalar TapWeight. Everything here has internal linkage: a file
// built with -mavx2 must not lend its copies to the others.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "resample/fast_sine.h"
#include "resample/fast_sine_pair.h"
#include "resample/lanczos_pi.h"

namespace {
namespace tap_weights {

constexpr double kTinyArgument = 0x1p-52;
constexpr double kHalfUlp = 0x1p-53;  // relative rounding error of one operation

// |S - library sin| <= the two bounds added (each against the exact sine),
// doubled to cover the step from |sin u| to the |S| we have. For the sine
// of u / 3 (FastSine): kAbs + kArg2 |u| + kRel |S|, the middle term for our
// argument u * kOneThird where the library's is u / 3, each rounded: they
// lie within 2.5 * 2^-53 |u / 3| of each other (kOneThird's 2^-54 and two
// roundings), < 2^-53 |u|, and sin moves by no more. For the sine of u
// (SineFromThird): kAbs1 + kArg1 |u| + kRel1 |S|.
constexpr double kAbs = 2.0 * (kFastSineAbsError + kLibrarySineAbsError);
constexpr double kArg2 = 0x1p-53;
constexpr double kRel = 2.0 * (kFastSineRelError + kLibrarySineRelError);
constexpr double kAbs1 = 2.0 * (kTripleSineAbsError + kLibrarySineAbsError);
constexpr double kArg1 = 2.0 * kTripleSineArgError;
constexpr double kRel1 = 2.0 * kLibrarySineRelError;
constexpr double kThird = kOneThird;
// The largest the sines' bounds get on the range (|u| < kFastSineLimit,
// |S| <= 1.01), and with them |s1| e2 + |s2| e1 + e1 e2.
constexpr double kMost1 = kAbs1 + kArg1 * kFastSineLimit + kRel1 * 1.01;
constexpr double kMost2 = kAbs + kArg2 * kFastSineLimit + kRel * 1.01;
constexpr double kSpread = 1.01 * (kMost1 + kMost2) + kMost1 * kMost2;
// Bounds are themselves computed in doubles: 1% covers their roundings.
constexpr double kSlack = 1.01;

// A lane whose stretched distance takes no sine gets this argument instead,
// so it computes nothing undefined.
constexpr double kHarmlessArgument = 1.5;

// TapWeight (resample/guarded_row.cpp) on K vectors of V's lanes, each step
// over all K (see fast_sine::Pairs); a lane outside the kernel's support
// computes on a harmless argument and is then replaced.
template <class V, int K>
void TapWeights(const double *t, double *w, double *err)
{
    using T = typename V::T;
    const T three = V::Set(3.0), signless = V::Set(-0.0);
    T tiny[K], kernel[K], u[K], third[K], s2[K], d[K], over[K];
    FAST_SINE_EACH(k, K)
    {
        const T tv = V::Load(t + V::kLanes * k);
        const T magnitude = V::AndNot(signless, tv);
        tiny[k] = V::Less(magnitude, V::Set(kTinyArgument));
        kernel[k] = V::AndNot(tiny[k], V::Less(magnitude, three));
        const T ts = V::Or(V::And(kernel[k], tv), V::AndNot(kernel[k], V::Set(kHarmlessArgument)));
        u[k] = V::Mul(V::Set(kLanczosPi), ts);
    }
    FAST_SINE_EACH(k, K) third[k] = V::Mul(u[k], V::Set(kThird));
    FAST_SINE_EACH(k, K) d[k] = V::Mul(V::Mul(u[k], u[k]), V::Set(kThird));
    // 4 / d beside the sine, not after it: off the longest chain.
    FAST_SINE_EACH(k, K) over[k] = V::Div(V::Set(4.0), d[k]);
    fast_sine::SinePairs<V, K>(third, s2);
    FAST_SINE_EACH(k, K)
    {
        // SineFromThird's s (3 - 4 s^2) is 4 s (0.75 - s^2) to the bit (a
        // power of two scales each rounding), so TapWeight's (s1 s2) *
        // fl(1 / d) is (s (0.75 - s^2) s) * fl(4 / d): one multiply fewer.
        const T quarter = V::Mul(s2[k], V::Sub(V::Set(0.75), V::Mul(s2[k], s2[k])));
        const T wv = V::Mul(V::Mul(quarter, s2[k]), over[k]);
        const T ev = V::Add(V::Mul(over[k], V::Set(kSlack * kSpread * 0.25)),
                            V::Mul(V::AndNot(signless, wv), V::Set(kSlack * 8.0 * kHalfUlp)));
        const T one = V::And(tiny[k], V::Set(1.0));
        V::Store(w + V::kLanes * k, V::Or(V::And(kernel[k], wv), one));
        V::Store(err + V::kLanes * k, V::And(kernel[k], ev));
    }
}

/// TapWeights over the first n - n % (K * lanes) taps; returns how many.
template <class V, int K>
size_t TapWeightBlocks(const double *t, double *w, double *err, size_t n)
{
    constexpr size_t step = static_cast<size_t>(K) * V::kLanes;
    size_t j = 0;
    for (; j + step <= n; j += step)
        TapWeights<V, K>(t + j, w + j, err + j);
    return j;
}

}  // namespace tap_weights
}  // namespace
