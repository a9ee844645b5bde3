// What the commands share: the keyframes from a file or a stored block, a
// session set up with them, and the loop that runs frames through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/filter_session.h"
#include "cli/frame_pipeline.h"
#include "cli/options.h"
#include "formats/y4m.h"
#include "host/keyframe_block.h"

namespace cli {

/// The input and its header, the output size and a session set up with the
/// keyframes: what process and preview start from.
struct Job {
    FILE *in = nullptr;
    formats::Y4mFormat format;
    uint64_t offset = 0;  // bytes of the stream read so far
    bool positional = false;  // a regular file whose frames threads read by position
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
int64_t CountFrames(FILE *in, const formats::Y4mFormat &format);

/// The frames of the job's stream, whose header has been read.
FrameSource StreamSource(const Job &job, const std::string &inName);

/// --threads N, checked: kUsageError with its message printed when wrong,
/// else -1 with `threads` set (0 when not given: the default).
int CheckThreadsOption(const std::string &command, const Options &o, int *threads);

/// The frame threads' sessions: `first` and, for `threads` above 1 (0 for
/// the default, DefaultThreads for `total` frames), private instances like
/// it in `more`; `all` gets them in order, `first` at the front. A count
/// asked for fails with a message when an instance cannot be had; the
/// default goes on with those it could make.
bool StartWorkers(FilterSession &first, int threads, const formats::Y4mFormat &inFormat, const formats::Y4mFormat &outFormat,
                  int64_t total, std::vector<std::unique_ptr<FilterSession>> *more,
                  std::vector<FilterSession *> *all, std::string *error);

/// The preview PNG of frame `frame` to `outName`, its clip taken from `block`.
bool WritePreview(const std::string &outName, const formats::Y4mFormat &format, const formats::Planes &planes,
                  const host::KeyframeBlock &block, int32_t frame, const formats::Y4mFormat &outFormat,
                  const formats::Planes &result, std::string *error);

}  // namespace cli
