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

}  // namespace host
