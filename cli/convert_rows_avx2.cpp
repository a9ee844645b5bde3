// The conversion's row loops built for AVX2 (its byte shuffles interleave
// the pixels' components); called only where the CPU and the OS have it.
#if defined(__i386__) || defined(__x86_64__)

#include "cli/convert_rows_impl.h"

namespace cli {

ConvertRowKernels ConvertRows_AVX2()
{
    return RowKernels();
}

}  // namespace cli

#endif
