// The update callback: every track move lands here with status 0x10000 + the
// track's number. The selected keyframe follows the tracks; positions stay
// strictly between their neighbours, margin sums within their maxima.
#include <cstdint>

#include "keyframes/proportion_lock.h"
#include "keyframes/editing.h"
#include "keyframes/keyframe_table.h"
#include "plugin/filter_table.h"
#include "plugin/host_calls.h"

namespace {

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

void WritePositionToTracks(FilterTable *filter, int32_t frame)
{
    filter->trackValues[kTrackKFrame] = frame / 1000;
    filter->trackValues[kTrackFrame] = frame % 1000;
}

// The position goes into the keyframe first and each correction is stored
// before its refresh, so a host that reads the block or runs a frame from
// inside the refresh sees what the tracks show.
void EditPosition(FilterTable *filter, int32_t k)
{
    const int32_t *t = filter->trackValues;
    Keyframe *r = gKeyframeTable.records;
    // 64 bits: tracks a host did not keep in range must not overflow. A sum
    // beyond int32 is held to its limit, which lies past the neighbour it
    // passed, so the correction below gives what the exact sum would.
    r[k].frame = SaturateInt32(static_cast<int64_t>(t[kTrackKFrame]) * 1000 + t[kTrackFrame]);
    if (r[k].frame >= r[k + 1].frame) {
        r[k].frame = SaturateInt32(static_cast<int64_t>(r[k + 1].frame) - 1);
        WritePositionToTracks(filter, r[k].frame);
        RefreshFilterWindow(filter);
    }
    if (r[k].frame <= r[k - 1].frame) {
        r[k].frame = SaturateInt32(static_cast<int64_t>(r[k - 1].frame) + 1);
        WritePositionToTracks(filter, r[k].frame);
        RefreshFilterWindow(filter);
    }
}

void EditWholeMargin(FilterTable *filter, int32_t n, int32_t k)
{
    int32_t *t = filter->trackValues;
    const int32_t p = OppositeWholeTrack(n);
    const int64_t maximum = gTrackMaxima[n];
    // Only the whole pixels count; the corrected value is not bounded below.
    if (static_cast<int64_t>(t[n]) + t[p] > maximum) {
        t[n] = SaturateInt32(maximum - t[p]);
        RefreshFilterWindow(filter);
    }
    if (t[kTrackAspectMode] != 0) {
        LockAspectOnEdgeChange(filter, n, t[kTrackAspectMode]);
        RefreshFilterWindow(filter);
    }
    *MarginField(gKeyframeTable.records[k], n) = t[n];  // the lock may have rewritten it
}

void EditHundredths(FilterTable *filter, int32_t n, int32_t k)
{
    int32_t *t = filter->trackValues;
    if (t[kTrackAspectMode] != 0) {
        LockAspectOnEdgeChange(filter, n, t[kTrackAspectMode]);
        RefreshFilterWindow(filter);
    }
    *MarginField(gKeyframeTable.records[k], n) = t[n];
}

void SetSwitchMaximum(int32_t count) { gTrackMaxima[kTrackSwitch] = count; }

// A copy of the selected keyframe one frame after it, selected in its place.
void AddKeyframe(FilterTable *filter, int32_t k)
{
    KeyframeTable &table = gKeyframeTable;
    Keyframe *r = table.records;
    if (table.count >= kMaxKeyframes)
        return;
    if (static_cast<int64_t>(r[k].frame) + 1 >= r[k + 1].frame)
        return;  // the next frame is taken, maybe by the upper sentinel
    table.count = table.count + 1;
    for (int32_t j = table.count + 1; j >= k + 1; --j)
        r[j] = r[j - 1];
    SetSwitchMaximum(table.count);
    filter->trackValues[kTrackSwitch] = k + 1;
    r[k + 1].frame = r[k + 1].frame + 1;
    LoadKeyframeToTracks(filter);
}

void DeleteKeyframe(FilterTable *filter, int32_t k)
{
    KeyframeTable &table = gKeyframeTable;
    Keyframe *r = table.records;
    const int32_t n = table.count;
    if (n <= kMinKeyframes)
        return;
    for (int32_t j = k; j <= n; ++j)
        r[j] = r[j + 1];
    if (k == n)
        filter->trackValues[kTrackSwitch] = n - 1;
    LoadKeyframeToTracks(filter);  // count not yet lowered
    table.count = n - 1;
    SetSwitchMaximum(table.count);
}

}  // namespace

int32_t SelectedKeyframe(const FilterTable *filter)
{
    const int32_t k = filter->trackValues[kTrackSwitch];
    const int32_t n = gKeyframeTable.count;
    return k < 1 ? 1 : k > n ? n : k;
}

void LoadKeyframeToTracks(FilterTable *filter)
{
    const Keyframe &r = gKeyframeTable.records[SelectedKeyframe(filter)];
    int32_t *t = filter->trackValues;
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

int32_t DRAVEL_CDECL OnTrackUpdate(FilterTable *filter, int32_t status)
{
    const uint32_t n = static_cast<uint32_t>(status) - 0x10000u;
    // A table not set up, or a corrupt block the host handed back, is not
    // edited: set-up replaces it first.
    if (!IsKeyframeTableValid(gKeyframeTable))
        return n <= 14 ? 1 : 0;

    if (gTrackMaxima[kTrackSwitch] != gKeyframeTable.count) {
        SetSwitchMaximum(gKeyframeTable.count);
        RefreshFilterWindow(filter);
    }
    if (n > 14)
        return 0;

    int32_t *t = filter->trackValues;
    const int32_t k = SelectedKeyframe(filter);
    const int32_t track = static_cast<int32_t>(n);
    switch (track) {
    case kTrackSwitch:
        LoadKeyframeToTracks(filter);
        RefreshFilterWindow(filter);
        break;
    case kTrackKFrame:
    case kTrackFrame:
        EditPosition(filter, k);
        break;
    case kTrackTop:
    case kTrackBottom:
    case kTrackLeft:
    case kTrackRight:
        EditWholeMargin(filter, track, k);
        break;
    case kTrackDt:
    case kTrackDb:
    case kTrackDl:
    case kTrackDr:
        EditHundredths(filter, track, k);
        break;
    case kTrackAspectMode:
        if (t[kTrackAspectMode] != 0) {
            LockAspectOnModeChange(filter, t[kTrackAspectMode]);
            RefreshFilterWindow(filter);
        }
        break;
    case kTrackDelAdd:
        // A momentary control: after -1 or +1 it springs back to 0.
        if (t[kTrackDelAdd] == 1 || t[kTrackDelAdd] == -1) {
            if (t[kTrackDelAdd] == 1)
                AddKeyframe(filter, k);
            else
                DeleteKeyframe(filter, k);
            t[kTrackDelAdd] = 0;
            RefreshFilterWindow(filter);
        }
        break;
    default:  // "width" and "height": the frame callback reads them
        break;
    }
    return 1;
}
