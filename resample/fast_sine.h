// A sine of our own for the weight tables' arguments (|u| < 3 pi): the same
// bits on both builds, two lanes at a time with SSE2, and a stated error
// bound that lets the tables use it wherever it cannot change a weight.
#pragma once

#include <cstddef>

/// Arguments the bound below covers: |u| < kFastSineLimit (3 pi and a
/// little). The tables pass pi * t and pi * t / 3 with |t| < 3.
constexpr double kFastSineLimit = 9.5;

// Error bounds, |S(u) - sin u| <= abs + rel * |sin u| on |u| < kFastSineLimit,
// where sin is the exact sine of the double u.
//
// FastSine: k = nearest integer to u / pi, r = (u - k * piHi) - k * piLo
// with piHi of 33 bits (k * piHi and u - k * piHi are exact, |k| <= 3), so
// r is off u - k pi by at most 3 * 7.1e-27 (pi - piHi - piLo) + 2^-53 * 3e-10
// (k * piLo rounded) + 2^-53 |r| (the subtraction). |r| <= pi/2 + 2^-50,
// and there |sin r| >= (2/pi) |r|, so the |r| part is relative: 1.6 * 2^-53.
// sin r is the Taylor polynomial through r^21: its remainder is below
// r^23 / 23! <= 1.3e-18 |sin r|. The odd part is r + (r z) p(z), z = r * r,
// p summed by Estrin's scheme: pairs c + c' z, then pairs of those with
// z^2 and z^4, then z^8 = ((z^2)^2)^2 for the last pair. Each term of p
// carries at most 21 roundings of relative 2^-53 (z^8 alone 15: z's one,
// doubled at each squaring, and the squarings'), and of the correction
// r * z * p(z) at most 24; we count 26. The correction is at most
// 0.58 |sin r| for |r| <= pi/2 (0.57 against 1 at pi/2) and its terms'
// magnitudes sum to 1.3 times it; the final r + correction adds one
// rounding. Together: rel <= (1.6 + 0.58 * 1.3 * 26 + 1 + 0.1) * 2^-53
// < 23 * 2^-53; we state 2^-48 (32 * 2^-53). abs covers the reduction's
// absolute part, 2.2e-26: we state 2^-80 (8.3e-25).
constexpr double kFastSineAbsError = 0x1p-80;
constexpr double kFastSineRelError = 0x1p-48;

// The C library's sin on the same range, measured against a 128-bit
// reference (the fast sine's test repeats the measurement on each build).
// glibc stays within 1 ulp. The 32-bit Windows runtime's sin is the x87
// fsin: its 66-bit pi costs up to about 3 * 2^-66 * |k| absolute near
// k * pi (where the relative error grows without bound), and elsewhere its
// 64-bit result rounds to within about half an ulp. We state, for both:
constexpr double kLibrarySineAbsError = 0x1p-62;
constexpr double kLibrarySineRelError = 0x1p-51;

// A tap takes sin u and sin(u / 3): the first follows from the second by
// sin 3v = s (3 - 4 s^2), s = sin v, at the cost of three operations instead
// of a sine. We take v = u * kOneThird rounded, a product where a division
// would cost a dozen cycles more: kOneThird lies 2^-54 (relative) below
// 1/3, so |u - 3v| <= 1.5 * 2^-53 |u|, which moves sin by as much. The map
// s -> s (3 - 4 s^2) has a slope of at most 9 on [-1, 1], so FastSine's
// error grows at most 9-fold: 9 * 2^-80 absolute and 9 * 2^-48 |sin v| <=
// 3 * 2^-48 |u|. Its three roundings add at most 10 * 2^-53 |s| <=
// 3.4 * 2^-53 |u|. In all, |SineFromThird - sin u| <= 9 * 2^-80 +
// (4.9 * 2^-53 + 3 * 2^-48) |u| < 2^-76 + 2^-46 |u|: an absolute bound that
// grows with u, not with sin u (near k pi it is millions of ulps; the
// weight there is tiny either way).
constexpr double kOneThird = 0x1.5555555555555p-2;  // 1/3 rounded (down, by 2^-54 / 3)
constexpr double kTripleSineAbsError = 0x1p-76;
constexpr double kTripleSineArgError = 0x1p-46;

/// sin u from s = FastSine(u * kOneThird), within the bound above.
inline double SineFromThird(double s) { return s * (3.0 - 4.0 * (s * s)); }

/// sin u for |u| < kFastSineLimit, within the bound above. Scalar form of
/// FastSines: the same operations, the same bits.
double FastSine(double u);

/// s[i] = FastSine(u[i]) for i < n, two at a time.
void FastSines(const double *u, double *s, size_t n);
