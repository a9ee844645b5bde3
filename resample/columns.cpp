/*
 * Computes the vertical pass in portable code: each output row is a weighted sum of intermediate
 * rows, chosen by that row's own slice of the plan's weights and indices. The whole-frame form and
 * the RangePass entry both go through the range form, so cutting a frame into ranges changes no
 * bit.
 */
#include <cstddef>

#include "resample/passes.h"

void ResampleColumnsRange_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst, int32_t begin,
                            int32_t end)
{
    // Counted in int16_t values, three to a pixel, and widened before the product so that it
    // cannot overflow int32_t.
    const ptrdiff_t stride = static_cast<ptrdiff_t>(plan.rowStride) * 3;
    const int32_t taps = plan.tapCount;
    for (int32_t i = begin; i < end; ++i) {
        const int32_t *weights = plan.weights + static_cast<ptrdiff_t>(i) * taps;
        const int32_t *indices = plan.indices + static_cast<ptrdiff_t>(i) * taps;
        // Rows at or past the intermediate image's last weigh 0 and are not read.
        int32_t used = 0;
        // Stops at the first index past the end, so such taps must come last: with sourceExtent
        // 100, indices 98, 99, 100, 101 give used = 2.
        while (used < taps && indices[used] < plan.sourceExtent)
            ++used;
        int16_t *out = dst + i * stride;
        for (int32_t c = 0; c < plan.columnCount; ++c) {
            PixelSums sums;
            for (int32_t k = 0; k < used; ++k)
                sums.AddTap(weights[k], src + indices[k] * stride + c * 3);
            sums.Store(out + static_cast<ptrdiff_t>(c) * 3);
        }
    }
}

void ResampleColumns_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    ResampleColumnsRange_C(plan, src, dst, 0, plan.rowCount);
}

namespace {

void RunColumns(const ResampleAxis &plan, const void *, const int16_t *src, int16_t *dst, int32_t begin,
                int32_t end)
{
    ResampleColumnsRange_C(plan, src, dst, begin, end);
}

}  // namespace

constinit const RangePass kColumnsRange_C = {StartNothing, FillNothing, FinishNothing, RunColumns, ReleaseNothing};
