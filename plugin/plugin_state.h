// The plug-in's state for the life of the library: one record, all of it
// zero or constant at load. The filter table points the host at its keyframe
// block and its ranges; the callbacks hand its parts to the cores.
#pragma once

#include <cstdint>

#include "keyframes/editing.h"
#include "keyframes/keyframe_table.h"
#include "keyframes/tracks.h"
#include "resample/frame.h"

struct PluginState {
    KeyframeTable keyframes;           ///< the host's extra data; count 0 until set up
    int32_t trackMinima[kTrackCount];  ///< the filter table's ranges, changed in place
    int32_t trackMaxima[kTrackCount];
    SourceSize source;                 ///< last known source size: the host's answer, every frame
    FramePlans plans;                  ///< the last frame's plans
    bool hostLimitsKnown;              ///< a set-up got the host's limits: its buffers' height
};

extern PluginState gPluginState;
