// dravel preview: one frame as a PNG, the source with its clip beside the
// result.
#include <cstdio>

#include "cli/commands.h"
#include "cli/job.h"
#include "cli/keys_file.h"
#include "cli/preview.h"
#include "cli/quote.h"

namespace cli {

namespace {

const char kPreviewHelp[] =
    "usage: dravel preview (--keys FILE | --block FILE) --frame N [OPTIONS] IN OUT.png\n"
    "\n"
    "Writes a PNG of source frame N of the Y4M stream IN with its clip drawn at its\n"
    "sub-pixel position, next to the filtered frame.\n"
    "\n"
    "  --keys FILE    keyframes, one a line: frame top bottom left right\n"
    "  --block FILE   a stored 436-byte keyframe block instead\n"
    "  --frame N      the frame to show, from 0 (at most 999999)\n"
    "  --size WxH     output size, 32 to 8192 on each side (default: the input's)\n"
    "  --aspect MODE  the aspect lock while the keys go in, as for process (1-4)\n"
    "  --plugin PATH  the plug-in library (default: the one beside dravel)\n"
    "  -q             accepted for symmetry with process; preview shows no progress\n"
    "\n"
    "Input formats and sizes as for process (dravel process --help). The Windows\n"
    "build has no preview.\n";

// What is wrong with a --frame value, or "" when it is a frame number.
std::string FrameValueFault(const std::string &v, int64_t *frame)
{
    if (v.empty())
        return "--frame '': empty; give a frame number from 0";
    if (ParseCount(v, 0, kMaxKeyFrame, frame))
        return "";
    const bool digits = v.find_first_not_of("0123456789", v[0] == '-' ? 1 : 0) == std::string::npos &&
                        v != "-";
    if (digits && v[0] == '-')
        return "--frame " + Quoted(v) + ": negative; frames count from 0";
    if (digits)
        return "--frame " + Quoted(v) + ": beyond the last frame the tool keys, " + std::to_string(kMaxKeyFrame);
    return "--frame " + Quoted(v) + ": not a whole number; give a frame number from 0";
}

// A name with another picture's ending would hold PNG bytes that viewers
// misread; a name with no ending (a device, a FIFO, '-') is taken as it is.
std::string PngNameFault(const std::string &name)
{
    const size_t slash = name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    std::string ending = last.substr(dot);
    for (char &c : ending)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (ending == ".png")
        return "";
    return Quoted(name) + ": preview writes a PNG picture; give a name that ends in .png";
}

}  // namespace

int RunPreview(int argc, char **argv)
{
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, {"--keys", "--block", "--frame", "--size", "--aspect", "--plugin"}, &o,
                      &error))
        return UsageError("preview", error);
    if (o.help) {
        std::fputs(kPreviewHelp, stdout);
        return 0;
    }
    if (o.positional.size() != 2)
        return UsageError("preview", "preview takes an input and an output PNG, found " +
                                         std::to_string(o.positional.size()) + " file names");
    int64_t frameNumber = 0;
    if (!o.Given("--frame"))
        return UsageError("preview", "preview needs --frame N, the frame to show");
    if (const std::string fault = FrameValueFault(o.Get("--frame"), &frameNumber); !fault.empty())
        return UsageError("preview", fault);
    if (const std::string fault = PngNameFault(o.positional[1]); !fault.empty())
        return UsageError("preview", fault);
    if (const int status = CheckJobOptions("preview", o); status >= 0)
        return status;
    if (!PreviewAvailable())
        return Fail("preview: PNG output is not part of this build; use the native dravel");
    const std::string &inName = o.positional[0], &outName = o.positional[1];
    Job job;
    if (const int status = StartJob(o, &job); status >= 0)
        return status;

    Planes planes, result;
    for (int64_t i = 0; i <= frameNumber; ++i) {
        const FrameStatus s = ReadY4mFrame(job.in, job.format, i, &job.offset, &planes, &error);
        if (s == FrameStatus::kError)
            return Fail(inName + ": " + error);
        if (s == FrameStatus::kEnd)
            return Fail(inName + ": the stream ends after " + Counted(i, "frame") + "; there is no frame " +
                        std::to_string(frameNumber));
    }
    const Y4mFormat outFormat = OutputFormat(job.format, job.outWidth, job.outHeight, false);
    if (!job.session.Process(static_cast<int32_t>(frameNumber), job.format, planes, outFormat, &result, &error) ||
        !WritePreview(outName, job.format, planes, job.session.Block(), static_cast<int32_t>(frameNumber),
                      outFormat, result, &error))
        return Fail(error);
    return 0;
}

}  // namespace cli
