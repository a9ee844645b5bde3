// The frame callback's steps and the two process-wide axis plans. The plans'
// sourceExtent fields are the last known source width and height.
#pragma once

#include <cstdint>

#include "plugin/filter_table.h"
#include "resample/resample_axis.h"

extern ResampleAxis HorizontalPlan;
extern ResampleAxis VerticalPlan;

/// Plans both axes of frame `frameIndex` from its interpolated margins, the
/// "width" and "height" tracks and the frame's record. The output size is
/// held to what the host's buffers take: "width" to 0..rowStride, "height"
/// to 0..the "height" track's maximum (the host's maxHeight once set up).
void ComputeFrameGeometry(int32_t frameIndex, const FilterTable *filter, const FrameInfo *frame);

/// Whether the source frame lies within the host's buffers: frameWidth at
/// most rowStride, frameHeight at most the "height" track's maximum. The
/// frame callback leaves any other frame untouched and returns 0.
bool SourceFitsTheBuffers(const FrameInfo *frame);

/// Each pass creates its plan's tables, builds them, runs and releases them.
/// False, with nothing written, when the tables cannot be allocated.
bool ResampleRows(const HostPixel *src, HostPixel *dst);
bool ResampleColumns(const HostPixel *src, HostPixel *dst);
