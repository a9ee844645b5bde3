// Per-frame clip margins from the keyframe table.
#pragma once

#include <cstdint>

#include "keyframes/keyframe_table.h"

/// Margins of one frame in pixels, always finite.
struct Margins {
    double top;
    double bottom;
    double left;
    double right;
};

/// Margins of frame `frameIndex`, interpolated linearly between the two
/// keyframes around it; all zero outside the keyframes' span and for a table
/// that is not valid (not set up, or a corrupt stored block).
Margins InterpolateMargins(const KeyframeTable &table, int32_t frameIndex);
