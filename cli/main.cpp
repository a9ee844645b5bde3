// dravel: runs the filter on Y4M video through its exported boundary, as a
// host does. Commands: process, preview, demo.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cli/block_file.h"
#include "cli/demo_clip.h"
#include "cli/filter_session.h"
#include "cli/keys_file.h"
#include "cli/output_file.h"
#include "cli/preview.h"
#include "cli/progress.h"
#include "cli/y4m.h"
#include "demo_keys.h"
#include "host/library.h"
#include "keyframes/interpolate.h"

#if defined(_WIN32)
#include <direct.h>
#endif

namespace {

using namespace cli;

const char kUsage[] =
    "usage: dravel COMMAND [OPTIONS]\n"
    "\n"
    "  process   crop and scale a Y4M stream by keyframes\n"
    "  preview   one frame as a PNG: the source with its clip, and the result\n"
    "  demo      run the built-in test clip through the filter\n"
    "\n"
    "dravel COMMAND --help tells more.\n";

const char kProcessUsage[] =
    "usage: dravel process (--keys FILE | --block FILE) [OPTIONS] IN OUT\n"
    "\n"
    "Reads Y4M video from IN and writes it to OUT (either may be '-' for standard\n"
    "input or output), each frame cropped by the keyframes' clip and scaled.\n"
    "\n"
    "  --keys FILE        keyframes, one a line: frame top bottom left right\n"
    "  --block FILE       a stored 436-byte keyframe block instead\n"
    "  --size WxH         output size (default: the input's)\n"
    "  --aspect MODE      keep the frame's proportions while the keys go in (1-4)\n"
    "  --chroma 444       write 4:4:4 instead of the input's chroma layout\n"
    "  --save-block FILE  write the keyframe block as a host stores it\n"
    "  --plugin PATH      the plug-in library (default: the one beside dravel)\n"
    "  -q                 no progress line\n";

const char kPreviewUsage[] =
    "usage: dravel preview (--keys FILE | --block FILE) --frame N [OPTIONS] IN OUT.png\n"
    "\n"
    "Writes a PNG of source frame N with its clip drawn at its sub-pixel position,\n"
    "next to the filtered frame. Options as for process: --size, --aspect, --plugin.\n";

const char kDemoUsage[] =
    "usage: dravel demo [--out DIR] [--frames N] [--plugin PATH] [-q]\n"
    "\n"
    "Makes a 1920x1080 test clip (zone plate, colour bars, moving sharp edges), runs\n"
    "it through the filter with examples/zoom.keys to 1280x720 and writes\n"
    "DIR/demo.y4m and DIR/demo.png (DIR defaults to out). --frames sets the length\n"
    "(default 120).\n";

struct Options {
    std::string keys, block, size, aspect, chroma, saveBlock, plugin, frame, outDir, frames;
    bool quiet = false, help = false;
    std::vector<std::string> positional;
};

int Fail(const std::string &message)
{
    std::fprintf(stderr, "dravel: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string &message, const char *usage)
{
    std::fprintf(stderr, "dravel: %s\n\n%s", message.c_str(), usage);
    return 2;
}

bool ParseOptions(int argc, char **argv, Options *o, std::string *error)
{
    struct Valued {
        const char *name;
        std::string *value;
    };
    const Valued valued[] = {
        {"--keys", &o->keys},     {"--block", &o->block},       {"--size", &o->size},
        {"--aspect", &o->aspect}, {"--chroma", &o->chroma},     {"--save-block", &o->saveBlock},
        {"--plugin", &o->plugin}, {"--frame", &o->frame},       {"--out", &o->outDir},
        {"--frames", &o->frames},
    };
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            o->help = true;
            continue;
        }
        if (a == "-q" || a == "--quiet") {
            o->quiet = true;
            continue;
        }
        bool matched = false;
        for (const Valued &v : valued) {
            if (a == v.name) {
                if (i + 1 >= argc) {
                    *error = a + " needs a value";
                    return false;
                }
                *v.value = argv[++i];
                matched = true;
            }
        }
        if (matched)
            continue;
        if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option " + a;
            return false;
        }
        o->positional.push_back(a);
    }
    return true;
}

bool ParseCount(const std::string &s, int64_t lo, int64_t hi, int64_t *v)
{
    if (s.empty() || s.size() > 10)
        return false;
    int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi)
        return false;
    *v = n;
    return true;
}

bool ParseSize(const std::string &s, int32_t *w, int32_t *h)
{
    const size_t x = s.find('x');
    int64_t a, b;
    if (x == std::string::npos || !ParseCount(s.substr(0, x), 0, 1 << 30, &a) ||
        !ParseCount(s.substr(x + 1), 0, 1 << 30, &b))
        return false;
    *w = static_cast<int32_t>(a);
    *h = static_cast<int32_t>(b);
    return true;
}

// The keyframes, from a keyframe file or a stored block, into the session.
struct KeySource {
    std::vector<KeyLine> keys;
    host::KeyframeBlock block;
    bool fromBlock = false;
};

bool LoadKeys(const Options &o, int32_t inWidth, int32_t inHeight, KeySource *ks, std::string *error)
{
    if (o.keys.empty() == o.block.empty()) {
        *error = "give one of --keys FILE and --block FILE";
        return false;
    }
    if (!o.block.empty()) {
        if (!o.aspect.empty()) {
            *error = "--aspect applies to keys entered from --keys, not to a stored block";
            return false;
        }
        ks->fromBlock = true;
        return LoadBlockFile(o.block, &ks->block, error);
    }
    std::string text;
    if (!ReadWholeFile(o.keys, 1 << 20, &text, error))
        return false;
    return ParseKeyFile(text, o.keys, &ks->keys, error) &&
           CheckKeysFitFrame(ks->keys, inWidth, inHeight, o.keys, error);
}

bool ParseAspect(const Options &o, int *mode, std::string *error)
{
    int64_t m = 0;
    if (!o.aspect.empty() && !ParseCount(o.aspect, 1, 4, &m)) {
        *error = "--aspect '" + o.aspect + "': the mode is 1, 2, 3 or 4";
        return false;
    }
    *mode = static_cast<int>(m);
    return true;
}

bool StartSession(const Options &o, const KeySource &ks, int32_t inWidth, int32_t inHeight,
                  int32_t outWidth, int32_t outHeight, FilterSession *session, std::string *error)
{
    int mode = 0;
    if (!ParseAspect(o, &mode, error))
        return false;
    const std::string plugin = o.plugin.empty() ? host::PluginBesideProgram() : o.plugin;
    if (!session->Open(plugin, inWidth, inHeight, outWidth, outHeight, error))
        return false;
    if (ks.fromBlock)
        return session->HandBack(ks.block, error);
    return session->EnterKeys(ks.keys, mode, o.keys, error);
}

// What process and preview share: the input and its header, the output
// size and a session set up with the keyframes.
struct Job {
    FILE *in = nullptr;
    Y4mFormat format;
    uint64_t offset = 0;  // bytes of the stream read so far
    int32_t outWidth = 0, outHeight = 0;
    FilterSession session;
};

// -1 when the job is ready, else the exit status to end with.
int StartJob(const Options &o, const char *usage, Job *job)
{
    const std::string &inName = o.positional[0];
    std::string error;
    job->in = OpenInput(inName, &error);
    if (job->in == nullptr)
        return Fail(error);
    if (!ReadY4mHeader(job->in, &job->format, &job->offset, &error))
        return Fail(inName + ": " + error);
    job->outWidth = job->format.width;
    job->outHeight = job->format.height;
    if (!o.size.empty() && !ParseSize(o.size, &job->outWidth, &job->outHeight))
        return UsageError("--size '" + o.size + "': expected WIDTHxHEIGHT, e.g. 1280x720", usage);
    KeySource ks;
    if (!LoadKeys(o, job->format.width, job->format.height, &ks, &error) ||
        !StartSession(o, ks, job->format.width, job->format.height, job->outWidth, job->outHeight,
                      &job->session, &error))
        return Fail(error);
    return -1;
}

// Frames in a regular file with plain FRAME lines; -1 when it cannot be told.
int64_t CountFrames(FILE *in, const Y4mFormat &format)
{
    struct stat st;
    const long at = std::ftell(in);
    if (at < 0 || fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int64_t frame = static_cast<int64_t>(format.FrameBytes()) + 6;
    return (static_cast<int64_t>(st.st_size) - at) / frame;
}

// Where the frames come from: a Y4M stream or the demo clip. Returns kEnd
// after the last frame.
typedef std::function<FrameStatus(int64_t index, Planes *planes, std::string *error)> FrameSource;
// Called with each frame and its result after it was written.
typedef std::function<void(int64_t index, const Planes &in, const Planes &out)> FrameDone;

// Shared by process and demo: every frame through the session to `out`.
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

// `offset`: the bytes of the stream before its first frame.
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

int RunProcess(const Options &o)
{
    if (o.help) {
        std::fputs(kProcessUsage, stdout);
        return 0;
    }
    if (o.positional.size() != 2)
        return UsageError("process takes an input and an output", kProcessUsage);
    if (!o.chroma.empty() && o.chroma != "444")
        return UsageError("--chroma takes 444", kProcessUsage);
    const std::string &inName = o.positional[0], &outName = o.positional[1];
    Job job;
    if (const int status = StartJob(o, kProcessUsage, &job); status >= 0)
        return status;
    std::string error;
    FILE *in = job.in;
    const Y4mFormat &format = job.format;
    FilterSession &session = job.session;
    const int32_t outWidth = job.outWidth, outHeight = job.outHeight;
    if (!o.saveBlock.empty() && !SaveBlockFile(o.saveBlock, session.Block(), &error))
        return Fail(error);

    const Y4mFormat outFormat = OutputFormat(format, outWidth, outHeight, o.chroma == "444");
    OutputFile out;
    if (!out.Open(outName, &error))
        return Fail(error);
    int64_t frames = 0;
    double seconds = 0;
    if (!ProcessFrames(StreamSource(in, inName, format, job.offset), format, session, outFormat, out.stream(),
                       outName, o.quiet, CountFrames(in, format), nullptr, &frames, &seconds, &error) ||
        !out.Commit(&error))
        return Fail(error);
    return 0;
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

int RunPreview(const Options &o)
{
    if (o.help) {
        std::fputs(kPreviewUsage, stdout);
        return 0;
    }
    if (o.positional.size() != 2)
        return UsageError("preview takes an input and an output PNG", kPreviewUsage);
    int64_t frameNumber = 0;
    if (o.frame.empty() || !ParseCount(o.frame, 0, kMaxKeyFrame, &frameNumber))
        return UsageError("--frame N is needed: a frame number from 0", kPreviewUsage);
    if (!PreviewAvailable())
        return Fail("preview: PNG output is not part of this build; use the native dravel");
    const std::string &inName = o.positional[0], &outName = o.positional[1];
    Job job;
    if (const int status = StartJob(o, kPreviewUsage, &job); status >= 0)
        return status;
    std::string error;
    FILE *in = job.in;
    const Y4mFormat &format = job.format;
    FilterSession &session = job.session;
    uint64_t offset = job.offset;
    const int32_t outWidth = job.outWidth, outHeight = job.outHeight;

    Planes planes, result;
    for (int64_t i = 0; i <= frameNumber; ++i) {
        const FrameStatus s = ReadY4mFrame(in, format, i, &offset, &planes, &error);
        if (s == FrameStatus::kError)
            return Fail(inName + ": " + error);
        if (s == FrameStatus::kEnd)
            return Fail(inName + ": the stream ends after " + std::to_string(i) + " frames; there is no frame " +
                        std::to_string(frameNumber));
    }
    const Y4mFormat outFormat = OutputFormat(format, outWidth, outHeight, false);
    if (!session.Process(static_cast<int32_t>(frameNumber), format, planes, outFormat, &result, &error))
        return Fail(error);
    if (!WritePreview(outName, format, planes, session.Block(), static_cast<int32_t>(frameNumber),
                      outFormat, result, &error))
        return Fail(error);
    return 0;
}

bool MakeDirectory(const std::string &dir, std::string *error)
{
#if defined(_WIN32)
    const int r = _mkdir(dir.c_str());
#else
    const int r = mkdir(dir.c_str(), 0777);
#endif
    struct stat st;
    if (r != 0 && !(errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        *error = dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The demo clip is made frame by frame into a pipe-like stream: a temporary
// Y4M file that the same processing loop as `process` reads back.
int RunDemo(const Options &o)
{
    if (o.help) {
        std::fputs(kDemoUsage, stdout);
        return 0;
    }
    if (!o.positional.empty())
        return UsageError("demo takes no file names; use --out DIR", kDemoUsage);
    int64_t frameCount = 120;
    if (!o.frames.empty() && !ParseCount(o.frames, 1, 100000, &frameCount))
        return UsageError("--frames '" + o.frames + "': a number of frames from 1", kDemoUsage);
    const std::string dir = o.outDir.empty() ? "out" : o.outDir;
    std::string error;
    if (!MakeDirectory(dir, &error))
        return Fail(error);

    const Y4mFormat format = DemoFormat();
    constexpr int32_t kOutWidth = 1280, kOutHeight = 720;
    std::vector<KeyLine> keys;
    FilterSession session;
    int mode = 0;
    if (!ParseAspect(o, &mode, &error) ||
        !ParseKeyFile(kDemoKeys, kDemoKeysName, &keys, &error) ||
        !session.Open(o.plugin.empty() ? host::PluginBesideProgram() : o.plugin, format.width, format.height,
                      kOutWidth, kOutHeight, &error) ||
        !session.EnterKeys(keys, mode, kDemoKeysName, &error))
        return Fail(error);

    const Y4mFormat outFormat = OutputFormat(format, kOutWidth, kOutHeight, false);
    const std::string clipName = dir + "/demo.y4m", pictureName = dir + "/demo.png";
    const int64_t previewFrame = frameCount / 2;
    Planes previewSource, previewResult;
    const FrameSource clip = [frameCount](int64_t index, Planes *planes, std::string *) {
        if (index >= frameCount)
            return FrameStatus::kEnd;
        DemoFrame(static_cast<int>(index), planes);
        return FrameStatus::kFrame;
    };
    const FrameDone keep = [&](int64_t index, const Planes &in, const Planes &result) {
        if (index == previewFrame) {
            previewSource = in;
            previewResult = result;
        }
    };
    OutputFile out;
    int64_t frames = 0;
    double seconds = 0;
    if (!out.Open(clipName, &error) ||
        !ProcessFrames(clip, format, session, outFormat, out.stream(), clipName, o.quiet, frameCount,
                       keep, &frames, &seconds, &error) ||
        !out.Commit(&error))
        return Fail(error);
    std::printf("demo: %lld frames of %dx%d through the filter to %dx%d, %.1f ms a frame\n",
                static_cast<long long>(frameCount), format.width, format.height, kOutWidth, kOutHeight,
                1000.0 * seconds / static_cast<double>(frameCount));
    std::printf("wrote %s\n", clipName.c_str());
    if (!PreviewAvailable()) {
        std::printf("no preview: PNG output is not part of this build\n");
        return 0;
    }
    if (!WritePreview(pictureName, format, previewSource, session.Block(),
                      static_cast<int32_t>(previewFrame), outFormat, previewResult, &error))
        return Fail(error);
    std::printf("wrote %s (frame %lld and its clip)\n", pictureName.c_str(),
                static_cast<long long>(previewFrame));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    RemovePartialOutputOnInterrupt();
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, &o, &error)) {
        const char *usage = command == "process" ? kProcessUsage
                          : command == "preview" ? kPreviewUsage
                          : command == "demo" ? kDemoUsage : kUsage;
        return UsageError(error, usage);
    }
    if (command == "process")
        return RunProcess(o);
    if (command == "preview")
        return RunPreview(o);
    if (command == "demo")
        return RunDemo(o);
    return UsageError("unknown command '" + command + "'", kUsage);
}
