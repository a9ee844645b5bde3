// A frame's split and join with its rows cut over the slice threads
// (resample/slices.h). Each slice converts whole rows on its own, so the
// bits are those of the frame-wide SplitRgba and JoinRgba on any count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frei0r/rgba_pixels.h"
#include "frei0r/rgba_slice_runs.h"
#include "resample/frame.h"

namespace dravel_frei0r {

/// SplitRgba of `width` x `height` pixels on `threads` threads at the most.
/// When some slice holds a pixel below 255 the alpha is complete: slices
/// that were opaque get OpaqueAlpha once all have been split.
bool SplitRgbaRows(const RgbaPixelKernels &k, const uint8_t *rgba, int32_t width, int32_t height, int16_t *colour,
                   int16_t *alpha, int32_t threads);

/// JoinRgba of `width` x `height` pixels on `threads` threads at the most.
void JoinRgbaRows(const RgbaPixelKernels &k, const int16_t *colour, const int16_t *alpha, int32_t width,
                  int32_t height, uint8_t *rgba, int32_t threads);

/// A frame's split before its passes and its join after them, as the side
/// work of the frame's own threads (resample/frame.h), cut for `threads` at
/// the most: one start of the threads for the whole frame, the bits of
/// SplitRgbaRows and JoinRgbaRows. The join there is an opaque frame's
/// only: a frame with any alpha below 255 still has its alpha plane to
/// scale, then FinishSplit and JoinRgbaRows with that plane.
class FrameConversion {
public:
    FrameConversion(const RgbaPixelKernels &k, const uint8_t *rgba, int32_t width, int32_t height, int16_t *colour,
                    int16_t *alpha, uint8_t *out, int32_t threads);
    FrameConversion(const FrameConversion &) = delete;
    FrameConversion &operator=(const FrameConversion &) = delete;

    FrameSideWork SideWork();
    /// Once the split has run: whether every pixel was opaque.
    bool Opaque() const;
    /// The alpha of the opaque slices of a frame that is not opaque.
    void FinishSplit(int32_t threads);

private:
    static void JoinIfOpaque(void *context, int32_t i);

    SplitRun split_;
    JoinRun join_;
};

}  // namespace dravel_frei0r
