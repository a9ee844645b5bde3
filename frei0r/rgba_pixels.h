// frei0r's RGBA8888 pixels and the filter's components. Each 8-bit channel
// maps as the dravel tool maps an 8-bit sample: s becomes (s << 6) - 8192, a
// centred 14-bit range with headroom for the resampler's overshoot, and
// comes back rounded to nearest and clamped to 0..255, so an unscaled
// channel survives the round trip exactly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravel_frei0r {

int16_t ChannelToComponent(uint8_t channel);
uint8_t ComponentToChannel(int16_t component);

/// Splits `count` RGBA8888 pixels (bytes R, G, B, A in memory) into colour
/// pixels (R, G, B) and alpha pixels (A, 0, 0), three components each. True
/// when every alpha is 255.
bool SplitRgba(const uint8_t *rgba, size_t count, int16_t *colour, int16_t *alpha);

/// Joins them back; a null `alpha` gives alpha 255 throughout.
void JoinRgba(const int16_t *colour, const int16_t *alpha, size_t count, uint8_t *rgba);

}  // namespace dravel_frei0r
