#include "frei0r/keys_table.h"

#include <vector>

#include "cli/keys_file.h"
#include "frei0r/regular_file.h"

namespace dravel_frei0r {

namespace {

// Whole pixels and hundredths of a margin the file gave in hundredths; the
// frame check keeps it far inside int32.
void SetMargin(int64_t hundredths, int32_t *whole, int32_t *fraction)
{
    *whole = static_cast<int32_t>(hundredths / 100);
    *fraction = static_cast<int32_t>(hundredths % 100);
}

}  // namespace

bool LoadKeysTable(const std::string &path, int32_t width, int32_t height, KeyframeTable *table,
                   std::string *error)
{
    std::string text;
    if (!ReadRegularFile(path, cli::kMaxKeyFileBytes, &text, error))
        return false;
    std::vector<cli::KeyLine> keys;
    if (!cli::ParseKeyFile(text, path, &keys, error) ||
        !cli::CheckKeysFitFrame(keys, width, height, path, error))
        return false;

    KeyframeTable t = {};
    t.count = static_cast<int32_t>(keys.size());
    t.records[0].frame = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
        Keyframe &r = t.records[i + 1];
        r.frame = keys[i].frame;
        SetMargin(keys[i].top, &r.top, &r.dt);
        SetMargin(keys[i].bottom, &r.bottom, &r.db);
        SetMargin(keys[i].left, &r.left, &r.dl);
        SetMargin(keys[i].right, &r.right, &r.dr);
    }
    t.records[keys.size() + 1].frame = keys.back().frame + 1;
    if (!IsKeyframeTableValid(t)) {
        *error = path + ": not a valid keyframe table";
        return false;
    }
    *table = t;
    return true;
}

}  // namespace dravel_frei0r
