#include "host/keyframe_block.h"

namespace host {

bool CheckKeyframeBlock(const KeyframeBlock &b, std::string *why)
{
    const int32_t n = b.words[0];
    if (n < 2 || n > 10) {
        *why = "count " + std::to_string(n) + ", not 2 to 10";
        return false;
    }
    for (int i = 1; i <= n + 1; ++i) {
        if (b.Frame(i) <= b.Frame(i - 1)) {
            *why = "record " + std::to_string(i) + " at frame " + std::to_string(b.Frame(i)) +
                   " does not come after frame " + std::to_string(b.Frame(i - 1));
            return false;
        }
    }
    return true;
}

namespace {

// Keyframes 1..count in order from frame 0 up, whatever the sentinels hold.
bool KeyframesInOrder(const KeyframeBlock &b)
{
    const int32_t n = b.words[0];
    if (n < 2 || n > 10 || b.Frame(1) < 0)
        return false;
    for (int i = 2; i <= n; ++i)
        if (b.Frame(i) <= b.Frame(i - 1))
            return false;
    return true;
}

}  // namespace

FrameMargins MarginsAt(const KeyframeBlock &b, int32_t frame)
{
    FrameMargins m = {{0.0, 0.0, 0.0, 0.0}};
    std::string why;
    const int32_t n = b.words[0];
    if (!(CheckKeyframeBlock(b, &why) || KeyframesInOrder(b)) || frame < b.Frame(1) || frame > b.Frame(n))
        return m;
    int i = 2;
    while (i < n && frame > b.Frame(i))
        ++i;
    // The same doubles in the same order as the filter: hundredths times
    // 0.01 plus the whole part, the two products, their sum, the quotient.
    const int64_t d1 = int64_t(frame) - b.Frame(i - 1), d2 = int64_t(b.Frame(i)) - frame;
    for (int e = 0; e < 4; ++e) {
        const double a = b.Get(i - 1, 5 + e) * 0.01 + b.Get(i - 1, 1 + e);
        const double c = b.Get(i, 5 + e) * 0.01 + b.Get(i, 1 + e);
        m.edge[e] = (a * static_cast<double>(d2) + c * static_cast<double>(d1)) / static_cast<double>(d1 + d2);
    }
    return m;
}

}  // namespace host
