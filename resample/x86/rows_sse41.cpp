// The horizontal pass on 128-bit vectors with SSE4.1 encodings allowed: the
// same body as SSE2, compiled with -msse4.1.
#if defined(__i386__) || defined(__x86_64__)

#include "resample/x86/passes_x86.h"
#include "resample/x86/vec128.h"
#include "resample/x86/rows_simd.h"

void ResampleRows_SSE41(const ResampleAxis &plan, const int16_t *src, int16_t *dst)
{
    ResampleRowsSimd<Vec128>(plan, src, dst);
}

#endif
