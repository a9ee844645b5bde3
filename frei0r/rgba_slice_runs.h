// The records of a frame's split and join cut over the slice threads: rows
// in slices, and what each phase's slices read and write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frei0r/rgba_pixels.h"
#include "resample/slices.h"

namespace dravel_frei0r {

// Slices per thread, as the passes cut theirs: a thread run late holds up
// the frame by a small slice only.
constexpr int32_t kSlicesPerThread = 4;
constexpr int32_t kMostSlices = kMaxSliceThreads * kSlicesPerThread;

// Rows cut into slices of at least kMinSliceRows rows, one for one thread.
struct RowCut {
    size_t width;
    int32_t height;
    int32_t perSlice;
    int32_t count;

    RowCut(int32_t w, int32_t h, int32_t threads) : width(static_cast<size_t>(w)), height(h)
    {
        int32_t slices = h / kMinSliceRows;
        if (threads > kMaxSliceThreads)
            threads = kMaxSliceThreads;
        if (threads <= 1)
            slices = 1;
        else if (slices > threads * kSlicesPerThread)
            slices = threads * kSlicesPerThread;
        if (slices < 1)
            slices = 1;
        perSlice = h / slices + (h % slices != 0);
        if (perSlice < 1)
            perSlice = 1;
        count = h / perSlice + (h % perSlice != 0);
    }
    /// The first pixel of slice `i` and its pixels.
    size_t First(int32_t i) const { return static_cast<size_t>(i) * static_cast<size_t>(perSlice) * width; }
    size_t Pixels(int32_t i) const
    {
        const int32_t left = height - i * perSlice;
        return static_cast<size_t>(left < perSlice ? left : perSlice) * width;
    }
};

struct SplitRun {
    const RgbaPixelKernels *k;
    const uint8_t *rgba;
    int16_t *colour, *alpha;
    RowCut cut;
    bool opaque[kMostSlices];  ///< per slice, written in the first phase
};

struct JoinRun {
    const RgbaPixelKernels *k;
    const int16_t *colour, *alpha;
    uint8_t *rgba;
    RowCut cut;
};

/// The join of slice `i` of a JoinRun.
void JoinRunSlice(void *context, int32_t i);

}  // namespace dravel_frei0r
