// The two separable passes over interleaved three-component int16 pixels,
// rows of plan.rowStride pixels. Both run on a plan whose tables are built.
#pragma once

#include <cstdint>

#include "resample/range_pass.h"
#include "resample/resample_axis.h"

/// Horizontal: for every source row r < plan.rowCount, output columns
/// 0..columnCount-1 of row r from the source columns the tables name.
void ResampleRows_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst);

/// Vertical: output rows 0..rowCount-1, columns 0..columnCount-1, from the
/// source rows the tables name.
void ResampleColumns_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst);

/// The same for rows [begin, end) alone.
void ResampleRowsRange_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst, int32_t begin, int32_t end);
void ResampleColumnsRange_C(const ResampleAxis &plan, const int16_t *src, int16_t *dst, int32_t begin,
                            int32_t end);

/// The references as ranges: nothing to prepare.
extern const RangePass kRowsRange_C;
extern const RangePass kColumnsRange_C;

/// (acc + 32768) >> 16 with an arithmetic shift: halves round up. The sum
/// has wrapped modulo 2^32; the low 16 bits are stored, never clamped.
inline int16_t RoundToSample(uint32_t acc)
{
    return static_cast<int16_t>(static_cast<int32_t>(acc + 32768u) >> 16);
}

/// The three sums of one output pixel, each wrapping modulo 2^32.
struct PixelSums {
    uint32_t c[3] = {0, 0, 0};

    /// Adds weight * component for each component, sign-extended to 32 bits.
    void AddTap(int32_t weight, const int16_t *pixel)
    {
        for (int k = 0; k < 3; ++k)
            c[k] += static_cast<uint32_t>(weight) * static_cast<uint32_t>(static_cast<int32_t>(pixel[k]));
    }
    void Store(int16_t *pixel) const
    {
        for (int k = 0; k < 3; ++k)
            pixel[k] = RoundToSample(c[k]);
    }
};
