#include "keyframes/keyframe_table.h"

namespace {

// The frame of a seeded table's last keyframe: one below INT32_MAX at most,
// so the upper sentinel fits, and 1 at least, so it follows keyframe 1.
int32_t SeededLastFrame(int32_t maxFrameCount)
{
    return maxFrameCount < 1 ? 1 : maxFrameCount > INT32_MAX - 1 ? INT32_MAX - 1 : maxFrameCount;
}

// The count and the three frames of a fresh table; what the other fields
// hold is kept.
void WriteSeedFrames(KeyframeTable &table, int32_t maxFrameCount)
{
    const int32_t last = SeededLastFrame(maxFrameCount);
    table.count = 2;
    table.records[0].frame = -1;
    table.records[2].frame = last;
    table.records[3].frame = last + 1;
}

void MendSentinels(KeyframeTable &table, int32_t maxFrameCount)
{
    const int32_t n = table.count;
    Keyframe *r = table.records;
    if (r[0].frame >= r[1].frame)
        r[0].frame = -1;  // keyframe 1 is at 0 or later
    if (r[n + 1].frame <= r[n].frame) {
        // Past the host's last frame and past the last keyframe; a last
        // keyframe at INT32_MAX leaves no room, and the table stays invalid.
        const int64_t past = static_cast<int64_t>(maxFrameCount) > r[n].frame ? maxFrameCount : r[n].frame;
        r[n + 1].frame = past + 1 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(past + 1);
    }
}

}  // namespace

bool IsKeyframeTableValid(const KeyframeTable &table)
{
    const int32_t n = table.count;
    if (n < kMinKeyframes || n > kMaxKeyframes)
        return false;
    // Sentinels included, so every span between neighbours is positive and
    // no difference of two frames leaves the int32 range.
    for (int32_t i = 1; i <= n + 1; ++i) {
        if (table.records[i].frame <= table.records[i - 1].frame)
            return false;
    }
    return true;
}

bool AreKeyframesSound(const KeyframeTable &table)
{
    const int32_t n = table.count;
    if (n < kMinKeyframes || n > kMaxKeyframes || table.records[1].frame < 0)
        return false;
    for (int32_t i = 2; i <= n; ++i) {
        if (table.records[i].frame <= table.records[i - 1].frame)
            return false;
    }
    return true;
}

void SetUpKeyframeTable(KeyframeTable &table, int32_t maxFrameCount)
{
    if (table.count == 0)
        WriteSeedFrames(table, maxFrameCount);
    else if (AreKeyframesSound(table))
        MendSentinels(table, maxFrameCount);
    // Whatever is still broken (the keyframes themselves, or the count) is
    // replaced, so editing never runs on it.
    if (!IsKeyframeTableValid(table)) {
        table = KeyframeTable{};
        WriteSeedFrames(table, maxFrameCount);
    }
}
