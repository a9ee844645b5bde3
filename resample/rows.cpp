/*
 * Resamples along rows: each output pixel is a weighted sum of source pixels from its own row,
 * picked by the plan's tables. Rows don't depend on each other, so the full pass and the range
 * entry share one loop over [begin, end).
 */
#include <cstddef>

#include "resample/passes.h"

void ResampleRowsRange_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst, int32_t begin, int32_t end)
{
    // In int16 elements, three per pixel; widened first so that r * stride cannot overflow 32
    // bits.
    const ptrdiff_t stride = static_cast<ptrdiff_t>(plan.rowStride) * 3;
    const int32_t taps = plan.tapCount;
    for (int32_t r = begin; r < end; ++r) {
        const int16_t *in = src + r * stride;
        int16_t *out = dst + r * stride;
        for (int32_t j = 0; j < plan.columnCount; ++j) {
            // Column j uses table row j for every image row: with 6 taps, column 2 reads entries
            // 12 to 17.
            const int32_t *weights = plan.weights + static_cast<ptrdiff_t>(j) * taps;
            const int32_t *indices = plan.indices + static_cast<ptrdiff_t>(j) * taps;
            PixelSums sums;
            for (int32_t k = 0; k < taps; ++k) {
                // Indices ascend; from the first past the row's end on, every
                // tap weighs 0 and its pixel may lie beyond the buffer.
                if (indices[k] >= plan.sourceExtent)
                    break;
                sums.AddTap(weights[k], in + static_cast<ptrdiff_t>(indices[k]) * 3);
            }
            sums.Store(out + static_cast<ptrdiff_t>(j) * 3);
        }
    }
}

void ResampleRows_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    ResampleRowsRange_C(plan, src, dst, 0, plan.rowCount);
}

namespace {

// The unnamed pointer goes unused: the plan's tables are all the loop needs.
void RunRows(const ResampleAxis &plan, const void *, const int16_t *src, int16_t *dst, int32_t begin, int32_t end)
{
    ResampleRowsRange_C(plan, src, dst, begin, end);
}

}  // namespace

constinit const RangePass kRowsRange_C = {StartNothing, FillNothing, FinishNothing, RunRows, ReleaseNothing};
