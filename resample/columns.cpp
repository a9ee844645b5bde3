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
            uint32_t acc0 = 0, acc1 = 0, acc2 = 0;
            for (int32_t k = 0; k < used; ++k) {
                const int16_t *p = src + indices[k] * stride + c * 3;
                acc0 += WeightedComponent(weights[k], p[0]);
                acc1 += WeightedComponent(weights[k], p[1]);
                acc2 += WeightedComponent(weights[k], p[2]);
            }
            out[c * 3 + 0] = RoundToSample(acc0);
            out[c * 3 + 1] = RoundToSample(acc1);
            out[c * 3 + 2] = RoundToSample(acc2);
        }
    }
}
