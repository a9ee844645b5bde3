/*
 * Moves keyframe blocks between disk and memory. Loading reads the file under a size limit, then
 * passes the bytes to ParseBlock, which checks the length before the content; saving goes through
 * OutputFile and takes effect at Commit.
 */
#include "formats/block_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/output_file.h"

namespace formats {

bool ReadWholeFile(const std::string &path, size_t limit, std::string *data, std::string *error)
{
    FILE *f = OpenInput(path, error);
    if (f == nullptr)
        return false;
    // Cleared only once the file is open: after a failed open the caller's string is unchanged.
    data->clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        data->append(buffer, n);
        if (data->size() > limit) {
            *error = path + ": larger than " + std::to_string(limit) + " bytes";
            // Leaves data over the limit, which makes the final return false and lets
            // LoadBlockFile recognise this case.
            break;
        }
    }
    const bool failed = std::ferror(f) != 0;
    if (failed)
        *error = path + ": " + std::strerror(errno);
    if (f != stdin)
        std::fclose(f);
    return !failed && data->size() <= limit;
}

bool LoadBlockFile(const std::string &path, host::KeyframeBlock *block, std::string *error)
{
    std::string data;
    // One byte of slack lets a 437-byte file through to ParseBlock, which reports its exact size;
    // from 438 bytes on, the message just says larger.
    if (!ReadWholeFile(path, host::kKeyframeBlockSize + 1, &data, error)) {
        if (data.size() > host::kKeyframeBlockSize)
            *error = path + ": a keyframe block is " + std::to_string(host::kKeyframeBlockSize) +
                     " bytes; this file is larger";
        return false;
    }
    return ParseBlock(data, path, block, error);
}

bool ParseBlock(const std::string &data, const std::string &name, host::KeyframeBlock *block,
                std::string *error)
{
    // Must come before From, which receives a bare pointer and no length.
    if (data.size() != host::kKeyframeBlockSize) {
        *error = name + ": a keyframe block is " + std::to_string(host::kKeyframeBlockSize) +
                 " bytes; this file has " + std::to_string(data.size());
        return false;
    }
    *block = host::KeyframeBlock::From(reinterpret_cast<const unsigned char *>(data.data()));
    std::string why;
    // By now *block is overwritten, so after false the caller must not use it.
    if (!host::CheckKeyframeBlock(*block, &why)) {
        *error = name + ": not a valid keyframe table: " + why;
        return false;
    }
    return true;
}

bool SaveBlockFile(const std::string &path, const host::KeyframeBlock &block, std::string *error)
{
    OutputFile out;
    if (!out.Open(path, error))
        return false;
    unsigned char bytes[host::kKeyframeBlockSize];
    block.Bytes(bytes);
    if (std::fwrite(bytes, 1, sizeof bytes, out.stream()) != sizeof bytes) {
        *error = path + ": " + std::strerror(errno);
        // Returns without Commit, so a short write does not replace an existing block file.
        return false;
    }
    return out.Commit(error);
}

}  // namespace formats
