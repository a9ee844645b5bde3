// The host's one description of what the filter's boundary means beyond
// its record layouts (host/record_layout.h): the window messages a host
// sends, the update callback's status for a track move, the tracks by
// number and which edges each aspect mode rewrites. Written from the
// boundary's documentation, not from the plug-in's headers, so that a fault
// on either side shows.
#pragma once

#include <cstdint>

namespace host {

/// Window messages (WM_USER + 101 and + 103).
constexpr uint32_t kQuerySizeMessage = 0x465;  // the filter asks for the source size
constexpr uint32_t kSetUpMessage = 0x467;      // the filter fits itself to the host's limits

/// The update callback's status for a move of track t: kTrackMoved + t.
constexpr int32_t kTrackMoved = 0x10000;

enum Track : int {
    kSwitch = 0,
    kKFrame = 1,
    kFrame = 2,
    kTop = 3,
    kDt = 4,
    kBottom = 5,
    kDb = 6,
    kLeft = 7,
    kDl = 8,
    kRight = 9,
    kDr = 10,
    kMode = 11,
    kDelAdd = 12,
    kWidth = 13,
    kHeight = 14,
    kTracks = 15,  // how many there are
};

/// Edges in keyframe-record order: the whole pixels of edge e are field
/// 1 + e of a record, its hundredths field 5 + e; its tracks are
/// kTop + 2e and kDt + 2e.
enum Edge : int { kEdgeTop = 0, kEdgeBottom = 1, kEdgeLeft = 2, kEdgeRight = 3 };

/// True when aspect mode `mode` (1 to 4) rewrites `edge`: 1 bottom and
/// left, 2 bottom and right, 3 top and left, 4 top and right. Mode 0 (and
/// any other value) owns none.
inline bool LockOwns(int mode, int edge)
{
    constexpr int kVertical[4] = {kEdgeBottom, kEdgeBottom, kEdgeTop, kEdgeTop};
    constexpr int kHorizontal[4] = {kEdgeLeft, kEdgeRight, kEdgeLeft, kEdgeRight};
    return mode >= 1 && mode <= 4 && (edge == kVertical[mode - 1] || edge == kHorizontal[mode - 1]);
}

}  // namespace host
