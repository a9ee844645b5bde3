// Whether the vertical pass stores its rows past the caches. A frame that
// grows is not cut into bands: its vertical pass writes the whole output,
// larger than the intermediate it reads, and nothing reads those rows again
// before they have left the caches, unless the caller reads each piece as
// soon as it is written (then they stay). Stored past them, the rows cost
// no read of their lines first (the frame of J3, 640x480 to 1080p: natively
// 0.86-0.96x, the DLL 0.6-0.8x, in runs on a busy machine).
#pragma once

#include <cstdint>

#include "resample/resample_axis.h"

/// Output bytes from which a growing vertical pass streams its rows.
constexpr int64_t kStreamedOutputBytes = int64_t{4} << 20;

// Internal linkage, as the per-ISA files built with their own flags include this.
static inline bool StreamsColumns(const ResampleAxis &plan)
{
    const int64_t rows = plan.rowCount > 0 ? plan.rowCount : 0;
    const int64_t columns = plan.columnCount > 0 ? plan.columnCount : 0;
    return plan.scale > 1.0 && !plan.cachedOutput && rows * columns * 6 >= kStreamedOutputBytes;
}
