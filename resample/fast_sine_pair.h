// The fast sine's constants and its two-lane SSE2 form, for the files
// that evaluate it: FastSine, FastSines and the guarded rows.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fast_sine {

// pi = kPiHi + kPiLo + 7.0e-27; kPiHi has 33 significant bits, so k * kPiHi
// is exact for the |k| <= 3 the range needs.
constexpr double kPiHi = 0x1.921fb544p+1;
constexpr double kPiLo = 0x1.0b4611a626331p-33;
constexpr double kInvPi = 0x1.45f306dc9c883p-2;
// Adding 1.5 * 2^52 rounds to an integer (to nearest) in the low mantissa
// bits; the lowest of them is the integer's parity.
constexpr double kRoundMagic = 0x1.8p52;

// (-1)^n / n! for the odd n from 3 to 21.
constexpr double kC3 = -0x1.5555555555555p-3;
constexpr double kC5 = 0x1.1111111111111p-7;
constexpr double kC7 = -0x1.a01a01a01a01ap-13;
constexpr double kC9 = 0x1.71de3a556c734p-19;
constexpr double kC11 = -0x1.ae64567f544e4p-26;
constexpr double kC13 = 0x1.6124613a86d09p-33;
constexpr double kC15 = -0x1.ae7f3e733b81fp-41;
constexpr double kC17 = 0x1.952c77030ad4ap-49;
constexpr double kC19 = -0x1.2f49b46814157p-57;
constexpr double kC21 = 0x1.71b8ef6dcf572p-66;


// Each step of K independent vectors at once: one vector's chain of
// dependent operations is long, and K of them side by side keep the units
// busy.
#define FAST_SINE_EACH(k, K) _Pragma("GCC unroll 8") for (int k = 0; k < (K); ++k)

/// FastSine on K vectors of V's lanes (Sse2Lanes below; AVX2 has its own in
/// resample/tap_weights_avx2.cpp): the same operations, the same bits.
template <class V, int K>
inline void SinePairs(const typename V::T *x, typename V::T *out)
{
    using T = typename V::T;
    const T magic = V::Set(kRoundMagic);
    T y[K], r[K], z[K], p[K];
    FAST_SINE_EACH(k, K) y[k] = V::Add(V::Mul(x[k], V::Set(kInvPi)), magic);
    FAST_SINE_EACH(k, K)
    {
        const T n = V::Sub(y[k], magic);
        r[k] = V::Sub(V::Sub(x[k], V::Mul(n, V::Set(kPiHi))), V::Mul(n, V::Set(kPiLo)));
    }
    FAST_SINE_EACH(k, K) z[k] = V::Mul(r[k], r[k]);
    // Estrin's scheme (see FastSine): pairs of coefficients, then pairs of
    // pairs with z^2, z^4 and z^8, a third of Horner's chain.
    FAST_SINE_EACH(k, K)
    {
        const T z2 = V::Mul(z[k], z[k]), z4 = V::Mul(z2, z2), z8 = V::Mul(z4, z4);
        const T a0 = V::Add(V::Set(kC3), V::Mul(V::Set(kC5), z[k]));
        const T a1 = V::Add(V::Set(kC7), V::Mul(V::Set(kC9), z[k]));
        const T a2 = V::Add(V::Set(kC11), V::Mul(V::Set(kC13), z[k]));
        const T a3 = V::Add(V::Set(kC15), V::Mul(V::Set(kC17), z[k]));
        const T a4 = V::Add(V::Set(kC19), V::Mul(V::Set(kC21), z[k]));
        const T b0 = V::Add(a0, V::Mul(a1, z2)), b1 = V::Add(a2, V::Mul(a3, z2));
        p[k] = V::Add(V::Add(b0, V::Mul(b1, z4)), V::Mul(a4, z8));
    }
    FAST_SINE_EACH(k, K)
    {
        const T sine = V::Add(r[k], V::Mul(V::Mul(r[k], z[k]), p[k]));
        // sin(r + k pi) = (-1)^k sin r: the parity bit becomes the sign bit.
        out[k] = V::Xor(sine, V::ParitySign(y[k]));
    }
}

#if defined(__SSE2__)
/// Two lanes of SSE2, for SinePairs and the tap weights.
struct Sse2Lanes {
    using T = __m128d;
    static constexpr int kLanes = 2;
    static T Set(double v) { return _mm_set1_pd(v); }
    static T Load(const double *p) { return _mm_loadu_pd(p); }
    static void Store(double *p, T v) { _mm_storeu_pd(p, v); }
    static T Add(T a, T b) { return _mm_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm_mul_pd(a, b); }
    static T Div(T a, T b) { return _mm_div_pd(a, b); }
    static T And(T a, T b) { return _mm_and_pd(a, b); }
    static T AndNot(T a, T b) { return _mm_andnot_pd(a, b); }
    static T Or(T a, T b) { return _mm_or_pd(a, b); }
    static T Xor(T a, T b) { return _mm_xor_pd(a, b); }
    static T Less(T a, T b) { return _mm_cmplt_pd(a, b); }
    /// a >= b, false where either is NaN.
    static T AtLeast(T a, T b) { return _mm_cmpge_pd(a, b); }
    /// One bit a lane from a mask.
    static int Bits(T m) { return _mm_movemask_pd(m); }
    /// A mask of the lanes whose truncations to int32 agree (out of range
    /// gives INT32_MIN).
    static T SameTrunc(T lo, T hi)
    {
        const __m128i same = _mm_cmpeq_epi32(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
        return _mm_castsi128_pd(_mm_unpacklo_epi32(same, same));
    }
    /// Lane l's truncation to rows[l][j].
    static void StoreTrunc(int32_t *const *rows, size_t j, T v)
    {
        const __m128i i = _mm_cvttpd_epi32(v);
        rows[0][j] = _mm_cvtsi128_si32(i);
        rows[1][j] = _mm_cvtsi128_si32(_mm_srli_si128(i, 4));
    }
    /// The lowest mantissa bit as the sign bit.
    static T ParitySign(T y) { return _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(y), 63)); }
};

/// FastSine on two lanes.
inline __m128d Pair(__m128d x)
{
    __m128d s;
    SinePairs<Sse2Lanes, 1>(&x, &s);
    return s;
}
#endif

}  // namespace fast_sine
