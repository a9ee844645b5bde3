// The dravel tool end to end: the built program run on files a test writes.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "formats/y4m.h"
#include "host/keyframe_block.h"
#include "host/stand_in_host.h"

namespace {

namespace fs = std::filesystem;

// What one shell command left behind. A status of -1 means the shell did not exit normally, for
// example because a signal ended it, so a comparison with 0, 1 or 2 fails.
struct Result {
    int status = -1;
    std::string out, err;
};

// Gives a test a folder of its own and runs commands with that folder as the working directory.
// Tests can therefore use bare names such as in.y4m on the command line and expect the same bare
// names in the tool's messages.
class Tool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/dravel-tool-XXXXXX";
        const char *made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir_ = made;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The absolute name, for calls the test process makes itself. Only the shell changes into the
    // folder; the test's own working directory stays where it was.
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    void WriteText(const std::string &name, const std::string &text) const
    {
        // Binary mode and a std::string keep the bytes exact, NULs included. The stream is a
        // temporary, so it is flushed and closed at the end of this statement, before a command
        // can read the file.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    // A file that cannot be opened comes back as an empty string and not as a test failure, so an
    // empty result does not prove that the file exists.
    std::string ReadText(const std::string &name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the tool with `args` (already quoted as needed) in the test's
    // folder.
    Result Run(const std::string &args, const std::string &environment = "") const
    {
        // `environment` is pasted straight before the quoted tool path, so it must end in a space.
        // It can be an assignment ("DRAVEL_THREADS=1 ") or a command that runs another ("env -u
        // DRAVEL_THREADS ").
        return Shell(environment + "'" DRAVEL_TOOL_PATH "' " + args);
    }

    // Runs a shell script in the test's folder; its standard error is kept.
    Result Shell(const std::string &script) const
    {
        // popen hands back standard output alone, so standard error goes through a file. Its name
        // is absolute because the redirection happens after the cd.
        const std::string err = Path("stderr.txt");
        // The parentheses make one subshell of the script, so the redirection catches the standard
        // error of every command in a pipeline or a list, not just that of the last one.
        const std::string command = "cd '" + dir_.string() + "' && ( " + script + " ) 2>'" + err + "'";
        Result r;
        FILE *p = popen(command.c_str(), "r");
        char buffer[4096];
        size_t n;
        // Read to the end of the stream before pclose: a child with more output than the pipe
        // holds would otherwise be stuck writing. Appending by count keeps NUL bytes.
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            r.out.append(buffer, n);
        const int status = pclose(p);
        // This is the shell's own exit status, which for a pipeline is that of its last command.
        // With "tool | cat" it is cat's, and the bytes written have to show how the tool did.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadText("stderr.txt");
        // Removed so that the folder holds just what the test and its commands made, which matters
        // to the checks that look through it.
        fs::remove(err);
        return r;
    }

    // No temporary output left behind anywhere in the folder.
    bool NoPartialFiles() const
    {
        // Goes into subfolders as well, because some tests send output there, through links into
        // real/ for instance.
        for (const auto &e : fs::recursive_directory_iterator(dir_))
            if (e.path().filename().string().find(".partial-") != std::string::npos)
                return false;
        return true;
    }

    fs::path dir_;
};

// Builds a format from a header line with a rate, interlacing, aspect and comment that differ from
// plain defaults, so a test can tell whether the tool carried them over. An empty tag leaves the C
// token out altogether, which exercises the reader's default layout.
formats::Y4mFormat Format(const std::string &tag, int32_t w, int32_t h)
{
    // Through the tool's own header reader, so each tag means what the tool
    // takes it to mean.
    const std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) +
                               " F30000:1001 It A10:11" + (tag.empty() ? "" : " C" + tag) +
                               " XCOMMENT=kept\n";
    // The cast drops const, but a stream opened with "rb" does not write to its buffer. The header
    // string must outlive the stream, and it does until the fclose below.
    FILE *f = fmemopen(const_cast<char *>(header.data()), header.size(), "rb");
    formats::Y4mFormat format;
    std::string error;
    EXPECT_TRUE(formats::ReadY4mHeader(f, &format, &error)) << error;
    std::fclose(f);
    return format;
}

// Smooth content: gradients of about one 8-bit step a pixel, which the
// chroma conversion carries to within one such step.
formats::Planes SmoothFrame(const formats::Y4mFormat &f, int index)
{
    formats::Planes p;
    // The largest sample of the depth: 255 for 8 bits, 1023 for 10, 65535 for 16.
    const int64_t maxv = (int64_t(1) << f.bitDepth) - 1;
    auto fill = [&](std::vector<uint16_t> &plane, int32_t w, int32_t h, int32_t seed) {
        plane.resize(static_cast<size_t>(w) * h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Scaling by maxv / 256 gives the same slope at any depth. In 10 bits, luma at
                // x=0, y=0 of frame 0 is 16 * 1023 / 256 = 63 and its neighbour is 17 * 1023 / 256
                // = 67, four 10-bit steps or one 8-bit step. The index * 3 term makes neighbouring
                // frames differ, so a repeated or misplaced frame shows up.
                const int64_t v = (int64_t(x) + y + seed + index * 3) * maxv / 256;
                plane[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(v);
            }
    };
    // The planes start from different seeds, 16, 40 and 90, so exchanged planes would not compare
    // equal.
    fill(p.y, f.width, f.height, 16);
    // Mono leaves u and v empty, and MaxDifference takes two empty planes as equal.
    if (f.chroma != formats::Chroma::kMono) {
        fill(p.u, f.ChromaWidth(), f.ChromaHeight(), 40);
        fill(p.v, f.ChromaWidth(), f.ChromaHeight(), 90);
    }
    return p;
}

// Returns void because the ASSERT macros need it. A failed one leaves this helper but not the test
// that called it, which goes on to its next statement.
void WriteClip(const std::string &path, const formats::Y4mFormat &f, int frames)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(formats::WriteY4mHeader(out, f));
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(formats::WriteY4mFrame(out, f, SmoothFrame(f, i)));
    std::fclose(out);
}

struct Clip {
    formats::Y4mFormat format;
    std::vector<formats::Planes> frames;
};

// Reads a whole clip with EXPECT checks, since a function that returns a value cannot use ASSERT.
// A file that cannot be opened gives a Clip without frames.
Clip ReadClip(const std::string &path)
{
    Clip c;
    FILE *in = std::fopen(path.c_str(), "rb");
    EXPECT_NE(in, nullptr) << path;
    if (in == nullptr)
        return c;
    std::string error;
    EXPECT_TRUE(formats::ReadY4mHeader(in, &c.format, &error)) << error;
    uint64_t offset = 0;
    formats::Planes p;
    // The loop ends at the first status other than kFrame, so the end of the stream and a damaged
    // frame look alike here. Callers learn of lost frames from the size of `frames`. The index
    // passed is the number of frames read so far.
    while (formats::ReadY4mFrame(in, c.format, static_cast<int64_t>(c.frames.size()), &offset, &p, &error) ==
           formats::FrameStatus::kFrame)
        c.frames.push_back(p);
    std::fclose(in);
    return c;
}

// The largest difference between samples at the same position, which a test compares with the
// error its format is allowed.
int MaxDifference(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b)
{
    // Planes of different sizes give 1048576, above the 65535 that two 16-bit samples can differ
    // by, so no tolerance in these tests accepts them.
    if (a.size() != b.size())
        return 1 << 20;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// A row is frame, top, bottom, left, right. Zero margins keep the whole picture, so with the
// output at the input's size the filter has nothing to scale. Two rows are the fewest the tool
// accepts, and clips longer than two frames use them too.
const char kIdentityKeys[] = "0 0 0 0 0\n1 0 0 0 0\n";

TEST_F(Tool, EveryFormatRoundTripsAtTheSameSize)
{
    // Errors in samples of the stream's depth: luma exact (16-bit within 2);
    // subsampled chroma within one 8-bit step.
    struct Case {
        const char *tag;
        int lumaError, chromaError;
    };
    // The chroma figures are one 8-bit step at the stream's depth: 1 << (10 - 8) = 4 for 10 bits,
    // 16 for 12 and 256 for 16. The 16-bit layouts get 2 more, the same allowance as their luma.
    // 4:4:4 and mono have no chroma to resample, so up to 12 bits they must match exactly.
    const Case cases[] = {
        {"420jpeg", 0, 1},   {"420paldv", 0, 1}, {"420mpeg2", 0, 1},      {"420", 0, 1},
        {"", 0, 1},          {"422", 0, 1},      {"444", 0, 0},           {"mono", 0, 0},
        {"420p10", 0, 4},    {"420p12", 0, 16},  {"420p16", 2, 256 + 2},  {"444p10", 0, 0},
        {"444p12", 0, 0},    {"444p16", 2, 2},
    };
    WriteText("id.keys", kIdentityKeys);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // Halving 66x50 gives chroma of 33x25, so the subsampled layouts are tried with odd plane
        // sizes.
        const formats::Y4mFormat f = Format(c.tag, 66, 50);
        WriteClip(Path("in.y4m"), f, 3);
        // The input and output names are the same for each case. The status check that follows
        // keeps a failed run from being judged by the output of the case before it.
        const Result r = Run("process -q --keys id.keys in.y4m out.y4m");
        ASSERT_EQ(r.status, 0) << r.err;
        const Clip in = ReadClip(Path("in.y4m")), out = ReadClip(Path("out.y4m"));
        // Fatal, because the loop below indexes three frames.
        ASSERT_EQ(out.frames.size(), 3u);
        EXPECT_EQ(out.format.width, 66);
        EXPECT_EQ(out.format.height, 50);
        EXPECT_EQ(out.format.chroma, f.chroma);
        // Several 4:2:0 tags differ only in where the chroma samples sit, so comparing the chroma
        // layout alone would not notice one turned into another.
        EXPECT_EQ(out.format.siting, f.siting);
        EXPECT_EQ(out.format.bitDepth, f.bitDepth);
        EXPECT_EQ(out.format.rate, "F30000:1001");
        EXPECT_EQ(out.format.interlace, "It");
        EXPECT_EQ(out.format.aspect, "A10:11");
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_LE(MaxDifference(in.frames[i].y, out.frames[i].y), c.lumaError) << "frame " << i;
            EXPECT_LE(MaxDifference(in.frames[i].u, out.frames[i].u), c.chromaError) << "frame " << i;
            EXPECT_LE(MaxDifference(in.frames[i].v, out.frames[i].v), c.chromaError) << "frame " << i;
        }
    }
}

TEST_F(Tool, ScalesAndCanWriteFourFourFour)
{
    // Both keys lie inside the six frames, and frame 5 comes after the last one, so the run also
    // covers a frame beyond the keys. The margins have fractions on three sides.
    WriteText("zoom.keys", "0 0 0 0 0\n4 10.5 10.25 20 20.75\n");
    WriteClip(Path("in.y4m"), Format("420p10", 160, 120), 6);
    Result r = Run("process -q --keys zoom.keys --size 96x64 --chroma 444 in.y4m out.y4m");
    ASSERT_EQ(r.status, 0) << r.err;
    const Clip out = ReadClip(Path("out.y4m"));
    EXPECT_EQ(out.format.width, 96);
    EXPECT_EQ(out.format.height, 64);
    EXPECT_EQ(out.format.chroma, formats::Chroma::k444);
    EXPECT_EQ(out.format.bitDepth, 10);
    EXPECT_EQ(out.frames.size(), 6u);

    // Standard input to standard output gives the same bytes (and a capital
    // X is the same size).
    r = Run("process -q --keys zoom.keys --size 96X64 --chroma 444 - - < in.y4m > piped.y4m");
    ASSERT_EQ(r.status, 0) << r.err;
    // out.y4m was checked above, so equal bytes carry those checks over to the piped run.
    EXPECT_EQ(ReadText("piped.y4m"), ReadText("out.y4m"));
}

// Checks the saved block field by field against one built by hand, then runs from the block in
// place of the keys. The keys include fractions near both ends of a pixel and the last frame the
// tool accepts, 999999.
TEST_F(Tool, KeysGoInThroughTheTracksAsTheBlockHoldsThem)
{
    WriteText("k.keys", "10 1 2 3 4\n100 30.25 30 40 40.5\n2500 0.99 0 12.01 7\n999999 5 6 7 8\n");
    WriteClip(Path("in.y4m"), Format("444", 200, 100), 2);
    const Result r = Run("process -q --keys k.keys --save-block k.block in.y4m keys.y4m");
    ASSERT_EQ(r.status, 0) << r.err;

    // What a host would have stored had the user moved the tracks.
    host::KeyframeBlock want;
    want.Count() = 4;
    // The lower sentinel, one before frame 0. The keys fill records 1 to 4 between it and the
    // upper sentinel in record 5.
    want.Field(0, 0) = -1;
    want.SetRecord(1, {10, 1, 2, 3, 4, 0, 0, 0, 0});
    // A record is the frame, the four whole margins, then their hundredths in the same order. The
    // row "100 30.25 30 40 40.5" splits into 30, 30, 40, 40 and 25, 0, 0, 50.
    want.SetRecord(2, {100, 30, 30, 40, 40, 25, 0, 0, 50});
    // Whole part and hundredths are split, not rounded: 0.99 is 0 and 99, and 12.01 is 12 and 1.
    want.SetRecord(3, {2500, 0, 0, 12, 7, 99, 0, 1, 0});
    want.SetRecord(4, {999999, 5, 6, 7, 8, 0, 0, 0, 0});
    want.Field(5, 0) = 1000000;  // the upper sentinel, one past the frame range
    const std::string stored = ReadText("k.block");
    // Fatal, because From is given a bare pointer and no length.
    ASSERT_EQ(stored.size(), host::kKeyframeBlockSize);
    const host::KeyframeBlock got =
        host::KeyframeBlock::From(reinterpret_cast<const unsigned char *>(stored.data()));
    EXPECT_EQ(got.words[0], 4);
    // Records 0 to 5 take in both sentinels around the four keys. Records past the upper sentinel
    // are not compared.
    for (int rec = 0; rec <= 5; ++rec)
        for (int f = 0; f < 9; ++f)
            EXPECT_EQ(got.Get(rec, f), want.Get(rec, f)) << "record " << rec << " field " << f;

    // Handing the block back gives the same frames.
    const Result b = Run("process -q --block k.block in.y4m block.y4m");
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(ReadText("block.y4m"), ReadText("keys.y4m"));
}

// Reads the picture's size back through libpng, then asks for the first frame past the end of the
// clip.
TEST_F(Tool, PreviewIsAPngOfBothFrames)
{
    WriteText("zoom.keys", "0 0 0 0 0\n4 10.5 10.25 20 20.75\n");
    WriteClip(Path("in.y4m"), Format("420jpeg", 160, 120), 4);
    const Result r = Run("preview --keys zoom.keys --frame 2 --size 64x48 in.y4m p.png");
    ASSERT_EQ(r.status, 0) << r.err;
    png_image image = {};
    // libpng's simplified interface needs a zeroed structure with its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, Path("p.png").c_str()), 0) << image.message;
    // The input's width, 16 pixels more, and the output's width from --size: 160 + 16 + 64 = 240.
    EXPECT_EQ(image.width, 160u + 16u + 64u);
    EXPECT_GT(image.height, 120u);  // the frames, then the caption
    // The pixels are not read, so nothing else has released what the begin call allocated.
    png_image_free(&image);

    // Four frames are numbered 0 to 3, so 4 is the first that does not exist. The number is well
    // formed and the clip has to be read to find out, hence status 1 and not the 2 of a wrong
    // command line.
    const Result late = Run("preview --keys zoom.keys --frame 4 in.y4m late.png");
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("in.y4m: the stream ends after 4 frames; there is no frame 4"), std::string::npos)
        << late.err;
    EXPECT_FALSE(fs::exists(Path("late.png")));
}

// Writes one small file for each kind of damage, then runs a table of command lines over them.
// Good files fill the other places in a command, so the message looked for belongs to the one
// thing that is wrong.
TEST_F(Tool, BadInputGetsOneLineAndNoOutput)
{
    const formats::Y4mFormat f = Format("420jpeg", 64, 48);
    WriteClip(Path("good.y4m"), f, 2);
    const std::string good = ReadText("good.y4m");
    // The header with its newline, so that a damaged FRAME line can be put straight after a good
    // header.
    const std::string header = good.substr(0, good.find('\n') + 1);
    // A 64x48 frame in 8-bit 4:2:0 has 3072 + 768 + 768 = 4608 sample bytes, so losing 100 cuts
    // into the last frame and leaves frame 0 whole. The message must name frame 1.
    WriteText("short.y4m", good.substr(0, good.size() - 100));
    WriteText("notvideo.y4m", "P6\n64 48\n255\n");
    WriteText("zero.y4m", "YUV4MPEG2 W0 H48 F25:1\n");
    WriteText("negative.y4m", "YUV4MPEG2 W-64 H48 F25:1\n");
    WriteText("huge.y4m", "YUV4MPEG2 W100000 H100000 F25:1\n");
    WriteText("c411.y4m", "YUV4MPEG2 W64 H48 F25:1 C411\n");
    WriteText("badframe.y4m", header + "FRAMX\n");
    WriteText("id.keys", kIdentityKeys);
    WriteText("syntax.keys", "0 0 0 0 0\n10 0 0 0\n");
    WriteText("word.keys", "0 0 0 0 0\n10 0 zero 0 0\n");
    WriteText("inf.keys", "0 0 0 0 0\n10 inf 0 0 0\n");
    WriteText("decimals.keys", "0 0 0 0 0\n10 0.125 0 0 0\n");
    WriteText("one.keys", "0 0 0 0 0\n");
    std::string eleven;
    for (int i = 0; i < 11; ++i)
        eleven += std::to_string(i) + " 0 0 0 0\n";
    WriteText("eleven.keys", eleven);
    WriteText("order.keys", "10 0 0 0 0\n5 0 0 0 0\n");
    // Top 20 and bottom 28 use up all 48 rows of the frame.
    WriteText("noclip.keys", "0 0 0 0 0\n10 20 28 0 0\n");
    // With left at 31, the right margin can have 61 - 31 = 30 whole pixels. The half pixel stays,
    // which is why the message speaks of 30.50.
    WriteText("sum.keys", "0 0 0 0 0\n10 0 0 31 31.5\n");  // whole pixels 62 > 64 - 3
    // The length is given because the text contains a NUL, where a plain literal would stop: 10
    // bytes for the first row and 13 for the second. The message has to print that byte as \x00.
    WriteText("nul.keys", std::string("0 0 0 0 0\n10 0 z\0q 0 0\n", 23));
    // The literal is split after \xBF because a hex escape would go on to take the digit 0 as part
    // of itself. The error is in row 2, so the message shows that the mark before row 1 was
    // accepted.
    WriteText("bom.keys", "\xEF\xBB\xBF" "0 0 0 0 0\n10 x 0 0 0\n");
    WriteText("cr.keys", "0 0 0 0 0\r10 0 0 0\r");
    WriteText("tiny.y4m", "YUV4MPEG2 W16 H16 F25:1\n");
    // "YUV4MPEG2 " takes bytes 0 to 9, so W64 is at byte 10, and after it and a space W32 is at
    // byte 14, the positions the message gives.
    WriteText("twice-w.y4m", "YUV4MPEG2 W64 W32 H48 F25:1\n");
    WriteText("twice-c.y4m", "YUV4MPEG2 W64 H48 F25:1 C420 C444\n");
    fs::create_directory(Path("adir"));
    WriteText("small.block", std::string(100, '\0'));
    // A block built from two proper keys, with the count then overwritten, so that the count of 11
    // is what the tool has to object to.
    host::KeyframeBlock bad = host::KeyframeBlock::Keyed({{0}, {10}});
    bad.Count() = 11;
    unsigned char bytes[host::kKeyframeBlockSize];
    bad.Bytes(bytes);
    WriteText("bad.block", std::string(reinterpret_cast<char *>(bytes), sizeof bytes));

    struct Case {
        const char *args, *message;
        int status;
    };
    // Status 1 is a run that failed on its files, 2 a command line that is wrong in itself.
    // Messages are looked for as a part of standard error; those that end in \n also pin where the
    // line ends.
    const Case cases[] = {
        {"process --keys id.keys missing.y4m out.y4m", "dravel: missing.y4m: No such file", 1},
        {"process --keys id.keys notvideo.y4m out.y4m", "dravel: notvideo.y4m: ", 1},
        {"process --keys id.keys zero.y4m out.y4m", "dravel: zero.y4m: ", 1},
        {"process --keys id.keys negative.y4m out.y4m", "dravel: negative.y4m: ", 1},
        {"process --keys id.keys huge.y4m out.y4m", "dravel: huge.y4m: ", 1},
        {"process --keys id.keys c411.y4m out.y4m", "unsupported colour space", 1},
        {"process --keys id.keys short.y4m out.y4m", "dravel: short.y4m: frame 1", 1},
        {"process --keys id.keys badframe.y4m out.y4m", "dravel: badframe.y4m: frame 0", 1},
        {"process --keys syntax.keys good.y4m out.y4m", "dravel: syntax.keys:2: expected 5 fields", 1},
        {"process --keys word.keys good.y4m out.y4m", "dravel: word.keys:2: bottom margin 'zero' is not a number", 1},
        {"process --keys inf.keys good.y4m out.y4m", "dravel: inf.keys:2: top margin 'inf' is not a finite number", 1},
        {"process --keys decimals.keys good.y4m out.y4m", "decimals.keys:2: top margin '0.125' has more than two decimals", 1},
        {"process --keys one.keys good.y4m out.y4m", "dravel: one.keys: 1 keyframe; a clip needs 2 to 10", 1},
        {"process --keys eleven.keys good.y4m out.y4m", "dravel: eleven.keys:11: more than 10 keyframes", 1},
        {"process --keys order.keys good.y4m out.y4m", "dravel: order.keys:2: frame 5 is not after frame 10", 1},
        {"process --keys noclip.keys good.y4m out.y4m", "dravel: noclip.keys:2: margins leave no clip inside the 64x48 frame", 1},
        {"process --keys sum.keys good.y4m out.y4m", "dravel: sum.keys:2: the filter holds right 30.50", 1},
        {"process --keys missing.keys good.y4m out.y4m", "dravel: missing.keys: No such file", 1},
        {"process --keys nul.keys good.y4m out.y4m", "dravel: nul.keys:2: bottom margin 'z\\x00q' is not a number", 1},
        {"process --keys bom.keys good.y4m out.y4m", "dravel: bom.keys:2: top margin 'x' is not a number", 1},
        {"process --keys cr.keys good.y4m out.y4m", "dravel: cr.keys:2: expected 5 fields", 1},
        {"process --keys id.keys tiny.y4m out.y4m",
         "dravel: tiny.y4m: the output takes the input's size, 16x16, outside 32 to 8192 on each side; "
         "give the output's with --size WxH", 1},
        {"process --keys id.keys twice-w.y4m out.y4m",
         "dravel: twice-w.y4m: the header repeats its W token ('W64' at byte 10, then 'W32' at byte 14)", 1},
        {"process --keys id.keys twice-c.y4m out.y4m", "dravel: twice-c.y4m: the header repeats its C token", 1},
        {"process --keys id.keys good.y4m adir", "dravel: adir: is a directory; name a file to write", 1},
        {"process --keys id.keys good.y4m nodir/out.y4m",
         "dravel: nodir/out.y4m: cannot create a file in the folder nodir: No such file or directory\n", 1},
        {"process --keys id.keys --save-block adir good.y4m out.y4m", "dravel: adir: is a directory", 1},
        {"demo -q --out id.keys", "dravel: id.keys: exists and is not a directory", 1},
        {"process --keys id.keys --size 16x16 good.y4m out.y4m", "--size '16x16': each side must be 32 to 8192", 2},
        {"process --keys id.keys --size 9000x100 good.y4m out.y4m", "--size '9000x100': each side must be 32 to 8192", 2},
        {"process --keys id.keys --size 12 good.y4m out.y4m", "--size '12': expected WIDTHxHEIGHT", 2},
        {"process --keys id.keys --size '' good.y4m out.y4m", "--size '': expected WIDTHxHEIGHT", 2},
        {"process --keys id.keys --size 64x48 --size 32x32 good.y4m out.y4m",
         "--size is given twice ('64x48' and '32x32')", 2},
        {"process --keys id.keys --keys id.keys good.y4m out.y4m", "--keys is given twice", 2},
        {"process --block small.block --block bad.block good.y4m out.y4m", "--block is given twice", 2},
        {"process --keys id.keys good.y4m out.y4m --size", "dravel: --size needs a value\n", 2},
        {"process --keys --size 64x48 good.y4m out.y4m", "dravel: --keys needs a value (found the option --size)", 2},
        {"process --keys -q good.y4m out.y4m", "dravel: --keys needs a value (found the option -q)", 2},
        {"process --keys id.keys --frame 2 good.y4m out.y4m", "unknown option --frame for process", 2},
        {"preview --keys id.keys good.y4m p.png", "preview needs --frame N", 2},
        {"preview --keys id.keys --frame 0 good.y4m p.jpg",
         "dravel: 'p.jpg': preview writes a PNG picture; give a name that ends in .png", 2},
        {"preview --keys id.keys --frame -1 good.y4m p.png", "--frame '-1': negative; frames count from 0", 2},
        {"preview --keys id.keys --frame 1000000 good.y4m p.png",
         "--frame '1000000': beyond the last frame the tool keys, 999999", 2},
        {"preview --keys id.keys --frame 2x good.y4m p.png", "--frame '2x': not a whole number", 2},
        {"preview --keys id.keys --frame '' good.y4m p.png", "--frame '': empty; give a frame number from 0", 2},
        {"demo --frames 0", "--frames '0': a number of frames from 1 to 100000", 2},
        {"process --keys id.keys --threads 0 good.y4m out.y4m", "--threads '0': a number of threads from 1 to 256", 2},
        {"process --keys id.keys --threads 257 good.y4m out.y4m", "--threads '257': a number of threads", 2},
        {"demo --threads two", "--threads 'two': a number of threads from 1 to 256", 2},
        {"preview --keys id.keys --frame 0 --threads 2 good.y4m p.png", "unknown option --threads for preview", 2},
        {"process --keys id.keys --aspect 7 good.y4m out.y4m", "--aspect '7': the mode is 1, 2, 3 or 4", 2},
        {"process --block small.block good.y4m out.y4m", "dravel: small.block: a keyframe block is 436 bytes; this file has 100", 1},
        {"process --block bad.block good.y4m out.y4m", "dravel: bad.block: not a valid keyframe table: count 11", 1},
        {"process --keys id.keys --plugin /nonexistent/libdravel.so good.y4m out.y4m", "cannot load /nonexistent/libdravel.so", 1},
        {"process --keys id.keys --plugin " DRAVEL_NOT_A_PLUGIN " good.y4m out.y4m", "does not export GetFilterTable", 1},
        {"process --keys id.keys --block bad.block good.y4m out.y4m", "give one of --keys FILE and --block FILE", 2},
        {"process good.y4m out.y4m", "give one of --keys FILE and --block FILE", 2},
        {"process --block bad.block --aspect 1 good.y4m out.y4m", "--aspect applies to keys entered from --keys", 2},
        {"process --keys id.keys --chroma 422 good.y4m out.y4m", "--chroma '422': the one layout to ask for is 444", 2},
        {"process --keys id.keys good.y4m", "process takes an input and an output, found 1 file names", 2},
        {"process --bogus good.y4m out.y4m", "unknown option --bogus", 2},
        {"transmogrify", "unknown command 'transmogrify'", 2},
        {"", "a command is needed", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "got: " << r.err;
        // A failed run: one line. A wrong command line: what is wrong, then
        // where the help is.
        const std::string help = c.status == 2 ? r.err.substr(r.err.find('\n') + 1) : "";
        // One newline for a failed run, two for a wrong command line, so extra warnings or a
        // second report of the same fault would fail the case.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 2 ? 2 : 1) << r.err;
        if (c.status == 2) {
            EXPECT_NE(help.find(" --help' lists the options."), std::string::npos) << r.err;
        }
        // These are the output names the cases use. The folder is shared by the whole table, so
        // the checks after each case also keep it clear for the next.
        EXPECT_FALSE(fs::exists(Path("out.y4m")));
        EXPECT_FALSE(fs::exists(Path("p.png")));
        EXPECT_FALSE(fs::exists(Path("p.jpg")));
        EXPECT_TRUE(NoPartialFiles());
    }
    // Some cases name id.keys as the demo's folder or as a repeated option; its contents must have
    // come through unchanged.
    EXPECT_EQ(ReadText("id.keys"), kIdentityKeys);

    // A run that fails halfway leaves a good older output as it was.
    WriteText("out.y4m", "an older result");
    // short.y4m fails at frame 1, after frame 0 could be processed, so the older file survives
    // only if the new bytes do not go straight into it.
    const Result r = Run("process -q --keys id.keys short.y4m out.y4m");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadText("out.y4m"), "an older result");
    EXPECT_TRUE(NoPartialFiles());
}

// Frames go through several private instances of the filter at once; the
// bytes must not depend on how many, nor on whether the frames come from a
// file (read by position) or a pipe (read in turn), and a failure must stop
// the run at the same frame with the same message.
TEST_F(Tool, EveryThreadCountWritesTheSameBytes)
{
    // The second and third keys fall on frames 9 and 20, inside the 23-frame clip, so its margins
    // change along the way and a frame given another frame's number would come out different.
    WriteText("pan.keys", "0 0 0 0 0\n9 10.5 3.25 20 7.75\n20 1 30.5 4 0.01\n");
    WriteClip(Path("in8.y4m"), Format("420jpeg", 96, 64), 23);
    WriteClip(Path("in16.y4m"), Format("444p16", 80, 48), 11);
    const std::string clip = ReadText("in8.y4m");
    const std::string header = clip.substr(0, clip.find('\n') + 1);
    // The bytes of one frame together with its FRAME line. The division is exact because the
    // frames have one size and no parameters.
    const size_t frame = (clip.size() - header.size()) / 23;
    // Five bytes short, so the fault is in the last frame, 22.
    WriteText("short.y4m", clip.substr(0, clip.size() - 5));
    std::string broken = clip;
    // Replaces the word FRAME at the start of frame 10, after ten whole frames. The new word is as
    // long as the old, so the rest of the file keeps its place.
    broken.replace(header.size() + 10 * frame, 5, "FRAMX");
    WriteText("broken.y4m", broken);

    for (const char *input : {"in8.y4m", "in16.y4m"}) {
        SCOPED_TRACE(input);
        const std::string args = std::string("process -q --keys pan.keys --size 64x40 ");
        std::string first;
        // Neither clip divides evenly by 7: 23 frames leave 2 over and 11 leave 4, so the last
        // round does not fill the threads.
        for (const char *threads : {"1", "2", "7"}) {
            SCOPED_TRACE(std::string("--threads ") + threads);
            Result r = Run(args + "--threads " + threads + " " + input + " out.y4m");
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string bytes = ReadText("out.y4m");
            // The run with one thread comes first and sets the reference for the later runs and
            // the piped ones.
            if (first.empty())
                first = bytes;
            // Compared inside EXPECT_TRUE, so a difference is reported by its label. EXPECT_EQ
            // would print both clips.
            EXPECT_TRUE(bytes == first) << "a file in";
            // A pipe on both sides, so the tool can neither seek in its input nor see a regular
            // file as its output. The status is that of the last cat; the comparison of bytes is
            // what judges the tool.
            r = Shell("cat " + std::string(input) + " | '" DRAVEL_TOOL_PATH "' " + args + "--threads " + threads +
                      " - - | cat > piped.y4m");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(ReadText("piped.y4m") == first) << "a pipe in and out";
        }
        // The default (this machine's cores) too.
        ASSERT_EQ(Run(args + input + " out.y4m").status, 0);
        EXPECT_TRUE(ReadText("out.y4m") == first);
    }

    struct Failure {
        const char *input, *message;
    };
    // The successful runs above left this file, and the checks below need it to be absent.
    fs::remove(Path("out.y4m"));
    const Failure failures[] = {
        {"short.y4m", "frame 22: truncated at byte "},
        {"broken.y4m", "frame 10: expected a FRAME line at byte "},
    };
    for (const Failure &f : failures) {
        // The first message, without its file name, serves as the reference for the other thread
        // counts and for the pipe. It includes the byte position, so that must agree as well.
        std::string one;
        for (const char *threads : {"1", "2", "7"}) {
            SCOPED_TRACE(std::string(f.input) + " --threads " + threads);
            for (const bool piped : {false, true}) {
                // Builds either "cat FILE | TMPDIR=. tool ... -" or "cat /dev/null; TMPDIR=. tool
                // ... FILE". In both the tool comes last, so the status is its own. TMPDIR applies
                // to the tool alone and points its temporary files at this folder, where the scan
                // after the loop looks for leftovers.
                const Result r = Shell(std::string(piped ? "cat " : "cat /dev/null; ") + (piped ? f.input : "") +
                                       (piped ? " | " : "") + "TMPDIR=. '" DRAVEL_TOOL_PATH "' process -q --keys pan.keys --threads " +
                                       threads + " " + (piped ? "-" : f.input) + " out.y4m");
                EXPECT_EQ(r.status, 1);
                const std::string named = std::string("dravel: ") + (piped ? "-" : f.input) + ": ";
                // rfind with position 0 tests the beginning of the text only. It is fatal because
                // the next lines cut the name off by its length.
                ASSERT_EQ(r.err.rfind(named + f.message, 0), 0u) << r.err;
                if (one.empty())
                    one = r.err.substr(named.size());
                EXPECT_EQ(r.err.substr(named.size()), one) << "the message depends on the threads or the input";
                EXPECT_FALSE(fs::exists(Path("out.y4m")));
                EXPECT_TRUE(NoPartialFiles());
            }
        }
    }
    // The workers' copies of the library are gone, however the run ended.
    for (const auto &e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find("dravel-tool-"), std::string::npos) << e.path();

    // The demo, on its own frames.
    ASSERT_EQ(Run("demo -q --frames 5 --threads 1 --out d1").status, 0);
    ASSERT_EQ(Run("demo -q --frames 5 --threads 3 --out d3").status, 0);
    // The demo needs no input file, so its two clips are compared with each other.
    EXPECT_TRUE(ReadText("d1/demo.y4m") == ReadText("d3/demo.y4m"));
}

// With one frame thread the spare cores take parts of each frame's
// conversion in and out; DRAVEL_THREADS=1 keeps it whole. The bytes must be
// the same for every layout, from a file (rows read by position) and from
// a pipe, into the stream's own layout and into 4:4:4.
TEST_F(Tool, AFrameConvertedOnSpareCoresWritesTheBytesOfOneThread)
{
    WriteText("pan.keys", "0 0 0 0 0\n1 10.5 3.25 20 7.75\n");
    // Three 4:2:0 tags that place chroma differently, then 4:2:2, mono and the deeper layouts. The
    // last case adds the conversion of subsampled chroma to 4:4:4.
    const struct {
        const char *tag, *more;
    } cases[] = {{"420jpeg", ""}, {"420mpeg2", ""},          {"420paldv", ""}, {"422", ""},
                 {"mono", ""},    {"420p10", ""},            {"420p12", ""},   {"420p16", ""},
                 {"444p16", ""},  {"420paldv", "--chroma 444 "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.more);
        // Large enough to be cut in three both ways.
        WriteClip(Path("in.y4m"), Format(c.tag, 642, 483), 2);
        const std::string args = std::string("process -q --threads 1 --keys pan.keys --size 600x401 ") + c.more;
        // The reference: one frame thread, and the variable set for this command alone through the
        // shell's prefix assignment.
        Result r = Run(args + "in.y4m whole.y4m", "DRAVEL_THREADS=1 ");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string whole = ReadText("whole.y4m");
        // env -u takes the variable away even when the tests themselves were started with it set,
        // so this run uses the tool's own choice.
        r = Run(args + "in.y4m cut.y4m", "env -u DRAVEL_THREADS ");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadText("cut.y4m") == whole) << "a file in";
        r = Run(args + "- - < in.y4m | cat > piped.y4m", "env -u DRAVEL_THREADS ");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadText("piped.y4m") == whole) << "a pipe in";
    }
}

TEST_F(Tool, HelpOnEveryCommand)
{
    for (const char *command : {"--help", "process --help", "preview --help", "demo --help"}) {
        const Result r = Run(command);
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("usage: dravel"), std::string::npos) << command;
    }
    // Every option a command takes is in its help.
    struct Help {
        const char *command;
        std::vector<const char *> options;
    };
    const Help helps[] = {
        {"process", {"--keys FILE", "--block FILE", "--size WxH", "--aspect MODE", "--chroma 444",
                     "--save-block FILE", "--plugin PATH", "-q"}},
        {"preview", {"--keys FILE", "--block FILE", "--frame N", "--size WxH", "--aspect MODE", "--plugin PATH", "-q"}},
        {"demo", {"--out DIR", "--frames N", "--plugin PATH", "-q"}},
    };
    for (const Help &h : helps) {
        // The two spaces before and the one after make this match an entry in the option list.
        // "-q" has to stand alone there and is not found inside a longer word.
        const std::string text = Run(std::string(h.command) + " --help").out;
        for (const char *option : h.options)
            EXPECT_NE(text.find(std::string("  ") + option + " "), std::string::npos) << h.command << " " << option;
    }
    // process --help: the formats, the size limits and the edges each aspect mode owns.
    const std::string process = Run("process --help").out;
    for (const char *tag : {"C420jpeg", "C420mpeg2", "C420paldv", "C422", "C444", "Cmono", "C420p10", "C420p12",
                            "C420p16", "C444p10", "C444p12", "C444p16", "32 to 8192", "8192x4320", "1920x1080",
                            "1 bottom and left", "2 bottom and right", "3 top and left", "4 top and right"})
        EXPECT_NE(process.find(tag), std::string::npos) << tag;
}

TEST_F(Tool, VersionIsTheLibrarysOwn)
{
    // Loads the library into the test itself, so the expected version comes from the library and
    // does not have to be repeated here.
    host::StandInHost plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(DRAVEL_PLUGIN_PATH, &error)) << error;
    const std::string information = plugin.Information();  // "Dravel 0.1.0: ..."
    // "Dravel " is 7 characters long. In "Dravel 0.1.0: ..." the colon is at 12, so 12 - 7 = 5
    // characters are taken, "0.1.0".
    const std::string version = information.substr(7, information.find(':') - 7);
    ASSERT_FALSE(version.empty()) << information;
    for (const char *flag : {"--version", "-V"}) {
        const Result r = Run(flag);
        EXPECT_EQ(r.status, 0) << flag;
        // The whole output is compared, so the version must be the one line printed.
        EXPECT_EQ(r.out, "dravel " + version + "\n") << flag;
    }
}

TEST_F(Tool, CountsSayOneFrame)
{
    const Result r = Run("demo -q --frames 1 --out one");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("demo: 1 frame of 1920x1080"), std::string::npos) << r.out;
    WriteText("id.keys", kIdentityKeys);
    WriteClip(Path("in.y4m"), Format("420jpeg", 64, 48), 1);
    // The singular again, this time in an error message: a clip of one frame asked for frame 3.
    const Result late = Run("preview --keys id.keys --frame 3 in.y4m p.png");
    EXPECT_NE(late.err.find("in.y4m: the stream ends after 1 frame; there is no frame 3"), std::string::npos)
        << late.err;
}

// Parameters on a FRAME line belong to that frame and must come out on the same frame, whatever
// the tool does to the samples. The header says Im, mixed interlacing, so the frames state their
// own.
TEST_F(Tool, FrameLineFieldsGoThrough)
{
    const formats::Y4mFormat f = Format("420jpeg", 64, 48);
    std::string header;
    {
        // Zeroed, so the text ends in a NUL when it is turned into a string below.
        char buffer[256] = {};
        FILE *m = fmemopen(buffer, sizeof buffer, "wb");
        formats::Y4mFormat mixed = f;
        mixed.interlace = "Im";
        ASSERT_TRUE(formats::WriteY4mHeader(m, mixed));
        // Closing flushes the stream; until then the header may still be in stdio's buffer and not
        // in this one.
        std::fclose(m);
        header = buffer;
    }
    // A field starts with its own space, since it follows the word FRAME directly. The empty one
    // comes after the longest, so parameters carried over from the frame before would be noticed.
    const char *const fields[] = {" It", " Ib XKEY=1", "", " Ip"};
    FILE *out = std::fopen(Path("in.y4m").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(header.c_str(), out);
    for (int i = 0; i < 4; ++i) {
        formats::Planes p = SmoothFrame(f, i);
        p.parameters = fields[i];
        ASSERT_TRUE(formats::WriteY4mFrame(out, f, p));
    }
    std::fclose(out);
    WriteText("id.keys", kIdentityKeys);
    // The first run keeps size and layout; the second changes both, so the output planes have to
    // be made anew while the parameters stay.
    for (const char *extra : {"", "--size 32x32 --chroma 444"}) {
        const Result r = Run(std::string("process -q --keys id.keys ") + extra + " in.y4m out.y4m");
        ASSERT_EQ(r.status, 0) << r.err;
        FILE *in = std::fopen(Path("out.y4m").c_str(), "rb");
        formats::Y4mFormat got;
        std::string error;
        uint64_t offset = 0;
        ASSERT_TRUE(formats::ReadY4mHeader(in, &got, &offset, &error)) << error;
        EXPECT_EQ(got.interlace, "Im");
        formats::Planes p;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(formats::ReadY4mFrame(in, got, i, &offset, &p, &error), formats::FrameStatus::kFrame) << error;
            EXPECT_EQ(p.parameters, fields[i]) << extra << " frame " << i;
        }
        std::fclose(in);
    }
}

// Outputs that are not regular files: written through, never replaced. All
// nodes and links are made here, in the test's own folder.
TEST_F(Tool, DevicesFifosAndSocketsAreWrittenThrough)
{
    WriteText("id.keys", kIdentityKeys);
    WriteClip(Path("in.y4m"), Format("420jpeg", 64, 48), 2);
    // Reference results written to regular files; the FIFO and socket runs must deliver the same
    // bytes.
    ASSERT_EQ(Run("process -q --keys id.keys --save-block want.block in.y4m want.y4m").status, 0);
    const std::string want = ReadText("want.y4m"), wantBlock = ReadText("want.block");

    // A character device: the same one as /dev/null, made here where this
    // user may (root), else the system's own through a link here. A tool
    // that took either for a file would replace it.
    auto device = [&](const char *name, const char *system, unsigned minor) {
        // Only a refusal for lack of rights, EPERM, leads to the link. Any other error makes the
        // function false, and the assertion then prints errno.
        return mknod(Path(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0 ||
               (errno == EPERM && symlink(system, Path(name).c_str()) == 0);
    };
    ASSERT_TRUE(device("null", "/dev/null", 3)) << std::strerror(errno);
    // The device takes the video in the first run and the keyframe block in the second.
    for (const char *args : {"in.y4m null", "--save-block null in.y4m out.y4m"}) {
        const Result r = Run(std::string("process -q --keys id.keys ") + args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        struct stat st;
        // stat follows a link, so both ways of making the node are checked alike: the name must
        // still lead to character device 1, 3.
        ASSERT_EQ(stat(Path("null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << args;
        EXPECT_EQ(st.st_rdev, makedev(1, 3)) << args;
        EXPECT_TRUE(NoPartialFiles()) << args;
    }
    // A device that cannot take the bytes fails the run (the /dev/full one).
    ASSERT_TRUE(device("full", "/dev/full", 7)) << std::strerror(errno);
    // Writes to this device fail for want of space, so the tool must check the results of its
    // writes and name the output in the message.
    const Result full = Run("process -q --keys id.keys in.y4m full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("dravel: full: "), std::string::npos) << full.err;

    // A FIFO: its reader gets the stream, and the FIFO stays a FIFO.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    for (const std::string &args : {std::string("in.y4m fifo"), std::string("--save-block fifo in.y4m out.y4m")}) {
        // The reader starts in the background first, because opening a FIFO for writing waits for
        // a reader. The timeout bounds a run in which the tool never opens it. The tool's status
        // is saved before `wait`, which lets cat finish `got` before the test reads it, and is
        // then passed on by exit.
        const Result r = Shell("timeout 20 cat fifo > got & '" DRAVEL_TOOL_PATH "' process -q --keys id.keys " +
                               args + "; s=$?; wait; exit $s");
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        // The first letter tells the two commands apart: "in.y4m fifo" sends the video through the
        // FIFO, "--save-block fifo ..." the block.
        EXPECT_EQ(ReadText("got"), args[0] == 'i' ? want : wantBlock) << args;
        struct stat st;
        // lstat looks at the name itself, so a link put in the FIFO's place would not pass.
        ASSERT_EQ(lstat(Path("fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << args;
        EXPECT_TRUE(NoPartialFiles()) << args;
    }

    // A socket: the tool connects and writes.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("sock");
    // sun_path is a fixed array. Less than its size leaves room for the NUL that the copy below
    // includes.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // bind creates the socket's node in the folder. It is bound and listening before the tool
    // starts, so a connection can be made at once and wait to be accepted.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::string received;
    // The socket is read on another thread because Run does not return until the tool has ended,
    // and the tool could block once the socket's buffer was full.
    std::thread reader([&] {
        pollfd waiting = {listener, POLLIN, 0};
        // Waits at most 20 seconds for a connection, so the join below returns even if the tool
        // fails before it connects.
        if (poll(&waiting, 1, 20000) != 1)
            return;  // the tool never connected
        const int c = accept(listener, nullptr, nullptr);
        char buffer[4096];
        ssize_t n;
        // Reads until the tool's end of the connection is closed, which marks the end of the
        // stream.
        while (c >= 0 && (n = read(c, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(n));
        if (c >= 0)
            close(c);
    });
    const Result r = Run("process -q --keys id.keys in.y4m sock");
    // Joined before `received` is looked at: the thread writes that string without a lock.
    reader.join();
    close(listener);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, want);
    struct stat st;
    ASSERT_EQ(lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(Tool, ALinkIsFollowedAndItsTargetReplaced)
{
    WriteText("id.keys", kIdentityKeys);
    WriteClip(Path("in.y4m"), Format("420jpeg", 64, 48), 2);
    ASSERT_EQ(Run("process -q --keys id.keys --save-block want.block in.y4m want.y4m").status, 0);
    // The folder "deeper" must exist, since one of the links below passes through it on its way
    // back up.
    fs::create_directories(Path("real/deeper"));
    WriteText("real/out.y4m", "old");
    WriteText("real/b.block", "old");
    fs::create_symlink("real/out.y4m", Path("out-link"));
    // Resolved from real/, where the link is, this leads to real/b.block. Taken from the working
    // directory it would lead nowhere.
    fs::create_symlink("deeper/../b.block", Path("real/b-link"));  // relative to the link's folder
    fs::create_symlink("real/b-link", Path("b-link-link"));          // a chain
    fs::create_symlink("real/new.y4m", Path("dangling"));           // a target to create

    struct Case {
        const char *args, *link, *target, *wanted;
    };
    // The columns are the arguments, the link that must remain, the file that must receive the
    // bytes, and the reference to compare it with.
    const Case cases[] = {
        {"in.y4m out-link", "out-link", "real/out.y4m", "want.y4m"},
        {"--save-block b-link-link in.y4m out.y4m", "b-link-link", "real/b.block", "want.block"},
        {"in.y4m dangling", "dangling", "real/new.y4m", "want.y4m"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(std::string("process -q --keys id.keys ") + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Writing a new file over the name given would turn the link into a regular file.
        EXPECT_TRUE(fs::is_symlink(Path(c.link)));
        EXPECT_EQ(ReadText(c.target), ReadText(c.wanted));
        EXPECT_TRUE(NoPartialFiles());
    }
}

// A replaced file keeps what the old one had: its permission bits, and its
// owner where the test may give the old file another (as root).
class ReplacedFile : public Tool {
protected:
    // For each case, puts an old file of known mode in place, lets the tool replace it and
    // compares what the new one has. With otherOwner the old file is also given away, which needs
    // root.
    void ReplaceEach(bool otherOwner)
    {
        WriteText("id.keys", kIdentityKeys);
        WriteClip(Path("in.y4m"), Format("420jpeg", 64, 48), 2);
        struct Case {
            const char *args, *file;
            mode_t mode;
        };
        // Modes on both sides of the usual default: 0600 and 0640 are narrower than the 0644 a new
        // file gets under a umask of 022, and 0664 is wider. A file created anew with default
        // rights would fail all three.
        const Case cases[] = {
            {"in.y4m out.y4m", "out.y4m", 0600},
            {"in.y4m shared.y4m", "shared.y4m", 0664},
            {"--save-block b.block in.y4m out2.y4m", "b.block", 0640},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.args);
            WriteText(c.file, "old");
            // Set explicitly, because the umask has a say in the mode of a file that is newly
            // created.
            ASSERT_EQ(chmod(Path(c.file).c_str(), c.mode), 0);
            if (otherOwner) {
                // User and group get different numbers, so one used for the other would be
                // noticed.
                ASSERT_EQ(chown(Path(c.file).c_str(), 4321, 4322), 0) << std::strerror(errno);
            }
            const Result r = Run(std::string("process -q --keys id.keys ") + c.args);
            ASSERT_EQ(r.status, 0) << r.err;
            struct stat st;
            ASSERT_EQ(stat(Path(c.file).c_str(), &st), 0);
            // The contents must have changed; otherwise an untouched old file would pass the
            // checks on mode and owner.
            EXPECT_NE(ReadText(c.file), "old");
            // The mask drops the file type and keeps the permission bits with setuid, setgid and
            // sticky.
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            if (otherOwner) {
                EXPECT_EQ(st.st_uid, 4321u);
                EXPECT_EQ(st.st_gid, 4322u);
            }
        }
    }
};

TEST_F(ReplacedFile, KeepsItsPermissions) { ReplaceEach(false); }

TEST_F(ReplacedFile, KeepsItsOwner)
{
    // As another user, chown to a foreign owner would fail in the preparation, so the test is
    // skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the old file another owner needs root";
    ReplaceEach(true);
}

TEST_F(Tool, TheBlockIsSavedOnlyAfterASuccessAndNeverOverTheRunsFiles)
{
    WriteText("id.keys", kIdentityKeys);
    WriteClip(Path("in.y4m"), Format("420jpeg", 64, 48), 2);
    const std::string input = ReadText("in.y4m");
    WriteText("short.y4m", input.substr(0, input.size() - 100));
    WriteText("keep.block", "a good block");

    // A failed run leaves the block file as it was.
    Result r = Run("process -q --keys id.keys --save-block keep.block short.y4m out.y4m");
    // The input breaks off in its last frame, after the keys have been read and accepted, so the
    // block could have been saved by then. It must still be the old one.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadText("keep.block"), "a good block");
    EXPECT_TRUE(NoPartialFiles());

    // The input, the output and the keys, by any name: refused before anything is written.
    WriteText("old.y4m", "an older result");
    // With the hard link below, a second name for a file already in use. Comparing the names as
    // text would not reveal either.
    fs::create_symlink("in.y4m", Path("in-link"));
    fs::create_hard_link(Path("old.y4m"), Path("old-hard"));
    struct Case {
        const char *args, *message;
    };
    // The message repeats both names as they were typed. For new.y4m and ./new.y4m no file exists
    // yet, so they must be matched without one. In the last case the input is known only as
    // standard input, yet the link to the same file must be recognised.
    const Case cases[] = {
        {"--save-block in.y4m in.y4m old.y4m", "--save-block in.y4m is the input, in.y4m"},
        {"--save-block in-link in.y4m old.y4m", "--save-block in-link is the input, in.y4m"},
        {"--save-block ./old.y4m in.y4m old.y4m", "--save-block ./old.y4m is the output, old.y4m"},
        {"--save-block old-hard in.y4m old.y4m", "--save-block old-hard is the output, old.y4m"},
        {"--save-block id.keys in.y4m old.y4m", "--save-block id.keys is the keys file, id.keys"},
        {"--save-block new.y4m in.y4m ./new.y4m", "--save-block new.y4m is the output, ./new.y4m"},
        {"--save-block in-link - old.y4m < in.y4m", "--save-block in-link is the input, -"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        r = Run(std::string("process -q --keys id.keys ") + c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Three files that a block written in the wrong place would have destroyed, compared with
        // their first contents after each refusal.
        EXPECT_EQ(ReadText("in.y4m"), input);
        EXPECT_EQ(ReadText("old.y4m"), "an older result");
        EXPECT_EQ(ReadText("id.keys"), kIdentityKeys);
        EXPECT_FALSE(fs::exists(Path("new.y4m")));
        EXPECT_TRUE(NoPartialFiles());
    }
}

TEST_F(Tool, DemoWritesItsClipAndPicture)
{
    const Result r = Run("demo -q --frames 3 --out demo-out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wrote demo-out/demo.y4m"), std::string::npos) << r.out;
    // Each time figure says what it measures.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  filter alone: +[0-9]+\\.[0-9] ms a frame \\(a frame's time in "
                                                    "the plug-in and the conversion, on its thread\\)\n")))
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  whole run: +[0-9]+\\.[0-9] ms a frame by the clock, "
                                                    "[0-9.]+ s \\(making, filtering and writing the clip")))
        << r.out;
    const Clip clip = ReadClip(Path("demo-out/demo.y4m"));
    EXPECT_EQ(clip.frames.size(), 3u);
    // The clip is smaller than the frames the demo starts from, which its report gives as
    // 1920x1080.
    EXPECT_EQ(clip.format.width, 1280);
    EXPECT_EQ(clip.format.height, 720);
    EXPECT_TRUE(fs::exists(Path("demo-out/demo.png")));
}

// Video or a picture on a terminal is only noise: standard output there is
// refused unless the output is named, as compressors do. The terminal is a pty of
// script(1)'s.
TEST_F(Tool, NoVideoOrPictureToATerminal)
{
    WriteText("id.keys", kIdentityKeys);
    WriteClip(Path("in.y4m"), Format("420jpeg", 64, 48), 2);
    struct Case {
        const char *output;
        int status;
    };
    // A terminal as output, a named file, and "-" redirected into a file. The refusal must depend
    // on where standard output leads and not on the name "-".
    for (const Case &c : {Case{"-", 2}, Case{"out.y4m", 0}, Case{"- > redirected.y4m", 0}}) {
        SCOPED_TRACE(c.output);
        // script runs the quoted command on a terminal of its own; -e passes the command's exit
        // status on, and /dev/null takes the record of the session. The redirection of the third
        // case falls inside the quotes, so it applies to the tool and not to script.
        const Result r = Shell(std::string("script -qec \"'" DRAVEL_TOOL_PATH "' process -q --keys id.keys in.y4m ") +
                               c.output + "\" /dev/null");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.out.find("YUV4MPEG2"), std::string::npos) << "video on the terminal";
        if (c.status == 2) {
            // The tool's standard error goes to the same terminal, so the message arrives in r.out
            // and not in r.err. The terminal turns \n into \r\n.
            EXPECT_NE(r.out.find("dravel: standard output is a terminal, not a place for Y4M video; name an "
                                 "output file or pipe '-' into another program\r\n'dravel process --help'"),
                      std::string::npos)
                << r.out;
        }
    }
    EXPECT_EQ(ReadText("out.y4m").substr(0, 9), "YUV4MPEG2");
    // The same bytes, whether the tool opened the file itself or the shell did.
    EXPECT_EQ(ReadText("redirected.y4m"), ReadText("out.y4m"));

    // A preview's picture the same way, for every kind of picture.
    for (const char *picture : {"--frame 0", "--sheet 2", "--plot"}) {
        SCOPED_TRACE(picture);
        const Result r = Shell(std::string("script -qec \"'" DRAVEL_TOOL_PATH "' preview ") + picture +
                               " --keys id.keys in.y4m -\" /dev/null");
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        // The first four bytes of the PNG signature, which would show that picture data had
        // reached the terminal.
        EXPECT_EQ(r.out.find("\x89PNG"), std::string::npos) << "a picture on the terminal";
        EXPECT_NE(r.out.find("dravel: standard output is a terminal, not a place for a PNG picture; name an "
                             "output file or pipe '-' into another program\r\n'dravel preview --help'"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(Shell("'" DRAVEL_TOOL_PATH "' preview --frame 0 --keys id.keys in.y4m - > piped.png").status, 0);
    // Skips the signature's first byte, 0x89, and compares the three letters after it.
    EXPECT_EQ(ReadText("piped.png").substr(1, 3), "PNG");
}

// Other video as input: the message gives the ffmpeg command that makes
// Y4M of it, ready to paste, and the command works.
TEST_F(Tool, OtherVideoGetsTheCommandThatMakesY4m)
{
    if (Shell("command -v ffmpeg").status != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    // The space in the name is on purpose: the suggested command must quote it to be usable in a
    // shell.
    ASSERT_EQ(Shell("ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 3 "
                    "-pix_fmt yuv420p 'my clip.mp4'").status, 0);
    WriteText("id.keys", kIdentityKeys);
    const Result r = Run("process -q --keys id.keys 'my clip.mp4' out.y4m");
    EXPECT_EQ(r.status, 1);
    const std::string hint = "; ffmpeg makes Y4M of it: ffmpeg -i 'my clip.mp4' -f yuv4mpegpipe 'my clip.y4m'\n";
    ASSERT_EQ(r.err.rfind("dravel: my clip.mp4: not a Y4M stream: "), 0u) << r.err;
    // The hint has to be the very end of the message, its newline included.
    ASSERT_EQ(r.err.size() - r.err.rfind(hint), hint.size()) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The hint has the word ffmpeg twice. Searching for "ffmpeg -i" passes over the sentence and
    // starts at the command.
    const std::string command = hint.substr(hint.find("ffmpeg -i"));
    // The final newline is cut off so that the added option stays on the same command line. With
    // standard input from /dev/null, ffmpeg cannot wait for keys.
    ASSERT_EQ(Shell("</dev/null " + command.substr(0, command.size() - 1) + " -loglevel error").status, 0);
    const Result again = Run("process -q --keys id.keys 'my clip.y4m' out.y4m");
    EXPECT_EQ(again.status, 0) << again.err;
    // Three frames went into the clip, so the suggested conversion and the run after it must give
    // three back.
    EXPECT_EQ(ReadClip(Path("out.y4m")).frames.size(), 3u);

    // From a pipe, the pipe's own form.
    const Result piped = Run("process -q --keys id.keys - out.y4m < 'my clip.mp4'");
    // Standard input has no file name to offer, so the advice has to be a general command with IN
    // in its place.
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("; ffmpeg writes Y4M into a pipe with: ffmpeg -i IN -f yuv4mpegpipe -\n"),
              std::string::npos)
        << piped.err;
}

}  // namespace
