// The fifteen tracks as the host shows them: label, default and range, one
// row per track. The filter table hands the host these columns as separate
// arrays (plugin/filter_table.cpp), and the plug-in's state holds the
// ranges it changes in place (plugin/plugin_state.cpp); both read this one
// table at compile time, so nothing runs at load.
#pragma once

#include <cstdint>

#include "keyframes/tracks.h"

struct TrackRow {
    const char *label;     ///< ASCII; leading blanks kept, the host lays labels out by them
    int32_t defaultValue;
    int32_t minimum;       ///< until a set-up fits the range to the host's limits
    int32_t maximum;
};

inline constexpr TrackRow kTrackTable[kTrackCount] = {
    {" SWITCH", 1, 1, 2},                // selected keyframe; the maximum is the count
    {"k frame", 0, 0, 1000},             // frame position, thousands
    {"   frame", 0, 0, 999},             // frame position, units
    {"top", 0, 0, 1024},
    {"         dt", 0, 0, 99},
    {"bottom", 0, 0, 1024},
    {"         db", 0, 0, 99},
    {"left", 0, 0, 1024},
    {"         dl", 0, 0, 99},
    {"right", 0, 0, 1024},
    {"         dr", 0, 0, 99},
    {"KARmode", 0, 0, 4},
    {"DEL/ADD", 0, -1, 1},
    {"width", 320, 32, 1920},
    {"height", 240, 32, 1080},
};
