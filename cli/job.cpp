/*
 * Turns parsed options into a running job: options are checked, the Y4M input is opened and its
 * header read, and the keys or stored block are put into a filter session. The job then supplies
 * what a frame run needs: a frame source over the open stream, a frame count and the extra
 * sessions for more threads. CheckJobOptions has to pass before StartJob, which parses the same
 * options again without reporting bad ones. The checking and starting functions return -1 to go
 * on; other values come from UsageError or Fail and end the command.
 */
#include "cli/job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "formats/block_file.h"
#include "formats/keys_file.h"
#include "formats/output_file.h"
#include "cli/preview.h"
#include "formats/quote.h"
#include "cli/threads.h"
#include "host/boundary.h"
#include "host/library.h"

namespace cli {

namespace {

// The keyframes, from a keyframe file or a stored block.
struct KeySource {
    // Filled only from a keyframe file; with fromBlock set it stays empty and the block holds the
    // data, so test fromBlock before using either.
    std::vector<formats::KeyLine> keys;
    host::KeyframeBlock block;
    bool fromBlock = false;
};

bool LoadKeys(const Options &o, int32_t inWidth, int32_t inHeight, KeySource *ks, std::string *error)
{
    // A block is loaded as it is; the frame size given here matters only to a keyframe file, whose
    // keys are parsed first and then checked against it.
    if (o.Given("--block")) {
        ks->fromBlock = true;
        return formats::LoadBlockFile(o.Get("--block"), &ks->block, error);
    }
    const std::string name = o.Get("--keys");
    std::string text;
    if (!formats::ReadWholeFile(name, formats::kMaxKeyFileBytes, &text, error))
        return false;
    return formats::ParseKeyFile(text, name, &ks->keys, error) &&
           formats::CheckKeysFitFrame(ks->keys, inWidth, inHeight, name, error);
}

// The clip the filter used for a frame, from its table: the host's own
// reading of the block, so the outline sits where the crop was.
ClipMargins ClipOf(const host::KeyframeBlock &block, int32_t frame)
{
    const host::FrameMargins m = host::MarginsAt(block, frame);
    ClipMargins c;
    c.top = m.edge[host::kEdgeTop];
    c.bottom = m.edge[host::kEdgeBottom];
    c.left = m.edge[host::kEdgeLeft];
    c.right = m.edge[host::kEdgeRight];
    return c;
}

// For input that is some other video: the ffmpeg command that makes Y4M
// of it, ready to paste.
std::string ConvertHint(const std::string &inName)
{
    if (inName == "-")
        return "; ffmpeg writes Y4M into a pipe with: ffmpeg -i IN -f yuv4mpegpipe -";
    const size_t slash = inName.find_last_of("/\\");
    const size_t dot = inName.rfind('.');
    // The dot must come after the first character of the last path part. In "a.b/clip" the dot
    // belongs to the folder, and in "dir/.clip" it starts the name, so neither has an extension to
    // cut.
    const bool extension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = extension ? inName.substr(0, dot) : inName;
    std::string made = stem + ".y4m";
    // Keeps the command from naming its own input as output: "clip.y4m" would give "clip.y4m"
    // again, so it becomes "clip.converted.y4m".
    if (made == inName)
        made = stem + ".converted.y4m";
    const std::string in = formats::ShellWord(inName), out = formats::ShellWord(made);
    // An empty word means the name could not be put into a command, so the hint falls back to the
    // placeholders IN and OUT.
    if (in.empty() || out.empty())
        return "; ffmpeg makes Y4M of it: ffmpeg -i IN -f yuv4mpegpipe OUT.y4m";
    return "; ffmpeg makes Y4M of it: ffmpeg -i " + in + " -f yuv4mpegpipe " + out;
}

}  // namespace

int AspectMode(const Options &o)
{
    // Both a missing and an unparsable option give 0, which is outside the valid modes 1 to 4;
    // CheckJobOptions is where a bad value is reported.
    int64_t m = 0;
    return o.Given("--aspect") && ParseCount(o.Get("--aspect"), 1, 4, &m) ? static_cast<int>(m) : 0;
}

std::string PluginPath(const Options &o)
{
    return o.Given("--plugin") ? o.Get("--plugin") : host::PluginBesideProgram();
}

int CheckJobOptions(const std::string &command, const Options &o)
{
    // The two are equal when both or neither are given, so this one test enforces exactly one
    // source of keys.
    if (o.Given("--keys") == o.Given("--block"))
        return UsageError(command, "give one of --keys FILE and --block FILE");
    int64_t m = 0;
    if (o.Given("--aspect") && !ParseCount(o.Get("--aspect"), 1, 4, &m))
        return UsageError(command, "--aspect '" + o.Get("--aspect") + "': the mode is 1, 2, 3 or 4");
    if (o.Given("--aspect") && o.Given("--block"))
        return UsageError(command, "--aspect applies to keys entered from --keys, not to a stored block");
    int32_t w, h;
    std::string why;
    // The parsed size is dropped here; only the verdict and its reason count, and StartJob parses
    // the text again for the job.
    if (o.Given("--size") && !ParseSize(o.Get("--size"), kMinOutput, kMaxOutput, &w, &h, &why))
        return UsageError(command, "--size '" + o.Get("--size") + "': " + why);
    return -1;
}

int StartJob(const Options &o, Job *job)
{
    const std::string &inName = o.positional[0];
    std::string error;
    job->in = formats::OpenInput(inName, &error);
    if (job->in == nullptr)
        return Fail(error);
#if !defined(_WIN32)
    // A file named on the command line starts at its byte 0, so its
    // offsets in the stream are its positions.
    struct stat st;
    // Standard input is left out even when redirected from a file, since it may not start at byte
    // 0. A named pipe fails the S_ISREG test and is read in turn as well.
    job->positional = inName != "-" && fstat(fileno(job->in), &st) == 0 && S_ISREG(st.st_mode);
#endif
    if (!job->positional)
        formats::BufferFrameInput(job->in);
    // The conversion hint is added only if the message begins with kNotY4m; other header errors
    // are reported without it.
    if (!formats::ReadY4mHeader(job->in, &job->format, &job->offset, &error))
        return Fail(inName + ": " + error + (error.rfind(formats::kNotY4m, 0) == 0 ? ConvertHint(inName) : ""));
    const int32_t inWidth = job->format.width, inHeight = job->format.height;
    job->outWidth = inWidth;
    job->outHeight = inHeight;
    if (o.Given("--size")) {
        // The result is not tested, because CheckJobOptions already refused a size that does not
        // parse.
        ParseSize(o.Get("--size"), kMinOutput, kMaxOutput, &job->outWidth, &job->outHeight, &error);
    } else if (inWidth < kMinOutput || inWidth > kMaxOutput || inHeight < kMinOutput || inHeight > kMaxOutput) {
        // Without --size the input's size becomes the output's and so must meet the output limits;
        // with --size this range test is not applied to the input.
        return Fail(inName + ": the output takes the input's size, " + std::to_string(inWidth) + "x" +
                    std::to_string(inHeight) + ", outside " + std::to_string(kMinOutput) + " to " +
                    std::to_string(kMaxOutput) + " on each side; give the output's with --size WxH");
    }
    KeySource ks;
    // The order matters: key errors are reported before the plugin is opened, and the session must
    // be open before it takes a block or keys.
    if (!LoadKeys(o, inWidth, inHeight, &ks, &error) ||
        !job->session.Open(PluginPath(o), inWidth, inHeight, job->outWidth, job->outHeight, &error) ||
        !(ks.fromBlock ? job->session.HandBack(ks.block, &error)
                       : job->session.EnterKeys(ks.keys, AspectMode(o), o.Get("--keys"), &error)))
        return Fail(error);
    return -1;
}

int64_t CountFrames(FILE *in, const formats::Y4mFormat &format)
{
    struct stat st;
    const long at = std::ftell(in);
    if (at < 0 || fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // Each frame is its payload plus the six bytes of a bare "FRAME" line with its newline. For
    // 640x480 8-bit 4:2:0 that is 460800 + 6 = 460806. The division drops a partial last frame,
    // and frame lines with parameters make the count approximate.
    const int64_t frame = static_cast<int64_t>(format.FrameBytes()) + 6;
    return (static_cast<int64_t>(st.st_size) - at) / frame;
}

FrameSource StreamSource(const Job &job, const std::string &inName)
{
    FILE *in = job.in;
    const formats::Y4mFormat format = job.format;
    // Shared, so that copies of the read function advance one and the same offset. The lambdas
    // copy the stream pointer and the format rather than the job, so the stream must stay open
    // while the source is in use.
    auto offset = std::make_shared<uint64_t>(job.offset);
    auto named = [inName](formats::FrameStatus s, std::string *error) {
        if (s == formats::FrameStatus::kError)
            *error = inName + ": " + *error;
        return s;
    };
    FrameSource source;
#if !defined(_WIN32)
    if (job.positional) {
        // Only the lines in order: each thread reads its payload itself,
        // by position, at the same time as the others.
        source.read = [in, format, offset, named](int64_t index, formats::RawFrame *raw, formats::Planes *, std::string *error) {
            const formats::FrameStatus s = ReadFrameLine(in, index, offset.get(), raw, error);
            if (s != formats::FrameStatus::kFrame)
                return named(s, error);
            // Taken before the offset moves on. With the payload at 66 and 460800 bytes per frame,
            // payloadAt is 66 and the next frame line is looked for at 460866.
            raw->payloadAt = *offset;
            *offset += format.FrameBytes();
            // Seeking beyond the end of a file can succeed, so success here does not show that the
            // whole payload is present.
            if (fseeko(in, static_cast<off_t>(*offset), SEEK_SET) != 0) {
                *error = "frame " + std::to_string(index) + ": cannot seek past it: " + std::strerror(errno);
                return named(formats::FrameStatus::kError, error);
            }
            return s;
        };
        source.load = [in, format, named](int64_t index, formats::RawFrame *raw, formats::Planes *planes, std::string *error) {
            // Uses the frame's own payloadAt, not the shared offset, which read may have moved on
            // for later frames by now.
            return named(formats::ReadPayloadAt(fileno(in), raw->payloadAt, format, index, raw, planes, error), error);
        };
        source.packed = true;
        if (RowsReadable(format)) {
            source.readRows = [in, format](int64_t, const formats::RawFrame &raw, int plane, int32_t first, int32_t count,
                                           void *to) {
                return formats::ReadRowsAt(fileno(in), raw.payloadAt, format, plane, first, count, to);
            };
        }
        return source;
    }
#endif
    source.read = [in, format, offset, named](int64_t index, formats::RawFrame *raw, formats::Planes *planes, std::string *error) {
        return named(formats::ReadRawFrame(in, format, index, offset.get(), raw, planes, error), error);
    };
    // Nothing is left to do: read has already taken the whole frame from the stream.
    source.load = [](int64_t, formats::RawFrame *, formats::Planes *, std::string *) { return formats::FrameStatus::kFrame; };
    source.inTurn = true;
    source.packed = true;
    return source;
}

int CheckThreadsOption(const std::string &command, const Options &o, int *threads)
{
    *threads = 0;
    if (!o.Given("--threads"))
        return -1;
    int64_t n = 0;
    if (!ParseCount(o.Get("--threads"), 1, kMaxThreads, &n))
        return UsageError(command, "--threads '" + o.Get("--threads") + "': a number of threads from 1 to " +
                                       std::to_string(kMaxThreads));
    *threads = static_cast<int>(n);
    return -1;
}

bool StartWorkers(FilterSession &first, int threads, const formats::Y4mFormat &inFormat, const formats::Y4mFormat &outFormat,
                  int64_t total, std::vector<std::unique_ptr<FilterSession>> *more,
                  std::vector<FilterSession *> *all, std::string *error)
{
    // Zero means no count was asked for, as CheckThreadsOption leaves it; this also decides below
    // whether a failed session ends the run.
    const bool chosen = threads != 0;
    if (!chosen) {
        // A worker's memory: the host's two buffers of the larger frame,
        // and a frame and its result as 16-bit samples.
        auto pixels = [](const formats::Y4mFormat &f) { return uint64_t(f.width) * uint64_t(f.height); };
        // Samples deeper than 8 bits already take two bytes in the stream; 8-bit ones take one and
        // are counted double.
        auto sampleBytes = [](const formats::Y4mFormat &f) { return f.FrameBytes() * (f.bitDepth > 8 ? 1 : 2); };
        const uint64_t bytes = 2 * std::max(pixels(inFormat), pixels(outFormat)) * sizeof(host::Pixel) +
                               sampleBytes(inFormat) + sampleBytes(outFormat);
        threads = DefaultThreads(bytes, total);
    }
    ShareCoresWithSlices(threads);
    // The list holds bare pointers: the caller keeps the first session, and the others belong to
    // `more`, which must outlive the list. Growing `more` moves only its unique_ptrs, so the
    // addresses stay valid.
    all->assign(1, &first);
    for (int t = 1; t < threads; ++t) {
        more->push_back(std::make_unique<FilterSession>());
        if (!more->back()->OpenLike(first, error)) {
            // The default goes on with the threads it has (a temporary
            // folder without room for a copy need not stop a run); a count
            // asked for is a count promised.
            more->pop_back();
            // At this point t sessions are in the list. If t is 3 of 8, the message names thread 4
            // of 8 and the run goes on with 3; the error is cleared because the call succeeds.
            if (!chosen) {
                std::fprintf(stderr, "dravel: frame thread %d of %d: %s; going on with %d\n", t + 1, threads,
                             error->c_str(), t);
                error->clear();
                return true;
            }
            *error = "frame thread " + std::to_string(t + 1) + " of " + std::to_string(threads) + ": " + *error;
            return false;
        }
        all->push_back(more->back().get());
    }
    return true;
}

bool WritePreview(const std::string &outName, const formats::Y4mFormat &format, const formats::Planes &planes,
                  const host::KeyframeBlock &block, int32_t frame, const formats::Y4mFormat &outFormat,
                  const formats::Planes &result, std::string *error)
{
    formats::OutputFile out;
    if (!out.Open(outName, error))
        return false;
    // Commit is reached only after the whole picture was written; a failure returns before it,
    // with the output name put in front of the message.
    if (!WritePreviewPng(out.stream(), format, planes, ClipOf(block, frame), frame, outFormat, result, error)) {
        *error = outName + ": " + *error;
        return false;
    }
    return out.Commit(error);
}

}  // namespace cli
