// The per-pixel loops of frei0r/rgba_pixels.h: the C variant, and the tail
// of every vector loop. Internal linkage, as the per-ISA files include this
// and build it with their own flags.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravel_frei0r {
namespace {

inline int16_t ComponentOfChannel(uint8_t c)
{
    return static_cast<int16_t>((int32_t(c) << 6) - 8192);
}

// Half a step up, then down by the shift: to nearest, halves up.
inline uint8_t ChannelOfComponent(int16_t c)
{
    const int32_t t = int32_t(c) + 8192 + 32;
    if (t < 0)
        return 0;
    const int32_t s = t >> 6;
    return static_cast<uint8_t>(s > 255 ? 255 : s);
}

inline bool SplitColourLoop(const uint8_t *rgba, size_t count, int16_t *colour)
{
    uint8_t alphas = 255;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = rgba + 4 * i;
        colour[3 * i] = ComponentOfChannel(p[0]);
        colour[3 * i + 1] = ComponentOfChannel(p[1]);
        colour[3 * i + 2] = ComponentOfChannel(p[2]);
        alphas &= p[3];
    }
    return alphas == 255;
}

inline void SplitAlphaLoop(const uint8_t *rgba, size_t count, int16_t *alpha)
{
    for (size_t i = 0; i < count; ++i) {
        alpha[3 * i] = ComponentOfChannel(rgba[4 * i + 3]);
        alpha[3 * i + 1] = 0;
        alpha[3 * i + 2] = 0;
    }
}

inline void JoinLoop(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t *p = rgba + 4 * i;
        p[0] = ChannelOfComponent(colour[3 * i]);
        p[1] = ChannelOfComponent(colour[3 * i + 1]);
        p[2] = ChannelOfComponent(colour[3 * i + 2]);
        p[3] = alpha != nullptr ? ChannelOfComponent(alpha[3 * i]) : 255;
    }
}

}  // namespace
}  // namespace dravel_frei0r
