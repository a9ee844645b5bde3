// The vertical pass on 256-bit vectors.
#if defined(__i386__) || defined(__x86_64__)

#include "resample/x86/passes_x86.h"
#include "resample/x86/vec256.h"
#include "resample/x86/columns_simd.h"

// Binds the shared vertical pass to 256-bit vectors, as a compile-time table of steps that the
// whole-pass entry runs.
constinit const RangePass kColumnsRange_AVX2 = ColumnsRangeSimd<Vec256>();

void ResampleColumns_AVX2(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    RunWholePass(kColumnsRange_AVX2, plan, src, dst);
}

#endif
