#include "frei0r/rgba_pixels.h"

namespace dravel_frei0r {

int16_t ChannelToComponent(uint8_t channel)
{
    return static_cast<int16_t>((int32_t(channel) << 6) - 8192);
}

uint8_t ComponentToChannel(int16_t component)
{
    // Half a step up, then down by the shift: to nearest, halves up.
    const int32_t t = int32_t(component) + 8192 + 32;
    if (t < 0)
        return 0;
    const int32_t s = t >> 6;
    return static_cast<uint8_t>(s > 255 ? 255 : s);
}

bool SplitRgba(const uint8_t *rgba, size_t count, int16_t *colour, int16_t *alpha)
{
    bool opaque = true;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = rgba + 4 * i;
        colour[3 * i] = ChannelToComponent(p[0]);
        colour[3 * i + 1] = ChannelToComponent(p[1]);
        colour[3 * i + 2] = ChannelToComponent(p[2]);
        alpha[3 * i] = ChannelToComponent(p[3]);
        alpha[3 * i + 1] = 0;
        alpha[3 * i + 2] = 0;
        opaque = opaque && p[3] == 255;
    }
    return opaque;
}

void JoinRgba(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t *p = rgba + 4 * i;
        p[0] = ComponentToChannel(colour[3 * i]);
        p[1] = ComponentToChannel(colour[3 * i + 1]);
        p[2] = ComponentToChannel(colour[3 * i + 2]);
        p[3] = alpha != nullptr ? ComponentToChannel(alpha[3 * i]) : 255;
    }
}

}  // namespace dravel_frei0r
