#include "cli/job.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "cli/block_file.h"
#include "cli/keys_file.h"
#include "cli/output_file.h"
#include "cli/preview.h"
#include "cli/progress.h"
#include "host/library.h"
#include "keyframes/interpolate.h"

namespace cli {

namespace {

// The keyframes, from a keyframe file or a stored block.
struct KeySource {
    std::vector<KeyLine> keys;
    host::KeyframeBlock block;
    bool fromBlock = false;
};

bool LoadKeys(const Options &o, int32_t inWidth, int32_t inHeight, KeySource *ks, std::string *error)
{
    if (o.Given("--block")) {
        ks->fromBlock = true;
        return LoadBlockFile(o.Get("--block"), &ks->block, error);
    }
    const std::string name = o.Get("--keys");
    std::string text;
    if (!ReadWholeFile(name, 1 << 20, &text, error))
        return false;
    return ParseKeyFile(text, name, &ks->keys, error) &&
           CheckKeysFitFrame(ks->keys, inWidth, inHeight, name, error);
}

// The clip the filter used for a frame, from its table: the same
// interpolation, so the outline sits where the crop was.
ClipMargins ClipOf(const host::KeyframeBlock &block, int32_t frame)
{
    KeyframeTable table;
    static_assert(sizeof table == sizeof block.words, "the stored block");
    std::memcpy(&table, block.words, sizeof table);
    const Margins m = InterpolateMargins(table, frame);
    ClipMargins c;
    c.top = m.top;
    c.bottom = m.bottom;
    c.left = m.left;
    c.right = m.right;
    return c;
}

}  // namespace

int AspectMode(const Options &o)
{
    int64_t m = 0;
    return o.Given("--aspect") && ParseCount(o.Get("--aspect"), 1, 4, &m) ? static_cast<int>(m) : 0;
}

std::string PluginPath(const Options &o)
{
    return o.Given("--plugin") ? o.Get("--plugin") : host::PluginBesideProgram();
}

int CheckJobOptions(const std::string &command, const Options &o)
{
    if (o.Given("--keys") == o.Given("--block"))
        return UsageError(command, "give one of --keys FILE and --block FILE");
    int64_t m = 0;
    if (o.Given("--aspect") && !ParseCount(o.Get("--aspect"), 1, 4, &m))
        return UsageError(command, "--aspect '" + o.Get("--aspect") + "': the mode is 1, 2, 3 or 4");
    if (o.Given("--aspect") && o.Given("--block"))
        return UsageError(command, "--aspect applies to keys entered from --keys, not to a stored block");
    int32_t w, h;
    std::string why;
    if (o.Given("--size") && !ParseSize(o.Get("--size"), kMinOutput, kMaxOutput, &w, &h, &why))
        return UsageError(command, "--size '" + o.Get("--size") + "': " + why);
    return -1;
}

int StartJob(const Options &o, Job *job)
{
    const std::string &inName = o.positional[0];
    std::string error;
    job->in = OpenInput(inName, &error);
    if (job->in == nullptr)
        return Fail(error);
    if (!ReadY4mHeader(job->in, &job->format, &job->offset, &error))
        return Fail(inName + ": " + error);
    const int32_t inWidth = job->format.width, inHeight = job->format.height;
    job->outWidth = inWidth;
    job->outHeight = inHeight;
    if (o.Given("--size")) {
        ParseSize(o.Get("--size"), kMinOutput, kMaxOutput, &job->outWidth, &job->outHeight, &error);
    } else if (inWidth < kMinOutput || inWidth > kMaxOutput || inHeight < kMinOutput || inHeight > kMaxOutput) {
        return Fail(inName + ": the output takes the input's size, " + std::to_string(inWidth) + "x" +
                    std::to_string(inHeight) + ", outside " + std::to_string(kMinOutput) + " to " +
                    std::to_string(kMaxOutput) + " on each side; give the output's with --size WxH");
    }
    KeySource ks;
    if (!LoadKeys(o, inWidth, inHeight, &ks, &error) ||
        !job->session.Open(PluginPath(o), inWidth, inHeight, job->outWidth, job->outHeight, &error) ||
        !(ks.fromBlock ? job->session.HandBack(ks.block, &error)
                       : job->session.EnterKeys(ks.keys, AspectMode(o), o.Get("--keys"), &error)))
        return Fail(error);
    return -1;
}

int64_t CountFrames(FILE *in, const Y4mFormat &format)
{
    struct stat st;
    const long at = std::ftell(in);
    if (at < 0 || fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int64_t frame = static_cast<int64_t>(format.FrameBytes()) + 6;
    return (static_cast<int64_t>(st.st_size) - at) / frame;
}

FrameSource StreamSource(FILE *in, const std::string &inName, const Y4mFormat &format,
                         uint64_t headerBytes)
{
    auto offset = std::make_shared<uint64_t>(headerBytes);
    return [in, inName, format, offset](int64_t index, Planes *planes, std::string *error) {
        const FrameStatus s = ReadY4mFrame(in, format, index, offset.get(), planes, error);
        if (s == FrameStatus::kError)
            *error = inName + ": " + *error;
        return s;
    };
}

bool ProcessFrames(const FrameSource &source, const Y4mFormat &inFormat, FilterSession &session,
                   const Y4mFormat &outFormat, FILE *out, const std::string &outName, bool quiet,
                   int64_t total, const FrameDone &done, int64_t *frames, double *filterSeconds,
                   std::string *error)
{
    if (!WriteY4mHeader(out, outFormat)) {
        *error = outName + ": cannot write: " + std::strerror(errno);
        return false;
    }
    Progress progress(!quiet, total);
    Planes planes, result;
    *frames = 0;
    *filterSeconds = 0;
    for (;;) {
        const FrameStatus s = source(*frames, &planes, error);
        if (s == FrameStatus::kEnd)
            break;
        if (s == FrameStatus::kError)
            return false;
        const auto start = std::chrono::steady_clock::now();
        if (!session.Process(static_cast<int32_t>(*frames), inFormat, planes, outFormat, &result, error))
            return false;
        *filterSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WriteY4mFrame(out, outFormat, result)) {
            *error = outName + ": cannot write frame " + std::to_string(*frames) + ": " +
                     std::strerror(errno);
            return false;
        }
        if (done)
            done(*frames, planes, result);
        ++*frames;
        progress.Update(*frames);
    }
    progress.Finish(*frames);
    return true;
}

bool WritePreview(const std::string &outName, const Y4mFormat &format, const Planes &planes,
                  const host::KeyframeBlock &block, int32_t frame, const Y4mFormat &outFormat,
                  const Planes &result, std::string *error)
{
    OutputFile out;
    if (!out.Open(outName, error))
        return false;
    if (!WritePreviewPng(out.stream(), format, planes, ClipOf(block, frame), outFormat, result, error)) {
        *error = outName + ": " + *error;
        return false;
    }
    return out.Commit(error);
}

}  // namespace cli
