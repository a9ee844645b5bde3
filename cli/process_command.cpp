// dravel process: a Y4M stream through the filter.
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "formats/block_file.h"
#include "cli/commands.h"
#include "cli/job.h"
#include "formats/output_file.h"
#include "cli/same_file.h"

namespace cli {

namespace {

// The limits quoted here are enforced elsewhere: the 256 threads are kMaxThreads in cli/threads.h,
// and ParseBlock checks the block's size against host::kKeyframeBlockSize. A change there needs a
// change to this text.
const char kProcessHelp[] =
    "usage: dravel process (--keys FILE | --block FILE) [OPTIONS] IN OUT\n"
    "\n"
    "Reads Y4M video from IN and writes it to OUT (either may be '-' for standard\n"
    "input or output), each frame cropped by the keyframes' clip and scaled.\n"
    "\n"
    "  --keys FILE        keyframes, one a line: frame top bottom left right, the\n"
    "                     margins in pixels with at most two decimals; 2 to 10 lines\n"
    "  --block FILE       a stored 436-byte keyframe block instead\n"
    "  --size WxH         output size, 32 to 8192 on each side (default: the input's)\n"
    "  --aspect MODE      keep the clip in the frame's proportions while the keys go\n"
    "                     in; the lock sets two edges, the file's values for them\n"
    "                     are the lock's to change:\n"
    "                       1 bottom and left     2 bottom and right\n"
    "                       3 top and left        4 top and right\n"
    "  --chroma 444       write 4:4:4 instead of the input's chroma layout\n"
    "  --save-block FILE  after a successful run, write the keyframe block as a host\n"
    "                     stores it (not IN, OUT or the keys file)\n"
    "  --threads N        frames filtered at once, each by a private instance of the\n"
    "                     plug-in, 1 to 256 (default: the cores dravel may use)\n"
    "  --plugin PATH      the plug-in library (default: the one installed with dravel)\n"
    "  -q                 no progress line\n"
    "\n"
    "Input: YUV4MPEG2, 8-bit 4:2:0 (C420jpeg, C420mpeg2, C420paldv, C420 or no C),\n"
    "4:2:2 (C422), 4:4:4 (C444) and mono (Cmono), and 10-, 12- and 16-bit 4:2:0 and\n"
    "4:4:4 (C420p10, C420p12, C420p16, C444p10, C444p12, C444p16). Frames up to 8192\n"
    "on each side and 8192x4320 pixels. The output keeps the layout, rate,\n"
    "interlacing, pixel aspect and comments, and each frame's FRAME-line fields.\n"
    "\n"
    "Sizes: the output's 32 to 8192 is this tool's limit. As the filter's host the\n"
    "tool sets the \"width\" and \"height\" tracks' ranges to fit the input and the\n"
    "output, in place of the tracks' own 1920x1080 before set-up.\n"
    "\n"
    "OUT is replaced only when the run succeeds, by a new file with the old one's\n"
    "permissions; a device, a FIFO or a socket is written straight through. OUT '-'\n"
    "is refused when standard output is a terminal.\n"
    "Exit status: 0 done, 1 the run failed, 2 the command line is wrong.\n";

}  // namespace

// Checks the command line, sets up the job and its workers, then filters and commits: cheap
// refusals come before slow work, and files are replaced at the end. The Check helpers and
// StartJob return 0 or more to end the run with that exit status, and a negative number to go on,
// because 0 is itself an exit status.
int RunProcess(int argc, char **argv)
{
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, {"--keys", "--block", "--size", "--aspect", "--chroma", "--save-block",
                                   "--threads", "--plugin"},
                      &o, &error))
        return UsageError("process", error);
    // Tested before the file names are counted, so that help needs no IN or OUT.
    if (o.help) {
        std::fputs(kProcessHelp, stdout);
        return 0;
    }
    if (o.positional.size() != 2)
        return UsageError("process", "process takes an input and an output, found " +
                                         std::to_string(o.positional.size()) + " file names");
    // As compressors do: binary video is no use on a screen.
    if (o.positional[1] == "-" && formats::StandardOutputIsTerminal())
        return UsageError("process", "standard output is a terminal, not a place for Y4M video; "
                                     "name an output file or pipe '-' into another program");
    // Only 444 is taken, even from a user who wants to keep a 4:2:0 input as it is; leaving the
    // option out does that.
    if (o.Given("--chroma") && o.Get("--chroma") != "444")
        return UsageError("process", "--chroma '" + o.Get("--chroma") + "': the one layout to ask for is 444");
    if (const int status = CheckJobOptions("process", o); status >= 0)
        return status;
    // The option's range starts at 1, which leaves 0 free to mean that no number was given;
    // ProcessFrames is told of that case through threads == 0.
    int threads = 0;
    if (const int status = CheckThreadsOption("process", o, &threads); status >= 0)
        return status;
    const std::string &inName = o.positional[0], &outName = o.positional[1];
    const std::string blockName = o.Get("--save-block");
    // The block must not destroy what the run reads or writes: compared by
    // the files themselves, so no link or second name slips through.
    if (o.Given("--save-block")) {
        // Holds a pointer to each name, so the strings must outlive the array. stdFd is the
        // descriptor '-' stands for in that role: 0 where the run reads, 1 where it writes.
        struct Guarded {
            const std::string *name;
            int stdFd;
            const char *what;
        };
        const std::string keysName = o.Get("--keys");
        const Guarded guarded[] = {{&inName, 0, "the input"},
                                   {&outName, 1, "the output"},
                                   {&keysName, 0, "the keys file"}};
        // The block's own '-' counts as descriptor 1, so when OUT is '-' too, both names resolve
        // to standard output and the run is refused.
        for (const Guarded &g : guarded)
            if (!g.name->empty() && SameFile(blockName, 1, *g.name, g.stdFd))
                return UsageError("process", "--save-block " + blockName + " is " + g.what + ", " + *g.name +
                                                 "; the block needs a file of its own");
        // Found now rather than after a long run.
        struct stat st;
        // A failing stat is no error here, as the block file need not exist yet.
        if (stat(blockName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return Fail(blockName + ": is a directory; name a file to write the block to");
    }
    Job job;
    if (const int status = StartJob(o, &job); status >= 0)
        return status;
    const formats::Y4mFormat outFormat =
        OutputFormat(job.format, job.outWidth, job.outHeight, o.Get("--chroma") == "444");
    const int64_t total = CountFrames(job.in, job.format);
    // Ownership is split: more holds sessions, while workers has bare pointers for ProcessFrames
    // to use. Both job and more must therefore live until the frames are done.
    std::vector<std::unique_ptr<FilterSession>> more;
    std::vector<FilterSession *> workers;
    if (!StartWorkers(job.session, threads, job.format, outFormat, total, &more, &workers, &error))
        return Fail(error);
    // Opened after the job and workers have started, so a failure before this point never reaches
    // OUT. A return before Commit leaves an ordinary OUT file as it was.
    formats::OutputFile out;
    if (!out.Open(outName, &error))
        return Fail(error);
    int64_t frames = 0;
    double seconds = 0;
    if (!ProcessFrames(StreamSource(job, inName), job.format, workers, threads == 0, outFormat,
                       out.stream(), outName, o.quiet, total, nullptr, &frames, &seconds, &error))
        return Fail(error);
    // Read to its end: closed before the output replaces it, since Windows
    // renames nothing over an open file (IN and OUT may be one path).
    if (job.in != stdin) {
        std::fclose(job.in);
        // Cleared so that no later code uses or closes the dead stream.
        job.in = nullptr;
    }
    if (!out.Commit(&error))
        return Fail(error);
    // Only now: a failed run leaves a block file as it was.
    if (o.Given("--save-block") && !formats::SaveBlockFile(blockName, job.session.Block(), &error))
        return Fail(error + " (the output was written; the block was not)");
    // Reached only with OUT committed and any requested block saved. A failed block save exits
    // through Fail, although the new OUT is already in place.
    return 0;
}

}  // namespace cli
