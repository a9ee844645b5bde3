// The conversion's row loops for the target's baseline instruction set.
#include "formats/convert_rows_impl.h"

namespace formats {

ConvertRowKernels ConvertRows_Baseline()
{
    return RowKernels();
}

}  // namespace formats
