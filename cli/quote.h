// Text for the tool's one-line messages.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

/// 'bytes' in single quotes: control bytes, non-ASCII bytes, quotes and
/// backslashes as \xNN (a NUL cannot cut the message short), runs over 40
/// bytes cut with "...".
std::string Quoted(const std::string &bytes);

/// "1 frame", "2 frames": `noun` with an s unless `n` is 1.
std::string Counted(int64_t n, const char *noun);

}  // namespace cli
