#include "resample/guarded_row.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "resample/fast_sine.h"
#include "resample/fast_sine_pair.h"
#include "resample/lanczos.h"
#include "resample/tap_weights.h"
#include "resample/tap_weights_avx2.h"
#include "resample/cpu_levels.h"
#include "resample/dispatch.h"

using namespace tap_weights;

size_t GuardedRowScratch(int32_t taps)
{
    // Five arrays, each padded to pairs: t, w, err, q and the bounds.
    return taps > 0 ? 5 * (static_cast<size_t>(taps) + 1) : 0;
}

namespace {

// 1 / d rounded up to a power of two, from the exponent bits alone: no
// division, and never below the true quotient (0 gives 2^1023).
double InverseAbove(double magnitude)
{
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits = (2046ull << 52) - (bits & 0x7FF0000000000000ull);
    double inverse;
    std::memcpy(&inverse, &bits, sizeof inverse);
    return inverse;
}

// The raw weight of one tap at stretched distance t, as LanczosKernel gives
// it but with our sines, and a bound on its distance from the library's.
// With e1, e2 the sines' bounds, |s1 s2 - s1' s2'| <= |s1| e2 + |s2| e1 +
// e1 e2 <= kSpread (each |s| at most 1.01, each e at its largest on the
// range: a little more for the few taps near the centre, where 1 / d is
// large, in exchange for a third of the operations), divided by d (1 / d
// taken as a power of two above it, no division);
// the product and the division round differently on the two sides: 4
// half-ulps more. We take d = u^2 * fl(1/3), a product where the library
// divides by 3: within 2.5 half-ulps of its d (its rounding, ours, and
// fl(1/3)'s 2^-54 below 1/3), so 1 / d moves by as much: 8 half-ulps in all.
void TapWeight(double t, double *w, double *err)
{
    const double magnitude = std::fabs(t);
    if (magnitude < kTinyArgument || !(magnitude < 3.0)) {
        *w = magnitude < kTinyArgument ? 1.0 : 0.0;
        *err = 0.0;
        return;
    }
    const double u = kLanczosPi * t;
    const double s2 = FastSine(u / 3.0), s1 = SineFromThird(s2);
    const double d = (u * u) * kThird;
    *w = (s1 * s2) / d;
    *err = kSlack * (kSpread * InverseAbove(d) + 8.0 * kHalfUlp * std::fabs(*w));
}

// q = (w / sum) * 65536 and its bound. |w/sum - w'/sum'| <= (|w - w'| +
// |w| |sum - sum'| / sum) / (sum - E). We form w / sum as w * fl(1 / sum):
// two roundings where the library's division has one, so |w| / sum is
// |quotient| to 2 half-ulps and the two sides' roundings add up to 3. The
// last term keeps q - bound from rounding onto an integer.
void TapBound(double w, double err, double overSum, double overLeast, double shared, double *q,
              double *bound)
{
    const double quotient = w * overSum;
    *q = quotient * 65536.0;
    const double e = err * overLeast +
                     std::fabs(quotient) * (shared * (1.0 + 4.0 * kHalfUlp) + 3.01 * kHalfUlp);
    *bound = kSlack * 65536.0 * e + 0x1p-51 * std::fabs(*q);
}

#if defined(__SSE2__)
void TapBounds(const double *w, const double *err, double overSum, double overLeast, double shared,
               double *q, double *bound)
{
    const __m128d signless = _mm_set1_pd(-0.0);
    const __m128d quotient = _mm_mul_pd(_mm_loadu_pd(w), _mm_set1_pd(overSum));
    const __m128d qv = _mm_mul_pd(quotient, _mm_set1_pd(65536.0));
    const __m128d factor = _mm_set1_pd(shared * (1.0 + 4.0 * kHalfUlp) + 3.01 * kHalfUlp);
    const __m128d e = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(err), _mm_set1_pd(overLeast)),
                                 _mm_mul_pd(_mm_andnot_pd(signless, quotient), factor));
    _mm_storeu_pd(q, qv);
    _mm_storeu_pd(bound, _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kSlack * 65536.0), e),
                                    _mm_mul_pd(_mm_set1_pd(0x1p-51), _mm_andnot_pd(signless, qv))));
}
#endif

}  // namespace

void FastTapWeights(const double *t, double *w, double *err, size_t n, uint32_t cpuMask)
{
    size_t j = 0;
#if defined(__SSE2__)
    if ((cpuMask & kCpuAvx2) != 0)
        j = TapWeightsAvx2(t, w, err, n);
    j += TapWeightBlocks<fast_sine::Sse2Lanes, 4>(t + j, w + j, err + j, n - j);
    j += TapWeightBlocks<fast_sine::Sse2Lanes, 1>(t + j, w + j, err + j, n - j);
#endif
    for (; j < n; ++j)
        TapWeight(t[j], w + j, err + j);
}

bool GuardedQuotients(const double *w, const double *err, int32_t taps, double *q, double *bound)
{
    const size_t n = static_cast<size_t>(taps);
    double sum = 0.0, magnitudes = 0.0, sumError = 0.0;
    size_t i = 0;
#if defined(__SSE2__)
    // Two running sums, even taps and odd: half the chain. Any order of the
    // n - 1 additions keeps the bound below.
    __m128d sums = _mm_setzero_pd(), sizes = _mm_setzero_pd(), errors = _mm_setzero_pd();
    for (; i + 2 <= n; i += 2) {
        const __m128d wv = _mm_loadu_pd(w + i);
        sums = _mm_add_pd(sums, wv);
        sizes = _mm_add_pd(sizes, _mm_andnot_pd(_mm_set1_pd(-0.0), wv));
        errors = _mm_add_pd(errors, _mm_loadu_pd(err + i));
    }
    sum = _mm_cvtsd_f64(_mm_add_sd(sums, _mm_unpackhi_pd(sums, sums)));
    magnitudes = _mm_cvtsd_f64(_mm_add_sd(sizes, _mm_unpackhi_pd(sizes, sizes)));
    sumError = _mm_cvtsd_f64(_mm_add_sd(errors, _mm_unpackhi_pd(errors, errors)));
#endif
    for (; i < n; ++i) {
        sum = sum + w[i];
        magnitudes += std::fabs(w[i]);
        sumError += err[i];
    }
    // Each running sum strays from the exact sum of its terms by at most
    // (n - 1) half-ulps of the magnitudes.
    sumError = kSlack * (sumError + 2.0 * static_cast<double>(n) * kHalfUlp * magnitudes);
    // A row whose sum is small is a border row, built exactly anyway.
    const double least = sum - sumError;
    if (!(least >= 0.5))
        return false;
    // 1 / least, rounded and then raised past its rounding.
    const double overLeast = (1.0 / least) * (1.0 + 4.0 * kHalfUlp);
    const double shared = sumError * overLeast * (1.0 + 4.0 * kHalfUlp);
    const double overSum = 1.0 / sum;
    size_t j = 0;
#if defined(__SSE2__)
    // Pairs: the last may read one weight past the row (a spare lane, or
    // the next row's first tap) and writes q[taps] and bound[taps].
    for (; j < n; j += 2)
        TapBounds(w + j, err + j, overSum, overLeast, shared, q + j, bound + j);
#endif
    for (; j < n; ++j)
        TapBound(w[j], err[j], overSum, overLeast, shared, q + j, bound + j);
    return true;
}

void StepDistances(double x, double filterScale, int32_t taps, double *t)
{
    // The distances as the tables step them.
    for (int32_t j = 0; j < taps; ++j) {
        t[j] = x * filterScale;
        x = x + 1.0;
    }
}

bool FastRowQuotients(double x, double filterScale, int32_t taps, double *scratch, double *q,
                      double *bound)
{
    const size_t n = static_cast<size_t>(taps);
    const size_t padded = n + 1;
    double *t = scratch, *w = scratch + padded, *err = scratch + 2 * padded;
    StepDistances(x, filterScale, taps, t);
    t[n] = 3.0;  // a pair's spare lane: outside the support, weight 0
    FastTapWeights(t, w, err, padded, ResampleCpuFlags());
    return GuardedQuotients(w, err, taps, q, bound);
}

bool SettledWeights(const double *q, const double *bound, int32_t taps, int32_t *weights)
{
    int32_t j = 0;
#if defined(__SSE2__)
    for (; j + 2 <= taps; j += 2) {
        const __m128d qv = _mm_loadu_pd(q + j), b = _mm_loadu_pd(bound + j);
        const __m128d lo = _mm_sub_pd(qv, b), hi = _mm_add_pd(qv, b);
        const __m128d inRange = _mm_and_pd(_mm_cmpgt_pd(lo, _mm_set1_pd(-0x1p30)),
                                           _mm_cmplt_pd(hi, _mm_set1_pd(0x1p30)));
        const __m128i same = _mm_cmpeq_epi32(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
        if (_mm_movemask_pd(inRange) != 3 || (_mm_movemask_epi8(same) & 0xFF) != 0xFF)
            return false;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(weights + j), _mm_cvttpd_epi32(qv));
    }
#endif
    for (; j < taps; ++j) {
        const double lo = q[j] - bound[j], hi = q[j] + bound[j];
        // trunc is the same on (-1, 1); elsewhere it changes at every integer.
        if (!(lo > -0x1p30 && hi < 0x1p30))
            return false;
        if (static_cast<int32_t>(lo) != static_cast<int32_t>(hi))
            return false;
        weights[j] = static_cast<int32_t>(q[j]);
    }
    return true;
}

bool BuildGuardedRow(double x, double filterScale, int32_t taps, double *scratch,
                     int32_t *weights)
{
    const size_t n = static_cast<size_t>(taps);
    double *q = scratch + 3 * (n + 1);
    double *bound = q + n + 1;
    return FastRowQuotients(x, filterScale, taps, scratch, q, bound) &&
           SettledWeights(q, bound, taps, weights);
}
