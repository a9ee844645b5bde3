// Editing the keyframe table through the tracks. Everything an edit works on
// belongs to the caller and is handed in; the caller's refresh is called at
// each point where the edit owes one, so whatever it reads then (tracks,
// table) is the state of the edit at that moment.
#pragma once

#include <cstdint>

#include "keyframes/keyframe_table.h"
#include "keyframes/tracks.h"

/// The last known size of the source frame, in pixels; 0 until known.
struct SourceSize {
    int32_t width;
    int32_t height;
};

/// What an edit reads and writes in place.
struct TrackEditor {
    KeyframeTable *table;
    int32_t *values;    ///< the kTrackCount current track values
    int32_t *maxima;    ///< the kTrackCount track maxima; editing writes track 0's
    /// The aspect lock's frame shape, read when the lock runs: a host may
    /// report a new size from inside a refresh earlier in the same edit.
    const SourceSize *source;
    /// Called once for each refresh due, at the point it is due; may be null.
    void (*refresh)(void *context);
    void *refreshContext;
};

struct EditResult {
    bool handled;       ///< the track number named a track, 0..14
    int32_t refreshes;  ///< refreshes made: one after each change to a track value or range
};

/// One move of track `track` (the host's status less its base, unsigned, so
/// any status that names no track is above 14). Track 0's maximum follows
/// the keyframe count first, whatever the track. A table that is not valid
/// (not set up, or a corrupt stored block) is not edited at all; only
/// "DEL/ADD" at -1 or 1 still springs back to 0, with one refresh.
EditResult EditTrack(const TrackEditor &edit, uint32_t track);

/// The selected keyframe's record number: track 0, held to 1..count so that
/// records k - 1, k and k + 1 lie within the table whatever the host sent.
/// Needs a valid table.
int32_t SelectedKeyframe(const KeyframeTable &table, const int32_t *values);

/// Copies the selected keyframe into tracks 1 to 10. Asks no refresh.
void LoadKeyframeToTracks(const KeyframeTable &table, int32_t *values);

/// Saturates a 64-bit value into int32.
inline int32_t SaturateInt32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
