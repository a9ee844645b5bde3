// The built tool's pictures end to end: the labelled preview, the margin
// plot and the contact sheet, read back from the PNGs it writes.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "cli/preview_canvas.h"
#include "cli/preview_plot.h"
#include "cli/preview_rgb.h"
#include "cli/preview_sheet.h"
#include "formats/y4m.h"
#include "host/keyframe_block.h"
#include "test/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the built tool through a shell and checks what it leaves behind: exit status, stderr text
// and the pixels of its PNGs. The fixture writes a clip and a keys file before each test, so the
// command lines can use bare file names. A written PNG is decoded to packed RGB and compared with
// pictures drawn in-process, with frames from the tool's own process command, or with stored
// hashes. Those hashes depend on the exact clip and keys, so a change to either changes them too.
struct Png {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;

    // Goes through the same cli::PixelHash as the canvases drawn in-process, so the two hashes can
    // be compared directly.
    uint64_t Hash() const { return cli::PixelHash(width, height, rgb.data()); }
    // Does no range check, so callers assert the picture's size first. In a picture 160 wide,
    // At(2, 1) points at byte (160 + 2) * 3 = 486, the red of that pixel.
    const uint8_t *At(int32_t x, int32_t y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

const char kKeys[] = "0 0 0 0 0\n3 10.5 4.25 20 8.75\n";

/// Each test has a folder of its own with a clip of five frames, in.y4m,
/// and keys that zoom into it, k.keys.
class PreviewTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path the names below would resolve against the current folder, so stop
        // before writing anything.
        ASSERT_FALSE(dir_.path().empty());
        WriteClip("in.y4m", 5);
        Write("k.keys", kKeys);
    }

    std::string Path(const std::string &name) const { return (dir_.path() / name).string(); }

    void Write(const std::string &name, const std::string &text) const
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the tool is run.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string &name) const
    {
        // A file that cannot be opened reads as an empty string; callers notice by the size or the
        // missing text.
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    /// The tool with `args`, in the test's folder (a shell line: it may
    /// redirect), ended after two minutes if it hangs.
    int Run(const std::string &args, std::string *err = nullptr) const
    {
        // The redirection of stderr comes last, after any that `args` brings, and overwrites
        // stderr.txt on every run. Quotes inside `args` are the shell's to interpret.
        const std::string line = "cd '" + dir_.path().string() + "' && timeout 120 " + args + " 2>stderr.txt";
        FILE *p = popen(line.c_str(), "r");
        char buffer[4096];
        // Standard output is read and dropped, so that a full pipe cannot block the tool. A test
        // that wants the output must redirect it to a file.
        while (p && std::fread(buffer, 1, sizeof buffer, p) > 0) {
        }
        const int status = p ? pclose(p) : -1;
        if (err)
            *err = Read("stderr.txt");
        // An exit status of 2 arrives as wait status 512 and is returned as 2. A failed popen, or
        // a shell ended by a signal, gives -1, which no expected status equals.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// A clip of `frames` frames of 96 x 64 4:2:0 whose content moves.
    void WriteClip(const std::string &name, int frames) const
    {
        const std::string header = "YUV4MPEG2 W96 H64 F25:1 C420jpeg\n";
        // The format is obtained by parsing a header from memory rather than by filling in its
        // fields. The const_cast is harmless because the stream is opened for reading only.
        FILE *h = fmemopen(const_cast<char *>(header.data()), header.size(), "rb");
        std::string error;
        formats::Y4mFormat format;
        ASSERT_TRUE(formats::ReadY4mHeader(h, &format, &error)) << error;
        std::fclose(h);
        FILE *out = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(formats::WriteY4mHeader(out, format));
        for (int i = 0; i < frames; ++i) {
            formats::Planes p;
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 96; ++x)
                    p.y.push_back(uint16_t(16 + (x * 5 + y * 2 + i * 37) % 220));
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 48; ++x) {
                    // 4:2:0 halves both chroma dimensions, hence 48 x 32. U varies across and V
                    // down, both within 40 to 219, so swapped planes or axes would show.
                    p.u.push_back(uint16_t(40 + (x * 3 + i * 20) % 180));
                    p.v.push_back(uint16_t(40 + (y * 4 + i * 50) % 180));
                }
            ASSERT_TRUE(formats::WriteY4mFrame(out, format, p));
        }
        // Closing flushes the last frame, which the tool could otherwise find cut short.
        std::fclose(out);
    }

    // Returns a value, so it cannot use the ASSERT macros. If the file cannot be opened as a PNG,
    // the result has zero size, and the callers' size assertions stop the test before any pixel is
    // looked up.
    Png ReadPng(const std::string &name) const
    {
        Png png;
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, Path(name).c_str())) {
            ADD_FAILURE() << name << ": " << image.message;
            return png;
        }
        // Set between the two libpng calls: it asks for three bytes a pixel whatever the file
        // holds, and PNG_IMAGE_SIZE below depends on it.
        image.format = PNG_FORMAT_RGB;
        png.width = int32_t(image.width);
        png.height = int32_t(image.height);
        png.rgb.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows, the layout At relies on.
        if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr))
            ADD_FAILURE() << name << ": " << image.message;
        return png;
    }

    /// The block the filter holds for these arguments, as process stores it.
    host::KeyframeBlock BlockOf(const std::string &keyArgs, const std::string &clip)
    {
        EXPECT_EQ(Run("'" DRAVEL_TOOL_PATH "' process -q " + keyArgs + " --save-block b.block " + clip + " o.y4m"), 0);
        const std::string bytes = Read("b.block");
        EXPECT_EQ(bytes.size(), host::kKeyframeBlockSize);
        // The expectation above does not end the function, and From receives a pointer without a
        // length, so bytes of the wrong size must not reach it.
        if (bytes.size() != host::kKeyframeBlockSize)
            return {};
        return host::KeyframeBlock::From(reinterpret_cast<const unsigned char *>(bytes.data()));
    }

    const std::string tool_ = "'" DRAVEL_TOOL_PATH "' preview ";
    test::TempDir dir_;
};

TEST_F(PreviewTool, FrameHasItsCaptionUnderBothFrames)
{
    std::string err;
    ASSERT_EQ(Run(tool_ + "--keys k.keys --frame 2 --size 48x32 in.y4m p.png", &err), 0) << err;
    const Png p = ReadPng("p.png");
    // The source at 96, a gap of 16 and the result at 48 make 160, so the result starts at x =
    // 112.
    ASSERT_EQ(p.width, 96 + 16 + 48);
    ASSERT_GT(p.height, 64);
    // Below the frames: lit text under the source and under the result,
    // on the background everywhere else on the strip's first row.
    auto lit = [&](int32_t x0, int32_t x1) {
        int n = 0;
        for (int32_t y = 64; y < p.height; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += p.At(x, y)[0] > 200;
        return n;
    };
    EXPECT_GT(lit(0, 96), 100);
    EXPECT_GT(lit(112, 160), 20);
    // The whole row directly below the source must be background, so the caption never touches the
    // picture.
    for (int32_t x = 0; x < p.width; ++x)
        ASSERT_EQ(p.At(x, 64)[0], 32) << x;
    EXPECT_EQ(p.Hash(), 0xe080cdf3f9c31132u) << std::hex << "0x" << p.Hash();
}

TEST_F(PreviewTool, PlotIsTheFiltersBlockOverTheClip)
{
    std::string err;
    struct Case {
        const char *args, *files;
        int64_t frames;  // the clip's, -1 without one
        uint64_t golden;
    };
    // The first and last cases share a hash: the same clip must give the same plot from a file or
    // from a pipe.
    const Case cases[] = {
        {"--keys k.keys", "in.y4m plot.png", 5, 0xae3adf9eb2563d4u},
        {"--keys k.keys --aspect 1", "in.y4m plot.png", 5, 0x67d7200996a5e3c1u},
        {"--keys k.keys", "plot.png", -1, 0x1b78979e2aa85c61u},
        {"--keys k.keys", "- plot.png < in.y4m", 5, 0xae3adf9eb2563d4u},  // a pipe is read through for its count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.args) + " " + c.files);
        // Otherwise the plot of the case before could pass for this one's.
        fs::remove(Path("plot.png"));
        ASSERT_EQ(Run(tool_ + c.args + " --plot " + c.files, &err), 0) << err;
        const Png p = ReadPng("plot.png");
        ASSERT_EQ(p.width, cli::kPlotWidth);
        ASSERT_EQ(p.height, cli::kPlotHeight);
        // The block is taken with in.y4m even where the plot had no clip; only the frame count of
        // -1 tells that case apart.
        const cli::Canvas want = cli::DrawMarginPlot(BlockOf(c.args, "in.y4m"), c.frames);
        EXPECT_EQ(p.Hash(), cli::PixelHash(want.width(), want.height(), want.Row(0)));
        // The comparison above would miss a change in the drawing code that both sides share; the
        // stored hash catches it.
        EXPECT_EQ(p.Hash(), c.golden) << std::hex << "0x" << p.Hash();
    }
}

TEST_F(PreviewTool, SheetTilesAreTheFilteredFrames)
{
    std::string err;
    ASSERT_EQ(Run(tool_ + "--keys k.keys --sheet 3 --size 48x32 in.y4m s.png", &err), 0) << err;
    // The same keys and size as the sheet, so tiles and frames can be compared byte for byte
    // without scaling.
    ASSERT_EQ(Run("'" DRAVEL_TOOL_PATH "' process -q --keys k.keys --size 48x32 in.y4m out.y4m", &err), 0) << err;
    const Png s = ReadPng("s.png");

    // Frames 0, 2 and 4 of the result, each whole in its tile.
    formats::Y4mFormat f;
    FILE *in = std::fopen(Path("out.y4m").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(formats::ReadY4mHeader(in, &f, &err)) << err;
    const std::vector<int64_t> frames = {0, 2, 4};
    // Built only for its dimensions and tile positions; its pixels are not compared.
    const cli::ContactSheet layout(f, frames, 5);
    ASSERT_EQ(s.width, layout.canvas().width());
    ASSERT_EQ(s.height, layout.canvas().height());
    uint64_t offset = 0;
    formats::Planes p;
    std::vector<uint8_t> row(48 * 3);
    for (int64_t i = 0; i < 5; ++i) {
        // The stream is read in order with a running offset, so frames 1 and 3 are read too and
        // then skipped.
        ASSERT_EQ(formats::ReadY4mFrame(in, f, i, &offset, &p, &err), formats::FrameStatus::kFrame) << err;
        if (i % 2)
            continue;
        const size_t tile = size_t(i / 2);
        const cli::FrameToRgb rgb(f, p);
        int differ = 0;
        for (int32_t y = 0; y < 32; ++y) {
            rgb.Row(y, row.data());
            for (int32_t x = 0; x < 48; ++x)
                for (int k = 0; k < 3; ++k)
                    differ += s.At(layout.TileX(tile) + x, layout.TileY(tile) + y)[k] != row[size_t(x) * 3 + size_t(k)];
        }
        // Differing bytes are counted, so a bad tile reports once instead of up to 32 * 48 * 3 =
        // 4608 times.
        EXPECT_EQ(differ, 0) << "tile " << tile << ", frame " << i;
    }
    std::fclose(in);
    EXPECT_EQ(s.Hash(), 0xdacee49beb2f1570u) << std::hex << "0x" << s.Hash();
}

TEST_F(PreviewTool, WrongPicturesGetOneLineAndNoFile)
{
    const std::string clip = Read("in.y4m");
    // The missing 10 bytes come from the end of frame 4, the last; frames 0 to 3 remain whole.
    Write("cut.y4m", clip.substr(0, clip.size() - 10));
    const struct {
        // The message need only appear somewhere in stderr, so some cases give just its beginning.
        const char *args, *message;
        int status;
    } cases[] = {
        {"--keys k.keys --sheet 0 in.y4m x.png", "--sheet '0': a number of frames from 1 to 100", 2},
        {"--keys k.keys --sheet 101 in.y4m x.png", "--sheet '101': a number of frames from 1 to 100", 2},
        {"--keys k.keys --sheet 2x in.y4m x.png", "--sheet '2x': a number of frames", 2},
        {"--keys k.keys --sheet '' in.y4m x.png", "--sheet '': a number of frames", 2},
        {"--keys k.keys --sheet 6 in.y4m x.png", "in.y4m: --sheet 6 needs as many frames; the stream has 5", 1},
        {"--keys k.keys --sheet 2 - x.png < in.y4m", "-: --sheet needs a file", 1},
        {"--keys k.keys --sheet 2 cut.y4m x.png", "cut.y4m: frame 4: truncated", 1},
        {"--keys k.keys --plot cut.y4m x.png", "cut.y4m: frame 4: truncated", 1},
        {"--keys k.keys --plot --frame 1 in.y4m x.png", "give only one of --frame N, --sheet N and --plot", 2},
        {"--keys k.keys --sheet 2 --frame 1 in.y4m x.png", "give only one of", 2},
        {"--keys k.keys --plot --plot x.png", "--plot is given twice", 2},
        {"--keys k.keys --frame --plot in.y4m x.png", "--frame needs a value (found the option --plot)", 2},
        {"--keys k.keys --plot in.y4m x.png y.png", "preview --plot takes an output PNG", 2},
        {"--keys k.keys --plot", "preview --plot takes an output PNG, after the input if there is one; found 0", 2},
        {"--keys k.keys --sheet 2 x.png", "preview takes an input and an output PNG, found 1 file names", 2},
        {"--keys k.keys --aspect 1 --plot x.png", "--aspect with --plot needs the clip IN", 2},
        {"--keys k.keys in.y4m x.png", "preview needs --frame N, --sheet N or --plot", 2},
        {"--keys nokeys --plot x.png", "nokeys", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        std::string err;
        EXPECT_EQ(Run(tool_ + c.args, &err), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Status 2, for a wrong command line, comes with two lines on stderr; status 1, for input
        // that fails, with one.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.status == 2 ? 2 : 1) << err;
        // All cases share this name, so a file left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(Path("x.png")));
    }
    std::string help;
    ASSERT_EQ(Run(tool_ + "--help > help.txt"), 0);
    help = Read("help.txt");
    // The spaces around each name match its entry in the option list rather than a mention within
    // a sentence.
    for (const char *option : {"  --frame N ", "  --sheet N ", "  --plot "})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
