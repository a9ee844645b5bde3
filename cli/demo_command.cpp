// dravel demo: the built-in clip through the filter, with the time per frame.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "cli/commands.h"
#include "cli/demo_clip.h"
#include "cli/job.h"
#include "formats/output_file.h"
#include "cli/preview.h"
#include "formats/quote.h"
#include "demo_keys.h"

#if defined(_WIN32)
#include <direct.h>
#endif

namespace cli {

namespace {

// The 120 and 100000 frames, the "out" directory and the 1280x720 size are repeated in RunDemo and
// have to change together with it.
const char kDemoHelp[] =
    "usage: dravel demo [--out DIR] [--frames N] [--threads N] [--plugin PATH] [-q]\n"
    "\n"
    "Makes a 1920x1080 test clip (zone plate, colour bars, moving sharp edges), runs\n"
    "it through the filter with examples/zoom.keys to 1280x720 and prints the time\n"
    "per frame.\n"
    "\n"
    "  --out DIR      where DIR/demo.y4m and DIR/demo.png go (default: out; made if\n"
    "                 missing)\n"
    "  --frames N     the clip's length, 1 to 100000 frames (default: 120)\n"
    "  --threads N    frames filtered at once, as for process (default: the cores\n"
    "                 dravel may use)\n"
    "  --plugin PATH  the plug-in library (default: the one installed with dravel)\n"
    "  -q             no progress line\n";

// Creating comes first and looking second, so a directory that is already there counts as success.
// Only the last part of the path is made: for "a/b" with no "a" the call fails, and the message
// gives the system's reason.
bool MakeDirectory(const std::string &dir, std::string *error)
{
#if defined(_WIN32)
    const int r = _mkdir(dir.c_str());
#else
    const int r = mkdir(dir.c_str(), 0777);
#endif
    if (r == 0)
        return true;
    // Saved at once, because stat and the string work below may set errno again before strerror
    // needs it.
    const int why = errno;
    struct stat st;
    if (why == EEXIST && stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        *error = dir + ": exists and is not a directory; --out names the directory to write into";
        return false;
    }
    *error = dir + ": cannot make the directory: " + std::strerror(why);
    return false;
}

}  // namespace

// Options are checked before anything is made or loaded, so a usage error leaves no new directory
// behind. The keys go into one session before the other workers are started, and the preview waits
// until the clip is committed.
int RunDemo(int argc, char **argv)
{
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, {"--out", "--frames", "--threads", "--plugin"}, &o, &error))
        return UsageError("demo", error);
    if (o.help) {
        std::fputs(kDemoHelp, stdout);
        return 0;
    }
    if (!o.positional.empty())
        return UsageError("demo", "demo takes no file names; use --out DIR");
    int64_t frameCount = 120;
    if (o.Given("--frames") && !ParseCount(o.Get("--frames"), 1, 100000, &frameCount))
        return UsageError("demo", "--frames " + formats::Quoted(o.Get("--frames")) + ": a number of frames from 1 to 100000");
    int threads = 0;
    if (const int status = CheckThreadsOption("demo", o, &threads); status >= 0)
        return status;
    const std::string dir = o.Given("--out") ? o.Get("--out") : "out";
    // Only an --out given as empty gets here, since the default is "out"; the names below would
    // otherwise become "/demo.y4m" and "/demo.png", at the root.
    if (dir.empty())
        return UsageError("demo", "--out '': give a directory");
    if (!MakeDirectory(dir, &error))
        return Fail(error);

    const formats::Y4mFormat format = DemoFormat();
    constexpr int32_t kOutWidth = 1280, kOutHeight = 720;
    std::vector<formats::KeyLine> keys;
    FilterSession session;
    // The chain stops at the first failure, whose message is then in error. EnterKeys reads
    // keys[0], so it has to follow a successful parse.
    if (!formats::ParseKeyFile(kDemoKeys, kDemoKeysName, &keys, &error) ||
        !session.Open(PluginPath(o), format.width, format.height, kOutWidth, kOutHeight, &error) ||
        !session.EnterKeys(keys, 0, kDemoKeysName, &error))
        return Fail(error);

    const formats::Y4mFormat outFormat = OutputFormat(format, kOutWidth, kOutHeight, false);
    std::vector<std::unique_ptr<FilterSession>> more;
    std::vector<FilterSession *> workers;
    if (!StartWorkers(session, threads, format, outFormat, frameCount, &more, &workers, &error))
        return Fail(error);
    const std::string clipName = dir + "/demo.y4m", pictureName = dir + "/demo.png";
    // 120 frames give frame 60 and a single frame gives frame 0: the result is below frameCount,
    // so a complete run passes it to keep.
    const int64_t previewFrame = frameCount / 2;
    formats::Planes previewSource, previewResult;
    // Made on the frame threads: only the count is kept in order.
    FrameSource clip;
    clip.read = [frameCount](int64_t index, formats::RawFrame *, formats::Planes *, std::string *) {
        return index < frameCount ? formats::FrameStatus::kFrame : formats::FrameStatus::kEnd;
    };
    // Runs on several frame threads at once, outside the read lock, so it captures nothing and
    // writes only to the planes it is given. The cast fits, as the count is at most 100000.
    clip.load = [](int64_t index, formats::RawFrame *, formats::Planes *planes, std::string *) {
        DemoFrame(static_cast<int>(index), planes);
        return formats::FrameStatus::kFrame;
    };
    // ProcessFrames calls this in frame order, one call at a time, and reuses the planes
    // afterwards, hence the copies. Its threads are joined before it returns, so the preview can
    // read them without a lock.
    const FrameDone keep = [&](int64_t index, const formats::Planes &in, const formats::Planes &result) {
        if (index == previewFrame) {
            previewSource = in;
            previewResult = result;
        }
    };
    formats::OutputFile out;
    int64_t frames = 0;
    double seconds = 0;
    const auto start = std::chrono::steady_clock::now();
    // Commit is reached only when every frame has been written. A thread count left at 0 lets the
    // run go on with fewer threads when memory or threads run short; a count the user chose fails
    // instead.
    if (!out.Open(clipName, &error) ||
        !ProcessFrames(clip, format, workers, threads == 0, outFormat, out.stream(), clipName, o.quiet, frameCount,
                       keep, &frames, &seconds, &error) ||
        !out.Commit(&error))
        return Fail(error);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Two figures that are easily misread: a frame's time in the filter on
    // its thread, which more threads do not shorten, and the run's time by
    // the clock, which they do (it also makes the clip and writes it).
    const double perFrame = 1000.0 / static_cast<double>(frameCount);
    std::printf("demo: %s of %dx%d through the filter to %dx%d on %s\n", formats::Counted(frameCount, "frame").c_str(),
                format.width, format.height, kOutWidth, kOutHeight,
                formats::Counted(static_cast<int64_t>(workers.size()), "thread").c_str());
    std::printf("  filter alone: %5.1f ms a frame (a frame's time in the plug-in and the conversion, on its "
                "thread)\n", seconds * perFrame);
    std::printf("  whole run:    %5.1f ms a frame by the clock, %.2f s (making, filtering and writing the clip%s)\n",
                wall * perFrame, wall, workers.size() > 1 ? "; the threads at once" : "");
    std::printf("wrote %s\n", clipName.c_str());
    if (!PreviewAvailable()) {
        std::printf("no preview: PNG output is not part of this build\n");
        return 0;
    }
    // The clip is already committed, so a failure here ends the command with an error after
    // demo.y4m has been written.
    if (!WritePreview(pictureName, format, previewSource, session.Block(),
                      static_cast<int32_t>(previewFrame), outFormat, previewResult, &error))
        return Fail(error);
    std::printf("wrote %s (frame %lld and its clip)\n", pictureName.c_str(),
                static_cast<long long>(previewFrame));
    return 0;
}

}  // namespace cli
