/*
 * Turns keyframe text into the filter's table in stages: read, parse, check against the frame
 * size, fill a local table and validate it, copying it out only once all of them have passed.
 */
#include "frei0r/keys_table.h"

#include <vector>

#include "formats/keys_file.h"
#include "frei0r/regular_file.h"

namespace dravel_frei0r {

bool LoadKeysTable(const std::string &path, int32_t width, int32_t height, KeyframeTable *table,
                   std::string *error)
{
    std::string text;
    if (!ReadRegularFile(path, formats::kMaxKeyFileBytes, &text, error))
        return false;
    std::vector<formats::KeyLine> keys;
    if (!formats::ParseKeyFile(text, path, &keys, error) ||
        !formats::CheckKeysFitFrame(keys, width, height, path, error))
        return false;

    KeyframeTable t = {};
    t.count = static_cast<int32_t>(keys.size());
    // The real keyframes start at record 1, and count leaves both sentinels out; their margins
    // stay zero from the initialiser.
    t.records[0].frame = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
        Keyframe &r = t.records[i + 1];
        r.frame = keys[i].frame;
        int32_t *const whole[4] = {&r.top, &r.bottom, &r.left, &r.right};
        int32_t *const hundredths[4] = {&r.dt, &r.db, &r.dl, &r.dr};
        for (int e = 0; e < 4; ++e) {
            const formats::SplitMargin m = formats::SplitKeyEdge(keys[i], e);
            *whole[e] = m.whole;
            *hundredths[e] = m.hundredths;
        }
    }
    // Needs at least one key: three keys ending at frame 100 put 101 in record 4.
    t.records[keys.size() + 1].frame = keys.back().frame + 1;
    if (!IsKeyframeTableValid(t)) {
        *error = path + ": not a valid keyframe table";
        return false;
    }
    *table = t;
    return true;
}

}  // namespace dravel_frei0r
