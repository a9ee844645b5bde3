#include "resample/fast_sine.h"

#include <cstdint>
#include <cstring>

#include "resample/fast_sine_pair.h"

using namespace fast_sine;

double FastSine(double u)
{
    const double y = u * kInvPi + kRoundMagic;
    const double k = y - kRoundMagic;
    const double r = (u - k * kPiHi) - k * kPiLo;
    const double z = r * r;
    double p = kC21;
    p = p * z + kC19;
    p = p * z + kC17;
    p = p * z + kC15;
    p = p * z + kC13;
    p = p * z + kC11;
    p = p * z + kC9;
    p = p * z + kC7;
    p = p * z + kC5;
    p = p * z + kC3;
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
