#include "resample/guarded_row.h"

#include <cmath>

#include "resample/fast_sine.h"
#include "resample/lanczos.h"

namespace {

constexpr double kTinyArgument = 0x1p-52;
constexpr double kHalfUlp = 0x1p-53;  // relative rounding error of one operation

// |FastSine(u) - library sin(u)| <= kAbs + kRel * |FastSine(u)|: the two
// bounds added (each against the exact sine), doubled to cover the step
// from |sin u| to the |FastSine(u)| we have.
constexpr double kAbs = 2.0 * (kFastSineAbsError + kLibrarySineAbsError);
constexpr double kRel = 2.0 * (kFastSineRelError + kLibrarySineRelError);
// Bounds are themselves computed in doubles: 1% covers their roundings.
constexpr double kSlack = 1.01;

// A tap whose stretched distance takes no sine gets this argument instead,
// so the lanes it shares compute nothing undefined.
constexpr double kHarmlessArgument = 1.5;

}  // namespace

size_t GuardedRowScratch(int32_t taps)
{
    return taps > 0 ? 8 * static_cast<size_t>(taps) : 0;
}

bool FastRowQuotients(double x, double filterScale, int32_t taps, double *scratch, double *q,
                      double *bound)
{
    const size_t n = static_cast<size_t>(taps);
    double *args = scratch;           // pi t, then pi t / 3: 2n
    double *sines = scratch + 2 * n;  // 2n
    double *w = scratch + 4 * n;      // raw weights
    double *err = scratch + 5 * n;    // their bounds

    // The same steps as LanczosKernel, the sines left for one batch.
    for (size_t j = 0; j < n; ++j) {
        const double t = x * filterScale;
        x = x + 1.0;
        const double magnitude = std::fabs(t);
        const bool kernel = !(magnitude < kTinyArgument) && magnitude < 3.0;
        const double u = kLanczosPi * (kernel ? t : kHarmlessArgument);
        args[j] = u;
        args[n + j] = u / 3.0;
        w[j] = kernel ? 0.0 : magnitude < kTinyArgument ? 1.0 : 0.0;
        err[j] = kernel ? 1.0 : 0.0;  // marks the taps that take sines
    }
    FastSines(args, sines, 2 * n);

    double sum = 0.0, magnitudes = 0.0, sumError = 0.0;
    for (size_t j = 0; j < n; ++j) {
        if (err[j] != 0.0) {
            const double u = args[j], s1 = sines[j], s2 = sines[n + j];
            const double d = (u * u) / 3.0;
            w[j] = (s1 * s2) / d;
            const double e1 = kAbs + kRel * std::fabs(s1), e2 = kAbs + kRel * std::fabs(s2);
            // |s1 s2 - s1' s2'| <= |s1| e2 + |s2| e1 + e1 e2; the product and
            // the division round differently on the two sides: 4 half-ulps.
            err[j] = kSlack * ((std::fabs(s1) * e2 + std::fabs(s2) * e1 + e1 * e2) / d +
                               4.0 * kHalfUlp * std::fabs(w[j]));
        }
        sum = sum + w[j];
        magnitudes += std::fabs(w[j]);
        sumError += err[j];
    }
    // Each running sum strays from the exact sum of its terms by at most
    // (n - 1) half-ulps of the magnitudes.
    sumError = kSlack * (sumError + 2.0 * static_cast<double>(n) * kHalfUlp * magnitudes);
    // A row whose sum is small is a border row, built exactly anyway.
    const double least = sum - sumError;
    if (!(least >= 0.5))
        return false;
    for (size_t j = 0; j < n; ++j) {
        const double quotient = w[j] / sum;
        q[j] = quotient * 65536.0;
        // w/sum - w'/sum' <= (|w - w'| + |w| |sum - sum'| / sum) / (sum - E),
        // and both divisions round.
        const double e = (err[j] + std::fabs(w[j]) * sumError / sum) / least +
                         2.01 * kHalfUlp * std::fabs(quotient);
        // The last term keeps q - bound from rounding onto an integer.
        bound[j] = kSlack * 65536.0 * e + 0x1p-51 * std::fabs(q[j]);
    }
    return true;
}

bool SettledWeights(const double *q, const double *bound, int32_t taps, int32_t *weights)
{
    for (int32_t j = 0; j < taps; ++j) {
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
    double *q = scratch + 6 * n;
    double *bound = q + n;
    return FastRowQuotients(x, filterScale, taps, scratch, q, bound) &&
           SettledWeights(q, bound, taps, weights);
}
