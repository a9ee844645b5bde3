/*
 * Chooses the pixel loops for a CPU mask and runs them over stretches of pixels. A split goes
 * chunk by chunk and puts off writing alpha until a chunk turns out not to be opaque, then fills
 * in what it skipped. A join passes straight to the chosen loop. The caller holds the record of
 * loops and hands it to both.
 */
#include "frei0r/rgba_pixels.h"

#include <atomic>
#include <cstring>

#include "frei0r/rgba_pixels_loops.h"
#include "resample/dispatch.h"

namespace dravel_frei0r {

namespace {

#if defined(DRAVEL_TEST_HOOKS)
constinit std::atomic<uint32_t> gVectorRuns{0};
#endif

bool SplitColour_C(const uint8_t *rgba, size_t count, int16_t *colour)
{
    return SplitColourLoop(rgba, count, colour);
}

void SplitAlpha_C(const uint8_t *rgba, size_t count, int16_t *alpha)
{
    SplitAlphaLoop(rgba, count, alpha);
}

void Join_C(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba)
{
    JoinLoop(colour, alpha, count, rgba);
}

// Pixels split at a time: the chunk is still in the cache when its alpha
// turns out to be needed.
constexpr size_t kChunk = 4096;

}  // namespace

int16_t ChannelToComponent(uint8_t channel)
{
    return ComponentOfChannel(channel);
}

uint8_t ComponentToChannel(int16_t component)
{
    return ChannelOfComponent(component);
}

// Eight pixels written, then copied on in doubling blocks.
void OpaqueAlpha(int16_t *alpha, size_t count)
{
    // For 20 pixels the loop writes 8, then copies add 8 and 4. A copy is never longer than what
    // is already done, so source and destination cannot overlap as memcpy requires.
    size_t done = count < 8 ? count : 8;
    for (size_t i = 0; i < done; ++i) {
        alpha[3 * i] = ComponentOfChannel(255);
        alpha[3 * i + 1] = 0;
        alpha[3 * i + 2] = 0;
    }
    while (done < count) {
        const size_t n = done < count - done ? done : count - done;
        std::memcpy(alpha + 3 * done, alpha, 3 * n * sizeof(int16_t));
        done += n;
    }
}

RgbaPixelKernels RgbaPixels_C()
{
    return {SplitColour_C, SplitAlpha_C, Join_C};
}

void InitRgbaPixels(RgbaPixelKernels *k, uint32_t cpuMask)
{
    *k = RgbaPixels_C();
#if defined(__i386__) || defined(__x86_64__)
    // The levels are tried in order, so a mask with AVX2 but without SSE2 stays on the C loops.
    if (!(cpuMask & kCpuSse2))
        return;
    *k = RgbaPixels_SSE2();
    if (!(cpuMask & kCpuAvx2))
        return;
    *k = RgbaPixels_AVX2();
#else
    (void)cpuMask;
#endif
}

#if defined(DRAVEL_TEST_HOOKS)
void CountRgbaVectorRun() { gVectorRuns.fetch_add(1, std::memory_order_relaxed); }

uint32_t RgbaVectorRuns() { return gVectorRuns.load(std::memory_order_relaxed); }
#endif

bool SplitRgba(const RgbaPixelKernels &k, const uint8_t *rgba, size_t count, int16_t *colour, int16_t *alpha)
{
    bool opaque = true;
    for (size_t at = 0; at < count; at += kChunk) {
        const size_t n = count - at < kChunk ? count - at : kChunk;
        const bool chunkOpaque = k.splitColour(rgba + 4 * at, n, colour + 3 * at);
        // With 10000 pixels and the first translucent one at 5000, the chunk at 4096 finds it:
        // pixels 0 to 4095 get opaque alpha here, once.
        if (opaque && !chunkOpaque) {
            OpaqueAlpha(alpha, at);  // the opaque chunks before this one
            opaque = false;
        }
        // From then on opaque chunks are split too, so the alpha plane has no gaps.
        if (!opaque)
            k.splitAlpha(rgba + 4 * at, n, alpha + 3 * at);
    }
    return opaque;
}

void JoinRgba(const RgbaPixelKernels &k, const int16_t *colour, const int16_t *alpha, size_t count,
              uint8_t *rgba)
{
    k.join(colour, alpha, count, rgba);
}

}  // namespace dravel_frei0r
