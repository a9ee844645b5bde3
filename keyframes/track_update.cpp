// Every track move: the selected keyframe follows the tracks; positions stay
// strictly between their neighbours, margin sums within their maxima.
#include <cstdint>

#include "keyframes/editing.h"
#include "keyframes/keyframe_table.h"
#include "keyframes/proportion_lock.h"

namespace {

// One edit in progress: what it works on and the refreshes made so far.
struct Session {
    const TrackEditor &edit;
    int32_t refreshes;

    void Refresh()
    {
        ++refreshes;
        if (edit.refresh)
            edit.refresh(edit.refreshContext);
    }
};

// The whole-margin track on the same axis.
int32_t OppositeWholeTrack(int32_t track)
{
    return track == kTrackTop ? kTrackBottom
         : track == kTrackBottom ? kTrackTop
         : track == kTrackLeft ? kTrackRight
         : kTrackLeft;
}

// The field of `track` (3..10) in a keyframe.
int32_t *MarginField(Keyframe &k, int32_t track)
{
    const int edge = (track - kTrackTop) / 2;
    return (track - kTrackTop) % 2 == 0 ? KeyframeWhole(&k, edge) : KeyframeHundredths(&k, edge);
}

void WritePositionToTracks(int32_t *t, int32_t frame)
{
    t[kTrackKFrame] = frame / 1000;
    t[kTrackFrame] = frame % 1000;
}

// The position goes into the keyframe first and each correction is stored
// with the tracks, so whenever the host redraws, the block holds what the
// tracks show.
void EditPosition(Session &s, int32_t k)
{
    int32_t *t = s.edit.values;
    Keyframe *r = s.edit.table->records;
    // 64 bits: tracks a host did not keep in range must not overflow. A sum
    // beyond int32 is held to its limit, which lies past the neighbour it
    // passed, so the correction below gives what the exact sum would.
    r[k].frame = SaturateInt32(static_cast<int64_t>(t[kTrackKFrame]) * 1000 + t[kTrackFrame]);
    if (r[k].frame >= r[k + 1].frame) {
        r[k].frame = SaturateInt32(static_cast<int64_t>(r[k + 1].frame) - 1);
        WritePositionToTracks(t, r[k].frame);
        s.Refresh();
    }
    if (r[k].frame <= r[k - 1].frame) {
        r[k].frame = SaturateInt32(static_cast<int64_t>(r[k - 1].frame) + 1);
        WritePositionToTracks(t, r[k].frame);
        s.Refresh();
    }
}

void EditWholeMargin(Session &s, int32_t n, int32_t k)
{
    int32_t *t = s.edit.values;
    const int32_t p = OppositeWholeTrack(n);
    const int64_t maximum = s.edit.maxima[n];
    // Only the whole pixels count; the corrected value is not bounded below.
    if (static_cast<int64_t>(t[n]) + t[p] > maximum) {
        t[n] = SaturateInt32(maximum - t[p]);
        s.Refresh();
    }
    if (t[kTrackAspectMode] != 0) {
        LockAspectOnEdgeChange(s.edit, n, t[kTrackAspectMode]);
        s.Refresh();
    }
    *MarginField(s.edit.table->records[k], n) = t[n];  // the lock may have rewritten it
}

void EditHundredths(Session &s, int32_t n, int32_t k)
{
    int32_t *t = s.edit.values;
    if (t[kTrackAspectMode] != 0) {
        LockAspectOnEdgeChange(s.edit, n, t[kTrackAspectMode]);
        s.Refresh();
    }
    *MarginField(s.edit.table->records[k], n) = t[n];
}

// "DEL/ADD" values that act: -1 deletes, +1 adds.
bool IsAddOrDelete(int32_t value) { return value == 1 || value == -1; }

void SetSwitchMaximum(Session &s, int32_t count) { s.edit.maxima[kTrackSwitch] = count; }

// A copy of the selected keyframe one frame after it, selected in its place.
void AddKeyframe(Session &s, int32_t k)
{
    KeyframeTable &table = *s.edit.table;
    Keyframe *r = table.records;
    if (table.count >= kMaxKeyframes)
        return;
    if (static_cast<int64_t>(r[k].frame) + 1 >= r[k + 1].frame)
        return;  // the next frame is taken, maybe by the upper sentinel
    table.count = table.count + 1;
    for (int32_t j = table.count + 1; j >= k + 1; --j)
        r[j] = r[j - 1];
    SetSwitchMaximum(s, table.count);
    s.edit.values[kTrackSwitch] = k + 1;
    r[k + 1].frame = r[k + 1].frame + 1;
    LoadKeyframeToTracks(table, s.edit.values);
}

void DeleteKeyframe(Session &s, int32_t k)
{
    KeyframeTable &table = *s.edit.table;
    Keyframe *r = table.records;
    const int32_t n = table.count;
    if (n <= kMinKeyframes)
        return;
    for (int32_t j = k; j <= n; ++j)
        r[j] = r[j + 1];
    if (k == n)
        s.edit.values[kTrackSwitch] = n - 1;
    LoadKeyframeToTracks(table, s.edit.values);  // count not yet lowered
    table.count = n - 1;
    SetSwitchMaximum(s, table.count);
}

}  // namespace

int32_t SelectedKeyframe(const KeyframeTable &table, const int32_t *values)
{
    const int32_t k = values[kTrackSwitch];
    const int32_t n = table.count;
    return k < 1 ? 1 : k > n ? n : k;
}

void LoadKeyframeToTracks(const KeyframeTable &table, int32_t *t)
{
    const Keyframe &r = table.records[SelectedKeyframe(table, t)];
    t[kTrackKFrame] = r.frame / 1000;
    t[kTrackFrame] = r.frame % 1000;
    t[kTrackTop] = r.top;
    t[kTrackBottom] = r.bottom;
    t[kTrackLeft] = r.left;
    t[kTrackRight] = r.right;
    t[kTrackDt] = r.dt;
    t[kTrackDb] = r.db;
    t[kTrackDl] = r.dl;
    t[kTrackDr] = r.dr;
}

EditResult EditTrack(const TrackEditor &edit, uint32_t n)
{
    Session s{edit, 0};
    // A table not set up, or a corrupt block the host handed back, is not
    // edited: set-up mends or replaces it first. The momentary control
    // touches no table and still springs back.
    if (!IsKeyframeTableValid(*edit.table)) {
        if (n == kTrackDelAdd && IsAddOrDelete(edit.values[kTrackDelAdd])) {
            edit.values[kTrackDelAdd] = 0;
            s.Refresh();
        }
        return EditResult{n <= 14, s.refreshes};
    }

    if (edit.maxima[kTrackSwitch] != edit.table->count) {
        SetSwitchMaximum(s, edit.table->count);
        s.Refresh();
    }
    if (n > 14)
        return EditResult{false, s.refreshes};

    int32_t *t = edit.values;
    const int32_t k = SelectedKeyframe(*edit.table, t);
    const int32_t track = static_cast<int32_t>(n);
    switch (track) {
    case kTrackSwitch:
        LoadKeyframeToTracks(*edit.table, t);
        s.Refresh();
        break;
    case kTrackKFrame:
    case kTrackFrame:
        EditPosition(s, k);
        break;
    case kTrackTop:
    case kTrackBottom:
    case kTrackLeft:
    case kTrackRight:
        EditWholeMargin(s, track, k);
        break;
    case kTrackDt:
    case kTrackDb:
    case kTrackDl:
    case kTrackDr:
        EditHundredths(s, track, k);
        break;
    case kTrackAspectMode:
        if (t[kTrackAspectMode] != 0) {
            LockAspectOnModeChange(edit, t[kTrackAspectMode]);
            s.Refresh();
        }
        break;
    case kTrackDelAdd:
        // A momentary control: after -1 or +1 it springs back to 0.
        if (IsAddOrDelete(t[kTrackDelAdd])) {
            if (t[kTrackDelAdd] == 1)
                AddKeyframe(s, k);
            else
                DeleteKeyframe(s, k);
            t[kTrackDelAdd] = 0;
            s.Refresh();
        }
        break;
    default:  // "width" and "height": the frame callback reads them
        break;
    }
    return EditResult{true, s.refreshes};
}
