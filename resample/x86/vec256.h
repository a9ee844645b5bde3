// 256-bit lanes for the shared kernel bodies: sixteen int16 lanes, as two
// 128-bit halves that every shuffle treats apart. The horizontal pass puts
// rows r and r + 8 in the two halves, so the 128-bit transposes serve as is.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "resample/x86/vec128.h"

namespace {

struct Vec256 {
    typedef __m256i V;
    static constexpr int kLanes = 16;
    static constexpr int kRows = 16;

    static DRAVEL_INLINE V Zero() { return _mm256_setzero_si256(); }
    static DRAVEL_INLINE V Load(const int16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static DRAVEL_INLINE V LoadAligned(const int16_t *p) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(p)); }
    static DRAVEL_INLINE void Store(int16_t *p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    static DRAVEL_INLINE void StoreAligned(int16_t *p, V v) { _mm256_store_si256(reinterpret_cast<__m256i *>(p), v); }
    /// Past the caches, to an aligned address; ordered by a later sfence.
    static DRAVEL_INLINE void Stream(int16_t *p, V v) { _mm256_stream_si256(reinterpret_cast<__m256i *>(p), v); }
    static DRAVEL_INLINE V Broadcast32(int32_t w) { return _mm256_set1_epi32(w); }
    /// As Vec128::Load4 and Lane4, the four int32 in both halves.
    static DRAVEL_INLINE V Load4(const int16_t *p)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }
    template <int k>
    static DRAVEL_INLINE V Lane4(V four) { return _mm256_shuffle_epi32(four, k * 0x55); }
    static DRAVEL_INLINE V Broadcast16(int16_t w) { return _mm256_set1_epi16(w); }
    static DRAVEL_INLINE V Unpacklo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static DRAVEL_INLINE V Unpackhi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static DRAVEL_INLINE V Unpacklo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static DRAVEL_INLINE V Unpackhi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static DRAVEL_INLINE V Unpacklo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    static DRAVEL_INLINE V Unpackhi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
    static DRAVEL_INLINE V Madd(V a, V b) { return _mm256_madd_epi16(a, b); }
    static DRAVEL_INLINE V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static DRAVEL_INLINE V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static DRAVEL_INLINE V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static DRAVEL_INLINE V Shl32By16(V a) { return _mm256_slli_epi32(a, 16); }
    static DRAVEL_INLINE V Half() { return _mm256_set1_epi32(32768); }
    /// As Vec128::ShiftPack, per 128-bit half: lanes come out in order
    /// because the unpacks that split them worked per half too.
    static DRAVEL_INLINE V ShiftPack(V lo, V hi)
    {
        return _mm256_packs_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16));
    }

    /// Row r in the low half, row r + 8 in the high half (r < 8).
    static DRAVEL_INLINE V LoadRows(const int16_t *const *rows, int r, ptrdiff_t at)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[r] + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[r + 8] + at));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    }
    static DRAVEL_INLINE void StoreRows(int16_t *const *rows, int r, ptrdiff_t at, V v)
    {
        if (rows[r] != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[r] + at), _mm256_castsi256_si128(v));
        if (rows[r + 8] != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[r + 8] + at), _mm256_extracti128_si256(v, 1));
    }
    /// Entry vector 0 holds rows 0-3 | 8-11, vector 1 rows 4-7 | 12-15.
    static constexpr int PairSlot(int r)
    {
        return r < 8 ? 16 * (r / 4) + 2 * (r % 4) : 16 * ((r - 8) / 4) + 8 + 2 * (r % 4);
    }
};

}  // namespace
