// Text for the tool's one-line messages.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

/// 'bytes' in single quotes: control bytes, non-ASCII bytes, quotes and
/// backslashes as \xNN (a NUL cannot cut the message short), runs over 40
/// bytes cut with "...".
std::string Quoted(const std::string &bytes);

/// `word` as one word of a shell command to paste: as it is when it holds
/// nothing the shell reads, else in single quotes; "" when it holds a
/// control byte, which no pasted line carries.
std::string ShellWord(const std::string &word);

/// "1 frame", "2 frames": `noun` with an s unless `n` is 1.
std::string Counted(int64_t n, const char *noun);

}  // namespace formats
