// 128-bit lanes for the shared kernel bodies: eight int16 lanes per vector.
// Included only by per-ISA files; everything has internal linkage, so each
// file keeps the code its own flags compiled.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#define DRAVEL_INLINE inline __attribute__((always_inline))

namespace {

/// (acc + 32768) >> 16 arithmetic, the low 16 bits kept: the reference's
/// rounding, here with internal linkage (see half_weights.h).
DRAVEL_INLINE int16_t RoundSum(uint32_t acc)
{
    return static_cast<int16_t>(static_cast<int32_t>(acc + 32768u) >> 16);
}

struct Vec128 {
    typedef __m128i V;
    static constexpr int kLanes = 8;  ///< int16 lanes
    static constexpr int kRows = 8;   ///< source rows the horizontal pass filters at once

    static DRAVEL_INLINE V Zero() { return _mm_setzero_si128(); }
    static DRAVEL_INLINE V Load(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static DRAVEL_INLINE V LoadAligned(const int16_t *p) { return _mm_load_si128(reinterpret_cast<const __m128i *>(p)); }
    static DRAVEL_INLINE void Store(int16_t *p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    static DRAVEL_INLINE void StoreAligned(int16_t *p, V v) { _mm_store_si128(reinterpret_cast<__m128i *>(p), v); }
    /// Past the caches, to an aligned address; ordered by a later sfence.
    static DRAVEL_INLINE void Stream(int16_t *p, V v) { _mm_stream_si128(reinterpret_cast<__m128i *>(p), v); }
    static DRAVEL_INLINE V Broadcast32(int32_t w) { return _mm_set1_epi32(w); }
    /// Four int32 from `p` (16 bytes, any alignment); Lane4<k> puts the
    /// k-th of them in every lane: one load for four broadcasts.
    static DRAVEL_INLINE V Load4(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    template <int k>
    static DRAVEL_INLINE V Lane4(V four) { return _mm_shuffle_epi32(four, k * 0x55); }
    static DRAVEL_INLINE V Broadcast16(int16_t w) { return _mm_set1_epi16(w); }
    static DRAVEL_INLINE V Unpacklo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static DRAVEL_INLINE V Unpackhi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static DRAVEL_INLINE V Unpacklo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static DRAVEL_INLINE V Unpackhi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static DRAVEL_INLINE V Unpacklo64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    static DRAVEL_INLINE V Unpackhi64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
    static DRAVEL_INLINE V Madd(V a, V b) { return _mm_madd_epi16(a, b); }
    static DRAVEL_INLINE V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    static DRAVEL_INLINE V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static DRAVEL_INLINE V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static DRAVEL_INLINE V Shl32By16(V a) { return _mm_slli_epi32(a, 16); }
    /// The rounding half, 32768 in every 32-bit lane: sums start from it, so
    /// that (acc + 32768) >> 16 needs only the shift at the end (modulo 2^32
    /// the order of the additions does not matter).
    static DRAVEL_INLINE V Half() { return _mm_set1_epi32(32768); }
    /// acc >> 16 arithmetic per 32-bit lane of sums that started from Half(),
    /// both halves packed to int16 in lane order. The shifted values lie in
    /// int16 range, so the saturating pack never saturates: it keeps the low
    /// 16 bits exactly.
    static DRAVEL_INLINE V ShiftPack(V lo, V hi) { return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16)); }

    /// Row r of a group of kRows row pointers at sample offset `at`.
    static DRAVEL_INLINE V LoadRows(const int16_t *const *rows, int r, ptrdiff_t at) { return Load(rows[r] + at); }
    /// Stores row r of a transposed block; null rows are skipped.
    static DRAVEL_INLINE void StoreRows(int16_t *const *rows, int r, ptrdiff_t at, V v)
    {
        if (rows[r] != nullptr)
            Store(rows[r] + at, v);
    }
    /// Where row r's (value, partner) pair sits in a two-vector pair entry.
    static constexpr int PairSlot(int r) { return 2 * r; }
};

}  // namespace
