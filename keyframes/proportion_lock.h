// The aspect lock: keeps (top + bottom) : (left + right) = H : W, the last
// known source size, by rewriting one margin of each axis that the mode names.
#pragma once

#include <cstdint>

#include "plugin/filter_table.h"

/// After the user changed margin track `track` (3..10). Does nothing while
/// the source size has a zero in it, or for a mode outside 1..4.
void LockAspectOnEdgeChange(FilterTable *filter, int32_t track, int32_t mode);

/// After track 11 was set to `mode`. Same conditions.
void LockAspectOnModeChange(FilterTable *filter, int32_t mode);
