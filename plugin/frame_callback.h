// The frame callback's host side: the host's frame record turned into a
// frame job for the resampler.
#pragma once

#include <cstdint>

#include "plugin/filter_table.h"
#include "plugin/plugin_state.h"
#include "resample/frame.h"

/// The job of frame `frameIndex`: its interpolated margins, the "width" and
/// "height" tracks and the frame's record. The output size is held to what
/// the host's buffers take: "width" to 0..rowStride, "height" to 0..the
/// "height" track's maximum (the host's maxHeight once set up).
FrameJob HostFrameJob(const PluginState &state, int32_t frameIndex, const FilterTable *filter,
                      const FrameInfo *frame);

/// Whether the source frame lies within the host's buffers: frameWidth at
/// most rowStride and, once a set-up got the host's limits, frameHeight at
/// most the host's maxHeight (the "height" track's maximum). Before that the
/// frame's own record is all that says how many rows there are. The frame
/// callback leaves any other frame untouched and returns 0.
bool SourceFitsTheBuffers(const PluginState &state, const FrameInfo *frame);

