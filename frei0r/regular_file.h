// Reading a file a host names in a parameter: only a regular file, never
// waiting on a FIFO or a device, never more than a limit.
#pragma once

#include <cstddef>
#include <string>

namespace dravel_frei0r {

/// The whole of regular file `path` (a symlink to one is followed) into
/// `data`. False with "PATH: reason" for anything else: a missing file, a
/// directory, a FIFO, a device, one over `limit` bytes, a read error.
bool ReadRegularFile(const std::string &path, size_t limit, std::string *data, std::string *error);

}  // namespace dravel_frei0r
