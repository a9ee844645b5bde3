// The horizontal pass on 512-bit vectors, natively: the DLL's eight
// registers keep the 256-bit loop by hand (resample/x86/rows_asm32.h).
#if defined(__x86_64__)

#include "resample/x86/passes_x86.h"
#include "resample/x86/vec256.h"
#include "resample/x86/vec512.h"
#include "resample/x86/rows_simd.h"

constinit const RangePass kRowsRange_AVX512 = RowsRangeSimd<Vec512>();

void ResampleRows_AVX512(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    RunWholePass(kRowsRange_AVX512, plan, src, dst);
}

#endif
