// The conversion's row loops for the target's baseline instruction set.
#include "cli/convert_rows_impl.h"

namespace cli {

ConvertRowKernels ConvertRows_Baseline()
{
    return RowKernels();
}

}  // namespace cli
