// A frame's split and join with its rows cut over the slice threads
// (resample/slices.h). Each slice converts whole rows on its own, so the
// bits are those of the frame-wide SplitRgba and JoinRgba on any count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frei0r/rgba_pixels.h"
#include "frei0r/rgba_slice_runs.h"

namespace dravel_frei0r {

/// SplitRgba of `width` x `height` pixels on `threads` threads at the most.
/// When some slice holds a pixel below 255 the alpha is complete: slices
/// that were opaque get OpaqueAlpha once all have been split.
bool SplitRgbaRows(const RgbaPixelKernels &k, const uint8_t *rgba, int32_t width, int32_t height, int16_t *colour,
                   int16_t *alpha, int32_t threads);

/// JoinRgba of `width` x `height` pixels on `threads` threads at the most.
void JoinRgbaRows(const RgbaPixelKernels &k, const int16_t *colour, const int16_t *alpha, int32_t width,
                  int32_t height, uint8_t *rgba, int32_t threads);

}  // namespace dravel_frei0r
