// Both passes of a frame on one thread, in bands of source rows: after each
// band of the horizontal pass, the vertical pass takes the output rows whose
// taps that band completed, while the band's intermediate rows are still in
// the core's cache. Every row of each pass is computed alone, so the order
// changes no bit; the temporary buffer holds the whole intermediate image at
// the end, as with the passes one after the other.
#pragma once

#include <cstdint>

#include "resample/range_pass.h"
#include "resample/resample_axis.h"

/// Which way the bands go. Output row y overwrites source row y in the edit
/// buffer, so it is written only once the horizontal pass has read that row
/// and written every intermediate row its taps read: from the top, output
/// rows wait for the source rows below them (shrinking frames suit it); from
/// the bottom, for those above (growing frames, whose output rows run ahead
/// of their taps). Either order is exact on any frame; the wrong one only
/// keeps rows waiting, at worst until the horizontal pass is done.
enum class BandOrder { kChosen, kTopDown, kBottomUp };

/// The horizontal kernels transpose rows in groups of up to 16: bands of
/// whole groups leave only the pass's last group partial.
constexpr int32_t kBandRowMultiple = 16;

/// Intermediate rows a band holds: as many as fit `budgetBytes` at the
/// intermediate's width, a multiple of the horizontal kernels' row groups.
int32_t BandRows(const ResampleAxis &horizontal, int32_t budgetBytes);

/// The order whose output rows wait the fewest intermediate rows, in all,
/// after their taps were written, for bands of `bandRows`.
BandOrder ChooseBandOrder(const ResampleAxis &horizontal, const ResampleAxis &vertical, int32_t bandRows);

/// Whether bands pay for a frame with this vertical plan: only where the
/// vertical pass shrinks. Where it grows, each intermediate row serves
/// several output rows in a row, read from the cache already, and bands
/// measured no faster than the passes one after the other.
bool BandsPay(const ResampleAxis &vertical);

/// Whether output rows [y0, y1) may all be written once rows [done0, done1)
/// of the horizontal pass (of `sourceRows`) are: each row's own source row
/// read, where it has one, and every intermediate row it reads written.
bool RowsReady(const ResampleAxis &vertical, int32_t y0, int32_t y1, int32_t sourceRows, int32_t done0,
               int32_t done1);

/// A caller's work on rows [begin, end) of a pass, on the thread that
/// computes them; null `work`: none.
struct RowWork {
    void (*work)(void *context, int32_t begin, int32_t end);
    void *context;
};

/// One band of each pass, a pass's set-up built once for all its bands.
struct BandedPass {
    const RangePass *pass;
    const ResampleAxis *plan;
    const void *setup;
    RowWork before{};       ///< right before the pass computes the rows
    RowWork after{};        ///< right after, while they are in the cache
    int32_t pieceRows = 0;  ///< above 0: rows a piece at the most, each with its own before and after
};

/// Rows [begin, end) of `pass`, from `src` into `dst`, in its pieces, each
/// with the pass's row work around it.
void RunPieces(const BandedPass &pass, const int16_t *src, int16_t *dst, int32_t begin, int32_t end);

/// The horizontal pass from `edit` into `temp` and the vertical pass back,
/// both plans' tables built; returns the bands the horizontal pass ran.
int32_t RunBands(const BandedPass &rows, const BandedPass &columns, int16_t *edit, int16_t *temp,
                 int32_t bandRows, BandOrder order);
