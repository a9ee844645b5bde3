// frei0r's RGBA8888 pixels and the filter's components. Each 8-bit channel
// maps as the dravel tool maps an 8-bit sample: s becomes (s << 6) - 8192, a
// centred 14-bit range with headroom for the resampler's overshoot, and
// comes back rounded to nearest and clamped to 0..255, so an unscaled
// channel survives the round trip exactly.
//
// The frame-wide loops come as one record of pointers per instruction set
// (rgba_pixels_sse2.cpp, rgba_pixels_avx2.cpp beside the C loops here), all
// giving the bits of the two per-channel functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravel_frei0r {

int16_t ChannelToComponent(uint8_t channel);
uint8_t ComponentToChannel(int16_t component);

struct RgbaPixelKernels {
    /// `count` RGBA8888 pixels (bytes R, G, B, A in memory) to colour pixels
    /// (R, G, B), three components each. True when every alpha is 255.
    bool (*splitColour)(const uint8_t *rgba, size_t count, int16_t *colour);
    /// Their alpha to alpha pixels (A, 0, 0).
    void (*splitAlpha)(const uint8_t *rgba, size_t count, int16_t *alpha);
    /// Colour and alpha pixels back to RGBA8888; a null `alpha` gives 255.
    void (*join)(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba);
};

RgbaPixelKernels RgbaPixels_C();
#if defined(__i386__) || defined(__x86_64__)
RgbaPixelKernels RgbaPixels_SSE2();
RgbaPixelKernels RgbaPixels_AVX2();
#endif

/// The fastest loops whose instruction sets are all in `cpuMask`
/// (resample/cpu_levels.h).
void InitRgbaPixels(RgbaPixelKernels *k, uint32_t cpuMask);

/// Calls of a vector loop that ran its vector body, not only the C tail
/// every one ends with: the tail gives the same bits, so only this tells a
/// test that the vector code was what it checked.
/// A test aid: counted in the tests' build alone, nothing in what ships.
#if defined(DRAVEL_TEST_HOOKS)
void CountRgbaVectorRun();
uint32_t RgbaVectorRuns();
#define DRAVEL_COUNT_RGBA_VECTOR_RUN() CountRgbaVectorRun()
#else
#define DRAVEL_COUNT_RGBA_VECTOR_RUN() ((void)0)
#endif

/// Splits `count` pixels into colour and, unless every alpha is 255, alpha
/// pixels. True when every alpha is 255; `alpha` is then left as it was,
/// as an opaque frame needs no alpha plane.
bool SplitRgba(const RgbaPixelKernels &k, const uint8_t *rgba, size_t count, int16_t *colour, int16_t *alpha);

/// The alpha pixels of `count` pixels of alpha 255: for the parts of a
/// frame split apart that were opaque when another part was not.
void OpaqueAlpha(int16_t *alpha, size_t count);

/// Joins them back; a null `alpha` gives alpha 255 throughout.
void JoinRgba(const RgbaPixelKernels &k, const int16_t *colour, const int16_t *alpha, size_t count,
              uint8_t *rgba);

}  // namespace dravel_frei0r
