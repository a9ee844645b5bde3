// Built with -mavx2 alone (never -mfma: a fused multiply-add would change
// the bits); called only where the CPU has AVX2.
#include "resample/tap_weights_avx2.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "resample/tap_weights.h"

namespace {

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
    static T ParitySign(T y)
    {
        return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(y), 63));
    }
    static T InverseAbove(T m)
    {
        const __m256i exponent =
            _mm256_and_si256(_mm256_castpd_si256(m), _mm256_set1_epi64x(0x7FF0000000000000ll));
        return _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_set1_epi64x(2046ll << 52), exponent));
    }
};

}  // namespace

size_t TapWeightsAvx2(const double *t, double *w, double *err, size_t n)
{
    size_t j = tap_weights::TapWeightBlocks<Avx2Lanes, 4>(t, w, err, n);
    j += tap_weights::TapWeightBlocks<Avx2Lanes, 1>(t + j, w + j, err + j, n - j);
    return j;
}
#else
size_t TapWeightsAvx2(const double *, double *, double *, size_t) { return 0; }
#endif
