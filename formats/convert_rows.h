// The conversion's per-row loops (formats/convert.cpp walks the frame and picks
// the rows). One source, formats/convert_rows_impl.h, built once for the
// target's baseline and once more for AVX2; both give the same bits, which
// SampleToComponent and ComponentToSample define sample by sample.
#pragma once

#include <cstdint>

#include "host/stand_in_host.h"

namespace formats {

/// Chroma siting along the row, for 4:2:0 and 4:2:2.
enum class RowSiting : int32_t {
    kBetween,  // chroma sample i at luma x = 2i + 0.5
    kOnEven,   // at x = 2i
};

struct ConvertRowKernels {
    /// n samples of `bitDepth` to components (SampleToComponent each).
    void (*toComponents)(const uint16_t *samples, int16_t *components, int32_t n, int bitDepth);
    /// n components to samples (ComponentToSample each).
    void (*toSamples)(const int16_t *components, uint16_t *samples, int32_t n, int bitDepth);
    void (*interleave)(const int16_t *c0, const int16_t *c1, const int16_t *c2, host::Pixel *out, int32_t n);
    /// The same, storing past the caches where the build can: for pixels
    /// that would not stay in a cache shared with other frame threads until
    /// the filter reads them.
    void (*interleaveStream)(const int16_t *c0, const int16_t *c1, const int16_t *c2, host::Pixel *out,
                             int32_t n);
    void (*deinterleave)(const host::Pixel *in, int16_t *c0, int16_t *c1, int16_t *c2, int32_t n);
    /// Chroma up, down the column: sum = weightA * component(a) +
    /// (4 - weightA) * component(b), weightA 2, 3 or 4 (then b is unread).
    void (*upColumn)(const uint16_t *a, const uint16_t *b, int32_t weightA, int32_t *sum, int32_t n,
                     int bitDepth);
    /// Chroma up, along the row: `chromaCount` sums in quarters to `width`
    /// components, linear between the two nearest, edges repeated, rounded
    /// from sixteenths to nearest with ties up.
    void (*upRow)(const int32_t *sums, int32_t chromaCount, RowSiting siting, int16_t *out, int32_t width);
    /// Chroma down, down the column: 4 * a, 2 * (a + b) or a + 2 * b + c,
    /// by `taps` 1, 2 or 3 (unused rows unread).
    void (*downColumn)(const int16_t *a, const int16_t *b, const int16_t *c, int taps, int32_t *sum,
                       int32_t n);
    /// Chroma down, along the row: `width` sums in quarters to `chromaCount`
    /// components by the triangle filter, edges repeated, rounded as upRow.
    void (*downRow)(const int32_t *sums, int32_t width, RowSiting siting, int16_t *out, int32_t chromaCount);
    /// toComponents, toSamples and upColumn at 8 bits with the stream's
    /// bytes for samples, read and written where the stream holds them.
    void (*bytesToComponents)(const uint8_t *samples, int16_t *components, int32_t n);
    void (*toBytes)(const int16_t *components, uint8_t *samples, int32_t n);
    void (*upColumnBytes)(const uint8_t *a, const uint8_t *b, int32_t weightA, int32_t *sum, int32_t n);
    /// Chroma up at 12 bits and fewer (kNarrowDepth), in 16-bit lanes:
    /// upColumn's sums as w = weightA * a + (4 - weightA) * b of the samples
    /// clamped to the depth (sum = 2^(14 - bitDepth) * w - 32768), and upRow
    /// from those; the same components.
    void (*upColumnNarrow)(const uint16_t *a, const uint16_t *b, int32_t weightA, uint16_t *w, int32_t n,
                           int bitDepth);
    void (*upColumnNarrowBytes)(const uint8_t *a, const uint8_t *b, int32_t weightA, uint16_t *w, int32_t n);
    void (*upRowNarrow)(const uint16_t *w, int32_t chromaCount, RowSiting siting, int16_t *out, int32_t width,
                        int bitDepth);
    /// interleave and interleaveStream with component 0 from 8-bit samples
    /// (bytesToComponents of `luma`), and deinterleave with component 0 to
    /// them (toBytes): one pass where two would go over the row.
    void (*interleaveBytes)(const uint8_t *luma, const int16_t *c1, const int16_t *c2, host::Pixel *out,
                            int32_t n);
    void (*interleaveBytesStream)(const uint8_t *luma, const int16_t *c1, const int16_t *c2, host::Pixel *out,
                                  int32_t n);
    void (*deinterleaveBytes)(const host::Pixel *in, uint8_t *luma, int16_t *c1, int16_t *c2, int32_t n);
    /// Chroma down to 8-bit samples where both axes put each sample between
    /// two pixels (downColumn of 2 taps, downRow kBetween, toBytes): the
    /// rounded mean of the 2x2 components of rows a and b, in one pass.
    void (*downBoxBytes)(const int16_t *a, const int16_t *b, uint8_t *out, int32_t width, int32_t chromaCount);
};

/// Calls of a hand-written vector loop that ran its vector body, not only
/// the C tail it ends with: the tail gives the same bits, so only this
/// tells a test that the vector code was what it checked. A test aid:
/// counted in the tests' build of the loops alone, nothing in what ships.
#if defined(DRAVEL_TEST_HOOKS)
void CountConvertVectorRun();
uint32_t ConvertVectorRuns();
#define DRAVEL_COUNT_CONVERT_VECTOR_RUN() CountConvertVectorRun()
#else
#define DRAVEL_COUNT_CONVERT_VECTOR_RUN() ((void)0)
#endif

/// The deepest samples the narrow chroma loops take.
constexpr int kNarrowDepth = 12;

/// The loops built for the target's baseline (SSE2 on x86), and for AVX2.
ConvertRowKernels ConvertRows_Baseline();
#if defined(__i386__) || defined(__x86_64__)
ConvertRowKernels ConvertRows_AVX2();
#endif

/// The fastest loops whose instruction sets are all in `cpuMask`
/// (resample/cpu_levels.h).
void InitConvertRows(ConvertRowKernels *k, uint32_t cpuMask);

/// The loops for this CPU, capped by DRAVEL_CPU as the filter's kernels
/// are; chosen on the first call.
ConvertRowKernels ActiveConvertRows();

}  // namespace formats
