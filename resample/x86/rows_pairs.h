// The pair entries of the horizontal pass (resample/x86/rows_simd.h): a
// group of rows transposed so that each lane holds one row, and the
// samples of two pixels, one component, interleaved so that one pmaddwd
// takes a pair of taps. Entries pair every pixel with the next (any tap row
// reads them), or pixel pairs (2i, 2i+1) alone, half as many, for tap rows
// that start at even pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/x86/rows_asm32.h"
#include "resample/x86/vec128.h"

namespace {

template <class T>
DRAVEL_INLINE void Transpose4x4Words32(typename T::V &a, typename T::V &b, typename T::V &c,
                                       typename T::V &d)
{
    const typename T::V t0 = T::Unpacklo32(a, b), t1 = T::Unpacklo32(c, d);
    const typename T::V t2 = T::Unpackhi32(a, b), t3 = T::Unpackhi32(c, d);
    a = T::Unpacklo64(t0, t1);
    b = T::Unpackhi64(t0, t1);
    c = T::Unpacklo64(t2, t3);
    d = T::Unpackhi64(t2, t3);
}

/// In place: v[i] lane r becomes v[r] lane i, per 128-bit half.
template <class T>
DRAVEL_INLINE void Transpose8x8Words16(typename T::V *v)
{
    typedef typename T::V V;
    const V b0 = T::Unpacklo16(v[0], v[1]), b1 = T::Unpackhi16(v[0], v[1]);
    const V b2 = T::Unpacklo16(v[2], v[3]), b3 = T::Unpackhi16(v[2], v[3]);
    const V b4 = T::Unpacklo16(v[4], v[5]), b5 = T::Unpackhi16(v[4], v[5]);
    const V b6 = T::Unpacklo16(v[6], v[7]), b7 = T::Unpackhi16(v[6], v[7]);
    const V c0 = T::Unpacklo32(b0, b2), c1 = T::Unpackhi32(b0, b2);
    const V c2 = T::Unpacklo32(b1, b3), c3 = T::Unpackhi32(b1, b3);
    const V c4 = T::Unpacklo32(b4, b6), c5 = T::Unpackhi32(b4, b6);
    const V c6 = T::Unpacklo32(b5, b7), c7 = T::Unpackhi32(b5, b7);
    v[0] = T::Unpacklo64(c0, c4);
    v[1] = T::Unpackhi64(c0, c4);
    v[2] = T::Unpacklo64(c1, c5);
    v[3] = T::Unpackhi64(c1, c5);
    v[4] = T::Unpacklo64(c2, c6);
    v[5] = T::Unpackhi64(c2, c6);
    v[6] = T::Unpacklo64(c3, c7);
    v[7] = T::Unpackhi64(c3, c7);
}

/// Pair entries for samples [s0, s1) of the group's rows: entry s - s0 is
/// two vectors whose 32-bit lanes hold (sample s, sample s + 3) of one row,
/// i.e. one component of pixels x and x + 1. `rowSamples` is the source
/// row's length in samples; nothing at or past it is read. Entries may be
/// written up to 7 past s1 (the buffer has room).
template <class T>
void BuildSamplePairs(const int16_t *const *rows, int32_t s0, int32_t s1, int32_t rowSamples, int16_t *pairs)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    int32_t s = s0;
#if defined(__i386__)
    s = PairBlocksByHand<T>(rows, s0, s1, rowSamples, pairs);
#endif
    // A block reads samples s..s+7 and, for the partners, s+3..s+10.
    for (; s < s1 && s <= rowSamples - 11; s += 8) {
        int16_t *out = pairs + static_cast<ptrdiff_t>(s - s0) * 2 * L;
        #pragma GCC unroll 2
        for (int g = 0; g < 2; ++g) {
            V x[4], y[4];
            #pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const V a = T::LoadRows(rows, 4 * g + q, s), b = T::LoadRows(rows, 4 * g + q, s + 3);
                x[q] = T::Unpacklo16(a, b);  // samples s .. s+3
                y[q] = T::Unpackhi16(a, b);  // samples s+4 .. s+7
            }
            Transpose4x4Words32<T>(x[0], x[1], x[2], x[3]);
            Transpose4x4Words32<T>(y[0], y[1], y[2], y[3]);
            #pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                T::StoreAligned(out + (2 * q + g) * L, x[q]);
                T::StoreAligned(out + (2 * (q + 4) + g) * L, y[q]);
            }
        }
    }
    // The row's last samples, one at a time. A partner past the row is the
    // pixel after the last tap, which always weighs 0.
    for (; s < s1; ++s) {
        int16_t *out = pairs + static_cast<ptrdiff_t>(s - s0) * 2 * L;
        for (int r = 0; r < T::kRows; ++r) {
            out[T::PairSlot(r)] = rows[r][s];
            out[T::PairSlot(r) + 1] = s + 3 < rowSamples ? rows[r][s + 3] : 0;
        }
    }
}

/// Pair entries for the pixel pairs (2i, 2i+1), i in [p0, p1): entry
/// 3 (i - p0) + c is two vectors whose 32-bit lanes hold component c of
/// both pixels of one row. `rowSamples` as in BuildSamplePairs; samples at
/// or past it read as 0. The rows are transposed first, eight samples of
/// every row at a time, and paired after: each sample is shuffled once in
/// the transpose and once into its pair.
template <class T>
void BuildPixelPairs(const int16_t *const *rows, int32_t p0, int32_t p1, int32_t rowSamples, int16_t *pairs)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    // Sample indices in ptrdiff_t: 6 (p + 4) may pass INT32_MAX.
    const ptrdiff_t end = rowSamples;
    int32_t p = p0;
#if defined(__i386__)
    p = PixelPairsByHand<T>(rows, p0, p1, rowSamples, pairs);
#endif
    // A block is four pixel pairs, 24 samples: three transposes.
    for (; p + 4 <= p1 && 6 * (static_cast<ptrdiff_t>(p) + 4) <= end; p += 4) {
        const ptrdiff_t s = 6 * static_cast<ptrdiff_t>(p);
        int16_t *out = pairs + static_cast<ptrdiff_t>(p - p0) * 3 * 2 * L;
        V t[24];
        #pragma GCC unroll 3
        for (int b = 0; b < 3; ++b) {
            #pragma GCC unroll 8
            for (int r = 0; r < 8; ++r)
                t[8 * b + r] = T::LoadRows(rows, r, s + 8 * b);
            Transpose8x8Words16<T>(t + 8 * b);
        }
        #pragma GCC unroll 12
        for (int e = 0; e < 12; ++e) {
            const V a = t[6 * (e / 3) + e % 3], b = t[6 * (e / 3) + e % 3 + 3];
            T::StoreAligned(out + 2 * e * L, T::Unpacklo16(a, b));
            T::StoreAligned(out + (2 * e + 1) * L, T::Unpackhi16(a, b));
        }
    }
    // One pixel pair a transpose, its last two samples unused.
    for (; p < p1 && 6 * static_cast<ptrdiff_t>(p) + 8 <= end; ++p) {
        int16_t *out = pairs + static_cast<ptrdiff_t>(p - p0) * 3 * 2 * L;
        V t[8];
        #pragma GCC unroll 8
        for (int r = 0; r < 8; ++r)
            t[r] = T::LoadRows(rows, r, 6 * static_cast<ptrdiff_t>(p));
        Transpose8x8Words16<T>(t);
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            T::StoreAligned(out + 2 * c * L, T::Unpacklo16(t[c], t[c + 3]));
            T::StoreAligned(out + (2 * c + 1) * L, T::Unpackhi16(t[c], t[c + 3]));
        }
    }
    // The row's last pixels, one sample at a time.
    for (; p < p1; ++p) {
        int16_t *out = pairs + static_cast<ptrdiff_t>(p - p0) * 3 * 2 * L;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < T::kRows; ++r) {
                const ptrdiff_t s = 6 * static_cast<ptrdiff_t>(p) + c;
                out[2 * c * L + T::PairSlot(r)] = s < end ? rows[r][s] : 0;
                out[2 * c * L + T::PairSlot(r) + 1] = s + 3 < end ? rows[r][s + 3] : 0;
            }
    }
}

/// Entries [e0, e1) of a chunk's source span: of pixel pairs e (pixels 2e
/// and 2e+1) where kPixels, else of samples e.
template <class T, bool kPixels>
DRAVEL_INLINE void BuildPairs(const int16_t *const *rows, ptrdiff_t e0, ptrdiff_t e1, int32_t rowSamples, int16_t *pairs)
{
    if constexpr (kPixels)
        BuildPixelPairs<T>(rows, static_cast<int32_t>(e0), static_cast<int32_t>(e1), rowSamples, pairs);
    else
        BuildSamplePairs<T>(rows, static_cast<int32_t>(e0), static_cast<int32_t>(e1), rowSamples, pairs);
}

}  // namespace
