// The horizontal pass on 256-bit vectors.
#if defined(__i386__) || defined(__x86_64__)

#include "resample/x86/passes_x86.h"
#include "resample/x86/vec256.h"
#include "resample/x86/rows_simd.h"

// Binds the shared row filter to groups of sixteen rows, as a compile-time constant that needs no
// start-up code; plans whose set-up returns null run through ResampleRowsRange_C.
constinit const RangePass kRowsRange_AVX2 = RowsRangeSimd<Vec256>();

void ResampleRows_AVX2(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    RunWholePass(kRowsRange_AVX2, plan, src, dst);
}

#endif
