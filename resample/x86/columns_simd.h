// The vertical pass over a vector type (Vec128 or Vec256), shared by the
// per-ISA files. Each output row reads each of its source rows once, a
// vector of samples at a time: a tap pair (rows k, k + 1) interleaved and
// multiplied with pmaddwd; the high halves of the weights go through 16-bit
// multiplies, as only their sum modulo 2^16 reaches the 32-bit result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resample/passes.h"
#include "resample/x86/half_weights.h"
#include "resample/x86/vec128.h"

namespace {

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

// Vectors of one output row per pass over its taps: two share the weight
// loads and the loop. With eight registers the pair loop is written out by
// hand (PairSteps2), as the compiler spills the second row and copies the
// sums around in every step.
constexpr int kColumnVectors = 2;

#if defined(__i386__)
#if defined(__AVX__)
constexpr bool kVexFile = true;
#else
constexpr bool kVexFile = false;
#endif

/// The pair loop of two vectors, fullPairs > 0: four sums, the weight, the
/// two rows and the pair being built, the eight registers. Each row and
/// weight is loaded once: the pass is bound by its loads, and unpacking
/// from memory would load the second row twice, multiplying by memory the
/// weight four times (DLL vertical stage J1-J4 AVX2 0.89-0.95x, SSE2 0.90-0.99x). The next pair's rows are
/// two row strides on. Each step is exactly the intrinsic loop's.
template <class T>
DRAVEL_INLINE void PairSteps2(const ColumnTaps &t, const int16_t *a, typename T::V acc[2][2])
{
    typedef typename T::V V;
    // The weight vectors lie one after another: the pass's own T has
    // wstride one vector.
    constexpr ptrdiff_t kWeightBytes = static_cast<ptrdiff_t>(sizeof(V));
    const int16_t *w = t.wlo;
    const int16_t *const wend = t.wlo + t.fullPairs * (kWeightBytes / static_cast<ptrdiff_t>(sizeof(int16_t)));
    const ptrdiff_t rowBytes = t.stride * static_cast<ptrdiff_t>(sizeof(int16_t));
    V x, y, p, wv;
    if constexpr (sizeof(V) == 32) {
        __asm__("1:\n\t"
                "vmovdqa (%[w]), %[wv]\n\t"
                "vmovdqu (%[a]), %[x]\n\t"
                "vmovdqu (%[a],%[s]), %[y]\n\t"
                "vpunpcklwd %[y], %[x], %[p]\n\t"
                "vpunpckhwd %[y], %[x], %[x]\n\t"
                "vpmaddwd %[wv], %[p], %[p]\n\t"
                "vpmaddwd %[wv], %[x], %[x]\n\t"
                "vpaddd %[p], %[a0], %[a0]\n\t"
                "vpaddd %[x], %[a1], %[a1]\n\t"
                "vmovdqu 32(%[a]), %[x]\n\t"
                "vmovdqu 32(%[a],%[s]), %[y]\n\t"
                "vpunpcklwd %[y], %[x], %[p]\n\t"
                "vpunpckhwd %[y], %[x], %[x]\n\t"
                "vpmaddwd %[wv], %[p], %[p]\n\t"
                "vpmaddwd %[wv], %[x], %[x]\n\t"
                "vpaddd %[p], %[a2], %[a2]\n\t"
                "vpaddd %[x], %[a3], %[a3]\n\t"
                "lea (%[a],%[s],2), %[a]\n\t"
                "add %[ws], %[w]\n\t"
                "cmp %[wend], %[w]\n\t"
                "jne 1b\n\t"
                : [a] "+r"(a), [w] "+r"(w), [a0] "+x"(acc[0][0]), [a1] "+x"(acc[0][1]),
                  [a2] "+x"(acc[1][0]), [a3] "+x"(acc[1][1]), [x] "=&x"(x), [y] "=&x"(y),
                  [p] "=&x"(p), [wv] "=&x"(wv)
                : [s] "r"(rowBytes), [ws] "i"(kWeightBytes), [wend] "rm"(wend)
                : "cc", "memory");
    } else {
        __asm__("1:\n\t"
                "movdqa (%[w]), %[wv]\n\t"
                "movdqu (%[a]), %[x]\n\t"
                "movdqu (%[a],%[s]), %[y]\n\t"
                "movdqa %[x], %[p]\n\t"
                "punpcklwd %[y], %[p]\n\t"
                "punpckhwd %[y], %[x]\n\t"
                "pmaddwd %[wv], %[p]\n\t"
                "pmaddwd %[wv], %[x]\n\t"
                "paddd %[p], %[a0]\n\t"
                "paddd %[x], %[a1]\n\t"
                "movdqu 16(%[a]), %[x]\n\t"
                "movdqu 16(%[a],%[s]), %[y]\n\t"
                "movdqa %[x], %[p]\n\t"
                "punpcklwd %[y], %[p]\n\t"
                "punpckhwd %[y], %[x]\n\t"
                "pmaddwd %[wv], %[p]\n\t"
                "pmaddwd %[wv], %[x]\n\t"
                "paddd %[p], %[a2]\n\t"
                "paddd %[x], %[a3]\n\t"
                "lea (%[a],%[s],2), %[a]\n\t"
                "add %[ws], %[w]\n\t"
                "cmp %[wend], %[w]\n\t"
                "jne 1b\n\t"
                : [a] "+r"(a), [w] "+r"(w), [a0] "+x"(acc[0][0]), [a1] "+x"(acc[0][1]),
                  [a2] "+x"(acc[1][0]), [a3] "+x"(acc[1][1]), [x] "=&x"(x), [y] "=&x"(y),
                  [p] "=&x"(p), [wv] "=&x"(wv)
                : [s] "r"(rowBytes), [ws] "i"(kWeightBytes), [wend] "rm"(wend)
                : "cc", "memory");
    }
}
#endif

/// Output samples [at, at + N * T::kLanes) of one row, stored to out + at.
template <class T, int N>
DRAVEL_INLINE void ColumnVectors(const ColumnTaps &t, ptrdiff_t at, int16_t *out)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    V acc[N][2];
    #pragma GCC unroll 2
    for (int n = 0; n < N; ++n)
        acc[n][0] = acc[n][1] = T::Half();
    const int16_t *a = t.first + at;
#if defined(__i386__)
    // The 128-bit steps inside the 256-bit file stay with the compiler:
    // legacy-encoded instructions there would mix the two encodings.
    constexpr bool kByHand = N == 2 && (sizeof(V) == 32 || !kVexFile);
    if constexpr (kByHand) {
        if (t.fullPairs > 0) {
            PairSteps2<T>(t, a, acc);
            a += 2 * t.stride * t.fullPairs;
        }
    }
#else
    constexpr bool kByHand = false;
#endif
    for (int32_t p = 0; !kByHand && p < t.fullPairs; ++p, a += 2 * t.stride) {
        const V w = T::LoadAligned(t.wlo + p * t.wstride);
        #pragma GCC unroll 2
        for (int n = 0; n < N; ++n) {
            const V x = T::Load(a + n * L), y = T::Load(a + t.stride + n * L);
            acc[n][0] = T::Add32(acc[n][0], T::Madd(T::Unpacklo16(x, y), w));
            acc[n][1] = T::Add32(acc[n][1], T::Madd(T::Unpackhi16(x, y), w));
        }
    }
    if (t.oddTap) {
        // Its partner would be the row past the last tap: zeros stand in.
        const V w = T::LoadAligned(t.wlo + t.fullPairs * t.wstride);
        #pragma GCC unroll 2
        for (int n = 0; n < N; ++n) {
            const V x = T::Load(a + n * L);
            acc[n][0] = T::Add32(acc[n][0], T::Madd(T::Unpacklo16(x, T::Zero()), w));
            acc[n][1] = T::Add32(acc[n][1], T::Madd(T::Unpackhi16(x, T::Zero()), w));
        }
    }
    if (t.highs > 0) {
        V high[N];
        #pragma GCC unroll 2
        for (int n = 0; n < N; ++n)
            high[n] = T::Zero();
        const int16_t *h = t.firstHigh + at;
        if (t.highOnes) {
            // The usual case, weights from 32768 to 98303: the multiplies
            // stay free for the pairs.
            for (int32_t k = 0; k < t.highs; ++k, h += t.stride) {
                #pragma GCC unroll 2
                for (int n = 0; n < N; ++n)
                    high[n] = T::Add16(high[n], T::Load(h + n * L));
            }
        } else {
            for (int32_t k = 0; k < t.highs; ++k, h += t.stride) {
                const V w = T::LoadAligned(t.whi + k * t.wstride);
                #pragma GCC unroll 2
                for (int n = 0; n < N; ++n)
                    high[n] = T::Add16(high[n], T::Mullo16(T::Load(h + n * L), w));
            }
        }
        // Interleaved under zeros, the 16-bit sums become sum * 65536.
        #pragma GCC unroll 2
        for (int n = 0; n < N; ++n) {
            acc[n][0] = T::Add32(acc[n][0], T::Unpacklo16(T::Zero(), high[n]));
            acc[n][1] = T::Add32(acc[n][1], T::Unpackhi16(T::Zero(), high[n]));
        }
    }
    #pragma GCC unroll 2
    for (int n = 0; n < N; ++n)
        T::Store(out + at + n * L, T::ShiftPack(acc[n][0], acc[n][1]));
}

template <class T>
void *PrepareColumnsSimd(const ResampleAxis &plan)
{
    if (plan.rowCount <= 0 || plan.columnCount <= 0)
        return nullptr;
    HalfWeightTable *table = static_cast<HalfWeightTable *>(std::malloc(sizeof(HalfWeightTable)));
    if (table != nullptr && !BuildHalfWeightTable(plan, plan.rowCount, table)) {
        std::free(table);
        table = nullptr;
    }
    return table;
}

inline void ReleaseColumnsSetup(void *setup)
{
    if (setup != nullptr)
        ReleaseHalfWeightTable(static_cast<HalfWeightTable *>(setup));
    std::free(setup);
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
        for (; s + kColumnVectors * L <= samples; s += kColumnVectors * L)
            ColumnVectors<T, kColumnVectors>(t, s, out);
        for (; s + L <= samples; s += L)
            ColumnVectors<T, 1>(t, s, out);
        // A 256-bit broadcast starts with its 128-bit one: the narrower
        // vectors read the same weights.
        if constexpr (L > 8) {
            for (; s + 8 <= samples; s += 8)
                ColumnVectors<Vec128, 1>(t, s, out);
        }
        // The last samples as the reference sums them, each weight put
        // back together from its halves.
        for (; s < samples; ++s) {
            uint32_t acc = 0;
            for (int32_t k = 0; k < row.taps; ++k)
                acc += ((static_cast<uint32_t>(static_cast<uint16_t>(hi[k])) << 16) +
                        static_cast<uint32_t>(static_cast<int32_t>(lo[k]))) *
                       static_cast<uint32_t>(static_cast<int32_t>(t.first[k * stride + s]));
            out[s] = RoundSum(acc);
        }
    }
    DRAVEL_COUNT_VECTOR_PASS();
    std::free(scratch);
}

template <class T>
constexpr RangePass ColumnsRangeSimd()
{
    return RangePass{PrepareColumnsSimd<T>, RunColumnsSimd<T>, ReleaseColumnsSetup};
}

}  // namespace
