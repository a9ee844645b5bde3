// dravel preview: pictures of what the filter does, as PNG: one frame (the
// source with its clip beside the result), a contact sheet of the result,
// or a plot of the margins over the frames.
#include <cstdio>
#include <new>

#include "formats/block_file.h"
#include "cli/commands.h"
#include "cli/job.h"
#include "formats/keys_file.h"
#include "formats/output_file.h"
#include "cli/preview.h"
#include "cli/preview_frames.h"
#include "cli/preview_plot.h"
#include "cli/preview_sheet.h"
#include "formats/quote.h"

namespace cli {

namespace {

// RunPreview prints this to standard output for the help option. The limits are typed into the
// text while the checks use constants such as kMaxKeyFrame and kMaxSheetTiles, so a change to one
// of those has to be repeated here.
const char kPreviewHelp[] =
    "usage: dravel preview (--keys FILE | --block FILE) (--frame N | --sheet N) [OPTIONS] IN OUT.png\n"
    "       dravel preview (--keys FILE | --block FILE) --plot [OPTIONS] [IN] OUT.png\n"
    "\n"
    "Writes a PNG of what the filter does to the Y4M stream IN, one of:\n"
    "\n"
    "  --frame N      source frame N (from 0, at most 999999) with its clip drawn\n"
    "                 at its sub-pixel position, next to the filtered frame, and a\n"
    "                 caption: the frame, its four margins, both sizes\n"
    "  --sheet N      a contact sheet of N filtered frames (1 to 100), evenly\n"
    "                 spaced from the first to the last, each labelled with its\n"
    "                 number; IN must be a file (its frames are counted first)\n"
    "  --plot         the four margins over the frames, the keyframes marked:\n"
    "                 frames 0 to IN's last, or to the last keyframe without IN\n"
    "\n"
    "  --keys FILE    keyframes, one a line: frame top bottom left right\n"
    "  --block FILE   a stored 436-byte keyframe block instead\n"
    "  --size WxH     output size, 32 to 8192 on each side (default: the input's)\n"
    "  --aspect MODE  the aspect lock while the keys go in, as for process (1-4);\n"
    "                 with --plot it needs IN, whose size the lock keeps\n"
    "  --plugin PATH  the plug-in library (default: the one installed with dravel)\n"
    "  -q             accepted for symmetry with process; preview shows no progress\n"
    "\n"
    "Input formats and sizes as for process (dravel process --help). The Windows\n"
    "build has no preview.\n";

// What is wrong with a --frame value, or "" when it is a frame number.
std::string FrameValueFault(const std::string &v, int64_t *frame)
{
    // Handled first because an empty value contains no character that is not a digit: the test
    // below would take it for a number and call it beyond the last frame.
    if (v.empty())
        return "--frame '': empty; give a frame number from 0";
    // The one path that accepts the value, and *frame counts only then. The tests after it merely
    // choose the message for a value already refused.
    if (ParseCount(v, 0, formats::kMaxKeyFrame, frame))
        return "";
    // A leading minus is skipped, so "-5" is searched from its second character and counts as
    // digits, while "1-2" and "12x" do not. A lone "-" would leave nothing to search and pass,
    // hence the separate test.
    const bool digits = v.find_first_not_of("0123456789", v[0] == '-' ? 1 : 0) == std::string::npos &&
                        v != "-";
    if (digits && v[0] == '-')
        return "--frame " + formats::Quoted(v) + ": negative; frames count from 0";
    if (digits)
        return "--frame " + formats::Quoted(v) + ": beyond the last frame the tool keys, " + std::to_string(formats::kMaxKeyFrame);
    return "--frame " + formats::Quoted(v) + ": not a whole number; give a frame number from 0";
}

// A name with another picture's ending would hold PNG bytes that viewers
// misread; a name with no ending (a device, a FIFO, '-') is taken as it is.
std::string PngNameFault(const std::string &name)
{
    // Only the last path component is searched for a dot, so a directory such as "out.d/plot" does
    // not lend its dot to the file name. Both kinds of slash separate components.
    const size_t slash = name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = last.rfind('.');
    // A dot in first place starts a hidden file's name, not an ending, so ".png" is taken as a
    // name without one.
    if (dot == std::string::npos || dot == 0)
        return "";
    std::string ending = last.substr(dot);
    // Lowers A to Z only and independently of the locale, so "PLOT.PNG" passes the comparison
    // below. The name itself is not changed.
    for (char &c : ending)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (ending == ".png")
        return "";
    return formats::Quoted(name) + ": preview writes a PNG picture; give a name that ends in .png";
}

// Reads the stream from its start and filters only the last frame read, so the input need not be
// seekable and the frames before it cost reading alone. Returns the command's exit status.
int RunFrame(const Options &o, int64_t frameNumber)
{
    const std::string &inName = o.positional[0], &outName = o.positional[1];
    Job job;
    // StartJob returns a status of 0 or more when the command is to end with it, and a negative
    // one when the work can go on. StartKeysOnly below keeps the same convention.
    if (const int status = StartJob(o, &job); status >= 0)
        return status;
    std::string error;
    formats::Planes planes, result;
    // The bound is inclusive: for frame 3 the loop reads frames 0 to 3 into the same planes, and
    // frame 3 is what remains there.
    for (int64_t i = 0; i <= frameNumber; ++i) {
        const formats::FrameStatus s = formats::ReadY4mFrame(job.in, job.format, i, &job.offset, &planes, &error);
        if (s == formats::FrameStatus::kError)
            return Fail(inName + ": " + error);
        // When the stream ends, i equals the number of frames read before it: asking for frame 10
        // of a five-frame stream stops at i = 5 and reports 5 frames.
        if (s == formats::FrameStatus::kEnd)
            return Fail(inName + ": the stream ends after " + formats::Counted(i, "frame") + "; there is no frame " +
                        std::to_string(frameNumber));
    }
    const formats::Y4mFormat outFormat = OutputFormat(job.format, job.outWidth, job.outHeight, false);
    // Process must come first, since its result is what WritePreview draws; if it fails, the ||
    // chain skips the picture and the message in error is its own.
    if (!job.session.Process(static_cast<int32_t>(frameNumber), job.format, planes, outFormat, &result, &error) ||
        !WritePreview(outName, job.format, planes, job.session.Block(), static_cast<int32_t>(frameNumber),
                      outFormat, result, &error))
        return Fail(error);
    return 0;
}

// Scans the file twice before filtering anything, because the frames to show depend on the total
// count. The tiles are then read directly at the offsets the second scan found.
int RunSheet(const Options &o, int64_t tiles)
{
    const std::string &inName = o.positional[0], &outName = o.positional[1];
    Job job;
    if (const int status = StartJob(o, &job); status >= 0)
        return status;
    if (!job.positional)
        return Fail(inName + ": --sheet needs a file, whose frames it counts before it picks them; "
                             "a pipe is read only once (save the stream to a file first)");
    // Once to count the frames, once more to find those the tiles show.
    std::string error;
    // Filled by the second scan with one position per chosen frame, in step with the list:
    // starts[i] belongs to frames[i] and to tile i.
    std::vector<uint64_t> starts;
    int64_t count = 0;
    // The empty list asks for no positions, so this pass serves only to set count.
    if (!FindFrames(job.in, job.format, job.offset, true, {}, &count, &starts, &error))
        return Fail(inName + ": " + error);
    if (count < tiles)
        return Fail(inName + ": --sheet " + std::to_string(tiles) + " needs as many frames; the stream has " +
                    std::to_string(count));
    const std::vector<int64_t> frames = SheetFrames(count, static_cast<int32_t>(tiles));
    // A scan can succeed and still find fewer positions than asked for if the file shrank after
    // the first pass. The size check catches that before starts is indexed, and the empty error
    // selects its message.
    if (!FindFrames(job.in, job.format, job.offset, true, frames, &count, &starts, &error) ||
        starts.size() != frames.size())
        return Fail(inName + ": " + (error.empty() ? "the file changed while it was read" : error));
    const formats::Y4mFormat outFormat = OutputFormat(job.format, job.outWidth, job.outHeight, false);
    // The sheet's canvas and the frame buffers are allocated in here, and a large output size
    // times many tiles can exhaust memory; the handler turns that into an ordinary failure.
    try {
        ContactSheet sheet(outFormat, frames, count);
        formats::Planes planes, result;
        for (size_t i = 0; i < frames.size(); ++i) {
            const int64_t f = frames[i];
            if (!ReadFrameAt(job.in, job.format, f, starts[i], &planes, &error))
                return Fail(inName + ": " + error);
            if (!job.session.Process(static_cast<int32_t>(f), job.format, planes, outFormat, &result, &error) ||
                !sheet.Place(i, result, &error))
                return Fail(error);
        }
        // Saving waits until each tile is placed, so a read or filter error in the loop returns
        // before the output file is opened.
        if (!SaveCanvasPng(outName, sheet.canvas(), &error))
            return Fail(error);
    } catch (const std::bad_alloc &) {
        return Fail(outName + ": out of memory for the contact sheet");
    }
    return 0;
}

// The keys alone, for a plot without a clip: entered in the largest frame
// the tool takes, since no frame size is known.
int StartKeysOnly(const Options &o, FilterSession *session)
{
    // The height is the pixel limit divided by the widest side, so the frame has the greatest
    // width without exceeding the total number of pixels allowed.
    constexpr int32_t kWidth = formats::kMaxDimension, kHeight = static_cast<int32_t>(formats::kMaxPixels / formats::kMaxDimension);
    int32_t outWidth = kWidth, outHeight = kHeight;
    std::string error;
    if (o.Given("--size"))
        ParseSize(o.Get("--size"), kMinOutput, kMaxOutput, &outWidth, &outHeight, &error);
    // The session has to be open before a block is handed back or keys are entered, as both act on
    // it.
    if (!session->Open(PluginPath(o), kWidth, kHeight, outWidth, outHeight, &error))
        return Fail(error);
    // A stored block goes to the session as a whole, with no key text to parse; RunPlot reads it
    // back through Block() just as it does for entered keys.
    if (o.Given("--block")) {
        host::KeyframeBlock block;
        if (!formats::LoadBlockFile(o.Get("--block"), &block, &error) || !session->HandBack(block, &error))
            return Fail(error);
        return -1;
    }
    const std::string name = o.Get("--keys");
    std::string text;
    std::vector<formats::KeyLine> keys;
    // The steps depend on each other from left to right: read at most 1 MiB, parse, check against
    // the frame, then enter. The first to fail stops the chain and leaves its message in error.
    if (!formats::ReadWholeFile(name, 1 << 20, &text, &error) || !formats::ParseKeyFile(text, name, &keys, &error) ||
        !formats::CheckKeysFitFrame(keys, kWidth, kHeight, name, &error) || !session->EnterKeys(keys, 0, name, &error))
        return Fail(error);
    return -1;
}

// Both branches end with a keyframe block and a frame count, and the drawing needs nothing else.
// No video frame is filtered for a plot.
int RunPlot(const Options &o)
{
    // RunPreview admits one or two names here. The output is the last in either case, so a single
    // name is the output and not the clip.
    const bool withClip = o.positional.size() == 2;
    const std::string &outName = o.positional.back();
    std::string error;
    // Stays -1 when there is no clip, which tells DrawMarginPlot that the length is unknown.
    int64_t count = -1;
    host::KeyframeBlock block;
    if (withClip) {
        Job job;
        if (const int status = StartJob(o, &job); status >= 0)
            return status;
        std::vector<uint64_t> none;
        // Passing job.positional on lets a pipe be counted too. One pass is enough here because no
        // frame is revisited, whereas RunSheet has to insist on a file.
        if (!FindFrames(job.in, job.format, job.offset, job.positional, {}, &count, &none, &error))
            return Fail(o.positional[0] + ": " + error);
        // Copied out because job and its session end with this scope, before the plot is drawn.
        block = job.session.Block();
    } else {
        FilterSession session;
        if (const int status = StartKeysOnly(o, &session); status >= 0)
            return status;
        block = session.Block();
    }
    try {
        if (!SaveCanvasPng(outName, DrawMarginPlot(block, count), &error))
            return Fail(error);
    } catch (const std::bad_alloc &) {
        return Fail(outName + ": out of memory for the plot");
    }
    return 0;
}

}  // namespace

// Settles all questions of usage before a picture function runs, so a mistyped command fails
// without reading the stream. The order matters: the number of names is checked before the last
// one is examined as the output.
int RunPreview(int argc, char **argv)
{
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, {"--keys", "--block", "--frame", "--sheet", "--size", "--aspect", "--plugin"},
                      &o, &error, {"--plot"}))
        return UsageError("preview", error);
    // Answered before the checks below, so asking for help needs neither a picture option nor file
    // names.
    if (o.help) {
        std::fputs(kPreviewHelp, stdout);
        return 0;
    }
    const bool plot = o.Flag("--plot");
    // Counts the kinds of picture requested: "--frame 3 --plot" gives 2 and is refused. Past the
    // two checks exactly one is set, which lets the end of the function treat --frame as the
    // remaining case.
    const int pictures = int(o.Given("--frame")) + int(o.Given("--sheet")) + int(plot);
    if (pictures == 0)
        return UsageError("preview", "preview needs --frame N, --sheet N or --plot, the picture to make");
    if (pictures > 1)
        return UsageError("preview", "give only one of --frame N, --sheet N and --plot");
    const size_t names = o.positional.size();
    if (plot && (names < 1 || names > 2))
        return UsageError("preview", "preview --plot takes an output PNG, after the input if there is one; found " +
                                         formats::Counted(static_cast<int64_t>(names), "file name"));
    if (!plot && names != 2)
        return UsageError("preview", "preview takes an input and an output PNG, found " + std::to_string(names) +
                                         " file names");
    int64_t frameNumber = 0, tiles = 0;
    if (o.Given("--frame")) {
        if (const std::string fault = FrameValueFault(o.Get("--frame"), &frameNumber); !fault.empty())
            return UsageError("preview", fault);
    }
    if (o.Given("--sheet") && !ParseCount(o.Get("--sheet"), 1, kMaxSheetTiles, &tiles))
        return UsageError("preview", "--sheet " + formats::Quoted(o.Get("--sheet")) + ": a number of frames from 1 to " +
                                         std::to_string(kMaxSheetTiles));
    if (const std::string fault = PngNameFault(o.positional.back()); !fault.empty())
        return UsageError("preview", fault);
    // A picture's bytes are no more use on a screen than video's.
    if (o.positional.back() == "-" && formats::StandardOutputIsTerminal())
        return UsageError("preview", "standard output is a terminal, not a place for a PNG picture; "
                                     "name an output file or pipe '-' into another program");
    if (const int status = CheckJobOptions("preview", o); status >= 0)
        return status;
    if (plot && names == 1 && o.Given("--aspect"))
        return UsageError("preview", "--aspect with --plot needs the clip IN, whose proportions the lock keeps");
    // Asked only after the usage checks, so a faulty command line gets its own message even in a
    // build that could not draw the picture.
    if (!PreviewAvailable())
        return Fail("preview: PNG output is not part of this build; use the native dravel");
    if (plot)
        return RunPlot(o);
    if (o.Given("--sheet"))
        return RunSheet(o, tiles);
    return RunFrame(o, frameNumber);
}

}  // namespace cli
