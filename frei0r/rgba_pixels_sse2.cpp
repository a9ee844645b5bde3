// The RGBA loops on SSE2: no byte shuffle, so pixels are regrouped by
// shifts of whole registers and of their 64-bit halves, and by masks.
#if defined(__i386__) || defined(__x86_64__)

#include "frei0r/rgba_pixels_x86.h"

namespace dravel_frei0r {
namespace {

// Both 64-bit halves set to hi:lo.
inline __m128i Halves64(uint32_t hi, uint32_t lo)
{
    return _mm_set_epi32(static_cast<int>(hi), static_cast<int>(lo), static_cast<int>(hi), static_cast<int>(lo));
}

// Two pixels' words R G B A R G B A to R G B R G B 0 0.
inline __m128i DropAlphaWords(__m128i w)
{
    const __m128i first = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    const __m128i second = _mm_setr_epi16(0, 0, 0, -1, -1, -1, 0, 0);
    return _mm_or_si128(_mm_and_si128(w, first), _mm_and_si128(_mm_srli_si128(w, 2), second));
}

bool SplitColour_SSE2(const uint8_t *rgba, size_t count, int16_t *colour)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i alphas = _mm_set1_epi8(-1);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i x0 = Load(rgba + 4 * i), x1 = Load(rgba + 4 * i + 16);
        alphas = _mm_and_si128(alphas, _mm_and_si128(x0, x1));
        const __m128i p01 = DropAlphaWords(_mm_unpacklo_epi8(x0, zero));
        const __m128i p23 = DropAlphaWords(_mm_unpackhi_epi8(x0, zero));
        const __m128i p45 = DropAlphaWords(_mm_unpacklo_epi8(x1, zero));
        const __m128i p67 = DropAlphaWords(_mm_unpackhi_epi8(x1, zero));
        // Six words of each pair, 24 in a row.
        Store(colour + 3 * i, Components(_mm_or_si128(p01, _mm_slli_si128(p23, 12))));
        Store(colour + 3 * i + 8, Components(_mm_or_si128(_mm_srli_si128(p23, 4), _mm_slli_si128(p45, 8))));
        Store(colour + 3 * i + 16, Components(_mm_or_si128(_mm_srli_si128(p45, 8), _mm_slli_si128(p67, 4))));
    }
    return SplitColourEnd(i, alphas, rgba, count, colour);
}

void SplitAlpha_SSE2(const uint8_t *rgba, size_t count, int16_t *alpha)
{
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i x0 = Load(rgba + 4 * i), x1 = Load(rgba + 4 * i + 16);
        const __m128i a = Components(_mm_packs_epi32(_mm_srli_epi32(x0, 24), _mm_srli_epi32(x1, 24)));
        // Each pixel's word first of its three: words 0, 3, 6 / 9, 12, 15 / 18, 21.
        __m128i v0 = _mm_insert_epi16(zero, _mm_extract_epi16(a, 0), 0);
        v0 = _mm_insert_epi16(v0, _mm_extract_epi16(a, 1), 3);
        v0 = _mm_insert_epi16(v0, _mm_extract_epi16(a, 2), 6);
        __m128i v1 = _mm_insert_epi16(zero, _mm_extract_epi16(a, 3), 1);
        v1 = _mm_insert_epi16(v1, _mm_extract_epi16(a, 4), 4);
        v1 = _mm_insert_epi16(v1, _mm_extract_epi16(a, 5), 7);
        __m128i v2 = _mm_insert_epi16(zero, _mm_extract_epi16(a, 6), 2);
        v2 = _mm_insert_epi16(v2, _mm_extract_epi16(a, 7), 5);
        Store(alpha + 3 * i, v0);
        Store(alpha + 3 * i + 8, v1);
        Store(alpha + 3 * i + 16, v2);
    }
    if (i > 0)
        DRAVEL_COUNT_RGBA_VECTOR_RUN();
    SplitAlphaLoop(rgba + 4 * i, count - i, alpha + 3 * i);
}

// Four pixels' channel bytes at 0..11 to bytes 0..2, 4..6, 8..10, 12..14;
// the halves take bytes 0..7 and 6..13, two pixels each.
inline __m128i TwoPixelHalves(__m128i g) { return _mm_unpacklo_epi64(g, _mm_srli_si128(g, 6)); }

inline __m128i SpreadColour(__m128i g)
{
    const __m128i h = TwoPixelHalves(g);
    return _mm_or_si128(_mm_and_si128(h, Halves64(0, 0x00FFFFFF)),
                        _mm_and_si128(_mm_slli_epi64(h, 8), Halves64(0x00FFFFFF, 0)));
}

// Four alpha bytes at 0, 3, 6, 9 to bytes 3, 7, 11, 15.
inline __m128i SpreadAlpha(__m128i g)
{
    const __m128i h = TwoPixelHalves(g);
    return _mm_or_si128(_mm_and_si128(_mm_slli_epi64(h, 24), Halves64(0, 0xFF000000)),
                        _mm_and_si128(_mm_slli_epi64(h, 32), Halves64(0xFF000000, 0)));
}

// Eight pixels' 24 components to bytes: the first four's twelve at 0..11
// of `first`, the next four's of `second`.
inline void ChannelBytes(const int16_t *c, __m128i *first, __m128i *second)
{
    const __m128i b01 = _mm_packus_epi16(Channels(Load(c)), Channels(Load(c + 8)));
    const __m128i b2 = _mm_packus_epi16(Channels(Load(c + 16)), _mm_setzero_si128());
    *first = b01;
    *second = _mm_or_si128(_mm_srli_si128(b01, 12), _mm_slli_si128(b2, 4));
}

template <bool kAlpha>
size_t JoinBody(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba)
{
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i g0, g1, a0 = opaque, a1 = opaque;
        ChannelBytes(colour + 3 * i, &g0, &g1);
        if (kAlpha) {
            ChannelBytes(alpha + 3 * i, &a0, &a1);
            a0 = SpreadAlpha(a0);
            a1 = SpreadAlpha(a1);
        }
        Store(rgba + 4 * i, _mm_or_si128(SpreadColour(g0), a0));
        Store(rgba + 4 * i + 16, _mm_or_si128(SpreadColour(g1), a1));
    }
    return i;
}

}  // namespace

RgbaPixelKernels RgbaPixels_SSE2()
{
    return {SplitColour_SSE2, SplitAlpha_SSE2, JoinWith<JoinBody<true>, JoinBody<false>>};
}

}  // namespace dravel_frei0r

#endif
