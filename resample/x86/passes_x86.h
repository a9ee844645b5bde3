// The x86 variants of the two passes (resample/passes.h has the reference).
// Each gives the reference's bits exactly; call one only on a CPU that has
// its instructions (resample/dispatch.h decides).
#pragma once

#include <cstdint>

#include "resample/range_pass.h"
#include "resample/resample_axis.h"

void ResampleRows_SSE2(const ResampleAxis &plan, const int16_t *src, int16_t *dst);
void ResampleRows_AVX2(const ResampleAxis &plan, const int16_t *src, int16_t *dst);
#if defined(__x86_64__)
void ResampleRows_AVX512(const ResampleAxis &plan, const int16_t *src, int16_t *dst);
#endif

void ResampleColumns_SSE2(const ResampleAxis &plan, const int16_t *src, int16_t *dst);
void ResampleColumns_AVX2(const ResampleAxis &plan, const int16_t *src, int16_t *dst);
void ResampleColumns_AVX512(const ResampleAxis &plan, const int16_t *src, int16_t *dst);

/// The same passes as ranges of rows (resample/range_pass.h).
extern const RangePass kRowsRange_SSE2;
extern const RangePass kRowsRange_AVX2;
#if defined(__x86_64__)
extern const RangePass kRowsRange_AVX512;
#endif
extern const RangePass kColumnsRange_SSE2;
extern const RangePass kColumnsRange_AVX2;
extern const RangePass kColumnsRange_AVX512;
