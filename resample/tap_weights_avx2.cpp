// Built with -mavx2 alone (never -mfma: a fused multiply-add would change
// the bits); called only where the CPU has AVX2.
#include "resample/tap_weights_avx2.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "resample/guarded_row_lanes.h"
#include "resample/tap_weights.h"

namespace {

// Runs the tap-weight and settling templates on four doubles at once, with this struct supplying
// each vector operation they name. Comparisons return all-ones or all-zeros lanes, which And,
// AndNot and Or use to select values without branching. The entry points report how much they
// finished, so a caller can tell what remains.
struct Avx2Lanes {
    using T = __m256d;
    static constexpr int kLanes = 4;
    static T Set(double v) { return _mm256_set1_pd(v); }
    static T Load(const double *p) { return _mm256_loadu_pd(p); }
    static void Store(double *p, T v) { _mm256_storeu_pd(p, v); }
    static T Add(T a, T b) { return _mm256_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm256_mul_pd(a, b); }
    static T Div(T a, T b) { return _mm256_div_pd(a, b); }
    static T And(T a, T b) { return _mm256_and_pd(a, b); }
    static T AndNot(T a, T b) { return _mm256_andnot_pd(a, b); }
    static T Or(T a, T b) { return _mm256_or_pd(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_pd(a, b); }
    static T Less(T a, T b) { return _mm256_cmp_pd(a, b, _CMP_LT_OS); }
    static T AtLeast(T a, T b) { return _mm256_cmp_pd(a, b, _CMP_GE_OS); }
    static int Bits(T m) { return _mm256_movemask_pd(m); }
    static T SameTrunc(T lo, T hi)
    {
        // Truncation is toward zero, so 2.3 and 2.9 match, as do -0.5 and 0.5. Sign extension
        // widens each 32-bit result to a full 64-bit lane mask.
        const __m128i same = _mm_cmpeq_epi32(_mm256_cvttpd_epi32(lo), _mm256_cvttpd_epi32(hi));
        return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(same));
    }
    static void StoreTrunc(int32_t *const *rows, size_t j, T v)
    {
        const __m128i i = _mm256_cvttpd_epi32(v);
        rows[0][j] = _mm_cvtsi128_si32(i);
        rows[1][j] = _mm_extract_epi32(i, 1);
        rows[2][j] = _mm_extract_epi32(i, 2);
        rows[3][j] = _mm_extract_epi32(i, 3);
    }
    static T ParitySign(T y)
    {
        // Moves the lowest mantissa bit into the sign, clearing the rest: 2^52 + 3 gives -0.0,
        // 2^52 + 2 gives +0.0. That bit is the parity only where y's last place is worth 1.
        return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(y), 63));
    }
};

}  // namespace

size_t TapWeightsAvx2(const double *t, double *w, double *err, size_t n)
{
    size_t j = tap_weights::TapWeightBlocks<Avx2Lanes, 6>(t, w, err, n);
    // Continues where the 24-tap blocks stopped: n = 31 gives 24, then 4, returning 28 and leaving
    // three taps unwritten.
    j += tap_weights::TapWeightBlocks<Avx2Lanes, 1>(t + j, w + j, err + j, n - j);
    return j;
}

size_t SettleGroupsAvx2(const double *w, const double *err, int32_t taps, size_t groups,
                        int32_t *const *rows, int *bits)
{
    guarded_row_lanes::SettleGroups<guarded_row_lanes::Twice<Avx2Lanes>>(w, err, taps, groups, rows,
                                                                    bits);
    return groups;
}
#else
// Zero reports no taps done; the outputs stay untouched.
size_t TapWeightsAvx2(const double *, double *, double *, size_t) { return 0; }
size_t SettleGroupsAvx2(const double *, const double *, int32_t, size_t, int32_t *const *, int *)
{
    return 0;
}
#endif
