// The horizontal pass over a vector type (Vec128 or Vec256), shared by the
// per-ISA files. A group of kRows source rows is transposed so that each
// lane holds one row: every weight then serves all lanes, and a tap pair
// (x, x + 1) is one pmaddwd on (value, partner) pairs prepared per sample.
//
// Per group of rows, the output columns go in chunks: the source
// pixels a chunk reads are paired into a small buffer that stays in the
// first-level cache, filtered into one vector per output sample, and
// transposed back into the destination rows. On x86-64 the pairs are the
// pixel pairs (2i, 2i+1) alone, each tap row starting at an even pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "resample/passes.h"
#include "resample/x86/rows_asm32.h"
#include "resample/x86/half_weights.h"
#include "resample/x86/vec128.h"

namespace {

constexpr int32_t kChunk = 64;  ///< output pixels per chunk at the most

static_assert((3 * kChunk / 2) % 8 == 0, "chunks must hold whole blocks of eight samples");

/// Source pixels [x0, x1) that a chunk's taps read.
struct ChunkSpan {
    int32_t x0, x1;
};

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

#if defined(__i386__)
/// The 32-bit loops by hand pair every pixel with the next one.
constexpr bool kPixelPairs = false;
#else
/// Entries pair pixels (2i, 2i+1) alone: half the entries of pairing every
/// pixel with the next one, for a tap of weight 0 before an odd first tap.
constexpr bool kPixelPairs = true;
#endif
/// Pixels an entry's pairs advance by, and the first pixel a table row's
/// pairs may start at is a multiple of it.
constexpr int32_t kPairStep = kPixelPairs ? 2 : 1;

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

/// Output pixels per chunk for a plan: half chunks measured faster. Where
/// each pixel has entries of its own, long rows of taps take whole chunks:
/// the spans of neighbouring chunks overlap so much that pairing them twice
/// costs more. Entries of pixel pairs, half as many, keep a half chunk's in
/// the first-level cache (horizontal pass J4 AVX2 about 0.8x).
inline int32_t ChunkPixels(const ResampleAxis &plan)
{
    return plan.tapCount > 16 && !kPixelPairs ? kChunk : kChunk / 2;
}

/// The entries of the chunk's source span [x0, x1) (x0 a multiple of
/// kPairStep).
template <class T>
DRAVEL_INLINE void BuildPairs(const int16_t *const *rows, int32_t x0, int32_t x1, int32_t rowSamples, int16_t *pairs)
{
    if constexpr (kPixelPairs)
        BuildPixelPairs<T>(rows, x0 / 2, (x1 + 1) / 2, rowSamples, pairs);
    else
        BuildSamplePairs<T>(rows, 3 * x0, 3 * x1, rowSamples, pairs);
}

/// One output pixel's taps in the chunk's pair entries.
struct PixelPairs {
    const int16_t *lo, *hi;     ///< its weights' halves, a pair word per pair
    const int16_t *base;        ///< the entry of its first pair
    int32_t count;              ///< pairs of taps
};

/// The pairs of the pixel whose taps are `row`, for entries of L-lane
/// vectors from pixel x0 on.
template <int L>
DRAVEL_INLINE PixelPairs PairsOf(const HalfWeightTable &table, const HalfWeightRow &row, int32_t x0, const int16_t *pairs)
{
    constexpr ptrdiff_t kPixel = 3 * 2 * L;  // int16 per pixel (or pixel pair) of entries
    PixelPairs q;
    q.lo = table.lo + row.offset;
    q.hi = table.hi + row.offset;
    q.base = row.taps > 0 ? pairs + (row.first - x0) / kPairStep * kPixel : pairs;
    q.count = (row.taps + 1) >> 1;
    return q;
}

/// The cache lines (64 bytes, 32 samples) the group's next chunk reads and
/// writes, asked for while this chunk is filtered (the 256-bit kernels): a
/// pass that shrinks its rows reads 16 rows' streams and writes 16 more at
/// once, more than the hardware fetches ahead by itself, and waits on
/// memory. Pixel i of the chunk asks for part i / kRows of row i % kRows's
/// lines. A prefetch never faults: a run's first and last parts may name a
/// line just outside it.
struct ChunkAhead {
    const int16_t *const *in;  ///< the group's source rows
    int16_t *const *out;       ///< its destination rows, null past the image
    ptrdiff_t in0, out0;       ///< the first sample of each run
    int32_t inLines, outLines; ///< lines per row and part
};

/// `lines` lines of 64 bytes from `p` on.
DRAVEL_INLINE void FetchLines(const int16_t *p, int32_t lines)
{
    for (int32_t l = 0; l < lines; ++l)
        _mm_prefetch(reinterpret_cast<const char *>(p + 32 * static_cast<ptrdiff_t>(l)), _MM_HINT_T0);
}

/// Pixel i's part of the next chunk's lines (ChunkAhead).
template <int kRows>
DRAVEL_INLINE void FetchPart(const ChunkAhead &ahead, int32_t i)
{
    const int r = i % kRows, q = i / kRows;
    if (ahead.out[r] != nullptr)
        FetchLines(ahead.out[r] + ahead.out0 + 32 * q * ahead.outLines, ahead.outLines);
    FetchLines(ahead.in[r] + ahead.in0 + 32 * q * ahead.inLines, ahead.inLines);
}

/// Lines per row and part for samples [a, b) of rows that start `skew`
/// samples past a line (every row alike when `sameSkew`), in `parts` parts.
inline int32_t LinesPerPart(ptrdiff_t a, ptrdiff_t b, ptrdiff_t skew, bool sameSkew, int parts)
{
    if (b <= a)
        return 0;
    const int32_t lines = static_cast<int32_t>((skew + b - 1) / 32 - (skew + a) / 32 + (sameSkew ? 1 : 2));
    return (lines + parts - 1) / parts;
}

/// Output pixels [j0, j1) of the group into `filtered`: one vector per
/// sample 3 (j - j0) + c, lane r for row r. `pairs` starts at pixel x0.
/// The six sums of a pixel (three components, two halves) stay in
/// registers, four pairs' products meeting in a tree before them: this
/// needs sixteen vector registers (x86-64). `ahead`, if not null, names the
/// next chunk's lines to fetch.
template <class T, bool kAhead = false>
void FilterChunk(const HalfWeightTable &table, int32_t j0, int32_t j1, int32_t x0, const int16_t *pairs,
                 int16_t *filtered, const ChunkAhead *ahead = nullptr)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    constexpr ptrdiff_t kPair = 3 * 2 * L * (2 / kPairStep);  // int16 from a pair's entries to the next's
    for (int32_t j = j0; j < j1; ++j) {
        if constexpr (kAhead)
            FetchPart<T::kRows>(*ahead, j - j0);
        const HalfWeightRow &row = table.rows[j];
        const PixelPairs q = PairsOf<L>(table, row, x0, pairs);
        V acc[3][2];
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c)
            acc[c][0] = acc[c][1] = T::Half();
        int32_t p = 0;
        for (; p + 4 <= q.count; p += 4) {
            const int16_t *e = q.base + p * kPair;
            const V w0 = T::Broadcast32(PairWord(q.lo, p)), w1 = T::Broadcast32(PairWord(q.lo, p + 1));
            const V w2 = T::Broadcast32(PairWord(q.lo, p + 2)), w3 = T::Broadcast32(PairWord(q.lo, p + 3));
            #pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                #pragma GCC unroll 2
                for (int h = 0; h < 2; ++h) {
                    const int16_t *f = e + (2 * c + h) * L;
                    const V s01 = T::Add32(T::Madd(T::LoadAligned(f), w0), T::Madd(T::LoadAligned(f + kPair), w1));
                    const V s23 = T::Add32(T::Madd(T::LoadAligned(f + 2 * kPair), w2), T::Madd(T::LoadAligned(f + 3 * kPair), w3));
                    acc[c][h] = T::Add32(acc[c][h], T::Add32(s01, s23));
                }
            }
        }
        for (; p < q.count; ++p) {
            const V w = T::Broadcast32(PairWord(q.lo, p));
            const int16_t *e = q.base + p * kPair;
            #pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                acc[c][0] = T::Add32(acc[c][0], T::Madd(T::LoadAligned(e + (2 * c) * L), w));
                acc[c][1] = T::Add32(acc[c][1], T::Madd(T::LoadAligned(e + (2 * c + 1) * L), w));
            }
        }
        // The high halves: their products count 65536 times.
        for (p = row.hiBegin >> 1; p < (row.hiEnd + 1) >> 1; ++p) {
            const V w = T::Broadcast32(PairWord(q.hi, p));
            const int16_t *e = q.base + p * kPair;
            #pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                acc[c][0] = T::Add32(acc[c][0], T::Shl32By16(T::Madd(T::LoadAligned(e + (2 * c) * L), w)));
                acc[c][1] = T::Add32(acc[c][1], T::Shl32By16(T::Madd(T::LoadAligned(e + (2 * c + 1) * L), w)));
            }
        }
        int16_t *out = filtered + static_cast<ptrdiff_t>(j - j0) * 3 * L;
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c)
            T::StoreAligned(out + c * L, T::ShiftPack(acc[c][0], acc[c][1]));
    }
}

/// Transposes `samples` filtered vectors back into the group's destination
/// rows from sample `at` on; null rows (past the image) are skipped.
template <class T>
void StoreChunk(const int16_t *filtered, int32_t samples, int16_t *const *rows, ptrdiff_t at)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    int32_t s = 0;
#if defined(__i386__)
    s = StoreBlocksByHand<T>(filtered, samples, rows, at);
#endif
    for (; s + 8 <= samples; s += 8) {
        V v[8];
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            v[i] = T::LoadAligned(filtered + (s + i) * L);
        Transpose8x8Words16<T>(v);
        #pragma GCC unroll 8
        for (int r = 0; r < 8; ++r)
            T::StoreRows(rows, r, at + s, v[r]);
    }
    for (; s < samples; ++s)
        for (int r = 0; r < T::kRows; ++r)
            if (rows[r] != nullptr)
                rows[r][at + s] = filtered[s * L + r];
}

/// What every range of a plan's rows reads: the tap table, and each
/// chunk's source span with the widest of them.
struct RowsSetup {
    HalfWeightTable table;
    ChunkSpan *spans;
    int32_t chunk;
    int32_t chunks;
    int32_t widest;
};

inline void ReleaseRowsSetup(void *setup)
{
    RowsSetup *s = static_cast<RowsSetup *>(setup);
    if (s != nullptr) {
        std::free(s->spans);
        ReleaseHalfWeightTable(&s->table);
    }
    std::free(s);
}

template <class T>
void *PrepareRowsSimd(const ResampleAxis &plan)
{
    const int32_t width = plan.columnCount;
    if (plan.rowCount <= 0 || width <= 0)
        return nullptr;
    // Sample counts are int32 here; rows too long for that take the reference.
    if (width > INT32_MAX / 3 || plan.sourceExtent > INT32_MAX / 3)
        return nullptr;
    RowsSetup *s = static_cast<RowsSetup *>(std::malloc(sizeof(RowsSetup)));
    if (s == nullptr)
        return nullptr;
    if (!BuildHalfWeightTable(plan, width, &s->table, kPixelPairs)) {
        std::free(s);
        return nullptr;
    }
    const HalfWeightTable &table = s->table;

    // Each chunk's source span, and the widest of them.
    const int32_t chunk = ChunkPixels(plan);
    const int32_t chunks = (width + chunk - 1) / chunk;
    ChunkSpan *spans = static_cast<ChunkSpan *>(std::malloc(sizeof(ChunkSpan) * static_cast<size_t>(chunks)));
    s->spans = spans;
    if (spans == nullptr) {
        ReleaseRowsSetup(s);
        return nullptr;
    }
    int32_t widest = 0;
    for (int32_t k = 0; k < chunks; ++k) {
        int32_t x0 = INT32_MAX, x1 = 0;
        const int32_t j1 = (k + 1) * chunk < width ? (k + 1) * chunk : width;
        for (int32_t j = k * chunk; j < j1; ++j) {
            const HalfWeightRow &row = table.rows[j];
            if (row.taps == 0)
                continue;
            if (row.first < x0)
                x0 = row.first;
            if (row.first + row.taps > x1)
                x1 = row.first + row.taps;
        }
        if (x0 >= x1)
            x0 = x1 = 0;
        spans[k] = {x0, x1};
        if (x1 - x0 > widest)
            widest = x1 - x0;
    }
    s->chunk = chunk;
    s->chunks = chunks;
    s->widest = widest;
    return s;
}

template <class T>
void RunRowsSimd(const ResampleAxis &plan, const void *setup, const int16_t *src, int16_t *dst, int32_t begin,
                 int32_t end)
{
    constexpr int L = T::kLanes;
    const int32_t width = plan.columnCount;
    if (begin >= end || width <= 0)
        return;
    if (setup == nullptr) {
        ResampleRowsRange_C(plan, src, dst, begin, end);
        return;
    }
    const RowsSetup &s = *static_cast<const RowsSetup *>(setup);
    const HalfWeightTable &table = s.table;
    const ChunkSpan *const spans = s.spans;
    const int32_t chunk = s.chunk, chunks = s.chunks, widest = s.widest;
    // Pair entries (two vectors each) for the widest span, plus one block of
    // overrun where each pixel has its own, then one vector per output
    // sample of a chunk.
    const size_t entries = kPixelPairs ? (static_cast<size_t>(widest) / 2 + 1) * 3 : static_cast<size_t>(widest) * 3 + 8;
    const size_t pairBytes = entries * 2 * L * sizeof(int16_t);
    const size_t filteredBytes = static_cast<size_t>(3 * kChunk) * L * sizeof(int16_t);
    void *scratch = std::malloc(pairBytes + filteredBytes + 64);
    if (scratch == nullptr) {
        ResampleRowsRange_C(plan, src, dst, begin, end);
        return;
    }
    int16_t *pairs = static_cast<int16_t *>(AlignUp(scratch, 64));
    int16_t *filtered = pairs + pairBytes / sizeof(int16_t);

    const ptrdiff_t stride = static_cast<ptrdiff_t>(plan.rowStride) * 3;
    const int32_t rowSamples = plan.sourceExtent > 0 ? 3 * plan.sourceExtent : 0;
    // Fetching ahead paid on 256-bit vectors where rows shrink. Growing
    // rows read little per chunk, and the 128-bit kernel leaves the memory
    // time to keep up: there the requests cost more than they saved.
    const bool shrinks = L == 16 && plan.scale < 1.0;
    const ptrdiff_t inSkew = static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(src) % 64 / 2);
    const ptrdiff_t outSkew = static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(dst) % 64 / 2);
    const bool sameSkew = stride % 32 == 0;
    // Past the range's last row a group repeats it and stores nothing.
    auto groupRows = [&](int32_t r0, const int16_t **in, int16_t **out) {
        for (int r = 0; r < T::kRows; ++r) {
            const bool real = r0 + r < end;
            const ptrdiff_t row = real ? r0 + r : end - 1;
            in[r] = src + row * stride;
            out[r] = real ? dst + row * stride : nullptr;
        }
    };
    for (int32_t r0 = begin; r0 < end; r0 += T::kRows) {
        const int16_t *in[T::kRows];
        int16_t *out[T::kRows];
        groupRows(r0, in, out);
        // The next group's rows, for the fetches during the last chunk.
        const int16_t *inNext[T::kRows];
        int16_t *outNext[T::kRows];
        const bool nextGroup = shrinks && r0 + T::kRows < end;
        if (nextGroup)
            groupRows(r0 + T::kRows, inNext, outNext);
        for (int32_t k = 0; k < chunks; ++k) {
            const int32_t j0 = k * chunk;
            const int32_t j1 = j0 + chunk < width ? j0 + chunk : width;
            const ChunkSpan span = spans[k];
            if (span.x1 > span.x0)
                BuildPairs<T>(in, span.x0, span.x1, rowSamples, pairs);
            ChunkAhead ahead;
            // The next chunk is this group's, or after its last the next
            // group's first.
            const bool last = k + 1 == chunks;
            if (shrinks && chunk == 32 && (!last || nextGroup)) {
                const ChunkSpan next = spans[last ? 0 : k + 1];
                const int parts = (j1 - j0 + T::kRows - 1) / T::kRows;
                const int32_t n0 = last ? 0 : j1;
                const int32_t n1 = n0 + chunk < width ? n0 + chunk : width;
                ahead.in = last ? inNext : in;
                ahead.out = last ? outNext : out;
                // What this chunk read is in the cache already. Runs start
                // at a line, so that none is left out.
                const int32_t x0 = last || next.x0 > span.x1 ? next.x0 : span.x1;
                const ptrdiff_t in0 = 3 * static_cast<ptrdiff_t>(x0);
                const ptrdiff_t in1 = 3 * static_cast<ptrdiff_t>(next.x1);
                const ptrdiff_t out0 = 3 * static_cast<ptrdiff_t>(n0), out1 = 3 * static_cast<ptrdiff_t>(n1);
                ahead.in0 = in0 - (inSkew + in0) % 32;
                ahead.out0 = out0 - (outSkew + out0) % 32;
                ahead.inLines = LinesPerPart(in0, in1, inSkew, sameSkew, parts);
                ahead.outLines = LinesPerPart(out0, out1, outSkew, sameSkew, parts);
#if defined(__x86_64__)
                FilterChunk<T, true>(table, j0, j1, span.x0, pairs, filtered, &ahead);
#else
                // The loop by hand has no room for them: all before it
                // (DLL horizontal stage J1, J2 AVX2 0.75-0.80x).
                for (int32_t j = j0; j < j1; ++j)
                    FetchPart<T::kRows>(ahead, j - j0);
                FilterChunkByHand<T>(table, j0, j1, span.x0, pairs, filtered);
#endif
            } else {
#if defined(__x86_64__)
                FilterChunk<T>(table, j0, j1, span.x0, pairs, filtered);
#else
                FilterChunkByHand<T>(table, j0, j1, span.x0, pairs, filtered);
#endif
            }
            StoreChunk<T>(filtered, 3 * (j1 - j0), out, static_cast<ptrdiff_t>(3) * j0);
        }
    }
    DRAVEL_COUNT_VECTOR_PASS();
    std::free(scratch);
}

template <class T>
constexpr RangePass RowsRangeSimd()
{
    return RangePass{PrepareRowsSimd<T>, RunRowsSimd<T>, ReleaseRowsSetup};
}

}  // namespace
