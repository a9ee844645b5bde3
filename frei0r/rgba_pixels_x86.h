// What the x86 builds of the RGBA loops share: 16-byte loads and stores,
// the channel arithmetic, the alpha check and the frame of a join. Internal
// linkage, as each per-ISA file builds this with its own flags.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "frei0r/rgba_pixels.h"
#include "frei0r/rgba_pixels_loops.h"

namespace dravel_frei0r {
namespace {

inline __m128i Load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }

inline void Store(void *p, __m128i v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }

// (s << 6) - 8192 in each word.
inline __m128i Components(__m128i w) { return _mm_sub_epi16(_mm_slli_epi16(w, 6), _mm_set1_epi16(8192)); }

// c + 8192 + 32 shifted down by 6: saturating the add only touches sums
// that would come to 511 or more, which the pack clamps to 255 all the
// same, as it clamps the negative ones to 0.
inline __m128i Channels(__m128i c) { return _mm_srai_epi16(_mm_adds_epi16(c, _mm_set1_epi16(8192 + 32)), 6); }

// The AND of whole pixels: bytes 3, 7, 11 and 15 hold the alphas.
inline bool AlphasAll255(__m128i anded)
{
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(anded, _mm_set1_epi8(-1))) & 0x8888) == 0x8888;
}

typedef size_t (*JoinBodyFn)(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba);

// A join: the vector body with or without alpha, counted, then the C tail
// from the pixel where it stopped.
template <JoinBodyFn kWithAlpha, JoinBodyFn kOpaque>
void JoinWith(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba)
{
    const size_t i = alpha != nullptr ? kWithAlpha(colour, alpha, count, rgba) : kOpaque(colour, alpha, count, rgba);
    if (i > 0)
        DRAVEL_COUNT_RGBA_VECTOR_RUN();
    JoinLoop(colour + 3 * i, alpha != nullptr ? alpha + 3 * i : nullptr, count - i, rgba + 4 * i);
}

// A colour split's result: the vector body's alphas and the C tail's.
inline bool SplitColourEnd(size_t done, __m128i alphas, const uint8_t *rgba, size_t count, int16_t *colour)
{
    if (done > 0)
        DRAVEL_COUNT_RGBA_VECTOR_RUN();
    const bool tailOpaque = SplitColourLoop(rgba + 4 * done, count - done, colour + 3 * done);
    return AlphasAll255(alphas) && tailOpaque;
}

}  // namespace
}  // namespace dravel_frei0r
