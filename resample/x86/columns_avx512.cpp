// The vertical pass on 512-bit vectors, in both builds.
#if defined(__i386__) || defined(__x86_64__)

#include "resample/x86/passes_x86.h"
#include "resample/x86/vec256.h"
#include "resample/x86/vec512.h"
#include "resample/x86/columns_simd.h"

constinit const RangePass kColumnsRange_AVX512 = ColumnsRangeSimd<Vec512>();

void ResampleColumns_AVX512(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    RunWholePass(kColumnsRange_AVX512, plan, src, dst);
}

#endif
