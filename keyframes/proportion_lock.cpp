#include "keyframes/proportion_lock.h"

#include <cmath>

#include "keyframes/keyframe_table.h"

namespace {

enum Edge : int { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

// Indexed by mode - 1: the edge of each axis that the mode may rewrite.
constexpr int kTopBottomEdgeByMode[4] = {kBottom, kBottom, kTop, kTop};
constexpr int kLeftRightEdgeByMode[4] = {kLeft, kRight, kLeft, kRight};

constexpr int Opposite(int edge) { return edge ^ 1; }
constexpr bool IsVertical(int edge) { return edge == kTop || edge == kBottom; }

bool SourceSizeKnown(const SourceSize &s) { return s.width != 0 && s.height != 0; }

// whole + hundredths * 0.01, read from the tracks.
void ReadMargins(const int32_t *t, double m[4])
{
    for (int e = 0; e < 4; ++e)
        m[e] = t[HundredthsTrack(e)] * 0.01 + t[WholeTrack(e)];
}

// Whole part truncated, hundredths rounded from what is left, no carry: a
// fraction of .995 or more gives 100. The lock's results are not bounded by
// any range, but a whole part beyond int32 cannot be stored, so only such a
// value stops at the limit; one whose truncation fits keeps its hundredths.
void WriteEdge(const TrackEditor &edit, int edge, double m)
{
    if (m >= 2147483648.0)
        m = 2147483647.0;
    else if (m <= -2147483649.0)
        m = -2147483648.0;
    else if (m != m)
        m = 0.0;  // finite tracks and a non-zero size never give NaN
    const int32_t whole = static_cast<int32_t>(m);
    const int32_t hundredths = static_cast<int32_t>((m - whole) * 100 + 0.5);

    int32_t *t = edit.values;
    t[WholeTrack(edge)] = whole;
    t[HundredthsTrack(edge)] = hundredths;
    Keyframe &k = edit.table->records[SelectedKeyframe(*edit.table, t)];
    *KeyframeWhole(&k, edge) = whole;
    *KeyframeHundredths(&k, edge) = hundredths;
}

}  // namespace

void LockAspectOnEdgeChange(const TrackEditor &edit, int32_t track, int32_t mode)
{
    if (!SourceSizeKnown(*edit.source) || mode < 1 || mode > 4 || track < kTrackTop || track > kTrackDr)
        return;
    const double w = edit.source->width;
    const double h = edit.source->height;
    double m[4];
    ReadMargins(edit.values, m);

    const int e = (track - kTrackTop) / 2;
    const int o = Opposite(e);
    const int a = IsVertical(e) ? kLeftRightEdgeByMode[mode - 1] : kTopBottomEdgeByMode[mode - 1];
    const double p = IsVertical(e) ? w : h;
    const double q = IsVertical(e) ? h : w;
    const int oa = Opposite(a);

    m[a] = (m[o] + m[e]) * p / q - m[oa];
    if (m[a] < 0) {
        // The changed edge's axis gives way: its margins are recomputed from
        // what is left on the other axis.
        m[a] = 0;
        const int b = IsVertical(e) ? kTopBottomEdgeByMode[mode - 1] : kLeftRightEdgeByMode[mode - 1];
        const int ob = Opposite(b);
        m[b] = m[oa] * q / p - m[ob];
        WriteEdge(edit, b, m[b]);
    }
    WriteEdge(edit, a, m[a]);
}

void LockAspectOnModeChange(const TrackEditor &edit, int32_t mode)
{
    if (!SourceSizeKnown(*edit.source) || mode < 1 || mode > 4)
        return;
    const double w = edit.source->width;
    const double h = edit.source->height;
    double m[4];
    ReadMargins(edit.values, m);

    // The axis whose margins are relatively smaller grows to the frame's shape.
    if ((m[kTop] + m[kBottom]) * w < (m[kLeft] + m[kRight]) * h) {
        const int a = kTopBottomEdgeByMode[mode - 1];
        m[a] = (m[kRight] + m[kLeft]) * h / w - m[Opposite(a)];
        WriteEdge(edit, a, m[a]);
    } else {
        const int a = kLeftRightEdgeByMode[mode - 1];
        m[a] = (m[kBottom] + m[kTop]) * w / h - m[Opposite(a)];
        WriteEdge(edit, a, m[a]);
    }
}
