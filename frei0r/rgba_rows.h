// A frame's split and join cut by the passes' own rows (the row work of
// resample/frame.h): each range of source rows split right before the
// horizontal pass reads it and each range of output rows joined right after
// the vertical pass wrote it, on the same thread, so that the planes go
// between them through the cache. The bits are those of SplitRgba and
// JoinRgba over the whole frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "frei0r/rgba_pixels.h"
#include "frei0r/rgba_slice_runs.h"
#include "resample/frame.h"

namespace dravel_frei0r {

/// The join there is an opaque frame's only: a frame with any alpha below
/// 255 still has its alpha plane to scale, then FinishSplit and
/// JoinRgbaRows with that plane. Until a translucent row has been split,
/// output rows are joined as opaque ones, which a translucent frame's own
/// join then overwrites. Where `out` is the source itself the join waits
/// for the whole frame instead (slices cut for `threads`), so that a frame
/// whose alpha then cannot be scaled still has its source to go through as
/// it came. `rowOpaque` holds `height` bytes: each split row's opacity.
class RowConversion {
public:
    RowConversion(const RgbaPixelKernels &k, const uint8_t *rgba, int32_t width, int32_t height, int16_t *colour,
                  int16_t *alpha, uint8_t *rowOpaque, uint8_t *out, int32_t threads);
    RowConversion(const RowConversion &) = delete;
    RowConversion &operator=(const RowConversion &) = delete;

    FrameSideWork SideWork();
    /// Once the split has run: whether every pixel was opaque.
    bool Opaque() const;
    /// The alpha of the opaque rows of a frame that is not opaque.
    void FinishSplit(int32_t threads);

private:
    static void SplitRows(void *context, int32_t begin, int32_t end);
    static void JoinRows(void *context, int32_t begin, int32_t end);
    static void JoinIfOpaque(void *context, int32_t i);
    static void FillRows(void *context, int32_t i);

    const RgbaPixelKernels &k_;
    const uint8_t *rgba_;
    int16_t *colour_, *alpha_;
    uint8_t *rowOpaque_;
    size_t width_;
    int32_t height_;
    JoinRun join_;  ///< the whole frame's join, in place
    RowCut fill_;
    std::atomic<bool> translucent_{false};
};

}  // namespace dravel_frei0r
