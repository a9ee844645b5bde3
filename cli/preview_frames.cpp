/*
 * Scans a stream once to count its frames and note the bytes where chosen ones start, so that
 * single frames can be decoded later by seeking. FindFrames does the scan and ReadFrameAt the
 * later read, from a start that FindFrames gave. Both move the file position, so each seeks for
 * itself before reading a regular file.
 */
#include "cli/preview_frames.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace cli {

namespace {

bool SeekTo(FILE *in, uint64_t at, std::string *error)
{
#if defined(_WIN32)
    // Plain fseek takes a long, which is 32 bits on Windows and cannot reach past 2 GiB.
    const bool ok = _fseeki64(in, static_cast<int64_t>(at), SEEK_SET) == 0;
#else
    const bool ok = fseeko(in, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
    if (!ok)
        *error = "cannot seek to byte " + std::to_string(at) + ": " + std::strerror(errno);
    return ok;
}

}  // namespace

bool FindFrames(FILE *in, const formats::Y4mFormat &format, uint64_t offset, bool seekable,
                const std::vector<int64_t> &wanted, int64_t *count, std::vector<uint64_t> *starts,
                std::string *error)
{
    starts->clear();
    *count = 0;
    struct stat st;
    // `st` is filled and read on the seekable path only.
    if (seekable && fstat(fileno(in), &st) != 0) {
        *error = std::string("cannot tell the file's size: ") + std::strerror(errno);
        return false;
    }
    if (seekable && !SeekTo(in, offset, error))
        return false;
    formats::RawFrame raw;
    formats::Planes planes;
    // Only the frames asked for are kept: a long clip of small frames has
    // more of them than would fit in memory.
    auto found = [&](int64_t index, uint64_t start) {
        // The size of `starts` is also the cursor into `wanted`, which must therefore rise
        // strictly: with {0, 5}, frame 0 makes the size 1 and the next match is 5.
        if (starts->size() < wanted.size() && wanted[starts->size()] == index)
            starts->push_back(start);
        *count = index + 1;
    };
    for (int64_t index = 0;; ++index) {
        const uint64_t start = offset;
        if (!seekable) {
            const formats::FrameStatus s = formats::ReadRawFrame(in, format, index, &offset, &raw, &planes, error);
            // A clean end is success; `count` and `starts` then stand as the last frame left them.
            if (s != formats::FrameStatus::kFrame)
                return s == formats::FrameStatus::kEnd;
            found(index, start);
            continue;
        }
        const formats::FrameStatus s = ReadFrameLine(in, index, &offset, &raw, error);
        if (s != formats::FrameStatus::kFrame)
            return s == formats::FrameStatus::kEnd;
        // Now the start of the next frame. Seeking past the end of a file succeeds, so only the
        // size comparison notices a missing payload.
        offset += format.FrameBytes();
        // A payload cut short: read it, for the reader's own message.
        if (offset > static_cast<uint64_t>(st.st_size)) {
            if (ReadFrameAt(in, format, index, start, &planes, error))
                *error = "frame " + std::to_string(index) + ": the file changed while it was read";
            return false;
        }
        if (!SeekTo(in, offset, error))
            return false;
        found(index, start);
    }
}

bool ReadFrameAt(FILE *in, const formats::Y4mFormat &format, int64_t index, uint64_t at, formats::Planes *planes,
                 std::string *error)
{
    if (!SeekTo(in, at, error))
        return false;
    uint64_t offset = at;
    const formats::FrameStatus s = formats::ReadY4mFrame(in, format, index, &offset, planes, error);
    // The reader takes an end here as normal, so it needs a message of its own.
    if (s == formats::FrameStatus::kEnd)
        *error = "frame " + std::to_string(index) + ": the stream ends before it";
    return s == formats::FrameStatus::kFrame;
}

}  // namespace cli
