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
/// whose keyframes cannot be read (not set up, or a corrupt stored block;
/// sentinels out of order alone do not count, see AreKeyframesSound).
Margins InterpolateMargins(const KeyframeTable &table, int32_t frameIndex);
