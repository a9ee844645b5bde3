#include "keyframes/interpolate.h"

namespace {

// The margin value of edge e: hundredths times the constant 0.01, plus the
// whole part, in that order.
double MarginValue(const Keyframe &k, int e)
{
    const int32_t *whole = &k.top + e;
    const int32_t *hundredths = &k.dt + e;
    return *hundredths * 0.01 + *whole;
}

}  // namespace

Margins InterpolateMargins(const KeyframeTable &table, int32_t f)
{
    Margins m = {0.0, 0.0, 0.0, 0.0};
    // Only records 1..count are read, so sentinels out of order around
    // sound keyframes change nothing. A table that is not set up, or whose
    // keyframes are broken, has no keyed range: the whole frame is used, as
    // outside the keyframes' span.
    if (!IsKeyframeTableValid(table) && !AreKeyframesSound(table))
        return m;

    const int32_t n = table.count;
    const Keyframe *r = table.records;
    if (f < r[1].frame || f > r[n].frame)
        return m;

    int32_t i = 2;
    while (i < n && f > r[i].frame)
        ++i;
    const Keyframe &a = r[i - 1];
    const Keyframe &b = r[i];

    // Frames increase strictly, so span > 0. For a table the filter built
    // (sentinel -1) these fit int32; 64 bits keep any stored block exact.
    const int64_t d1 = static_cast<int64_t>(f) - a.frame;
    const int64_t d2 = static_cast<int64_t>(b.frame) - f;
    const int64_t span = d1 + d2;

    double out[4];
    for (int e = 0; e < 4; ++e) {
        const double va = MarginValue(a, e);
        const double vb = MarginValue(b, e);
        out[e] = (va * static_cast<double>(d2) + vb * static_cast<double>(d1)) /
                 static_cast<double>(span);
    }
    m.top = out[0];
    m.bottom = out[1];
    m.left = out[2];
    m.right = out[3];
    return m;
}
