// The scalar fields of one axis plan, from the frame's extent, the axis's
// two margins and the output size.
#pragma once

#include <cstdint>

#include "resample/resample_axis.h"

/// Sets every scalar field of `plan`; leaves its table pointers alone.
///
/// A clip of no positive extent (margins adding up to the frame's extent or
/// more) leaves the axis unclipped: clipStart 0 and clipExtent the source
/// extent. An outputCount of 0 or less gives an empty plan (tapCount 0). The
/// tap count never exceeds the source extent (at least 1): the taps it drops
/// lie past the frame and weigh nothing, so no weight changes.
void PlanAxis(ResampleAxis &plan, int32_t sourceExtent, double leadingMargin,
              double trailingMargin, int32_t outputCount, int32_t columnCount, int32_t rowCount,
              int32_t rowStride);
