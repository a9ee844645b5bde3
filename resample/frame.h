// One frame cropped and scaled in two passes: horizontally from the edit
// buffer into the temporary buffer, vertically back. Plain sizes, margins and
// pixel pointers; the caller owns the plans and the buffers.
#pragma once

#include <cstdint>

#include "resample/bands.h"
#include "resample/dispatch.h"
#include "resample/resample_axis.h"
#include "resample/slices.h"

/// The clip of one frame: how far each edge lies inside the source, in
/// pixels, fractional. Any value, not finite ones included.
struct ClipMargins {
    double top;
    double bottom;
    double left;
    double right;
};

/// One frame's job. Pixels are three interleaved int16 components; pixel
/// (r, c) of a buffer starts at component 3 * (r * rowStride + c). Both
/// buffers must hold max(sourceHeight, outputHeight) rows of rowStride
/// pixels, rowStride at least max(sourceWidth, outputWidth): the caller
/// keeps the output within its buffers.
struct FrameJob {
    int16_t *edit;         ///< the source on entry, the result on return
    int16_t *temp;         ///< scratch: the intermediate image on return
    int32_t rowStride;     ///< pixels from one row to the next, both buffers
    int32_t sourceWidth;
    int32_t sourceHeight;
    int32_t outputWidth;   ///< 0 or more
    int32_t outputHeight;  ///< 0 or more
    ClipMargins clip;
};

/// The two plans of a frame. Their tables exist only while a pass or a
/// frame runs.
struct FramePlans {
    ResampleAxis horizontal;  ///< every source row, to outputWidth columns
    ResampleAxis vertical;    ///< outputHeight rows of outputWidth columns
};

/// Sets the scalar fields of both plans for `job`.
void PlanFrame(FramePlans &plans, const FrameJob &job);

/// Each pass creates its plan's tables, builds them, runs `kernel` and
/// releases them. False, with nothing written, when the tables cannot be had.
bool ResampleRows(ResampleAxis &plan, ResamplePassFn kernel, const int16_t *src, int16_t *dst);
bool ResampleColumns(ResampleAxis &plan, ResamplePassFn kernel, const int16_t *src, int16_t *dst);

/// PlanFrame, then both passes: the result, outputWidth x outputHeight, in
/// job.edit, the intermediate image in job.temp. False, with both buffers
/// as they came, when memory for the tables cannot be had. On
/// ResampleThreads() threads when DRAVEL_THREADS gave the count; by
/// default on as many of them as the last frame's work makes worth their
/// start (one for the first frame; the bits are the same on any count).
/// On one thread, in bands (ResampleFrameInBands) where BandsPay, and for
/// any frame with row work (below), so that its rows meet the passes' rows
/// in the cache.
bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job);

/// A front end's own work on a frame, in slices, that goes with the frame's
/// threads, so that one start of them serves it all: `before` beside the
/// passes' set-up, before either pass reads the edit buffer, and `after`
/// once both passes are done. A count of 0 is no work.
///
/// The row work goes with the passes' rows instead, so that what it writes
/// or reads is still in the cache: `sourceRows` right before the horizontal
/// pass reads those source rows, `outputRows` right after the vertical pass
/// wrote those output rows (then never stored past the cache), each on the
/// thread of that pass's rows. Every source row and every output row is
/// given once; output row y only once source row y has been, where the
/// source has a row y. Null work: none. Any of the frame's threads may run
/// them at once, on other rows.
struct FrameSideWork {
    SlicePhase before;
    SlicePhase after;
    RowWork sourceRows{};
    RowWork outputRows{};
};

/// ResampleFrame with `side`'s work. False when memory for the tables
/// cannot be had: then neither `after` nor any row work has run, and
/// `before` may have.
bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, const FrameSideWork &side);

/// The same on `threads` threads at the most, and on one as the default
/// takes one.
bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, const FrameSideWork &side,
                   int32_t threads);

/// The same on `threads` threads at the most: the tables and set-ups of
/// both passes built side by side, then the horizontal pass in bands of
/// whole rows and the vertical pass in chunks of output rows, each chunk
/// once the bands it reads and overwrites are done
/// (resample/band_threads.h); every row is computed alone, so the result
/// is that of one thread, bit for bit. On one thread, or for a frame too
/// small to cut, the passes one after the other.
bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job, int32_t threads);

/// The same on the calling thread, the passes interleaved in bands of
/// `bandRows` source rows (0: as many as keep a band's intermediate in the
/// cache) in `order` (resample/bands.h): the bits of the passes one after
/// the other, in both buffers.
bool ResampleFrameInBands(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job,
                          BandOrder order = BandOrder::kChosen, int32_t bandRows = 0);
