// The x86 variants of the two passes (resample/passes.h has the reference).
// Each gives the reference's bits exactly; call one only on a CPU that has
// its instructions (resample/dispatch.h decides).
#pragma once

#include <cstdint>

#include "resample/resample_axis.h"

void ResampleRows_SSE2(const ResampleAxis &plan, const int16_t *src, int16_t *dst);
void ResampleRows_AVX2(const ResampleAxis &plan, const int16_t *src, int16_t *dst);

void ResampleColumns_SSE2(const ResampleAxis &plan, const int16_t *src, int16_t *dst);
void ResampleColumns_AVX2(const ResampleAxis &plan, const int16_t *src, int16_t *dst);
