// Keyframe block files: the 436 bytes a host stores for the filter.
#pragma once

#include <string>

#include "host/keyframe_block.h"

namespace formats {

/// Reads and checks a stored block. False with "PATH: reason" when the file
/// cannot be read, is not 436 bytes, or does not hold a valid table.
bool LoadBlockFile(const std::string &path, host::KeyframeBlock *block, std::string *error);

/// The same check on bytes already read; `name` prefixes the message.
bool ParseBlock(const std::string &data, const std::string &name, host::KeyframeBlock *block,
                std::string *error);

/// Writes the block through a temporary file.
bool SaveBlockFile(const std::string &path, const host::KeyframeBlock &block, std::string *error);

/// The whole of a small text or binary file, refusing one over `limit` bytes.
bool ReadWholeFile(const std::string &path, size_t limit, std::string *data, std::string *error);

}  // namespace formats
