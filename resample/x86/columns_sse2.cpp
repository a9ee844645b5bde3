// The vertical pass on 128-bit vectors, the DLL's baseline.
#if defined(__i386__) || defined(__x86_64__)

#include "resample/x86/passes_x86.h"
#include "resample/x86/vec128.h"
#include "resample/x86/columns_simd.h"

constinit const RangePass kColumnsRange_SSE2 = ColumnsRangeSimd<Vec128>();

void ResampleColumns_SSE2(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    RunWholePass(kColumnsRange_SSE2, plan, src, dst);
}

#endif
