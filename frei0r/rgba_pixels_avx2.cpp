// The RGBA loops on AVX2, sixteen pixels a round: byte shuffles regroup
// the channels within 16-byte registers, 256-bit words do the arithmetic.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "frei0r/rgba_pixels_x86.h"

namespace dravel_frei0r {
namespace {

inline __m256i Load256(const void *p) { return _mm256_loadu_si256(static_cast<const __m256i *>(p)); }
inline void Store256(void *p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }

// A byte shuffle taking, for each byte j of a result, byte from(j) of a
// run of registers when it lies in register `reg`, zero otherwise (and
// when from(j) is negative).
template <typename From>
inline __m128i Pick(int reg, From from)
{
    alignas(16) char bytes[16];
    for (int j = 0; j < 16; ++j) {
        const int at = from(j);
        bytes[j] = at >= 0 && at / 16 == reg ? static_cast<char>(at % 16) : static_cast<char>(0x80);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
}

inline __m256i Components256(__m256i w)
{
    return _mm256_sub_epi16(_mm256_slli_epi16(w, 6), _mm256_set1_epi16(8192));
}

// As the SSE2 loops: saturating the add changes only what packs to 255.
inline __m256i Channels256(__m256i c)
{
    return _mm256_srai_epi16(_mm256_adds_epi16(c, _mm256_set1_epi16(8192 + 32)), 6);
}

bool SplitColour_AVX2(const uint8_t *rgba, size_t count, int16_t *colour)
{
    // Colour byte j of 48 (pixel j / 3, channel j % 3) from input byte
    // 4 * (j / 3) + j % 3 of 64; result o of three from input registers o, o + 1.
    __m128i pick[3][2];
    for (int o = 0; o < 3; ++o)
        for (int r = 0; r < 2; ++r)
            pick[o][r] = Pick(o + r, [o](int j) { return 4 * ((16 * o + j) / 3) + (16 * o + j) % 3; });
    __m128i alphas = _mm_set1_epi8(-1);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const uint8_t *p = rgba + 4 * i;
        const __m128i x[4] = {Load(p), Load(p + 16), Load(p + 32), Load(p + 48)};
        alphas = _mm_and_si128(alphas, _mm_and_si128(_mm_and_si128(x[0], x[1]), _mm_and_si128(x[2], x[3])));
        for (int o = 0; o < 3; ++o) {
            const __m128i bytes =
                _mm_or_si128(_mm_shuffle_epi8(x[o], pick[o][0]), _mm_shuffle_epi8(x[o + 1], pick[o][1]));
            Store256(colour + 3 * i + 16 * o, Components256(_mm256_cvtepu8_epi16(bytes)));
        }
    }
    return SplitColourEnd(i, alphas, rgba, count, colour);
}

void SplitAlpha_AVX2(const uint8_t *rgba, size_t count, int16_t *alpha)
{
    // Eight alpha words to the 24 words of their pixels: word w is alpha
    // w / 3 where w % 3 is 0, else zero.
    __m128i spread[3];
    for (int o = 0; o < 3; ++o)
        spread[o] = Pick(0, [o](int j) {
            const int w = 8 * o + j / 2;
            return w % 3 == 0 ? 2 * (w / 3) + j % 2 : -1;
        });
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i x0 = Load(rgba + 4 * i), x1 = Load(rgba + 4 * i + 16);
        const __m128i a = Components(_mm_packs_epi32(_mm_srli_epi32(x0, 24), _mm_srli_epi32(x1, 24)));
        for (int o = 0; o < 3; ++o)
            Store(alpha + 3 * i + 8 * o, _mm_shuffle_epi8(a, spread[o]));
    }
    if (i > 0)
        DRAVEL_COUNT_RGBA_VECTOR_RUN();
    SplitAlphaLoop(rgba + 4 * i, count - i, alpha + 3 * i);
}

// Sixteen pixels' 48 components to bytes, in order across three registers.
inline void ChannelBytes(const int16_t *c, __m128i bytes[3])
{
    const __m256i v0 = Channels256(Load256(c)), v1 = Channels256(Load256(c + 16)), v2 = Channels256(Load256(c + 32));
    // The pack works within each half: put the quarters back in order.
    const __m256i b01 = _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8);
    const __m256i b2 = _mm256_permute4x64_epi64(_mm256_packus_epi16(v2, v2), 0xD8);
    bytes[0] = _mm256_castsi256_si128(b01);
    bytes[1] = _mm256_extracti128_si256(b01, 1);
    bytes[2] = _mm256_castsi256_si128(b2);
}

template <bool kAlpha>
size_t JoinBody(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba)
{
    // Output byte j of pixel group o (pixel 4 * o + j / 4, channel j % 4)
    // from channel byte 3 * pixel + channel, alpha from the alpha bytes at
    // 3 * pixel; result o from channel registers (12 * o) / 16 and the next.
    __m128i colourPick[4][2], alphaPick[4][2];
    for (int o = 0; o < 4; ++o) {
        const int first = (12 * o) / 16;
        for (int r = 0; r < 2; ++r) {
            colourPick[o][r] = Pick(first + r, [o](int j) { return j % 4 == 3 ? -1 : 3 * (4 * o + j / 4) + j % 4; });
            alphaPick[o][r] = Pick(first + r, [o](int j) { return j % 4 == 3 ? 3 * (4 * o + j / 4) : -1; });
        }
    }
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i c[3], a[3];
        ChannelBytes(colour + 3 * i, c);
        if (kAlpha)
            ChannelBytes(alpha + 3 * i, a);
        for (int o = 0; o < 4; ++o) {
            const int first = (12 * o) / 16;
            __m128i v = _mm_shuffle_epi8(c[first], colourPick[o][0]);
            if (first + 1 < 3)
                v = _mm_or_si128(v, _mm_shuffle_epi8(c[first + 1], colourPick[o][1]));
            if (kAlpha) {
                v = _mm_or_si128(v, _mm_shuffle_epi8(a[first], alphaPick[o][0]));
                if (first + 1 < 3)
                    v = _mm_or_si128(v, _mm_shuffle_epi8(a[first + 1], alphaPick[o][1]));
            } else {
                v = _mm_or_si128(v, opaque);
            }
            Store(rgba + 4 * i + 16 * o, v);
        }
    }
    return i;
}

}  // namespace

RgbaPixelKernels RgbaPixels_AVX2()
{
    return {SplitColour_AVX2, SplitAlpha_AVX2, JoinWith<JoinBody<true>, JoinBody<false>>};
}

}  // namespace dravel_frei0r

#endif
