// The horizontal pass's inner loops written by hand for the 32-bit build,
// whose eight vector registers the compiler would spill: pairing a block of
// samples (PairBlocksByHand) or of pixel pairs (PixelPairsByHand), storing
// it back (StoreBlocksByHand) and the filter itself (FilterChunkByHand), in
// AVX2 and SSE2 forms, each giving the bits of the lane code in
// resample/x86/rows_simd.h that runs on every other build and past the
// blocks these take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/x86/half_weights.h"
#include "resample/x86/vec128.h"

namespace {

#if defined(__i386__)
/// Whether the group's kRows rows lie `*step` int16 apart, none of them null.
/// Neighbours are compared, not rows[0] + r * step: nothing is multiplied,
/// and no pointer is formed outside the image.
template <int kRows, class P>
DRAVEL_INLINE bool EvenlySpaced(P *const *rows, ptrdiff_t *step)
{
    for (int r = 0; r < kRows; ++r)
        if (rows[r] == nullptr)
            return false;
    *step = rows[1] - rows[0];
    for (int r = 2; r < kRows; ++r)
        if (rows[r] - rows[r - 1] != *step)
            return false;
    return true;
}

/// How many blocks of eight samples from s0 on BuildPairs' loop takes: up to
/// s1, and none whose partners (up to s+10) would pass the row's end.
DRAVEL_INLINE int32_t PairBlocks(int32_t s0, int32_t s1, int32_t rowSamples)
{
    const int32_t last = rowSamples - 11;  // the last sample a block may start at
    if (s0 >= s1 || s0 > last)
        return 0;
    const int32_t wanted = (s1 - s0 + 7) / 8, room = (last - s0) / 8 + 1;
    return wanted < room ? wanted : room;
}

/// PairBlocks for an evenly spaced group of kRows rows, with the rows'
/// stride in bytes in `*st`; 0 when the rows are not evenly spaced.
template <int kRows>
DRAVEL_INLINE int32_t EvenPairBlocks(const int16_t *const *rows, int32_t s0, int32_t s1, int32_t rowSamples,
                                     ptrdiff_t *st)
{
    const int32_t blocks = PairBlocks(s0, s1, rowSamples);
    ptrdiff_t step;
    if (blocks <= 0 || !EvenlySpaced<kRows>(rows, &step))
        return 0;
    *st = step * static_cast<ptrdiff_t>(sizeof(int16_t));
    return blocks;
}

/// The end of the pixel pairs from p0 on that PixelPairsByHand takes: up to
/// p1, and none whose eight samples 6p .. 6p+7 would pass the row's end;
/// p0 when it takes none or the group's kRows rows are not evenly spaced.
/// Their stride in bytes goes to `*st`.
template <int kRows>
DRAVEL_INLINE ptrdiff_t EvenPixelPairs(const int16_t *const *rows, int32_t p0, int32_t p1, int32_t rowSamples,
                                       ptrdiff_t *st)
{
    const ptrdiff_t room = (static_cast<ptrdiff_t>(rowSamples) - 8) / 6 + 1;  // pairs below it fit
    const ptrdiff_t last = room < p1 ? room : p1;
    ptrdiff_t step;
    if (last <= p0 || static_cast<ptrdiff_t>(rowSamples) < 8 || !EvenlySpaced<kRows>(rows, &step))
        return p0;
    *st = step * static_cast<ptrdiff_t>(sizeof(int16_t));
    return last;
}
#endif

#if defined(__i386__) && defined(__AVX__)
// Rows 0-15 of an evenly spaced group from three of them: row R at b + k
// strides for b in rows 0, 2 and 7 and k in {0, 1, 2, 4, 8} (stride st)
// or {3, 6, 12} (stride st3).
#define DRAVEL_ROW_0 "(%[b0])"
#define DRAVEL_ROW_1 "(%[b0],%[st],1)"
#define DRAVEL_ROW_2 "(%[b2])"
#define DRAVEL_ROW_3 "(%[b0],%[st3],1)"
#define DRAVEL_ROW_4 "(%[b0],%[st],4)"
#define DRAVEL_ROW_5 "(%[b2],%[st3],1)"
#define DRAVEL_ROW_6 "(%[b0],%[st3],2)"
#define DRAVEL_ROW_7 "(%[b7])"
#define DRAVEL_ROW_8 "(%[b0],%[st],8)"
#define DRAVEL_ROW_9 "(%[b7],%[st],2)"
#define DRAVEL_ROW_10 "(%[b2],%[st],8)"
#define DRAVEL_ROW_11 "(%[b7],%[st],4)"
#define DRAVEL_ROW_12 "(%[b0],%[st3],4)"
#define DRAVEL_ROW_13 "(%[b7],%[st3],2)"
#define DRAVEL_ROW_14 "(%[b2],%[st3],4)"
#define DRAVEL_ROW_15 "(%[b7],%[st],8)"
// Rows r | r + 8 of samples s .. s+7 into A, of s+3 .. s+10 into B; then
// X = their pairs of samples s .. s+3, Y (in B) those of s+4 .. s+7.
#define DRAVEL_LOAD_PAIRS(r, r8, A, B, X)                     \
    "vmovdqu " DRAVEL_ROW_##r ", %x[" #A "]\n\t"              \
    "vinserti128 $1, " DRAVEL_ROW_##r8 ", %[" #A "], %[" #A "]\n\t" \
    "vmovdqu 6" DRAVEL_ROW_##r ", %x[" #B "]\n\t"             \
    "vinserti128 $1, 6" DRAVEL_ROW_##r8 ", %[" #B "], %[" #B "]\n\t" \
    "vpunpcklwd %[" #B "], %[" #A "], %[" #X "]\n\t"          \
    "vpunpckhwd %[" #B "], %[" #A "], %[" #B "]\n\t"
// Half g of a block (rows 4g .. 4g+3 | 4g+8 .. 4g+11): BuildPairs' two
// transposes, the first stage of the second half's parked in `park` so
// that the eight registers suffice. Entry vector (2 q + g) gets samples
// s .. s+3 of row group q, (2 q + 8 + g) samples s+4 .. s+7.
#define DRAVEL_PAIR_HALF(g, r0, r1, r2, r3)                                       \
    DRAVEL_LOAD_PAIRS(r0, r0##8, v0, v1, v2) /* X0 v2, Y0 v1 */                   \
    DRAVEL_LOAD_PAIRS(r1, r1##8, v0, v3, v4) /* X1 v4, Y1 v3 */                   \
    "vpunpckldq %[v4], %[v2], %[v0]\n\t"   /* T0 */                              \
    "vpunpckhdq %[v4], %[v2], %[v2]\n\t"   /* T2 */                              \
    "vpunpckldq %[v3], %[v1], %[v4]\n\t"   /* U0 */                              \
    "vpunpckhdq %[v3], %[v1], %[v1]\n\t"   /* U2 */                              \
    "vmovdqu %[v4], %[park0]\n\t"                                                \
    "vmovdqu %[v1], %[park1]\n\t"                                                \
    DRAVEL_LOAD_PAIRS(r2, r2##8, v1, v3, v4) /* X2 v4, Y2 v3 */                   \
    DRAVEL_LOAD_PAIRS(r3, r3##8, v1, v5, v6) /* X3 v6, Y3 v5 */                   \
    "vpunpckldq %[v6], %[v4], %[v1]\n\t"   /* T1 */                              \
    "vpunpckhdq %[v6], %[v4], %[v4]\n\t"   /* T3 */                              \
    "vpunpcklqdq %[v1], %[v0], %[v6]\n\t"                                        \
    "vmovdqa %[v6], (" #g "+0)*32(%[out])\n\t"                                   \
    "vpunpckhqdq %[v1], %[v0], %[v0]\n\t"                                        \
    "vmovdqa %[v0], (" #g "+2)*32(%[out])\n\t"                                   \
    "vpunpcklqdq %[v4], %[v2], %[v1]\n\t"                                        \
    "vmovdqa %[v1], (" #g "+4)*32(%[out])\n\t"                                   \
    "vpunpckhqdq %[v4], %[v2], %[v2]\n\t"                                        \
    "vmovdqa %[v2], (" #g "+6)*32(%[out])\n\t"                                   \
    "vpunpckldq %[v5], %[v3], %[v0]\n\t"   /* U1 */                              \
    "vpunpckhdq %[v5], %[v3], %[v3]\n\t"   /* U3 */                              \
    "vmovdqu %[park0], %[v4]\n\t"                                                \
    "vmovdqu %[park1], %[v5]\n\t"                                                \
    "vpunpcklqdq %[v0], %[v4], %[v1]\n\t"                                        \
    "vmovdqa %[v1], (" #g "+8)*32(%[out])\n\t"                                   \
    "vpunpckhqdq %[v0], %[v4], %[v4]\n\t"                                        \
    "vmovdqa %[v4], (" #g "+10)*32(%[out])\n\t"                                  \
    "vpunpcklqdq %[v3], %[v5], %[v0]\n\t"                                        \
    "vmovdqa %[v0], (" #g "+12)*32(%[out])\n\t"                                  \
    "vpunpckhqdq %[v3], %[v5], %[v5]\n\t"                                        \
    "vmovdqa %[v5], (" #g "+14)*32(%[out])\n\t"
#define DRAVEL_ROW_08 DRAVEL_ROW_8
#define DRAVEL_ROW_18 DRAVEL_ROW_9
#define DRAVEL_ROW_28 DRAVEL_ROW_10
#define DRAVEL_ROW_38 DRAVEL_ROW_11
#define DRAVEL_ROW_48 DRAVEL_ROW_12
#define DRAVEL_ROW_58 DRAVEL_ROW_13
#define DRAVEL_ROW_68 DRAVEL_ROW_14
#define DRAVEL_ROW_78 DRAVEL_ROW_15

/// BuildPairs' blocks of eight samples for 256-bit vectors in eight
/// registers, by hand, when the group's rows lie evenly spaced (all but a
/// last, partial group): three row pointers and two strides address all
/// sixteen rows, where the compiler reloads a row pointer for nearly every
/// load and spills vectors that it reads back at once: the pass is bound by
/// its loads (DLL horizontal stage J1-J4 AVX2 0.93-0.97x). Returns the first
/// sample left for the loop after it.
template <class T>
DRAVEL_INLINE int32_t PairBlocksByHand(const int16_t *const *rows, int32_t s0, int32_t s1,
                                       int32_t rowSamples, int16_t *pairs)
{
    typedef typename T::V V;
    if constexpr (sizeof(V) != 32 || T::kRows != 16) {
        return s0;
    } else {
        ptrdiff_t st;
        const int32_t blocks = EvenPairBlocks<16>(rows, s0, s1, rowSamples, &st);
        if (blocks == 0)
            return s0;
        const ptrdiff_t st3 = 3 * st;
        const int16_t *b0 = rows[0] + s0, *b2 = rows[2] + s0, *b7 = rows[7] + s0;
        const int16_t *const end = b0 + 8 * static_cast<ptrdiff_t>(blocks);
        int16_t *out = pairs;
        V v0, v1, v2, v3, v4, v5, v6, park[2];
        // Volatile: what it writes is memory alone, so the compiler must keep it.
        __asm__ __volatile__("1:\n\t" DRAVEL_PAIR_HALF(0, 0, 1, 2, 3) DRAVEL_PAIR_HALF(1, 4, 5, 6, 7)
                "add $16, %[b0]\n\t"
                "add $16, %[b2]\n\t"
                "add $16, %[b7]\n\t"
                "add $512, %[out]\n\t"
                "cmp %[end], %[b0]\n\t"
                "jne 1b\n\t"
                : [b0] "+r"(b0), [b2] "+r"(b2), [b7] "+r"(b7), [out] "+r"(out), [v0] "=&x"(v0),
                  [v1] "=&x"(v1), [v2] "=&x"(v2), [v3] "=&x"(v3), [v4] "=&x"(v4), [v5] "=&x"(v5),
                  [v6] "=&x"(v6), [park0] "=m"(park[0]), [park1] "=m"(park[1])
                : [st] "r"(st), [st3] "r"(st3), [end] "m"(end)
                : "cc", "memory");
        DRAVEL_NOTE_HAND_LOOP(kHandSamplePairs);
        return s0 + 8 * blocks;
    }
}
// Half of StoreChunk's 8x8 transpose of a block's filtered vectors (at
// f, 32 bytes apart): the pairs of vectors 2k, 2k + 1 unpacked by UNPACK
// (their low or high words), transposed on to four of the block's eight
// row vectors, r0 .. r0+3, each stored to its rows r and r + 8.
#define DRAVEL_STORE_ROWS(R, r, r8) \
    "vmovdqu %x[" #R "], " DRAVEL_ROW_##r "\n\t" \
    "vextracti128 $1, %[" #R "], " DRAVEL_ROW_##r8 "\n\t"
#define DRAVEL_STORE_HALF(UNPACK, r0, r1, r2, r3)              \
    "vmovdqa (%[f]), %[v0]\n\t"                               \
    "vmovdqa 64(%[f]), %[v1]\n\t"                             \
    "vmovdqa 128(%[f]), %[v2]\n\t"                            \
    "vmovdqa 192(%[f]), %[v3]\n\t"                            \
    UNPACK " 32(%[f]), %[v0], %[v0]\n\t"                      \
    UNPACK " 96(%[f]), %[v1], %[v1]\n\t"                      \
    UNPACK " 160(%[f]), %[v2], %[v2]\n\t"                     \
    UNPACK " 224(%[f]), %[v3], %[v3]\n\t"                     \
    "vpunpckldq %[v1], %[v0], %[v4]\n\t"                      \
    "vpunpckhdq %[v1], %[v0], %[v0]\n\t"                      \
    "vpunpckldq %[v3], %[v2], %[v1]\n\t"                      \
    "vpunpckhdq %[v3], %[v2], %[v2]\n\t"                      \
    "vpunpcklqdq %[v1], %[v4], %[v3]\n\t"                     \
    DRAVEL_STORE_ROWS(v3, r0, r0##8)                          \
    "vpunpckhqdq %[v1], %[v4], %[v4]\n\t"                     \
    DRAVEL_STORE_ROWS(v4, r1, r1##8)                          \
    "vpunpcklqdq %[v2], %[v0], %[v1]\n\t"                     \
    DRAVEL_STORE_ROWS(v1, r2, r2##8)                          \
    "vpunpckhqdq %[v2], %[v0], %[v0]\n\t"                     \
    DRAVEL_STORE_ROWS(v0, r3, r3##8)

/// StoreChunk's blocks of eight samples for 256-bit vectors, by hand, when
/// the group's sixteen rows are all there and evenly spaced: addressed as
/// PairBlocksByHand's, each half of the transpose in five registers from
/// its own loads, where the compiler reloads a row pointer for every store
/// and spills (DLL horizontal stage J1-J4 AVX2 0.92-0.98x). Returns the
/// samples stored.
template <class T>
DRAVEL_INLINE int32_t StoreBlocksByHand(const int16_t *filtered, int32_t samples, int16_t *const *rows,
                                        ptrdiff_t at)
{
    typedef typename T::V V;
    ptrdiff_t step;
    if constexpr (sizeof(V) != 32 || T::kRows != 16) {
        return 0;
    } else {
        const int32_t blocks = samples / 8;
        if (blocks <= 0 || !EvenlySpaced<16>(rows, &step))
            return 0;
        const ptrdiff_t st = step * static_cast<ptrdiff_t>(sizeof(int16_t)), st3 = 3 * st;
        int16_t *b0 = rows[0] + at, *b2 = rows[2] + at, *b7 = rows[7] + at;
        const int16_t *f = filtered;
        const int16_t *const end = filtered + static_cast<ptrdiff_t>(blocks) * 8 * T::kLanes;
        V v0, v1, v2, v3, v4;
        __asm__ __volatile__("1:\n\t" DRAVEL_STORE_HALF("vpunpcklwd", 0, 1, 2, 3) DRAVEL_STORE_HALF("vpunpckhwd", 4, 5, 6, 7)
                "add $16, %[b0]\n\t"
                "add $16, %[b2]\n\t"
                "add $16, %[b7]\n\t"
                "add $256, %[f]\n\t"
                "cmp %[end], %[f]\n\t"
                "jne 1b\n\t"
                : [b0] "+r"(b0), [b2] "+r"(b2), [b7] "+r"(b7), [f] "+r"(f), [v0] "=&x"(v0), [v1] "=&x"(v1),
                  [v2] "=&x"(v2), [v3] "=&x"(v3), [v4] "=&x"(v4)
                : [st] "r"(st), [st3] "r"(st3), [end] "m"(end)
                : "cc", "memory");
        DRAVEL_NOTE_HAND_LOOP(kHandStores);
        return 8 * blocks;
    }
}

// Rows r | r + 8 of samples s .. s+7 into X.
#define DRAVEL_LOAD_ROWS(r, r8, X)                             \
    "vmovdqu " DRAVEL_ROW_##r ", %x[" #X "]\n\t"               \
    "vinserti128 $1, " DRAVEL_ROW_##r8 ", %[" #X "], %[" #X "]\n\t"
// The first two stages of the 8x8 transpose for rows a .. d (each with
// its row + 8), less the unused fourth output: into Z, P and X its
// unpacklo32(b0, b2), unpackhi32(b0, b2) and unpacklo32(b1, b3).
#define DRAVEL_TRANSPOSE_HALF(a, a8, b, b8, c, c8, d, d8, X, Y, P, Z, Q) \
    DRAVEL_LOAD_ROWS(a, a8, X) DRAVEL_LOAD_ROWS(b, b8, Y)             \
    "vpunpcklwd %[" #Y "], %[" #X "], %[" #P "]\n\t"                   \
    "vpunpckhwd %[" #Y "], %[" #X "], %[" #X "]\n\t"                   \
    DRAVEL_LOAD_ROWS(c, c8, Y) DRAVEL_LOAD_ROWS(d, d8, Z)             \
    "vpunpcklwd %[" #Z "], %[" #Y "], %[" #Q "]\n\t"                   \
    "vpunpckhwd %[" #Z "], %[" #Y "], %[" #Y "]\n\t"                   \
    "vpunpckldq %[" #Q "], %[" #P "], %[" #Z "]\n\t"                   \
    "vpunpckhdq %[" #Q "], %[" #P "], %[" #P "]\n\t"                   \
    "vpunpckldq %[" #Y "], %[" #X "], %[" #X "]\n\t"
// Entry c of the pixel pair: the pairs of transposed samples A and B.
#define DRAVEL_STORE_ENTRY(c, A, B)                              \
    "vpunpcklwd %[" #B "], %[" #A "], %[v5]\n\t"                \
    "vmovdqa %[v5], (2*" #c ")*32(%[out])\n\t"                  \
    "vpunpckhwd %[" #B "], %[" #A "], %[v5]\n\t"                \
    "vmovdqa %[v5], (2*" #c "+1)*32(%[out])\n\t"

/// BuildPixelPairs for 256-bit vectors in eight registers, by hand, when
/// the group's rows lie evenly spaced: a pixel pair at a time, its samples
/// s .. s+5 of the sixteen rows transposed (the 8x8 transpose less its two
/// unused outputs, addressed as PairBlocksByHand's rows) and paired in
/// registers, where the compiler spills the transpose. Stops before a pair
/// whose block of eight samples would pass the row's end. Returns the
/// first pixel pair left for the loops after it.
template <class T>
DRAVEL_INLINE int32_t PixelPairsByHand(const int16_t *const *rows, int32_t p0, int32_t p1, int32_t rowSamples,
                                       int16_t *pairs)
{
    typedef typename T::V V;
    if constexpr (sizeof(V) != 32 || T::kRows != 16) {
        return p0;
    } else {
        ptrdiff_t st;
        const ptrdiff_t last = EvenPixelPairs<16>(rows, p0, p1, rowSamples, &st);
        if (last == p0)
            return p0;
        const ptrdiff_t st3 = 3 * st;
        const ptrdiff_t s0 = 6 * static_cast<ptrdiff_t>(p0);
        const int16_t *b0 = rows[0] + s0, *b2 = rows[2] + s0, *b7 = rows[7] + s0;
        int16_t *out = pairs;
        int16_t *const end = pairs + (last - p0) * 3 * 2 * T::kLanes;
        V v0, v1, v2, v3, v4, v5, v6, v7;
        // Volatile: what it writes is memory alone, so the compiler must keep it.
        __asm__ __volatile__("1:\n\t"
                DRAVEL_TRANSPOSE_HALF(0, 8, 1, 9, 2, 10, 3, 11, v0, v1, v2, v3, v4)   /* c0 v3, c1 v2, c2 v0 */
                DRAVEL_TRANSPOSE_HALF(4, 12, 5, 13, 6, 14, 7, 15, v1, v4, v5, v6, v7) /* c4 v6, c5 v5, c6 v1 */
                "vpunpcklqdq %[v6], %[v3], %[v4]\n\t"  /* t0 */
                "vpunpckhqdq %[v6], %[v3], %[v3]\n\t"  /* t1 */
                "vpunpckhqdq %[v5], %[v2], %[v7]\n\t"  /* t3 */
                "vpunpcklqdq %[v5], %[v2], %[v2]\n\t"  /* t2 */
                DRAVEL_STORE_ENTRY(0, v4, v7)
                "vpunpcklqdq %[v1], %[v0], %[v4]\n\t"  /* t4 */
                "vpunpckhqdq %[v1], %[v0], %[v0]\n\t"  /* t5 */
                DRAVEL_STORE_ENTRY(1, v3, v4)
                DRAVEL_STORE_ENTRY(2, v2, v0)
                "add $12, %[b0]\n\t"
                "add $12, %[b2]\n\t"
                "add $12, %[b7]\n\t"
                "add $192, %[out]\n\t"
                "cmp %[end], %[out]\n\t"
                "jne 1b\n\t"
                : [b0] "+r"(b0), [b2] "+r"(b2), [b7] "+r"(b7), [out] "+r"(out), [v0] "=&x"(v0),
                  [v1] "=&x"(v1), [v2] "=&x"(v2), [v3] "=&x"(v3), [v4] "=&x"(v4), [v5] "=&x"(v5),
                  [v6] "=&x"(v6), [v7] "=&x"(v7)
                : [st] "r"(st), [st3] "r"(st3), [end] "m"(end)
                : "cc", "memory");
        DRAVEL_NOTE_HAND_LOOP(kHandPixelPairs);
        return static_cast<int32_t>(last);
    }
}
#undef DRAVEL_STORE_ENTRY
#undef DRAVEL_TRANSPOSE_HALF
#undef DRAVEL_LOAD_ROWS
#undef DRAVEL_STORE_HALF
#undef DRAVEL_STORE_ROWS
#undef DRAVEL_PAIR_HALF
#undef DRAVEL_LOAD_PAIRS
#undef DRAVEL_ROW_0
#undef DRAVEL_ROW_1
#undef DRAVEL_ROW_2
#undef DRAVEL_ROW_3
#undef DRAVEL_ROW_4
#undef DRAVEL_ROW_5
#undef DRAVEL_ROW_6
#undef DRAVEL_ROW_7
#undef DRAVEL_ROW_8
#undef DRAVEL_ROW_9
#undef DRAVEL_ROW_10
#undef DRAVEL_ROW_11
#undef DRAVEL_ROW_12
#undef DRAVEL_ROW_13
#undef DRAVEL_ROW_14
#undef DRAVEL_ROW_15
#undef DRAVEL_ROW_08
#undef DRAVEL_ROW_18
#undef DRAVEL_ROW_28
#undef DRAVEL_ROW_38
#undef DRAVEL_ROW_48
#undef DRAVEL_ROW_58
#undef DRAVEL_ROW_68
#undef DRAVEL_ROW_78
#elif defined(__i386__)
// Rows 0-7 of an evenly spaced group from rows 0 and 5 and the strides st
// and st3, as the 256-bit version's.
#define DRAVEL_ROW8_0 "(%[b0])"
#define DRAVEL_ROW8_1 "(%[b0],%[st],1)"
#define DRAVEL_ROW8_2 "(%[b0],%[st],2)"
#define DRAVEL_ROW8_3 "(%[b0],%[st3],1)"
#define DRAVEL_ROW8_4 "(%[b0],%[st],4)"
#define DRAVEL_ROW8_5 "(%[b5])"
#define DRAVEL_ROW8_6 "(%[b0],%[st3],2)"
#define DRAVEL_ROW8_7 "(%[b5],%[st],2)"
// Row r's samples s .. s+7 into A, s+3 .. s+10 into B; then X = their pairs
// of samples s .. s+3 and A those of s+4 .. s+7.
#define DRAVEL_LOAD_PAIRS8(r, A, B, X)                 \
    "movdqu " DRAVEL_ROW8_##r ", %[" #A "]\n\t"        \
    "movdqu 6" DRAVEL_ROW8_##r ", %[" #B "]\n\t"       \
    "movdqa %[" #A "], %[" #X "]\n\t"                  \
    "punpcklwd %[" #B "], %[" #X "]\n\t"               \
    "punpckhwd %[" #B "], %[" #A "]\n\t"
// Dst = the 32- or 64-bit interleave UNPACK of (Src, With), Src kept.
#define DRAVEL_UNPACK_COPY(UNPACK, Src, With, Dst) \
    "movdqa %[" #Src "], %[" #Dst "]\n\t"          \
    UNPACK " %[" #With "], %[" #Dst "]\n\t"
#define DRAVEL_UNPACK_INTO(UNPACK, With, Src) UNPACK " %[" #With "], %[" #Src "]\n\t"
#define DRAVEL_PAIR_HALF8(g, r0, r1, r2, r3)                                               \
    DRAVEL_LOAD_PAIRS8(r0, v0, v1, v2) /* X0 v2, Y0 v0 */                                  \
    DRAVEL_LOAD_PAIRS8(r1, v1, v3, v4) /* X1 v4, Y1 v1 */                                  \
    DRAVEL_UNPACK_COPY("punpckldq", v2, v4, v3) /* T0 */                                    \
    DRAVEL_UNPACK_INTO("punpckhdq", v4, v2)     /* T2 */                                    \
    DRAVEL_UNPACK_COPY("punpckldq", v0, v1, v4) /* U0 */                                    \
    DRAVEL_UNPACK_INTO("punpckhdq", v1, v0)     /* U2 */                                    \
    "movdqa %[v4], %[park0]\n\t"                                                           \
    "movdqa %[v0], %[park1]\n\t"                                                           \
    DRAVEL_LOAD_PAIRS8(r2, v0, v1, v4) /* X2 v4, Y2 v0 */                                  \
    DRAVEL_LOAD_PAIRS8(r3, v1, v5, v6) /* X3 v6, Y3 v1 */                                  \
    DRAVEL_UNPACK_COPY("punpckldq", v4, v6, v5) /* T1 */                                    \
    DRAVEL_UNPACK_INTO("punpckhdq", v6, v4)     /* T3 */                                    \
    DRAVEL_UNPACK_COPY("punpcklqdq", v3, v5, v6)                                           \
    "movdqa %[v6], (" #g "+0)*16(%[out])\n\t"                                              \
    DRAVEL_UNPACK_INTO("punpckhqdq", v5, v3)                                               \
    "movdqa %[v3], (" #g "+2)*16(%[out])\n\t"                                              \
    DRAVEL_UNPACK_COPY("punpcklqdq", v2, v4, v6)                                           \
    "movdqa %[v6], (" #g "+4)*16(%[out])\n\t"                                              \
    DRAVEL_UNPACK_INTO("punpckhqdq", v4, v2)                                               \
    "movdqa %[v2], (" #g "+6)*16(%[out])\n\t"                                              \
    DRAVEL_UNPACK_COPY("punpckldq", v0, v1, v2) /* U1 */                                    \
    DRAVEL_UNPACK_INTO("punpckhdq", v1, v0)     /* U3 */                                    \
    "movdqa %[park0], %[v4]\n\t"                                                           \
    "movdqa %[park1], %[v5]\n\t"                                                           \
    DRAVEL_UNPACK_COPY("punpcklqdq", v4, v2, v6)                                           \
    "movdqa %[v6], (" #g "+8)*16(%[out])\n\t"                                              \
    DRAVEL_UNPACK_INTO("punpckhqdq", v2, v4)                                               \
    "movdqa %[v4], (" #g "+10)*16(%[out])\n\t"                                             \
    DRAVEL_UNPACK_COPY("punpcklqdq", v5, v0, v6)                                           \
    "movdqa %[v6], (" #g "+12)*16(%[out])\n\t"                                             \
    DRAVEL_UNPACK_INTO("punpckhqdq", v0, v5)                                               \
    "movdqa %[v5], (" #g "+14)*16(%[out])\n\t"

/// The 128-bit PairBlocksByHand: eight rows from two row pointers and two
/// strides, each half of a block's two transposes in seven registers (DLL
/// horizontal stage J1-J4 SSE2 0.82-0.94x).
template <class T>
DRAVEL_INLINE int32_t PairBlocksByHand(const int16_t *const *rows, int32_t s0, int32_t s1,
                                       int32_t rowSamples, int16_t *pairs)
{
    typedef typename T::V V;
    if constexpr (sizeof(V) != 16 || T::kRows != 8) {
        return s0;
    } else {
        ptrdiff_t st;
        const int32_t blocks = EvenPairBlocks<8>(rows, s0, s1, rowSamples, &st);
        if (blocks == 0)
            return s0;
        const ptrdiff_t st3 = 3 * st;
        const int16_t *b0 = rows[0] + s0, *b5 = rows[5] + s0;
        const int16_t *const end = b0 + 8 * static_cast<ptrdiff_t>(blocks);
        int16_t *out = pairs;
        alignas(16) V park[2];
        V v0, v1, v2, v3, v4, v5, v6;
        // Volatile: what it writes is memory alone, so the compiler must keep it.
        __asm__ __volatile__("1:\n\t" DRAVEL_PAIR_HALF8(0, 0, 1, 2, 3) DRAVEL_PAIR_HALF8(1, 4, 5, 6, 7)
                "add $16, %[b0]\n\t"
                "add $16, %[b5]\n\t"
                "add $256, %[out]\n\t"
                "cmp %[end], %[b0]\n\t"
                "jne 1b\n\t"
                : [b0] "+r"(b0), [b5] "+r"(b5), [out] "+r"(out), [v0] "=&x"(v0), [v1] "=&x"(v1),
                  [v2] "=&x"(v2), [v3] "=&x"(v3), [v4] "=&x"(v4), [v5] "=&x"(v5), [v6] "=&x"(v6),
                  [park0] "=m"(park[0]), [park1] "=m"(park[1])
                : [st] "r"(st), [st3] "r"(st3), [end] "m"(end)
                : "cc", "memory");
        DRAVEL_NOTE_HAND_LOOP(kHandSamplePairs);
        return s0 + 8 * blocks;
    }
}
// Half of StoreChunk's transpose, as the 256-bit DRAVEL_STORE_HALF: row
// vectors r0 .. r0+3 of the block from the words UNPACK takes of the
// filtered vectors at f (16 bytes apart), each stored to its row.
#define DRAVEL_STORE_HALF8(UNPACK, r0, r1, r2, r3)    \
    "movdqa (%[f]), %[v0]\n\t"                        \
    UNPACK " 16(%[f]), %[v0]\n\t"                     \
    "movdqa 32(%[f]), %[v1]\n\t"                      \
    UNPACK " 48(%[f]), %[v1]\n\t"                     \
    "movdqa 64(%[f]), %[v2]\n\t"                      \
    UNPACK " 80(%[f]), %[v2]\n\t"                     \
    "movdqa 96(%[f]), %[v3]\n\t"                      \
    UNPACK " 112(%[f]), %[v3]\n\t"                    \
    DRAVEL_UNPACK_COPY("punpckldq", v0, v1, v4)       \
    DRAVEL_UNPACK_INTO("punpckhdq", v1, v0)           \
    DRAVEL_UNPACK_COPY("punpckldq", v2, v3, v1)       \
    DRAVEL_UNPACK_INTO("punpckhdq", v3, v2)           \
    DRAVEL_UNPACK_COPY("punpcklqdq", v4, v1, v3)      \
    "movdqu %[v3], " DRAVEL_ROW8_##r0 "\n\t"          \
    DRAVEL_UNPACK_INTO("punpckhqdq", v1, v4)          \
    "movdqu %[v4], " DRAVEL_ROW8_##r1 "\n\t"          \
    DRAVEL_UNPACK_COPY("punpcklqdq", v0, v2, v3)      \
    "movdqu %[v3], " DRAVEL_ROW8_##r2 "\n\t"          \
    DRAVEL_UNPACK_INTO("punpckhqdq", v2, v0)          \
    "movdqu %[v0], " DRAVEL_ROW8_##r3 "\n\t"

/// The 128-bit StoreBlocksByHand: eight rows addressed as the pairs' (DLL
/// horizontal stage J1-J4 SSE2 0.95-0.98x).
template <class T>
DRAVEL_INLINE int32_t StoreBlocksByHand(const int16_t *filtered, int32_t samples, int16_t *const *rows,
                                        ptrdiff_t at)
{
    typedef typename T::V V;
    ptrdiff_t step;
    if constexpr (sizeof(V) != 16 || T::kRows != 8) {
        return 0;
    } else {
        const int32_t blocks = samples / 8;
        if (blocks <= 0 || !EvenlySpaced<8>(rows, &step))
            return 0;
        const ptrdiff_t st = step * static_cast<ptrdiff_t>(sizeof(int16_t)), st3 = 3 * st;
        int16_t *b0 = rows[0] + at, *b5 = rows[5] + at;
        const int16_t *f = filtered;
        const int16_t *const end = filtered + static_cast<ptrdiff_t>(blocks) * 8 * T::kLanes;
        V v0, v1, v2, v3, v4;
        __asm__ __volatile__("1:\n\t" DRAVEL_STORE_HALF8("punpcklwd", 0, 1, 2, 3)
                             DRAVEL_STORE_HALF8("punpckhwd", 4, 5, 6, 7)
                "add $16, %[b0]\n\t"
                "add $16, %[b5]\n\t"
                "add $128, %[f]\n\t"
                "cmp %[end], %[f]\n\t"
                "jne 1b\n\t"
                : [b0] "+r"(b0), [b5] "+r"(b5), [f] "+r"(f), [v0] "=&x"(v0), [v1] "=&x"(v1),
                  [v2] "=&x"(v2), [v3] "=&x"(v3), [v4] "=&x"(v4)
                : [st] "r"(st), [st3] "r"(st3), [end] "m"(end)
                : "cc", "memory");
        DRAVEL_NOTE_HAND_LOOP(kHandStores);
        return 8 * blocks;
    }
}
// Row r's samples s .. s+5 paired as the entries want them: its words
// s .. s+7 unpacked with themselves three samples on, so that dword c holds
// (sample s+c, sample s+c+3) for c = 0, 1, 2 (dword 3 is not used). Only
// samples s .. s+7 are read, as the lane code's.
#define DRAVEL_PIXEL_ROW8(r, X)                 \
    "movdqu " DRAVEL_ROW8_##r ", %[" #X "]\n\t" \
    "movdqa %[" #X "], %[t]\n\t"                \
    "psrldq $6, %[t]\n\t"                       \
    "punpcklwd %[t], %[" #X "]\n\t"
// Half g of a pixel pair (rows 4g .. 4g+3): the four rows' paired dwords
// transposed, less the unused fourth output, into vector g of entries 0-2.
#define DRAVEL_PIXEL_HALF8(g, r0, r1, r2, r3)                       \
    DRAVEL_PIXEL_ROW8(r0, x0) DRAVEL_PIXEL_ROW8(r1, x1)             \
    DRAVEL_PIXEL_ROW8(r2, x2) DRAVEL_PIXEL_ROW8(r3, x3)             \
    DRAVEL_UNPACK_COPY("punpckldq", x0, x1, t) /* c0 c1 of rows 0, 1 */ \
    DRAVEL_UNPACK_INTO("punpckhdq", x1, x0)    /* c2 of rows 0, 1 */    \
    DRAVEL_UNPACK_COPY("punpckldq", x2, x3, x1) /* c0 c1 of rows 2, 3 */ \
    DRAVEL_UNPACK_INTO("punpckhdq", x3, x2)    /* c2 of rows 2, 3 */    \
    DRAVEL_UNPACK_COPY("punpcklqdq", t, x1, x3)                     \
    "movdqa %[x3], (" #g "+0)*16(%[out])\n\t"                       \
    DRAVEL_UNPACK_INTO("punpckhqdq", x1, t)                         \
    "movdqa %[t], (" #g "+2)*16(%[out])\n\t"                        \
    DRAVEL_UNPACK_INTO("punpcklqdq", x2, x0)                        \
    "movdqa %[x0], (" #g "+4)*16(%[out])\n\t"

/// The 128-bit PixelPairsByHand: a pixel pair at a time, each row's six
/// samples paired in its register and the rows' pairs transposed four at a
/// time, in five registers, where the lane code's three 8x8 transposes a
/// block spill in eight (horizontal stage J1, J4 SSE2 about 0.89x).
/// Addressed as PairBlocksByHand's rows, bounded as the 256-bit version.
template <class T>
DRAVEL_INLINE int32_t PixelPairsByHand(const int16_t *const *rows, int32_t p0, int32_t p1, int32_t rowSamples,
                                       int16_t *pairs)
{
    typedef typename T::V V;
    if constexpr (sizeof(V) != 16 || T::kRows != 8) {
        return p0;
    } else {
        ptrdiff_t st;
        const ptrdiff_t last = EvenPixelPairs<8>(rows, p0, p1, rowSamples, &st);
        if (last == p0)
            return p0;
        const ptrdiff_t st3 = 3 * st;
        const ptrdiff_t s0 = 6 * static_cast<ptrdiff_t>(p0);
        const int16_t *b0 = rows[0] + s0, *b5 = rows[5] + s0;
        int16_t *out = pairs;
        int16_t *const end = pairs + (last - p0) * 3 * 2 * T::kLanes;
        V x0, x1, x2, x3, t;
        // Volatile: what it writes is memory alone, so the compiler must keep it.
        __asm__ __volatile__("1:\n\t" DRAVEL_PIXEL_HALF8(0, 0, 1, 2, 3) DRAVEL_PIXEL_HALF8(1, 4, 5, 6, 7)
                "add $12, %[b0]\n\t"
                "add $12, %[b5]\n\t"
                "add $96, %[out]\n\t"
                "cmp %[end], %[out]\n\t"
                "jne 1b\n\t"
                : [b0] "+r"(b0), [b5] "+r"(b5), [out] "+r"(out), [x0] "=&x"(x0), [x1] "=&x"(x1),
                  [x2] "=&x"(x2), [x3] "=&x"(x3), [t] "=&x"(t)
                : [st] "r"(st), [st3] "r"(st3), [end] "m"(end)
                : "cc", "memory");
        DRAVEL_NOTE_HAND_LOOP(kHandPixelPairs);
        return static_cast<int32_t>(last);
    }
}
#undef DRAVEL_PIXEL_HALF8
#undef DRAVEL_PIXEL_ROW8
#undef DRAVEL_STORE_HALF8
#undef DRAVEL_PAIR_HALF8
#undef DRAVEL_UNPACK_INTO
#undef DRAVEL_UNPACK_COPY
#undef DRAVEL_LOAD_PAIRS8
#undef DRAVEL_ROW8_0
#undef DRAVEL_ROW8_1
#undef DRAVEL_ROW8_2
#undef DRAVEL_ROW8_3
#undef DRAVEL_ROW8_4
#undef DRAVEL_ROW8_5
#undef DRAVEL_ROW8_6
#undef DRAVEL_ROW8_7

#endif

#if defined(__i386__)
#if defined(__AVX__)
#define DRAVEL_PAIR_STEP(k) \
    "vpmaddwd " #k "*32(%[e]), %[w], %[t]\n\t" \
    "vpaddd %[t], %[a" #k "], %[a" #k "]\n\t"
#define DRAVEL_PAIR_STEP_HIGH(k) \
    "vpmaddwd " #k "*32(%[e]), %[w], %[t]\n\t" \
    "vpslld $16, %[t], %[t]\n\t" \
    "vpaddd %[t], %[a" #k "], %[a" #k "]\n\t"
#define DRAVEL_PAIR_WEIGHT "vpbroadcastd (%[q]), %[w]\n\t"
#else
#define DRAVEL_PAIR_STEP(k) \
    "movdqa %[w], %[t]\n\t" \
    "pmaddwd " #k "*16(%[e]), %[t]\n\t" \
    "paddd %[t], %[a" #k "]\n\t"
#define DRAVEL_PAIR_STEP_HIGH(k) \
    "movdqa %[w], %[t]\n\t" \
    "pmaddwd " #k "*16(%[e]), %[t]\n\t" \
    "pslld $16, %[t]\n\t" \
    "paddd %[t], %[a" #k "]\n\t"
#define DRAVEL_PAIR_WEIGHT "movd (%[q]), %[w]\n\tpshufd $0, %[w], %[w]\n\t"
#endif

#if defined(__AVX__)
#define DRAVEL_SUMS_START                     \
    "vmovdqu %[half], %[a0]\n\t"              \
    "vmovdqa %[a0], %[a1]\n\t"                \
    "vmovdqa %[a0], %[a2]\n\t"                \
    "vmovdqa %[a0], %[a3]\n\t"                \
    "vmovdqa %[a0], %[a4]\n\t"                \
    "vmovdqa %[a0], %[a5]\n\t"
#define DRAVEL_SUMS_STORE(c, lo, hi)                       \
    "vpsrad $16, %[" #lo "], %[" #lo "]\n\t"               \
    "vpsrad $16, %[" #hi "], %[" #hi "]\n\t"               \
    "vpackssdw %[" #hi "], %[" #lo "], %[" #lo "]\n\t"     \
    "vmovdqa %[" #lo "], " #c "*32(%[out])\n\t"
#else
#define DRAVEL_SUMS_START                     \
    "movdqu %[half], %[a0]\n\t"               \
    "movdqa %[a0], %[a1]\n\t"                 \
    "movdqa %[a0], %[a2]\n\t"                 \
    "movdqa %[a0], %[a3]\n\t"                 \
    "movdqa %[a0], %[a4]\n\t"                 \
    "movdqa %[a0], %[a5]\n\t"
#define DRAVEL_SUMS_STORE(c, lo, hi)          \
    "psrad $16, %[" #lo "]\n\t"               \
    "psrad $16, %[" #hi "]\n\t"               \
    "packssdw %[" #hi "], %[" #lo "]\n\t"     \
    "movdqa %[" #lo "], " #c "*16(%[out])\n\t"
#endif
// One pair of the pixel into its six sums: the weight broadcast from the
// pair word at q, the entry's six vectors at e.
#define DRAVEL_PAIR(STEP) \
    DRAVEL_PAIR_WEIGHT STEP(0) STEP(1) STEP(2) STEP(3) STEP(4) STEP(5)

/// FilterChunk for eight vector registers (32-bit x86), all by hand: the
/// six sums, the broadcast weight and one product fill the eight vector
/// registers exactly, which the compiler would not manage without
/// spilling; the pixel's own work (finding its entries and pair words from
/// its HalfWeightRow, starting and storing its sums) runs in six general registers
/// too, where the compiler reloaded its pointers from the stack for every
/// pixel (DLL horizontal stage J1-J4 AVX2 0.89-0.96x, SSE2 0.94-1.00x).
/// Steps as FilterChunk's.
template <class T, bool kPixels>
void FilterChunkByHand(const HalfWeightTable &table, int32_t j0, int32_t j1, int32_t x0, const int16_t *pairs,
                       int16_t *filtered)
{
    typedef typename T::V V;
    constexpr int L = T::kLanes;
    constexpr ptrdiff_t kPixelBytes = 3 * 2 * L * static_cast<ptrdiff_t>(sizeof(int16_t));
    constexpr int kPixelShift = L == 16 ? 6 : 5;  // kPixelBytes / 3 == 1 << kPixelShift
    static_assert(kPixelBytes == 3 << kPixelShift, "a pixel's entries must be three powers of two");
    static_assert(offsetof(HalfWeightRow, first) == 0 && offsetof(HalfWeightRow, taps) == 4 && offsetof(HalfWeightRow, hiBegin) == 8 &&
                      offsetof(HalfWeightRow, hiEnd) == 12 && offsetof(HalfWeightRow, offset) == 16 && sizeof(HalfWeightRow) == 20,
                  "the loop below reads HalfWeightRow's fields at these offsets");
    if (j1 <= j0)
        return;
    const HalfWeightRow *row = table.rows + j0;
    const HalfWeightRow *const rowEnd = table.rows + j1;
    // Pixel x's entries (or, where kPixels, pixel pair x / 2's) start at
    // entries + (x >> ps) * kPixelBytes (addresses only: x0 is the chunk's
    // first pixel, so none of them lies before pairs).
    constexpr int kPs = kPixels ? 1 : 0;
    const uintptr_t entries = reinterpret_cast<uintptr_t>(pairs) - static_cast<uintptr_t>(x0 >> kPs) * kPixelBytes;
    const int16_t *const lo = table.lo, *const hi = table.hi;
    const V half = T::Half();
    int16_t *out = filtered;
    const int16_t *e, *q, *qend;
    int32_t offset;
    V a0, a1, a2, a3, a4, a5, w, t;
    __asm__ __volatile__(
        "1:\n\t"
        // The low halves: pairs 0 .. (taps + 1) / 2 of the row.
        "mov 16(%[row]), %[offset]\n\t"
        "mov (%[row]), %[e]\n\t"
        "sar %[ps], %[e]\n\t"
        "lea (%[e],%[e],2), %[e]\n\t"
        "shl %[lg], %[e]\n\t"
        "add %[entries], %[e]\n\t"
        "mov %[lo], %[q]\n\t"
        "lea (%[q],%[offset],2), %[q]\n\t"
        "mov 4(%[row]), %[qend]\n\t"
        "add $1, %[qend]\n\t"
        "sar $1, %[qend]\n\t"
        "lea (%[q],%[qend],4), %[qend]\n\t"
        DRAVEL_SUMS_START
        "cmp %[q], %[qend]\n\t"
        "je 3f\n\t"
        "2:\n\t" DRAVEL_PAIR(DRAVEL_PAIR_STEP)
        "add $4, %[q]\n\t"
        "add %[pb], %[e]\n\t"
        "cmp %[qend], %[q]\n\t"
        "jne 2b\n\t"
        // The high halves, pairs hiBegin / 2 .. (hiEnd + 1) / 2: their
        // products count 65536 times.
        "3:\n\t"
        "mov 12(%[row]), %[qend]\n\t"
        "add $1, %[qend]\n\t"
        "sar $1, %[qend]\n\t"
        "mov 8(%[row]), %[q]\n\t"
        "sar $1, %[q]\n\t"
        "cmp %[q], %[qend]\n\t"
        "jle 5f\n\t"
        "mov (%[row]), %[e]\n\t"
        "sar %[ps], %[e]\n\t"
        "lea (%[e],%[q],%c[qs]), %[e]\n\t"
        "lea (%[e],%[e],2), %[e]\n\t"
        "shl %[lg], %[e]\n\t"
        "add %[entries], %[e]\n\t"
        "lea (%[offset],%[q],2), %[q]\n\t"
        "lea (%[offset],%[qend],2), %[qend]\n\t"
        "add %[q], %[q]\n\t"
        "add %[hi], %[q]\n\t"
        "add %[qend], %[qend]\n\t"
        "add %[hi], %[qend]\n\t"
        "4:\n\t" DRAVEL_PAIR(DRAVEL_PAIR_STEP_HIGH)
        "add $4, %[q]\n\t"
        "add %[pb], %[e]\n\t"
        "cmp %[qend], %[q]\n\t"
        "jne 4b\n\t"
        "5:\n\t"
        DRAVEL_SUMS_STORE(0, a0, a1) DRAVEL_SUMS_STORE(1, a2, a3) DRAVEL_SUMS_STORE(2, a4, a5)
        "add %[pixel], %[out]\n\t"
        "add $20, %[row]\n\t"
        "cmp %[rowEnd], %[row]\n\t"
        "jne 1b\n\t"
        : [row] "+r"(row), [out] "+r"(out), [e] "=&r"(e), [q] "=&r"(q), [qend] "=&r"(qend),
          [offset] "=&r"(offset), [a0] "=&x"(a0), [a1] "=&x"(a1), [a2] "=&x"(a2), [a3] "=&x"(a3),
          [a4] "=&x"(a4), [a5] "=&x"(a5), [w] "=&x"(w), [t] "=&x"(t)
        : [rowEnd] "m"(rowEnd), [entries] "m"(entries), [lo] "m"(lo), [hi] "m"(hi), [half] "m"(half),
          [lg] "i"(kPixelShift), [pb] "i"((2 >> kPs) * kPixelBytes), [ps] "i"(kPs), [qs] "i"(2 >> kPs), [pixel] "i"(3 * static_cast<ptrdiff_t>(sizeof(V)))
        : "cc", "memory");
}
#undef DRAVEL_PAIR
#undef DRAVEL_SUMS_START
#undef DRAVEL_SUMS_STORE
#undef DRAVEL_PAIR_STEP
#undef DRAVEL_PAIR_STEP_HIGH
#undef DRAVEL_PAIR_WEIGHT
#endif

}  // namespace
