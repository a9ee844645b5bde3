// The loops of formats/convert_rows.h, included once by each instruction set's
// file, which builds them with its own flags. Written for the vectoriser:
// contiguous rows, restrict pointers, constants hoisted, no calls and no
// branches inside the loops; the edges, where indices clamp, are done apart.
//
// Everything here has internal linkage and no standard-library template is
// used: an inline function with external linkage that one file builds with
// AVX2 could be the copy the linker keeps for the baseline file too.
#pragma once

#include <cstdint>

#include "formats/convert_rows.h"

namespace formats {
namespace {

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// floor((v + 8) / 16): sixteenths to nearest, ties toward +infinity. C++20
// defines >> of a negative value as this floor.
inline int32_t RoundSixteenths(int32_t v)
{
    return (v + 8) >> 4;
}

inline bool IsSixteen(int bitDepth)
{
    return bitDepth < 1 || bitDepth > 14;
}

// SampleToComponent with the depth's constants hoisted. 16 bits: (s + 2) >> 2
// as ((s >> 1) + 1) >> 1, which never leaves 16 bits. Up to 14: clamped to
// the depth's largest sample `top`, which a stream may exceed.
template <bool kSixteen>
inline int32_t ComponentOf(uint16_t s, uint16_t top, int shift)
{
    if (kSixteen)
        return (((s >> 1) + 1) >> 1) - 8192;
    return ((s < top ? s : top) << shift) - 8192;
}

// An 8-bit sample as the stream's byte: no clamp, a fixed shift.
inline int32_t ComponentOfByte(uint8_t s)
{
    return (int32_t(s) << 6) - 8192;
}

template <bool kSixteen>
void ToComponentsLoop(const uint16_t *__restrict s, int16_t *__restrict c, int32_t n, uint16_t top, int shift)
{
    for (int32_t i = 0; i < n; ++i)
        c[i] = static_cast<int16_t>(ComponentOf<kSixteen>(s[i], top, shift));
}

void ToComponents(const uint16_t *s, int16_t *c, int32_t n, int bitDepth)
{
    if (IsSixteen(bitDepth)) {
        ToComponentsLoop<true>(s, c, n, 0, 0);
        return;
    }
    ToComponentsLoop<false>(s, c, n, static_cast<uint16_t>((1u << bitDepth) - 1), 14 - bitDepth);
}

void BytesToComponents(const uint8_t *__restrict s, int16_t *__restrict c, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        c[i] = static_cast<int16_t>(ComponentOfByte(s[i]));
}

void ToSamples(const int16_t *__restrict c, uint16_t *__restrict s, int32_t n, int bitDepth)
{
    if (IsSixteen(bitDepth)) {
        // 4 * (c + 8192) within 0..65535: with c clamped to -8192..8192 only
        // 8192 reaches 65536, which taking v >> 14 off brings to 65535.
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = Clamp(c[i], -8192, 8192) + 8192;
            s[i] = static_cast<uint16_t>((v << 2) - (v >> 14));
        }
        return;
    }
    // To nearest, ties up, then clamped to the depth: every component up to
    // -8192 - half gives 0, every one from 8191 - half the largest sample,
    // so clamping first leaves a shift of 0..16383.
    const int shift = 14 - bitDepth;
    const int32_t half = shift > 0 ? int32_t(1) << (shift - 1) : 0;
    const int32_t lo = -8192 - half, hi = 8191 - half;
    for (int32_t i = 0; i < n; ++i)
        s[i] = static_cast<uint16_t>((Clamp(c[i], lo, hi) + 8192 + half) >> shift);
}

// ComponentToSample at 8 bits: the clamp keeps every result within 0..255.
inline uint8_t ByteOfComponent(int16_t c)
{
    return static_cast<uint8_t>((Clamp(c, -8192 - 32, 8191 - 32) + 8192 + 32) >> 6);
}

void ToBytes(const int16_t *__restrict c, uint8_t *__restrict s, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        s[i] = ByteOfComponent(c[i]);
}

void Interleave(const int16_t *__restrict c0, const int16_t *__restrict c1, const int16_t *__restrict c2,
                host::Pixel *__restrict out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        out[i].c[0] = c0[i];
        out[i].c[1] = c1[i];
        out[i].c[2] = c2[i];
    }
}

void Deinterleave(const host::Pixel *__restrict in, int16_t *__restrict c0, int16_t *__restrict c1,
                  int16_t *__restrict c2, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        c0[i] = in[i].c[0];
        c1[i] = in[i].c[1];
        c2[i] = in[i].c[2];
    }
}

// Where a build has no fused loop of its own, the two loops the vectoriser
// builds best, in turn over a chunk that stays in the first-level cache: a
// whole row of most frames, as shorter chunks measured slower.
constexpr int32_t kChunk = 2048;

void InterleaveBytes(const uint8_t *luma, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n)
{
    int16_t c0[kChunk];
    for (int32_t at = 0; at < n; at += kChunk) {
        const int32_t m = n - at < kChunk ? n - at : kChunk;
        BytesToComponents(luma + at, c0, m);
        Interleave(c0, c1 + at, c2 + at, out + at, m);
    }
}

void DeinterleaveBytes(const host::Pixel *in, uint8_t *luma, int16_t *c1, int16_t *c2, int32_t n)
{
    int16_t c0[kChunk];
    for (int32_t at = 0; at < n; at += kChunk) {
        const int32_t m = n - at < kChunk ? n - at : kChunk;
        Deinterleave(in + at, c0, c1 + at, c2 + at, m);
        ToBytes(c0, luma + at, m);
    }
}

template <bool kSixteen, int kWeightA>
void UpColumnLoop(const uint16_t *__restrict a, const uint16_t *__restrict b, int32_t *__restrict sum, int32_t n,
                  uint16_t top, int shift)
{
    for (int32_t i = 0; i < n; ++i) {
        int32_t v = kWeightA * ComponentOf<kSixteen>(a[i], top, shift);
        if (kWeightA != 4)
            v += (4 - kWeightA) * ComponentOf<kSixteen>(b[i], top, shift);
        sum[i] = v;
    }
}

template <bool kSixteen>
void UpColumnOfDepth(const uint16_t *a, const uint16_t *b, int32_t weightA, int32_t *sum, int32_t n,
                     uint16_t top, int shift)
{
    if (weightA == 4)
        UpColumnLoop<kSixteen, 4>(a, b, sum, n, top, shift);
    else if (weightA == 3)
        UpColumnLoop<kSixteen, 3>(a, b, sum, n, top, shift);
    else
        UpColumnLoop<kSixteen, 2>(a, b, sum, n, top, shift);
}

void UpColumn(const uint16_t *a, const uint16_t *b, int32_t weightA, int32_t *sum, int32_t n, int bitDepth)
{
    if (IsSixteen(bitDepth))
        UpColumnOfDepth<true>(a, b, weightA, sum, n, 0, 0);
    else
        UpColumnOfDepth<false>(a, b, weightA, sum, n, static_cast<uint16_t>((1u << bitDepth) - 1),
                               14 - bitDepth);
}

template <int kWeightA>
void UpColumnBytesLoop(const uint8_t *__restrict a, const uint8_t *__restrict b, int32_t *__restrict sum, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        int32_t v = kWeightA * ComponentOfByte(a[i]);
        if (kWeightA != 4)
            v += (4 - kWeightA) * ComponentOfByte(b[i]);
        sum[i] = v;
    }
}

void UpColumnBytes(const uint8_t *a, const uint8_t *b, int32_t weightA, int32_t *sum, int32_t n)
{
    if (weightA == 4)
        UpColumnBytesLoop<4>(a, b, sum, n);
    else if (weightA == 3)
        UpColumnBytesLoop<3>(a, b, sum, n);
    else
        UpColumnBytesLoop<2>(a, b, sum, n);
}

// The two pixels 2i and 2i + 1 of chroma sample i, indices clamped.
void UpPair(const int32_t *s, int32_t count, RowSiting siting, int32_t i, int16_t pair[2])
{
    const int32_t prev = s[i > 0 ? i - 1 : 0], here = s[i], next = s[i + 1 < count ? i + 1 : count - 1];
    const bool between = siting == RowSiting::kBetween;
    pair[0] = static_cast<int16_t>(RoundSixteenths(between ? 3 * here + prev : 4 * here));
    pair[1] = static_cast<int16_t>(RoundSixteenths(between ? 3 * here + next : 2 * here + 2 * next));
}

void UpRowAt(const int32_t *s, int32_t count, RowSiting siting, int16_t *out, int32_t width, int32_t i)
{
    int16_t pair[2];
    UpPair(s, count, siting, i, pair);
    out[2 * i] = pair[0];
    if (2 * i + 1 < width)
        out[2 * i + 1] = pair[1];
}

// Samples first..last - 1, whose neighbours and both pixels exist.
template <RowSiting kSiting>
void UpRowInner(const int32_t *__restrict s, int16_t *__restrict out, int32_t first, int32_t last)
{
    for (int32_t i = first; i < last; ++i) {
        if (kSiting == RowSiting::kBetween) {
            out[2 * i] = static_cast<int16_t>(RoundSixteenths(3 * s[i] + s[i - 1]));
            out[2 * i + 1] = static_cast<int16_t>(RoundSixteenths(3 * s[i] + s[i + 1]));
        } else {
            out[2 * i] = static_cast<int16_t>(RoundSixteenths(4 * s[i]));
            out[2 * i + 1] = static_cast<int16_t>(RoundSixteenths(2 * s[i] + 2 * s[i + 1]));
        }
    }
}

void UpRow(const int32_t *sums, int32_t count, RowSiting siting, int16_t *out, int32_t width)
{
    if (count < 3) {
        for (int32_t i = 0; i < count; ++i)
            UpRowAt(sums, count, siting, out, width, i);
        return;
    }
    UpRowAt(sums, count, siting, out, width, 0);
    if (siting == RowSiting::kBetween)
        UpRowInner<RowSiting::kBetween>(sums, out, 1, count - 1);
    else
        UpRowInner<RowSiting::kOnEven>(sums, out, 1, count - 1);
    UpRowAt(sums, count, siting, out, width, count - 1);
}

// Chroma up at 12 bits and fewer, in 16-bit lanes. A column sum in quarters
// is s = 2^shift * W - 32768 (shift = 14 - depth), where W = weightA * a +
// (4 - weightA) * b of the clamped samples is at most 4 * 4095; the row's
// sixteenths 3 * s + s' (or 4 * s, 2 * s + 2 * s') are 2^shift * V - 131072
// with V = 3 * W + W' (4 * W, 2 * W + 2 * W') below 65536, so each result is
// V's rounding alone, less 8192, and all of it fits 16 bits.
template <bool kBytes, int kWeightA, typename Sample>
void UpColumnNarrowLoop(const Sample *__restrict a, const Sample *__restrict b, uint16_t *__restrict w, int32_t n,
                        uint16_t top)
{
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t x = kBytes ? a[i] : (a[i] < top ? a[i] : top);
        uint16_t v = static_cast<uint16_t>(kWeightA * x);
        if (kWeightA != 4) {
            const uint16_t y = kBytes ? b[i] : (b[i] < top ? b[i] : top);
            v = static_cast<uint16_t>(v + (4 - kWeightA) * y);
        }
        w[i] = v;
    }
}

template <bool kBytes, typename Sample>
void UpColumnNarrowOf(const Sample *a, const Sample *b, int32_t weightA, uint16_t *w, int32_t n, uint16_t top)
{
    if (weightA == 4)
        UpColumnNarrowLoop<kBytes, 4>(a, b, w, n, top);
    else if (weightA == 3)
        UpColumnNarrowLoop<kBytes, 3>(a, b, w, n, top);
    else
        UpColumnNarrowLoop<kBytes, 2>(a, b, w, n, top);
}

void UpColumnNarrow(const uint16_t *a, const uint16_t *b, int32_t weightA, uint16_t *w, int32_t n, int bitDepth)
{
    UpColumnNarrowOf<false>(a, b, weightA, w, n, static_cast<uint16_t>((1u << bitDepth) - 1));
}

void UpColumnNarrowBytes(const uint8_t *a, const uint8_t *b, int32_t weightA, uint16_t *w, int32_t n)
{
    UpColumnNarrowOf<true>(a, b, weightA, w, n, 255);
}

// V's sixteenths of 2^shift to nearest, ties up: from 10 bits down V times
// 2^(shift - 4) (exact; `by` is that power, a product the vectoriser keeps
// in 16-bit lanes where a shift by a variable it would widen), at 11 and 12
// bits V shifted right by d = 4 - shift (`by`) with the half added as
// ((V >> (d - 1)) + 1) >> 1, which never leaves 16 bits.
template <bool kLeft>
inline int16_t NarrowRounded(uint16_t v, int by)
{
    const uint16_t r = kLeft ? static_cast<uint16_t>(v * static_cast<uint16_t>(by))
                             : static_cast<uint16_t>(((v >> (by - 1)) + 1) >> 1);
    return static_cast<int16_t>(r - 8192);
}

template <RowSiting kSiting, bool kLeft>
void UpRowNarrowInner(const uint16_t *__restrict w, int16_t *__restrict out, int32_t first, int32_t last, int by)
{
    for (int32_t i = first; i < last; ++i) {
        uint16_t v0, v1;
        if (kSiting == RowSiting::kBetween) {
            v0 = static_cast<uint16_t>(3 * w[i] + w[i - 1]);
            v1 = static_cast<uint16_t>(3 * w[i] + w[i + 1]);
        } else {
            v0 = static_cast<uint16_t>(4 * w[i]);
            v1 = static_cast<uint16_t>(2 * w[i] + 2 * w[i + 1]);
        }
        out[2 * i] = NarrowRounded<kLeft>(v0, by);
        out[2 * i + 1] = NarrowRounded<kLeft>(v1, by);
    }
}

// The pixels of chroma sample i from its clamped neighbours' sums, as UpRow.
void UpRowNarrowAt(const uint16_t *w, int32_t count, RowSiting siting, int16_t *out, int32_t width, int32_t i,
                   int shift)
{
    const int32_t at[3] = {i > 0 ? i - 1 : 0, i, i + 1 < count ? i + 1 : count - 1};
    int32_t sums[3];
    for (int k = 0; k < 3; ++k)
        sums[k] = (int32_t(w[at[k]]) << shift) - 32768;
    int16_t pair[2];
    UpPair(sums, 3, siting, 1, pair);
    out[2 * i] = pair[0];
    if (2 * i + 1 < width)
        out[2 * i + 1] = pair[1];
}

template <RowSiting kSiting>
void UpRowNarrowOf(const uint16_t *w, int16_t *out, int32_t first, int32_t last, int shift)
{
    if (shift >= 4)
        UpRowNarrowInner<kSiting, true>(w, out, first, last, 1 << (shift - 4));
    else
        UpRowNarrowInner<kSiting, false>(w, out, first, last, 4 - shift);
}

void UpRowNarrow(const uint16_t *w, int32_t count, RowSiting siting, int16_t *out, int32_t width, int bitDepth)
{
    const int shift = 14 - bitDepth;
    if (count < 3) {
        for (int32_t i = 0; i < count; ++i)
            UpRowNarrowAt(w, count, siting, out, width, i, shift);
        return;
    }
    UpRowNarrowAt(w, count, siting, out, width, 0, shift);
    if (siting == RowSiting::kBetween)
        UpRowNarrowOf<RowSiting::kBetween>(w, out, 1, count - 1, shift);
    else
        UpRowNarrowOf<RowSiting::kOnEven>(w, out, 1, count - 1, shift);
    UpRowNarrowAt(w, count, siting, out, width, count - 1, shift);
}

template <int kTaps>
void DownColumnLoop(const int16_t *__restrict a, const int16_t *__restrict b, const int16_t *__restrict c,
                    int32_t *__restrict sum, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (kTaps == 1)
            sum[i] = 4 * a[i];
        else if (kTaps == 2)
            sum[i] = 2 * (a[i] + b[i]);
        else
            sum[i] = a[i] + 2 * b[i] + c[i];
    }
}

void DownColumn(const int16_t *a, const int16_t *b, const int16_t *c, int taps, int32_t *sum, int32_t n)
{
    if (taps == 1)
        DownColumnLoop<1>(a, b, c, sum, n);
    else if (taps == 2)
        DownColumnLoop<2>(a, b, c, sum, n);
    else
        DownColumnLoop<3>(a, b, c, sum, n);
}

// Chroma sample i from the pixels around 2i, indices clamped.
void DownRowAt(const int32_t *s, int32_t width, RowSiting siting, int16_t *out, int32_t i)
{
    const int32_t x = 2 * i;
    const int32_t prev = s[x > 0 ? x - 1 : 0], here = s[x], next = s[x + 1 < width ? x + 1 : width - 1];
    out[i] = static_cast<int16_t>(
        RoundSixteenths(siting == RowSiting::kBetween ? 2 * here + 2 * next : prev + 2 * here + next));
}

template <RowSiting kSiting>
void DownRowInner(const int32_t *__restrict s, int16_t *__restrict out, int32_t first, int32_t last)
{
    for (int32_t i = first; i < last; ++i) {
        if (kSiting == RowSiting::kBetween)
            out[i] = static_cast<int16_t>(RoundSixteenths(2 * s[2 * i] + 2 * s[2 * i + 1]));
        else
            out[i] = static_cast<int16_t>(RoundSixteenths(s[2 * i - 1] + 2 * s[2 * i] + s[2 * i + 1]));
    }
}

void DownRow(const int32_t *sums, int32_t width, RowSiting siting, int16_t *out, int32_t count)
{
    if (width < 4) {
        for (int32_t i = 0; i < count; ++i)
            DownRowAt(sums, width, siting, out, i);
        return;
    }
    // Samples 1..inner - 1 have both neighbours 2i - 1 and 2i + 1.
    const int32_t inner = (width - 2) / 2 + 1;
    DownRowAt(sums, width, siting, out, 0);
    if (siting == RowSiting::kBetween)
        DownRowInner<RowSiting::kBetween>(sums, out, 1, inner);
    else
        DownRowInner<RowSiting::kOnEven>(sums, out, 1, inner);
    for (int32_t i = inner; i < count; ++i)
        DownRowAt(sums, width, siting, out, i);
}

// The 2x2 sums in quarters and the row's sixteenths at once: RoundSixteenths
// of 2 * 2 (a + b) at both columns is (sum of the four + 2) >> 2, which is
// within int16 for any components. The last sample of an odd width repeats
// its column, as DownRowAt clamps it. One sample, for the vector loops' tails.
inline uint8_t BoxByte(const int16_t *a, const int16_t *b, int32_t x, int32_t next)
{
    return ByteOfComponent(static_cast<int16_t>((a[x] + a[next] + b[x] + b[next] + 2) >> 2));
}

// The same of the three loops, by chunks of whole pairs of columns: none
// but the last, which may end on a lone column, has an edge to clamp.
void DownBoxBytes(const int16_t *a, const int16_t *b, uint8_t *out, int32_t width, int32_t count)
{
    int32_t sums[2 * kChunk];
    int16_t down[kChunk];
    for (int32_t at = 0; at < count; at += kChunk) {
        const int32_t m = count - at < kChunk ? count - at : kChunk;
        const int32_t x = 2 * at, columns = width - x < 2 * m ? width - x : 2 * m;
        DownColumn(a + x, b + x, nullptr, 2, sums, columns);
        DownRow(sums, columns, RowSiting::kBetween, down, m);
        ToBytes(down, out + at, m);
    }
}

ConvertRowKernels RowKernels()
{
    return {ToComponents, ToSamples, Interleave, Interleave, Deinterleave, UpColumn, UpRow, DownColumn, DownRow,
            BytesToComponents, ToBytes, UpColumnBytes, UpColumnNarrow, UpColumnNarrowBytes, UpRowNarrow,
            InterleaveBytes, InterleaveBytes, DeinterleaveBytes, DownBoxBytes};
}

}  // namespace
}  // namespace formats
