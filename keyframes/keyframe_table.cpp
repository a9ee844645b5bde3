#include "keyframes/keyframe_table.h"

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

void SeedKeyframeTable(KeyframeTable &table, int32_t maxFrameCount)
{
    const int32_t last = maxFrameCount < 1 ? 1 : maxFrameCount > INT32_MAX - 1 ? INT32_MAX - 1
                                                                             : maxFrameCount;
    table = KeyframeTable{};
    table.count = 2;
    table.records[0].frame = -1;
    table.records[2].frame = last;
    table.records[3].frame = last + 1;
}
