// Editing the keyframe table through the tracks: the update callback's parts.
#pragma once

#include <cstdint>

#include "keyframes/keyframe_table.h"
#include "plugin/filter_table.h"

/// The selected keyframe's record number: track 0, held to 1..count so that
/// records k - 1, k and k + 1 lie within the table whatever the host sent.
/// Needs a valid table.
int32_t SelectedKeyframe(const FilterTable *filter);

/// Copies the selected keyframe into tracks 1 to 10. Does not refresh.
void LoadKeyframeToTracks(FilterTable *filter);

/// The tracks of the whole and hundredths parts of edge e (0 top .. 3 right).
constexpr int WholeTrack(int edge) { return kTrackTop + 2 * edge; }
constexpr int HundredthsTrack(int edge) { return kTrackDt + 2 * edge; }

/// Saturates a 64-bit value into int32.
inline int32_t SaturateInt32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
