#include <cstddef>

#include "resample/passes.h"

void ResampleColumns_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    const ptrdiff_t stride = static_cast<ptrdiff_t>(plan.rowStride) * 3;
    const int32_t taps = plan.tapCount;
    for (int32_t i = 0; i < plan.rowCount; ++i) {
        const int32_t *weights = plan.weights + static_cast<ptrdiff_t>(i) * taps;
        const int32_t *indices = plan.indices + static_cast<ptrdiff_t>(i) * taps;
        // Rows at or past the intermediate image's last weigh 0 and are not read.
        int32_t used = 0;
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
