// Frames through one or more filter sessions: read in order, processed in
// parallel (each session on a thread of its own), written in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/filter_session.h"
#include "formats/y4m.h"

namespace cli {

/// Where the frames come from: a Y4M stream or the demo clip.
struct FrameSource {
    /// Frame `index` as the stream holds it, or kEnd after the last; called
    /// for one frame at a time, in order, with the worker's raw frame and
    /// planes (ReadRawFrame).
    std::function<formats::FrameStatus(int64_t index, formats::RawFrame *raw, formats::Planes *planes, std::string *error)> read;
    /// Its planes, from what `read` left in `raw`; called on any thread,
    /// for frames in any order. kError with a message when that fails.
    std::function<formats::FrameStatus(int64_t index, formats::RawFrame *raw, formats::Planes *planes, std::string *error)> load;
    /// `read` takes a whole frame from a stream that cannot be read ahead of
    /// time by position (a pipe): a thread of its own reads a few frames ahead.
    bool inTurn = false;
    /// `load` leaves the frame as the stream holds it (ReadRawFrame's raw
    /// frame and planes), not unpacked: it goes to the filter from there
    /// and its result straight into the bytes written, where the format
    /// lets it.
    bool packed = false;
    /// Where set, rows of frame `index` (the raw frame `read` left) for the
    /// conversion to read a few at a time in place of `load`; false where
    /// that fails, and then `load` reads the frame and says why.
    std::function<bool(int64_t index, const formats::RawFrame &raw, int plane, int32_t first, int32_t count, void *to)>
        readRows;
};
/// Called with each frame and its result after it was written, in order,
/// one call at a time, on the thread that wrote it.
typedef std::function<void(int64_t index, const formats::Planes &in, const formats::Planes &out)> FrameDone;

/// Every frame from `source` through the sessions to `out`, after the
/// stream header, with a progress line unless `quiet` (`total` frames when
/// known, else -1). Each session holds one frame and its result at a time,
/// and a writer thread writes the results in frame order, each from a
/// second result room of its worker's, while the worker filters its next
/// frame: at most workers.size() frames and 2 x workers.size() results are
/// in memory (from a pipe, two frames read ahead besides). The first
/// failure in frame order stops the run and is the one reported, as in a
/// run on one thread: the frames before it are written, none after it.
/// `filterSeconds` adds up the time each frame spent in its session. The
/// room for every worker's frame and result is allocated before the first
/// frame: where it cannot be, the run fails with the amount asked for, or
/// with `fewerIfShort` (a default count) goes on with the workers that have
/// room, saying so on standard error. Where the second rooms (or the
/// writer's thread) cannot be had, each worker writes its own results in
/// turn: the same bytes.
bool ProcessFrames(const FrameSource &source, const formats::Y4mFormat &inFormat,
                   std::vector<FilterSession *> workers, bool fewerIfShort, const formats::Y4mFormat &outFormat, FILE *out,
                   const std::string &outName, bool quiet, int64_t total, const FrameDone &done,
                   int64_t *frames, double *filterSeconds, std::string *error);

#if defined(DRAVEL_TEST_HOOKS)
/// Frames the writer thread wrote, since the start.
uint64_t WriterFrames();
/// The writer's second result rooms: after the first `allowed`, short of
/// memory (negative: never).
void LimitWriterRooms(int allowed);
#endif

}  // namespace cli
