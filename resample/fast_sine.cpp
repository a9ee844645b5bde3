/*
 * Evaluates the sine by taking off the nearest multiple of pi, summing an odd polynomial in the
 * remainder and flipping the sign for an odd multiple. FastSines takes pairs with SSE2 and leaves
 * the rest to the scalar form.
 */
#include "resample/fast_sine.h"

#include <cstdint>
#include <cstring>

#include "resample/fast_sine_pair.h"

using namespace fast_sine;

double FastSine(double u)
{
    const double y = u * kInvPi + kRoundMagic;
    // For u = 4, u / pi is about 1.27, so k = 1 and r is about 0.858; k is odd, so the sign flips
    // and the result is about -0.757.
    const double k = y - kRoundMagic;
    const double r = (u - k * kPiHi) - k * kPiLo;
    const double z = r * r;
    // Estrin's scheme: the same terms as Horner's, summed as a tree.
    const double z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double a0 = kC3 + kC5 * z, a1 = kC7 + kC9 * z, a2 = kC11 + kC13 * z;
    const double a3 = kC15 + kC17 * z, a4 = kC19 + kC21 * z;
    const double b0 = a0 + a1 * z2, b1 = a2 + a3 * z2;
    const double p = (b0 + b1 * z4) + a4 * z8;
    const double s = r + (r * z) * p;
    // The sign as Pair sets it.
    uint64_t yBits, sBits;
    std::memcpy(&yBits, &y, sizeof yBits);
    std::memcpy(&sBits, &s, sizeof sBits);
    sBits ^= yBits << 63;
    double result;
    std::memcpy(&result, &sBits, sizeof result);
    return result;
}

void FastSines(const double *u, double *s, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(s + i, fast_sine::Pair(_mm_loadu_pd(u + i)));
#endif
    for (; i < n; ++i)
        s[i] = FastSine(u[i]);
}
