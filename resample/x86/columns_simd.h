// The vertical pass over a vector type (Vec128, Vec256 or Vec512), shared by the
// per-ISA files. Each output row reads each of its source rows once, a
// vector of samples at a time: a tap pair (rows k, k + 1) interleaved and
// multiplied with pmaddwd; the high halves of the weights go through 16-bit
// multiplies, as only their sum modulo 2^16 reaches the 32-bit result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resample/passes.h"
#include "resample/table_memory.h"
#include "resample/x86/half_weights.h"
#include "resample/x86/stream_output.h"
#include "resample/x86/vec128.h"

namespace {

struct Vec256;  // the tail of 512-bit rows; only files built for it include it

/// The source rows and broadcast weights of one output row.
struct ColumnTaps {
    const int16_t *first;      ///< the row of tap 0
    const int16_t *firstHigh;  ///< the row of the first tap with a high half
    ptrdiff_t stride;          ///< int16 from one source row to the next
    int32_t fullPairs;         ///< pairs of taps (2p, 2p + 1) inside the source
    bool oddTap;               ///< a last tap 2 * fullPairs without a partner
    int32_t highs;             ///< taps from firstHigh on with a high half
    bool highOnes;             ///< every one of those high halves is 1: added, not multiplied
    const int16_t *wlo;        ///< pair words, one broadcast vector each
    const int16_t *whi;        ///< high halves, one broadcast vector each
    ptrdiff_t wstride;         ///< int16 from one weight vector to the next
};

// Vectors of one output row per pass over its taps: they share the weight
// loads and the loop. The pair loop is written out by hand (PairSteps), as
// the compiler loads each row twice, once for each unpack, and copies the
// sums around in every step; with eight registers it spills the second row
// too. Eight registers hold the sums of two vectors, sixteen those of four.
#if defined(__i386__)
constexpr int kColumnVectors = 2;
#else
constexpr int kColumnVectors = 4;
#endif

#if defined(__AVX__)
constexpr bool kVexFile = true;
#else
constexpr bool kVexFile = false;
#endif

// One vector of a pair step: the rows at `off` bytes in, unpacked into
// (row 2p, row 2p + 1) words, multiplied by the pair's weights and added
// to the two sums s0 and s1. `mov` is the unaligned load: ZMM registers
// take only the element-sized forms.
#define DRAVEL_PAIR_STEP_AVX(mov, off, s0, s1)                                                      \
    mov " " off "(%[a]), %[x]\n\t"                                                                  \
    mov " " off "(%[a],%[s]), %[y]\n\t"                                                             \
    "vpunpcklwd %[y], %[x], %[p]\n\t"                                                               \
    "vpunpckhwd %[y], %[x], %[x]\n\t"                                                               \
    "vpmaddwd %[wv], %[p], %[p]\n\t"                                                                \
    "vpmaddwd %[wv], %[x], %[x]\n\t"                                                                \
    "vpaddd %[p], %[" s0 "], %[" s0 "]\n\t"                                                         \
    "vpaddd %[x], %[" s1 "], %[" s1 "]\n\t"
#define DRAVEL_PAIR_STEP_VEX(off, s0, s1) DRAVEL_PAIR_STEP_AVX("vmovdqu", off, s0, s1)
#define DRAVEL_PAIR_STEP_EVEX(off, s0, s1) DRAVEL_PAIR_STEP_AVX("vmovdqu64", off, s0, s1)
#define DRAVEL_PAIR_STEP_SSE2(off, s0, s1)                                                          \
    "movdqu " off "(%[a]), %[x]\n\t"                                                                \
    "movdqu " off "(%[a],%[s]), %[y]\n\t"                                                           \
    "movdqa %[x], %[p]\n\t"                                                                         \
    "punpcklwd %[y], %[p]\n\t"                                                                      \
    "punpckhwd %[y], %[x]\n\t"                                                                      \
    "pmaddwd %[wv], %[p]\n\t"                                                                       \
    "pmaddwd %[wv], %[x]\n\t"                                                                       \
    "paddd %[p], %[" s0 "]\n\t"                                                                     \
    "paddd %[x], %[" s1 "]\n\t"
// The loop around the steps: the weight vector first, the next pair's rows
// two row strides on, the weight vectors one after another.
#define DRAVEL_PAIR_LOOP(load, steps)                                                               \
    "1:\n\t" load " (%[w]), %[wv]\n\t" steps "lea (%[a],%[s],2), %[a]\n\t"                          \
    "add %[ws], %[w]\n\t"                                                                           \
    "cmp %[wend], %[w]\n\t"                                                                         \
    "jne 1b\n\t"
#define DRAVEL_PAIR_OPERANDS                                                                        \
    [x] "=&x"(x), [y] "=&x"(y), [p] "=&x"(p), [wv] "=&x"(wv)                                        \
        : [s] "r"(rowBytes), [ws] "i"(kWeightBytes), [wend] "rm"(wend)                              \
        : "cc", "memory"

/// The pair loop of kColumnVectors vectors, fullPairs > 0: each row and
/// weight loaded once, as the pass is bound by its loads. Against the
/// compiler's loop: the DLL's vertical stage J1-J4 0.89-0.95x (AVX2),
/// 0.90-0.99x (SSE2); natively, four vectors on rows in the second-level
/// cache 0.69-0.74x of the compiler's two. Each step is exactly the
/// intrinsic loop's.
template <class T>
DRAVEL_INLINE void PairSteps(const ColumnTaps &t, const int16_t *a, typename T::V acc[kColumnVectors][2])
{
    typedef typename T::V V;
    // The weight vectors lie one after another: the pass's own T has
    // wstride one vector.
    constexpr ptrdiff_t kWeightBytes = static_cast<ptrdiff_t>(sizeof(V));
    const int16_t *w = t.wlo;
    const int16_t *const wend = t.wlo + t.fullPairs * (kWeightBytes / static_cast<ptrdiff_t>(sizeof(int16_t)));
    const ptrdiff_t rowBytes = t.stride * static_cast<ptrdiff_t>(sizeof(int16_t));
    V x, y, p, wv;
#if defined(__i386__)
    if constexpr (sizeof(V) == 64) {
        __asm__(DRAVEL_PAIR_LOOP("vmovdqa64", DRAVEL_PAIR_STEP_EVEX("", "a0", "a1") DRAVEL_PAIR_STEP_EVEX("64", "a2", "a3"))
                : [a] "+r"(a), [w] "+r"(w), [a0] "+x"(acc[0][0]), [a1] "+x"(acc[0][1]),
                  [a2] "+x"(acc[1][0]), [a3] "+x"(acc[1][1]), DRAVEL_PAIR_OPERANDS);
    } else if constexpr (sizeof(V) == 32) {
        __asm__(DRAVEL_PAIR_LOOP("vmovdqa", DRAVEL_PAIR_STEP_VEX("", "a0", "a1") DRAVEL_PAIR_STEP_VEX("32", "a2", "a3"))
                : [a] "+r"(a), [w] "+r"(w), [a0] "+x"(acc[0][0]), [a1] "+x"(acc[0][1]),
                  [a2] "+x"(acc[1][0]), [a3] "+x"(acc[1][1]), DRAVEL_PAIR_OPERANDS);
    } else {
        __asm__(DRAVEL_PAIR_LOOP("movdqa", DRAVEL_PAIR_STEP_SSE2("", "a0", "a1") DRAVEL_PAIR_STEP_SSE2("16", "a2", "a3"))
                : [a] "+r"(a), [w] "+r"(w), [a0] "+x"(acc[0][0]), [a1] "+x"(acc[0][1]),
                  [a2] "+x"(acc[1][0]), [a3] "+x"(acc[1][1]), DRAVEL_PAIR_OPERANDS);
    }
#else
    if constexpr (sizeof(V) == 64) {
        __asm__(DRAVEL_PAIR_LOOP("vmovdqa64", DRAVEL_PAIR_STEP_EVEX("", "a0", "a1") DRAVEL_PAIR_STEP_EVEX("64", "a2", "a3")
                                                DRAVEL_PAIR_STEP_EVEX("128", "a4", "a5") DRAVEL_PAIR_STEP_EVEX("192", "a6", "a7"))
                : [a] "+r"(a), [w] "+r"(w), [a0] "+x"(acc[0][0]), [a1] "+x"(acc[0][1]),
                  [a2] "+x"(acc[1][0]), [a3] "+x"(acc[1][1]), [a4] "+x"(acc[2][0]), [a5] "+x"(acc[2][1]),
                  [a6] "+x"(acc[3][0]), [a7] "+x"(acc[3][1]), DRAVEL_PAIR_OPERANDS);
    } else if constexpr (sizeof(V) == 32) {
        __asm__(DRAVEL_PAIR_LOOP("vmovdqa", DRAVEL_PAIR_STEP_VEX("", "a0", "a1") DRAVEL_PAIR_STEP_VEX("32", "a2", "a3")
                                                DRAVEL_PAIR_STEP_VEX("64", "a4", "a5") DRAVEL_PAIR_STEP_VEX("96", "a6", "a7"))
                : [a] "+r"(a), [w] "+r"(w), [a0] "+x"(acc[0][0]), [a1] "+x"(acc[0][1]),
                  [a2] "+x"(acc[1][0]), [a3] "+x"(acc[1][1]), [a4] "+x"(acc[2][0]), [a5] "+x"(acc[2][1]),
                  [a6] "+x"(acc[3][0]), [a7] "+x"(acc[3][1]), DRAVEL_PAIR_OPERANDS);
    } else {
        __asm__(DRAVEL_PAIR_LOOP("movdqa", DRAVEL_PAIR_STEP_SSE2("", "a0", "a1") DRAVEL_PAIR_STEP_SSE2("16", "a2", "a3")
                                               DRAVEL_PAIR_STEP_SSE2("32", "a4", "a5") DRAVEL_PAIR_STEP_SSE2("48", "a6", "a7"))
                : [a] "+r"(a), [w] "+r"(w), [a0] "+x"(acc[0][0]), [a1] "+x"(acc[0][1]),
                  [a2] "+x"(acc[1][0]), [a3] "+x"(acc[1][1]), [a4] "+x"(acc[2][0]), [a5] "+x"(acc[2][1]),
                  [a6] "+x"(acc[3][0]), [a7] "+x"(acc[3][1]), DRAVEL_PAIR_OPERANDS);
    }
#endif
}

/// Output samples [at, at + N * T::kLanes) of one row, stored to out + at
/// (with kStream, past the caches: out + at must be vector-aligned).
template <class T, int N, bool kStream = false>
DRAVEL_INLINE void ColumnVectors(const ColumnTaps &t, ptrdiff_t at, int16_t *out)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    V acc[N][2];
    #pragma GCC unroll 4
    for (int n = 0; n < N; ++n)
        acc[n][0] = acc[n][1] = T::Half();
    const int16_t *a = t.first + at;
    // The 128-bit steps inside the 256-bit file stay with the compiler:
    // legacy-encoded instructions there would mix the two encodings.
    constexpr bool kByHand = N == kColumnVectors && (sizeof(V) >= 32 || !kVexFile);
    if constexpr (kByHand) {
        if (t.fullPairs > 0) {
            PairSteps<T>(t, a, acc);
            a += 2 * t.stride * t.fullPairs;
        }
    }
    for (int32_t p = 0; !kByHand && p < t.fullPairs; ++p, a += 2 * t.stride) {
        const V w = T::LoadAligned(t.wlo + p * t.wstride);
        #pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
            const V x = T::Load(a + n * L), y = T::Load(a + t.stride + n * L);
            acc[n][0] = T::Add32(acc[n][0], T::Madd(T::Unpacklo16(x, y), w));
            acc[n][1] = T::Add32(acc[n][1], T::Madd(T::Unpackhi16(x, y), w));
        }
    }
    if (t.oddTap) {
        // Its partner would be the row past the last tap: zeros stand in.
        const V w = T::LoadAligned(t.wlo + t.fullPairs * t.wstride);
        #pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
            const V x = T::Load(a + n * L);
            acc[n][0] = T::Add32(acc[n][0], T::Madd(T::Unpacklo16(x, T::Zero()), w));
            acc[n][1] = T::Add32(acc[n][1], T::Madd(T::Unpackhi16(x, T::Zero()), w));
        }
    }
    if (t.highs > 0) {
        V high[N];
        #pragma GCC unroll 4
        for (int n = 0; n < N; ++n)
            high[n] = T::Zero();
        const int16_t *h = t.firstHigh + at;
        if (t.highOnes) {
            // The usual case, weights from 32768 to 98303: the multiplies
            // stay free for the pairs.
            for (int32_t k = 0; k < t.highs; ++k, h += t.stride) {
                #pragma GCC unroll 4
                for (int n = 0; n < N; ++n)
                    high[n] = T::Add16(high[n], T::Load(h + n * L));
            }
        } else {
            for (int32_t k = 0; k < t.highs; ++k, h += t.stride) {
                const V w = T::LoadAligned(t.whi + k * t.wstride);
                #pragma GCC unroll 4
                for (int n = 0; n < N; ++n)
                    high[n] = T::Add16(high[n], T::Mullo16(T::Load(h + n * L), w));
            }
        }
        // Interleaved under zeros, the 16-bit sums become sum * 65536.
        #pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
            acc[n][0] = T::Add32(acc[n][0], T::Unpacklo16(T::Zero(), high[n]));
            acc[n][1] = T::Add32(acc[n][1], T::Unpackhi16(T::Zero(), high[n]));
        }
    }
    #pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        if constexpr (kStream)
            T::Stream(out + at + n * L, T::ShiftPack(acc[n][0], acc[n][1]));
        else
            T::Store(out + at + n * L, T::ShiftPack(acc[n][0], acc[n][1]));
    }
}

inline void *StartColumnsSimd(const ResampleAxis &plan)
{
    if (plan.rowCount <= 0 || plan.columnCount <= 0)
        return nullptr;
    HalfWeightTable *table = static_cast<HalfWeightTable *>(AllocateSetup(plan.arena, 1, sizeof(HalfWeightTable)));
    if (table != nullptr && !StartHalfWeightTable(plan, plan.rowCount, table)) {
        ReleaseTable(table);
        table = nullptr;
    }
    return table;
}

inline void FillColumnsSimd(const ResampleAxis &plan, void *setup, int32_t begin, int32_t end)
{
    SplitHalfWeightRows(plan, static_cast<HalfWeightTable *>(setup), begin, end < plan.rowCount ? end : plan.rowCount,
                        false);
}

inline bool FinishColumnsSimd(const ResampleAxis &plan, void *setup)
{
    return FinishHalfWeightTable(static_cast<HalfWeightTable *>(setup), plan.rowCount);
}

inline void ReleaseColumnsSetup(void *setup)
{
    if (setup != nullptr)
        ReleaseHalfWeightTable(static_cast<HalfWeightTable *>(setup));
    ReleaseTable(setup);
}

/// Samples [s, e) of an output row: whole blocks, then narrower vectors,
/// then the last samples as the reference sums them, each weight put back
/// together from its halves.
template <class T>
DRAVEL_INLINE void RowSamples(const ColumnTaps &t, int32_t taps, const int16_t *lo, const int16_t *hi, ptrdiff_t s,
                              ptrdiff_t e, int16_t *out)
{
    constexpr int L = T::kLanes;
    for (; s + kColumnVectors * L <= e; s += kColumnVectors * L)
        ColumnVectors<T, kColumnVectors>(t, s, out);
    if constexpr (kColumnVectors > 2) {
        for (; s + 2 * L <= e; s += 2 * L)
            ColumnVectors<T, 2>(t, s, out);
    }
    for (; s + L <= e; s += L)
        ColumnVectors<T, 1>(t, s, out);
    // A broadcast starts with its narrower ones: the narrower vectors read
    // the same weights.
    if constexpr (L > 16) {
        for (; s + 16 <= e; s += 16)
            ColumnVectors<Vec256, 1>(t, s, out);
    }
    if constexpr (L > 8) {
        for (; s + 8 <= e; s += 8)
            ColumnVectors<Vec128, 1>(t, s, out);
    }
    for (; s < e; ++s) {
        uint32_t acc = 0;
        for (int32_t k = 0; k < taps; ++k)
            acc += ((static_cast<uint32_t>(static_cast<uint16_t>(hi[k])) << 16) +
                    static_cast<uint32_t>(static_cast<int32_t>(lo[k]))) *
                   static_cast<uint32_t>(static_cast<int32_t>(t.first[k * t.stride + s]));
        out[s] = RoundSum(acc);
    }
}

template <class T>
void RunColumnsSimd(const ResampleAxis &plan, const void *setup, const int16_t *src, int16_t *dst, int32_t begin,
                    int32_t end)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    if (begin >= end || plan.columnCount <= 0)
        return;
    if (setup == nullptr) {
        ResampleColumnsRange_C(plan, src, dst, begin, end);
        return;
    }
    const HalfWeightTable &table = *static_cast<const HalfWeightTable *>(setup);
    const size_t maxPairs = static_cast<size_t>(table.maxTaps + 1) / 2;
    const size_t maxHigh = static_cast<size_t>(table.maxHi);
    void *scratch = std::malloc((maxPairs + maxHigh) * sizeof(V) + 64);
    if (scratch == nullptr) {
        ResampleColumnsRange_C(plan, src, dst, begin, end);
        return;
    }
    int16_t *wlo = static_cast<int16_t *>(AlignUp(scratch, 64));
    int16_t *whi = wlo + maxPairs * L;
    ColumnTaps t;
    t.wlo = wlo;
    t.whi = whi;
    t.wstride = L;

    const ptrdiff_t stride = static_cast<ptrdiff_t>(plan.rowStride) * 3;
    const ptrdiff_t samples = static_cast<ptrdiff_t>(plan.columnCount) * 3;
    constexpr ptrdiff_t kBlock = kColumnVectors * L;
    // Streamed stores need whole vectors at aligned addresses: samples at
    // odd addresses never reach one.
    const bool stream = StreamsColumns(plan) && reinterpret_cast<uintptr_t>(dst) % sizeof(int16_t) == 0;
    t.stride = stride;
    for (int32_t i = begin; i < end; ++i) {
        const HalfWeightRow &row = table.rows[i];
        const int16_t *lo = table.lo + row.offset;
        const int16_t *hi = table.hi + row.offset;
        t.first = row.taps > 0 ? src + static_cast<ptrdiff_t>(row.first) * stride : src;
        t.fullPairs = row.taps >> 1;
        t.oddTap = (row.taps & 1) != 0;
        for (int32_t p = 0; p < (row.taps + 1) >> 1; ++p)
            T::StoreAligned(wlo + p * L, T::Broadcast32(PairWord(lo, p)));
        t.highs = row.hiEnd - row.hiBegin;
        t.firstHigh = t.first + row.hiBegin * stride;
        t.highOnes = true;
        for (int32_t k = 0; k < t.highs; ++k) {
            T::StoreAligned(whi + k * L, T::Broadcast16(hi[row.hiBegin + k]));
            t.highOnes = t.highOnes && hi[row.hiBegin + k] == 1;
        }

        int16_t *out = dst + i * stride;
        ptrdiff_t s = 0;
        if (stream) {
            // The samples before the first vector-aligned one are stored
            // as the row's last ones are.
            const ptrdiff_t head = static_cast<ptrdiff_t>((sizeof(V) - reinterpret_cast<uintptr_t>(out) % sizeof(V)) %
                                                          sizeof(V) / sizeof(int16_t));
            if (head + kBlock <= samples) {
                RowSamples<T>(t, row.taps, lo, hi, 0, head, out);
                for (s = head; s + kBlock <= samples; s += kBlock)
                    ColumnVectors<T, kColumnVectors, true>(t, s, out);
            }
        }
        RowSamples<T>(t, row.taps, lo, hi, s, samples, out);
    }
    if (stream)
        _mm_sfence();  // the streamed stores seen before any thread reads them
    DRAVEL_COUNT_VECTOR_PASS();
    std::free(scratch);
}

template <class T>
constexpr RangePass ColumnsRangeSimd()
{
    return RangePass{StartColumnsSimd, FillColumnsSimd, FinishColumnsSimd, RunColumnsSimd<T>, ReleaseColumnsSetup};
}

}  // namespace
