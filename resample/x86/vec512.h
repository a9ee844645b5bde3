// 512-bit lanes for the vertical pass: thirty-two int16 lanes, as four
// 128-bit quarters that the unpacks and packs treat apart, as in Vec256.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "resample/x86/vec128.h"

namespace {

struct Vec512 {
    typedef __m512i V;
    static constexpr int kLanes = 32;

    static DRAVEL_INLINE V Zero() { return _mm512_setzero_si512(); }
    static DRAVEL_INLINE V Load(const int16_t *p) { return _mm512_loadu_si512(p); }
    static DRAVEL_INLINE V LoadAligned(const int16_t *p) { return _mm512_load_si512(p); }
    static DRAVEL_INLINE void Store(int16_t *p, V v) { _mm512_storeu_si512(p, v); }
    static DRAVEL_INLINE void StoreAligned(int16_t *p, V v) { _mm512_store_si512(p, v); }
    /// Past the caches, to an aligned address; ordered by a later sfence.
    static DRAVEL_INLINE void Stream(int16_t *p, V v) { _mm512_stream_si512(reinterpret_cast<__m512i *>(p), v); }
    static DRAVEL_INLINE V Broadcast32(int32_t w) { return _mm512_set1_epi32(w); }
    static DRAVEL_INLINE V Broadcast16(int16_t w) { return _mm512_set1_epi16(w); }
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
};

}  // namespace
