// A keyframe file in the dravel tool's format, as the filter's keyframe
// table for one frame size.
#pragma once

#include <cstdint>
#include <string>

#include "keyframes/keyframe_table.h"

namespace dravel_frei0r {

/// Reads and checks `path`, a regular file of at most the tool's 1 MiB (2 to
/// 10 keyframes, each leaving a clip inside width x height) into `table`: the
/// keyframes as the tool enters them, between sentinels at -1 and one past
/// the last. False with the tool's message ("FILE:LINE: what is wrong") on
/// any fault; `table` is then as it was.
bool LoadKeysTable(const std::string &path, int32_t width, int32_t height, KeyframeTable *table,
                   std::string *error);

}  // namespace dravel_frei0r
