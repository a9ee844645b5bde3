// The horizontal pass over a vector type (Vec128, Vec256 or Vec512), shared by the
// per-ISA files. A group of kRows source rows is transposed so that each
// lane holds one row: every weight then serves all lanes, and a tap pair
// (x, x + 1) is one pmaddwd on (value, partner) pairs prepared per sample.
//
// Per group of rows, the output columns go in chunks: the source
// pixels a chunk reads are paired into a small buffer that stays in the
// first-level cache, filtered into one vector per output sample, and
// transposed back into the destination rows (the entries: rows_pairs.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "resample/passes.h"
#include "resample/table_memory.h"
#include "resample/x86/half_weights.h"
#include "resample/x86/rows_asm32.h"
#include "resample/x86/rows_pairs.h"
#include "resample/x86/vec128.h"

namespace {

struct Vec256;  // the last rows of 512-bit ranges; only files built for it include it

constexpr int32_t kChunk = 64;  ///< output pixels per chunk at the most

static_assert((3 * kChunk / 2) % 8 == 0, "chunks must hold whole blocks of eight samples");

/// Source pixels [x0, x1) that a chunk's taps read.
struct ChunkSpan {
    int32_t x0, x1;
};

/// Whether a plan's entries pair pixels (2i, 2i+1) alone. Where rows shrink,
/// building the entries is the larger part of the pass, and halving them
/// paid (horizontal stage J4 AVX2 about 0.75x); where they grow, few
/// entries serve many pixels, and the tap of weight 0 that an odd first tap
/// takes would add a pair to half the pixels' sums.
inline bool PixelPairsFor(const ResampleAxis &plan) { return plan.scale < 1.0; }

/// Output pixels per chunk for a plan: half chunks measured faster. Where
/// each pixel has entries of its own, long rows of taps take whole chunks:
/// the spans of neighbouring chunks overlap so much that pairing them twice
/// costs more. Entries of pixel pairs, half as many, keep a half chunk's in
/// the first-level cache.
inline int32_t ChunkPixels(const ResampleAxis &plan)
{
    return plan.tapCount > 16 && !PixelPairsFor(plan) ? kChunk : kChunk / 2;
}

/// One output pixel's taps in the chunk's pair entries.
struct PixelPairs {
    const int16_t *lo, *hi;     ///< its weights' halves, a pair word per pair
    const int16_t *base;        ///< the entry of its first pair
    int32_t count;              ///< pairs of taps
};

/// The pairs of the pixel whose taps are `row`, for entries of L-lane
/// vectors from pixel x0 on (of pixel pairs where kPixels).
template <int L, bool kPixels>
DRAVEL_INLINE PixelPairs PairsOf(const HalfWeightTable &table, const HalfWeightRow &row, int32_t x0, const int16_t *pairs)
{
    constexpr ptrdiff_t kPixel = 3 * 2 * L;  // int16 per pixel (or pixel pair) of entries
    PixelPairs q;
    q.lo = table.lo + row.offset;
    q.hi = table.hi + row.offset;
    q.base = row.taps > 0 ? pairs + (row.first - x0) / (kPixels ? 2 : 1) * kPixel : pairs;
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
template <class T, bool kPixels, bool kAhead = false>
void FilterChunk(const HalfWeightTable &table, int32_t j0, int32_t j1, int32_t x0, const int16_t *pairs,
                 int16_t *filtered, const ChunkAhead *ahead = nullptr)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    constexpr ptrdiff_t kPair = 3 * 2 * L * (kPixels ? 1 : 2);  // int16 from a pair's entries to the next's
    for (int32_t j = j0; j < j1; ++j) {
        if constexpr (kAhead)
            FetchPart<T::kRows>(*ahead, j - j0);
        const HalfWeightRow &row = table.rows[j];
        const PixelPairs q = PairsOf<L, kPixels>(table, row, x0, pairs);
        V acc[3][2];
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c)
            acc[c][0] = acc[c][1] = T::Half();
        int32_t p = 0;
        for (; p + 4 <= q.count; p += 4) {
            const int16_t *e = q.base + p * kPair;
            // The four pair words in one load, broadcast by shuffles: the
            // loop is bound by its loads.
            const V four = T::Load4(q.lo + 2 * p);
            const V w0 = T::template Lane4<0>(four), w1 = T::template Lane4<1>(four);
            const V w2 = T::template Lane4<2>(four), w3 = T::template Lane4<3>(four);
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
DRAVEL_INLINE void StoreChunk(const int16_t *filtered, int32_t samples, int16_t *const *rows, ptrdiff_t at)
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
    bool pixelPairs;  ///< PixelPairsFor the plan; the table's rows then start at even pixels
};

inline void ReleaseRowsSetup(void *setup)
{
    RowsSetup *s = static_cast<RowsSetup *>(setup);
    if (s != nullptr) {
        ReleaseTable(s->spans);
        ReleaseHalfWeightTable(&s->table);
    }
    ReleaseTable(s);
}

inline void *StartRowsSimd(const ResampleAxis &plan)
{
    const int32_t width = plan.columnCount;
    if (plan.rowCount <= 0 || width <= 0)
        return nullptr;
    // Sample counts are int32 here; rows too long for that take the reference.
    if (width > INT32_MAX / 3 || plan.sourceExtent > INT32_MAX / 3)
        return nullptr;
    RowsSetup *s = static_cast<RowsSetup *>(AllocateSetup(plan.arena, 1, sizeof(RowsSetup)));
    if (s == nullptr)
        return nullptr;
    s->pixelPairs = PixelPairsFor(plan);
    if (!StartHalfWeightTable(plan, width, &s->table)) {
        ReleaseTable(s);
        return nullptr;
    }
    s->chunk = ChunkPixels(plan);
    s->chunks = (width + s->chunk - 1) / s->chunk;
    s->spans = static_cast<ChunkSpan *>(AllocateSetup(plan.arena, static_cast<size_t>(s->chunks), sizeof(ChunkSpan)));
    if (s->spans == nullptr) {
        ReleaseRowsSetup(s);
        return nullptr;
    }
    return s;
}

inline void FillRowsSimd(const ResampleAxis &plan, void *setup, int32_t begin, int32_t end)
{
    RowsSetup *s = static_cast<RowsSetup *>(setup);
    SplitHalfWeightRows(plan, &s->table, begin, end < plan.columnCount ? end : plan.columnCount, s->pixelPairs);
}

// Each chunk's source span, and the widest of them.
inline bool FinishRowsSimd(const ResampleAxis &plan, void *setup)
{
    RowsSetup *s = static_cast<RowsSetup *>(setup);
    const int32_t width = plan.columnCount;
    if (!FinishHalfWeightTable(&s->table, width))
        return false;
    const HalfWeightTable &table = s->table;
    const int32_t chunk = s->chunk;
    int32_t widest = 0;
    for (int32_t k = 0; k < s->chunks; ++k) {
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
        s->spans[k] = {x0, x1};
        if (x1 - x0 > widest)
            widest = x1 - x0;
    }
    s->widest = widest;
    return true;
}

/// Entries [e0, e1): of pixel pairs where kPixels, else of samples.
struct EntryRun {
    ptrdiff_t e0, e1;
};

template <bool kPixels>
DRAVEL_INLINE EntryRun EntriesOf(const ChunkSpan &span)
{
    if constexpr (kPixels)
        return {span.x0 / 2, (static_cast<ptrdiff_t>(span.x1) + 1) / 2};
    return {3 * static_cast<ptrdiff_t>(span.x0), 3 * static_cast<ptrdiff_t>(span.x1)};
}

/// Entries at the start of `want` that the last chunk's `built` holds
/// already. Neighbouring chunks' spans overlap by about a row of taps, and
/// moving those entries costs less than pairing them again; an entry is the
/// same whatever run it was paired in.
inline ptrdiff_t KeptEntries(const EntryRun &built, const EntryRun &want)
{
    if (want.e0 < built.e0 || want.e0 >= built.e1)
        return 0;
    return (built.e1 < want.e1 ? built.e1 : want.e1) - want.e0;
}

/// RunRowsSimd with the setup's entries.
template <class T, bool kPixels>
void RunRowsWith(const ResampleAxis &plan, const RowsSetup &s, const int16_t *src, int16_t *dst, int32_t begin,
                 int32_t end)
{
    constexpr int L = T::kLanes;
    const int32_t width = plan.columnCount;
    const HalfWeightTable &table = s.table;
    const ChunkSpan *const spans = s.spans;
    const int32_t chunk = s.chunk, chunks = s.chunks, widest = s.widest;
    // Pair entries (two vectors each) for the widest span, plus one block of
    // overrun where each pixel has its own, then one vector per output
    // sample of a chunk.
    const size_t entries = kPixels ? (static_cast<size_t>(widest) / 2 + 1) * 3 : static_cast<size_t>(widest) * 3 + 8;
    const size_t pairBytes = entries * 2 * L * sizeof(int16_t);
    const size_t filteredBytes = static_cast<size_t>(3 * kChunk) * L * sizeof(int16_t);
    void *scratch = std::malloc(pairBytes + filteredBytes + 64);
    if (scratch == nullptr) {
        ResampleRowsRange_C(plan, src, dst, begin, end);
        return;
    }
    int16_t *pairs = static_cast<int16_t *>(AlignUp(scratch, 64));
    constexpr ptrdiff_t kEntry = kPixels ? 3 * 2 * L : 2 * L;  // int16 an entry
    int16_t *filtered = pairs + pairBytes / sizeof(int16_t);

    const ptrdiff_t stride = static_cast<ptrdiff_t>(plan.rowStride) * 3;
    const int32_t rowSamples = plan.sourceExtent > 0 ? 3 * plan.sourceExtent : 0;
    // Fetching ahead paid on 256- and 512-bit vectors where rows shrink
    // (without it, J1 frames on the 512-bit pass took 1.3x as long as on
    // the 256). Growing rows read little per chunk, and the 128-bit kernel
    // leaves the memory time to keep up: there the requests cost more than
    // they saved.
    const bool shrinks = L >= 16 && plan.scale < 1.0;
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
        EntryRun built{0, 0};  // the entries `pairs` holds, of this group's rows
        for (int32_t k = 0; k < chunks; ++k) {
            const int32_t j0 = k * chunk;
            const int32_t j1 = j0 + chunk < width ? j0 + chunk : width;
            const ChunkSpan span = spans[k];
            if (span.x1 > span.x0) {
                const EntryRun want = EntriesOf<kPixels>(span);
                const ptrdiff_t kept = KeptEntries(built, want);
                if (kept > 0)
                    std::memmove(pairs, pairs + (want.e0 - built.e0) * kEntry, kept * kEntry * sizeof(int16_t));
                BuildPairs<T, kPixels>(in, want.e0 + kept, want.e1, rowSamples, pairs + kept * kEntry);
                built = want;
            }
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
                FilterChunk<T, kPixels, true>(table, j0, j1, span.x0, pairs, filtered, &ahead);
#else
                // The loop by hand has no room for them: all before it
                // (DLL horizontal stage J1, J2 AVX2 0.75-0.80x).
                for (int32_t j = j0; j < j1; ++j)
                    FetchPart<T::kRows>(ahead, j - j0);
                FilterChunkByHand<T, kPixels>(table, j0, j1, span.x0, pairs, filtered);
#endif
            } else {
#if defined(__x86_64__)
                FilterChunk<T, kPixels>(table, j0, j1, span.x0, pairs, filtered);
#else
                FilterChunkByHand<T, kPixels>(table, j0, j1, span.x0, pairs, filtered);
#endif
            }
            StoreChunk<T>(filtered, 3 * (j1 - j0), out, static_cast<ptrdiff_t>(3) * j0);
        }
    }
    DRAVEL_COUNT_VECTOR_PASS();
    std::free(scratch);
}

template <class T>
void RunRowsSimd(const ResampleAxis &plan, const void *setup, const int16_t *src, int16_t *dst, int32_t begin,
                 int32_t end)
{
    if (begin >= end || plan.columnCount <= 0)
        return;
    if (setup == nullptr) {
        ResampleRowsRange_C(plan, src, dst, begin, end);
        return;
    }
    if constexpr (T::kRows > 16) {
        // A last group of sixteen rows or fewer on 256-bit vectors, which
        // would otherwise filter copies of its last row in the rest of the
        // lanes. The set-up serves every width.
        const int32_t whole = begin + (end - begin) / T::kRows * T::kRows;
        if (end > whole && end - whole <= 16) {
            RunRowsSimd<Vec256>(plan, setup, src, dst, whole, end);
            end = whole;
            if (begin >= end)
                return;
        }
    }
    const RowsSetup &s = *static_cast<const RowsSetup *>(setup);
    if (s.pixelPairs)
        RunRowsWith<T, true>(plan, s, src, dst, begin, end);
    else
        RunRowsWith<T, false>(plan, s, src, dst, begin, end);
}

template <class T>
constexpr RangePass RowsRangeSimd()
{
    return RangePass{StartRowsSimd, FillRowsSimd, FinishRowsSimd, RunRowsSimd<T>, ReleaseRowsSetup};
}

}  // namespace
