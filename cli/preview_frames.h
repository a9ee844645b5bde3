// Finding a stream's frames before the pictures read some of them: the
// contact sheet spaces its tiles by the clip's length, the plot runs to it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/y4m.h"

namespace cli {

/// Reads the stream on from byte `offset` (just past its header) to its
/// end: how many frames it holds into `count`, and where the FRAME lines of
/// the frames `wanted` (ascending) start into `starts`, one each. A regular
/// file (`seekable`) is read from `offset` again on each call, its payloads
/// skipped by seeking; anything else is read through, once. False with the reader's message for a bad or truncated
/// frame.
bool FindFrames(FILE *in, const formats::Y4mFormat &format, uint64_t offset, bool seekable,
                const std::vector<int64_t> &wanted, int64_t *count, std::vector<uint64_t> *starts,
                std::string *error);

/// Frame `index` of a regular file, whose FRAME line starts at byte `at`.
bool ReadFrameAt(FILE *in, const formats::Y4mFormat &format, int64_t index, uint64_t at, formats::Planes *planes,
                 std::string *error);

}  // namespace cli
