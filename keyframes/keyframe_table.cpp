#include "keyframes/keyframe_table.h"

KeyframeTable gKeyframeTable;  // zero at load: count 0 means not set up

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
