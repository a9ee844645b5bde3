// The fifteen tracks by number: the numbering of every track array and of
// the current track values that editing works on.
#pragma once

#include <cstdint>

enum Track : int32_t {
    kTrackSwitch = 0,   // selected keyframe, 1..count
    kTrackKFrame = 1,   // frame position, thousands
    kTrackFrame = 2,    // frame position, units
    kTrackTop = 3,      // whole pixels; the hundredths track follows each
    kTrackDt = 4,
    kTrackBottom = 5,
    kTrackDb = 6,
    kTrackLeft = 7,
    kTrackDl = 8,
    kTrackRight = 9,
    kTrackDr = 10,
    kTrackAspectMode = 11,
    kTrackDelAdd = 12,
    kTrackWidth = 13,   // output width in pixels
    kTrackHeight = 14,  // output height in pixels
    kTrackCount = 15,
};

/// The tracks of the whole and hundredths parts of edge e (0 top .. 3 right).
constexpr int WholeTrack(int edge) { return kTrackTop + 2 * edge; }
constexpr int HundredthsTrack(int edge) { return kTrackDt + 2 * edge; }
