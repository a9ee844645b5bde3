// The aspect lock: keeps (top + bottom) : (left + right) = H : W, the last
// known source size, by rewriting one margin of each axis that the mode names,
// in the tracks and in the selected keyframe alike.
#pragma once

#include <cstdint>

#include "keyframes/editing.h"

/// After the user changed margin track `track` (3..10). Does nothing while
/// the source size has a zero in it, or for a mode outside 1..4.
void LockAspectOnEdgeChange(const TrackEditor &edit, int32_t track, int32_t mode);

/// After track 11 was set to `mode`. Same conditions.
void LockAspectOnModeChange(const TrackEditor &edit, int32_t mode);
