// The horizontal pass on 128-bit vectors, the DLL's baseline.
#if defined(__i386__) || defined(__x86_64__)

#include "resample/x86/passes_x86.h"
#include "resample/x86/vec128.h"
#include "resample/x86/rows_simd.h"

constinit const RangePass kRowsRange_SSE2 = RowsRangeSimd<Vec128>();

void ResampleRows_SSE2(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    RunWholePass(kRowsRange_SSE2, plan, src, dst);
}

#endif
