// The fast sine's constants and its two-lane SSE2 form, for the files
// that evaluate it: FastSine, FastSines and the guarded rows.
#pragma once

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


#if defined(__SSE2__)
// Each step of K independent pairs at once: one pair's chain of dependent
// operations is long, and K of them side by side keep the units busy.
#define FAST_SINE_EACH(k, K) _Pragma("GCC unroll 8") for (int k = 0; k < (K); ++k)

/// FastSine on K pairs of lanes: the same operations, the same bits.
template <int K>
inline void Pairs(const __m128d *x, __m128d *out)
{
    const __m128d magic = _mm_set1_pd(kRoundMagic);
    __m128d y[K], r[K], z[K], p[K];
    FAST_SINE_EACH(k, K) y[k] = _mm_add_pd(_mm_mul_pd(x[k], _mm_set1_pd(kInvPi)), magic);
    FAST_SINE_EACH(k, K)
    {
        const __m128d n = _mm_sub_pd(y[k], magic);
        r[k] = _mm_sub_pd(_mm_sub_pd(x[k], _mm_mul_pd(n, _mm_set1_pd(kPiHi))),
                          _mm_mul_pd(n, _mm_set1_pd(kPiLo)));
    }
    FAST_SINE_EACH(k, K) z[k] = _mm_mul_pd(r[k], r[k]);
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kC21), z[k]), _mm_set1_pd(kC19));
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(p[k], z[k]), _mm_set1_pd(kC17));
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(p[k], z[k]), _mm_set1_pd(kC15));
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(p[k], z[k]), _mm_set1_pd(kC13));
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(p[k], z[k]), _mm_set1_pd(kC11));
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(p[k], z[k]), _mm_set1_pd(kC9));
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(p[k], z[k]), _mm_set1_pd(kC7));
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(p[k], z[k]), _mm_set1_pd(kC5));
    FAST_SINE_EACH(k, K) p[k] = _mm_add_pd(_mm_mul_pd(p[k], z[k]), _mm_set1_pd(kC3));
    FAST_SINE_EACH(k, K)
    {
        const __m128d sine = _mm_add_pd(r[k], _mm_mul_pd(_mm_mul_pd(r[k], z[k]), p[k]));
        // sin(r + k pi) = (-1)^k sin r: the parity bit becomes the sign bit.
        const __m128d sign = _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(y[k]), 63));
        out[k] = _mm_xor_pd(sine, sign);
    }
}

/// FastSine on two lanes.
inline __m128d Pair(__m128d x)
{
    __m128d s;
    Pairs<1>(&x, &s);
    return s;
}
#endif

}  // namespace fast_sine
