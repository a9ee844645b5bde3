// 512-bit lanes for the shared kernel bodies: thirty-two int16 lanes, as
// four 128-bit quarters that every shuffle treats apart. The horizontal
// pass puts rows r, r + 8, r + 16 and r + 24 in the four, so the 128-bit
// transposes serve as is.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "resample/x86/vec128.h"

// GCC 12 warns, in the files that include this, of the undefined vector its
// 512-bit shift intrinsic passes through (ShiftPack), not of anything of ours.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

struct Vec512 {
    typedef __m512i V;
    static constexpr int kLanes = 32;
    static constexpr int kRows = 32;

    static DRAVEL_INLINE V Zero() { return _mm512_setzero_si512(); }
    static DRAVEL_INLINE V Load(const int16_t *p) { return _mm512_loadu_si512(p); }
    static DRAVEL_INLINE V LoadAligned(const int16_t *p) { return _mm512_load_si512(p); }
    static DRAVEL_INLINE void Store(int16_t *p, V v) { _mm512_storeu_si512(p, v); }
    static DRAVEL_INLINE void StoreAligned(int16_t *p, V v) { _mm512_store_si512(p, v); }
    /// Past the caches, to an aligned address; ordered by a later sfence.
    static DRAVEL_INLINE void Stream(int16_t *p, V v) { _mm512_stream_si512(reinterpret_cast<__m512i *>(p), v); }
    static DRAVEL_INLINE V Broadcast32(int32_t w) { return _mm512_set1_epi32(w); }
    /// As Vec128::Load4 and Lane4, the four int32 in every quarter.
    static DRAVEL_INLINE V Load4(const int16_t *p)
    {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }
    template <int k>
    static DRAVEL_INLINE V Lane4(V four) { return _mm512_shuffle_epi32(four, static_cast<_MM_PERM_ENUM>(k * 0x55)); }
    static DRAVEL_INLINE V Broadcast16(int16_t w) { return _mm512_set1_epi16(w); }
    static DRAVEL_INLINE V Unpacklo32(V a, V b) { return _mm512_unpacklo_epi32(a, b); }
    static DRAVEL_INLINE V Unpackhi32(V a, V b) { return _mm512_unpackhi_epi32(a, b); }
    static DRAVEL_INLINE V Unpacklo64(V a, V b) { return _mm512_unpacklo_epi64(a, b); }
    static DRAVEL_INLINE V Unpackhi64(V a, V b) { return _mm512_unpackhi_epi64(a, b); }
    static DRAVEL_INLINE V Shl32By16(V a) { return _mm512_slli_epi32(a, 16); }
    static DRAVEL_INLINE V Unpacklo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
    static DRAVEL_INLINE V Unpackhi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
    static DRAVEL_INLINE V Madd(V a, V b) { return _mm512_madd_epi16(a, b); }
    static DRAVEL_INLINE V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
    static DRAVEL_INLINE V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static DRAVEL_INLINE V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static DRAVEL_INLINE V Half() { return _mm512_set1_epi32(32768); }
    /// As Vec128::ShiftPack, per 128-bit quarter: lanes come out in order
    /// because the unpacks that split them worked per quarter too.
    static DRAVEL_INLINE V ShiftPack(V lo, V hi)
    {
        return _mm512_packs_epi32(_mm512_srai_epi32(lo, 16), _mm512_srai_epi32(hi, 16));
    }

    /// Row r in the first quarter, rows r + 8, r + 16, r + 24 in the next
    /// ones (r < 8).
    static DRAVEL_INLINE V LoadRows(const int16_t *const *rows, int r, ptrdiff_t at)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[r] + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[r + 8] + at));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[r + 16] + at));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[r + 24] + at));
        const __m256i ab = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
        const __m256i cd = _mm256_inserti128_si256(_mm256_castsi128_si256(c), d, 1);
        return _mm512_inserti64x4(_mm512_castsi256_si512(ab), cd, 1);
    }
    static DRAVEL_INLINE void StoreRows(int16_t *const *rows, int r, ptrdiff_t at, V v)
    {
        const __m256i ab = _mm512_castsi512_si256(v), cd = _mm512_extracti64x4_epi64(v, 1);
        if (rows[r] != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[r] + at), _mm256_castsi256_si128(ab));
        if (rows[r + 8] != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[r + 8] + at), _mm256_extracti128_si256(ab, 1));
        if (rows[r + 16] != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[r + 16] + at), _mm256_castsi256_si128(cd));
        if (rows[r + 24] != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[r + 24] + at), _mm256_extracti128_si256(cd, 1));
    }
    /// Entry vector 0 holds rows 0-3 | 8-11 | 16-19 | 24-27, vector 1 the
    /// four after each.
    static constexpr int PairSlot(int r) { return 32 * ((r % 8) / 4) + 8 * (r / 8) + 2 * (r % 4); }
};

}  // namespace
