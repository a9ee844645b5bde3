// What the commands share: the keyframes from a file or a stored block, a
// session set up with them, and the loop that runs frames through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/filter_session.h"
#include "cli/options.h"
#include "cli/y4m.h"
#include "host/keyframe_block.h"

namespace cli {

/// The input and its header, the output size and a session set up with the
/// keyframes: what process and preview start from.
struct Job {
    FILE *in = nullptr;
    Y4mFormat format;
    uint64_t offset = 0;  // bytes of the stream read so far
    int32_t outWidth = 0, outHeight = 0;
    FilterSession session;
};

/// Checks the options that process and preview share (--keys or --block,
/// --size, --aspect): kUsageError with its message printed when they are
/// wrong, else -1.
int CheckJobOptions(const std::string &command, const Options &o);

/// Opens positional[0], reads its header and sets the session up. -1 when
/// the job is ready, else the exit status to end with (the message printed).
int StartJob(const Options &o, Job *job);

/// The aspect mode of --aspect, 0 when not given.
int AspectMode(const Options &o);

/// The plug-in of --plugin, else the library beside the program.
std::string PluginPath(const Options &o);

/// Frames in a regular file with plain FRAME lines; -1 when it cannot be told.
int64_t CountFrames(FILE *in, const Y4mFormat &format);

/// Where the frames come from: a Y4M stream or the demo clip. Returns kEnd
/// after the last frame.
typedef std::function<FrameStatus(int64_t index, Planes *planes, std::string *error)> FrameSource;
/// Called with each frame and its result after it was written.
typedef std::function<void(int64_t index, const Planes &in, const Planes &out)> FrameDone;

/// The frames of a stream whose header (`headerBytes` long) has been read.
FrameSource StreamSource(FILE *in, const std::string &inName, const Y4mFormat &format,
                         uint64_t headerBytes);

/// Every frame from `source` through the session to `out`, with a progress
/// line unless `quiet`.
bool ProcessFrames(const FrameSource &source, const Y4mFormat &inFormat, FilterSession &session,
                   const Y4mFormat &outFormat, FILE *out, const std::string &outName, bool quiet,
                   int64_t total, const FrameDone &done, int64_t *frames, double *filterSeconds,
                   std::string *error);

/// The preview PNG of frame `frame` to `outName`, its clip taken from `block`.
bool WritePreview(const std::string &outName, const Y4mFormat &format, const Planes &planes,
                  const host::KeyframeBlock &block, int32_t frame, const Y4mFormat &outFormat,
                  const Planes &result, std::string *error);

}  // namespace cli
