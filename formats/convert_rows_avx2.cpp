// The conversion's row loops built for AVX2 (its byte shuffles interleave
// the pixels' components); called only where the CPU and the OS have it.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "formats/convert_rows_impl.h"

namespace formats {
namespace {

// Sixteen pixels at a time, eight in each half of a register. Each
// component's eight words are shuffled once so that every word stands where
// one of the three vectors of pixels (48 bytes) wants it; two blends then
// make each vector. Pixel words 0, 3, 6 / 1, 4, 7 / 2, 5 of a vector are:
//   vector 0: a0 a1 a2 / b0 b1 b2 / c0 c1
//   vector 1: c2 c3 c4 / a3 a4 a5 / b3 b4
//   vector 2: b5 b6 b7 / c5 c6 c7 / a6 a7
// so a is shuffled to a0 a3 a6 a1 a4 a7 a2 a5, b to b5 b0 b3 b6 b1 b4 b7 b2
// and c to c2 c5 c0 c3 c6 c1 c4 c7.
inline __m256i Words(int w0, int w1, int w2, int w3, int w4, int w5, int w6, int w7)
{
    const int w[8] = {w0, w1, w2, w3, w4, w5, w6, w7};
    char b[16];
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = static_cast<char>(2 * w[i]);
        b[2 * i + 1] = static_cast<char>(2 * w[i] + 1);
    }
    const __m128i lane = _mm_setr_epi8(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                                       b[12], b[13], b[14], b[15]);
    return _mm256_broadcastsi128_si256(lane);
}

// Blend masks: bit i takes word i from the second operand.
constexpr int kAt147 = 0x92, kAt25 = 0x24;

template <bool kStream>
inline void Store(__m128i *to, __m128i v)
{
    if (kStream)
        _mm_stream_si128(to, v);
    else
        _mm_storeu_si128(to, v);
}

// Sixteen of component 0 from where the row holds them: its components, or
// 8-bit samples, which become (s << 6) - 8192 as BytesToComponents has it.
inline __m256i FirstComponents(const int16_t *c0)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c0));
}

inline __m256i FirstComponents(const uint8_t *luma)
{
    const __m256i words = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(luma)));
    return _mm256_sub_epi16(_mm256_slli_epi16(words, 6), _mm256_set1_epi16(8192));
}

inline void InterleaveTail(const int16_t *c0, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n)
{
    Interleave(c0, c1, c2, out, n);
}

inline void InterleaveTail(const uint8_t *luma, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n)
{
    InterleaveBytes(luma, c1, c2, out, n);
}

template <bool kStream, typename First>
void InterleaveBody(const First *c0, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n)
{
    const __m256i shuffleA = Words(0, 3, 6, 1, 4, 7, 2, 5);
    const __m256i shuffleB = Words(5, 0, 3, 6, 1, 4, 7, 2);
    const __m256i shuffleC = Words(2, 5, 0, 3, 6, 1, 4, 7);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i a = _mm256_shuffle_epi8(FirstComponents(c0 + i), shuffleA);
        const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(c1 + i)), shuffleB);
        const __m256i c = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(c2 + i)), shuffleC);
        const __m256i v0 = _mm256_blend_epi16(_mm256_blend_epi16(a, b, kAt147), c, kAt25);
        const __m256i v1 = _mm256_blend_epi16(_mm256_blend_epi16(c, a, kAt147), b, kAt25);
        const __m256i v2 = _mm256_blend_epi16(_mm256_blend_epi16(b, c, kAt147), a, kAt25);
        // The low halves are pixels i..i + 7, the high ones i + 8..i + 15.
        __m128i *to = reinterpret_cast<__m128i *>(out + i);
        Store<kStream>(to, _mm256_castsi256_si128(v0));
        Store<kStream>(to + 1, _mm256_castsi256_si128(v1));
        Store<kStream>(to + 2, _mm256_castsi256_si128(v2));
        Store<kStream>(to + 3, _mm256_extracti128_si256(v0, 1));
        Store<kStream>(to + 4, _mm256_extracti128_si256(v1, 1));
        Store<kStream>(to + 5, _mm256_extracti128_si256(v2, 1));
    }
    if (i > 0)
        DRAVEL_COUNT_CONVERT_VECTOR_RUN();
    InterleaveTail(c0 + i, c1 + i, c2 + i, out + i, n - i);
}

void InterleaveAvx2(const int16_t *c0, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n)
{
    InterleaveBody<false>(c0, c1, c2, out, n);
}

// Stores that pass the caches by, where a row starts on 16 bytes (16
// pixels are 96); fenced, so that the filter reads them whatever thread it
// runs on.
template <typename First>
void InterleaveStreamOf(const First *c0, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n)
{
    if ((reinterpret_cast<uintptr_t>(out) & 15) != 0) {
        InterleaveBody<false>(c0, c1, c2, out, n);
        return;
    }
    InterleaveBody<true>(c0, c1, c2, out, n);
    _mm_sfence();
}

void InterleaveStreamAvx2(const int16_t *c0, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n)
{
    InterleaveStreamOf(c0, c1, c2, out, n);
}

void InterleaveBytesAvx2(const uint8_t *luma, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n)
{
    InterleaveBody<false>(luma, c1, c2, out, n);
}

void InterleaveBytesStreamAvx2(const uint8_t *luma, const int16_t *c1, const int16_t *c2, host::Pixel *out,
                               int32_t n)
{
    InterleaveStreamOf(luma, c1, c2, out, n);
}

inline __m256i Halves(const __m128i *low, const __m128i *high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(low)), _mm_loadu_si128(high), 1);
}

// Sixteen of component 0 stored where the row wants them: as components,
// or as 8-bit samples, rounded and clamped as ToBytes has it.
inline void StoreFirst(int16_t *c0, __m256i a)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(c0), a);
}

inline void StoreFirst(uint8_t *luma, __m256i a)
{
    const __m256i held = _mm256_min_epi16(_mm256_max_epi16(a, _mm256_set1_epi16(-8192 - 32)),
                                          _mm256_set1_epi16(8191 - 32));
    // 0..16383 after the offset: the shift leaves 0..255, which the pack keeps.
    const __m256i bytes = _mm256_srli_epi16(_mm256_add_epi16(held, _mm256_set1_epi16(8192 + 32)), 6);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(luma),
                     _mm_packus_epi16(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
}

inline void DeinterleaveTail(const host::Pixel *in, int16_t *c0, int16_t *c1, int16_t *c2, int32_t n)
{
    Deinterleave(in, c0, c1, c2, n);
}

inline void DeinterleaveTail(const host::Pixel *in, uint8_t *luma, int16_t *c1, int16_t *c2, int32_t n)
{
    DeinterleaveBytes(in, luma, c1, c2, n);
}

// The same backwards: the blends gather each component's shuffled words,
// the inverse shuffles put them in order.
template <typename First>
void DeinterleaveBody(const host::Pixel *in, First *c0, int16_t *c1, int16_t *c2, int32_t n)
{
    const __m256i unshuffleA = Words(0, 3, 6, 1, 4, 7, 2, 5);
    const __m256i unshuffleB = Words(1, 4, 7, 2, 5, 0, 3, 6);
    const __m256i unshuffleC = Words(2, 5, 0, 3, 6, 1, 4, 7);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i *from = reinterpret_cast<const __m128i *>(in + i);
        const __m256i v0 = Halves(from, from + 3);
        const __m256i v1 = Halves(from + 1, from + 4);
        const __m256i v2 = Halves(from + 2, from + 5);
        // a's words at 0, 3, 6 of v0, 1, 4, 7 of v1, 2, 5 of v2; b's and c's
        // each one place on.
        const __m256i a = _mm256_blend_epi16(_mm256_blend_epi16(v0, v1, kAt147), v2, kAt25);
        const __m256i b = _mm256_blend_epi16(_mm256_blend_epi16(v2, v0, kAt147), v1, kAt25);
        const __m256i c = _mm256_blend_epi16(_mm256_blend_epi16(v1, v2, kAt147), v0, kAt25);
        StoreFirst(c0 + i, _mm256_shuffle_epi8(a, unshuffleA));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c1 + i), _mm256_shuffle_epi8(b, unshuffleB));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c2 + i), _mm256_shuffle_epi8(c, unshuffleC));
    }
    if (i > 0)
        DRAVEL_COUNT_CONVERT_VECTOR_RUN();
    DeinterleaveTail(in + i, c0 + i, c1 + i, c2 + i, n - i);
}

void DeinterleaveAvx2(const host::Pixel *in, int16_t *c0, int16_t *c1, int16_t *c2, int32_t n)
{
    DeinterleaveBody(in, c0, c1, c2, n);
}

void DeinterleaveBytesAvx2(const host::Pixel *in, uint8_t *luma, int16_t *c1, int16_t *c2, int32_t n)
{
    DeinterleaveBody(in, luma, c1, c2, n);
}

// Sixteen samples a step: the multiply-adds by one sum each pair of
// columns into 32 bits, in order; the mean, clamp and offset of ToBytes
// leave 0..255, which the packs keep.
void DownBoxBytesAvx2(const int16_t *a, const int16_t *b, uint8_t *out, int32_t width, int32_t count)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i two = _mm256_set1_epi32(2), lo = _mm256_set1_epi32(-8192 - 32), hi = _mm256_set1_epi32(8191 - 32);
    const __m256i offset = _mm256_set1_epi32(8192 + 32);
    auto bytes = [&](int32_t x) {
        const __m256i rowA = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + x));
        const __m256i rowB = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + x));
        const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(rowA, ones), _mm256_madd_epi16(rowB, ones));
        const __m256i mean = _mm256_srai_epi32(_mm256_add_epi32(sum, two), 2);
        const __m256i held = _mm256_min_epi32(_mm256_max_epi32(mean, lo), hi);
        return _mm256_srli_epi32(_mm256_add_epi32(held, offset), 6);
    };
    // Samples 0..whole - 1 have both their columns in the row.
    const int32_t whole = width / 2;
    int32_t i = 0;
    for (; i + 16 <= whole; i += 16) {
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(bytes(2 * i), bytes(2 * i + 16)), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
    }
    if (i > 0)
        DRAVEL_COUNT_CONVERT_VECTOR_RUN();
    for (; i < count; ++i)
        out[i] = BoxByte(a, b, 2 * i, 2 * i + 1 < width ? 2 * i + 1 : width - 1);
}

}  // namespace

ConvertRowKernels ConvertRows_AVX2()
{
    ConvertRowKernels k = RowKernels();
    k.interleave = InterleaveAvx2;
    k.interleaveStream = InterleaveStreamAvx2;
    k.deinterleave = DeinterleaveAvx2;
    k.interleaveBytes = InterleaveBytesAvx2;
    k.interleaveBytesStream = InterleaveBytesStreamAvx2;
    k.deinterleaveBytes = DeinterleaveBytesAvx2;
    k.downBoxBytes = DownBoxBytesAvx2;
    return k;
}

}  // namespace formats

#endif
