/*
 * Runs the Y4M reader and writer on temporary files and checks formats, samples, byte offsets and
 * error texts. Input bytes go into a Stream, ReadY4mHeader fills a Y4mFormat, and ReadY4mFrame
 * uses that format to know how many bytes each frame holds, so the header has to be read first.
 * The caller owns the running byte offset, which the reads advance and the error messages quote.
 * Output is written to a second Stream and compared byte for byte through Contents(). OutputFormat
 * is tested separately, on parsed headers alone.
 */
#include "formats/y4m.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test/support/temp_dir.h"

namespace {

using formats::Chroma;
using formats::FrameStatus;
using formats::Siting;
using formats::Y4mFormat;

// A temporary file holding `bytes`, read from the start; what was written
// to it comes back from Contents().
class Stream {
public:
    // The rewind puts the reader at the first byte, and C also requires a repositioning between
    // writing and reading the same stream. When tmpfile() fails, get() returns null, so callers
    // can test for it.
    explicit Stream(const std::string &bytes = "") : file_(std::tmpfile())
    {
        if (file_ && !bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file_);
        if (file_)
            std::rewind(file_);
    }
    // Closing a tmpfile() stream also deletes the file.
    ~Stream()
    {
        if (file_)
            std::fclose(file_);
    }
    // A copy would hold the same FILE pointer and close it a second time.
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    FILE *get() const { return file_; }
    // Reads the whole file from the start, wherever the position was, and needs get() to be
    // non-null. It leaves the position at the end of the file; since the last read met the end, C
    // allows writing to follow directly, and a test can go on appending after looking at the
    // contents.
    std::string Contents() const
    {
        std::fflush(file_);
        std::rewind(file_);
        std::string all;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file_)) > 0)
            all.append(buffer, n);
        return all;
    }

private:
    FILE *file_;
};

// Parses only a header, through the overload that takes no offset. If there is no temporary file
// it fails with its own message, so a test that prints the error tells this apart from a refused
// header.
bool Parse(const std::string &bytes, Y4mFormat *format, std::string *error)
{
    Stream s(bytes);
    if (!s.get()) {
        *error = "no temporary file";
        return false;
    }
    return formats::ReadY4mHeader(s.get(), format, error);
}

// Payload bytes of one frame; no two neighbours alike and every byte value
// used, so a misplaced plane or a swapped byte order shows.
std::string Payload(size_t bytes, int seed)
{
    std::string p(bytes, '\0');
    // 37 is odd, so the values repeat only after 256 bytes; shorter payloads do not reach every
    // value. The seed shifts the sequence: seed 0 starts 11, 48, 85 and seed 1 starts at 112,
    // which makes a frame read twice visible.
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<char>((i * 37 + static_cast<size_t>(seed) * 101 + 11) & 0xFF);
    return p;
}

TEST(Y4mHeader, EachSupportedColourSpace)
{
    struct Case {
        const char *token;  // "" for a header without C
        Chroma chroma;
        Siting siting;
        int bitDepth;
        const char *colourTag;
        int32_t chromaWidth, chromaHeight;  // of a 5 x 3 frame
        size_t frameBytes;
    };
    // Odd dimensions show that subsampled chroma rounds up: 5 x 3 gives 3 x 2 in 4:2:0, so 15 + 2
    // * 6 = 27 bytes, and 3 x 3 in 4:2:2, so 15 + 2 * 9 = 33. Depths above 8 take two bytes a
    // sample, hence 54 and 90. "420" parses like "420jpeg" but keeps its own tag, while a missing
    // C token gives the tag "420jpeg".
    const Case cases[] = {
        {"", Chroma::k420, Siting::kCenter, 8, "420jpeg", 3, 2, 27},
        {" C420jpeg", Chroma::k420, Siting::kCenter, 8, "420jpeg", 3, 2, 27},
        {" C420", Chroma::k420, Siting::kCenter, 8, "420", 3, 2, 27},
        {" C420paldv", Chroma::k420, Siting::kPalDv, 8, "420paldv", 3, 2, 27},
        {" C420mpeg2", Chroma::k420, Siting::kMpeg2, 8, "420mpeg2", 3, 2, 27},
        {" C422", Chroma::k422, Siting::kCosited, 8, "422", 3, 3, 33},
        {" C444", Chroma::k444, Siting::kNone, 8, "444", 5, 3, 45},
        {" Cmono", Chroma::kMono, Siting::kNone, 8, "mono", 0, 0, 15},
        {" C420p10", Chroma::k420, Siting::kCenter, 10, "420p10", 3, 2, 54},
        {" C420p12", Chroma::k420, Siting::kCenter, 12, "420p12", 3, 2, 54},
        {" C420p16", Chroma::k420, Siting::kCenter, 16, "420p16", 3, 2, 54},
        {" C444p10", Chroma::k444, Siting::kNone, 10, "444p10", 5, 3, 90},
        {" C444p12", Chroma::k444, Siting::kNone, 12, "444p12", 5, 3, 90},
        {" C444p16", Chroma::k444, Siting::kNone, 16, "444p16", 5, 3, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colourTag);
        Y4mFormat f;
        std::string error;
        // The token brings its own leading space, so the empty one leaves no stray separator in
        // the header.
        ASSERT_TRUE(Parse(std::string("YUV4MPEG2 W5 H3") + c.token + "\n", &f, &error)) << error;
        EXPECT_EQ(f.width, 5);
        EXPECT_EQ(f.height, 3);
        EXPECT_EQ(f.chroma, c.chroma);
        EXPECT_EQ(f.siting, c.siting);
        EXPECT_EQ(f.bitDepth, c.bitDepth);
        EXPECT_EQ(f.colourTag, c.colourTag);
        EXPECT_EQ(f.ChromaWidth(), c.chromaWidth);
        EXPECT_EQ(f.ChromaHeight(), c.chromaHeight);
        EXPECT_EQ(f.FrameBytes(), c.frameBytes);
    }
}

TEST(Y4mHeader, KeptTokensAreWrittenBackByteForByte)
{
    // The tokens stand in the order the writer uses, W H F I A C and then the extras, or the
    // output could not match byte for byte. Tokens with an unknown letter are kept too, in the
    // order read.
    const std::string header =
        "YUV4MPEG2 W1920 H1080 F30000:1001 It A128:117 C420mpeg2 XYSCSS=420MPEG2 Zunknown "
        "XCOLORRANGE=LIMITED\n";
    Stream in(header);
    ASSERT_NE(in.get(), nullptr);
    Y4mFormat f;
    std::string error;
    uint64_t offset = 7;  // counts on from where it is
    ASSERT_TRUE(formats::ReadY4mHeader(in.get(), &f, &offset, &error)) << error;
    // The count includes the newline that ends the header, so the offset points at the first FRAME
    // line.
    EXPECT_EQ(offset, 7 + header.size());
    EXPECT_EQ(f.rate, "F30000:1001");
    EXPECT_EQ(f.interlace, "It");
    EXPECT_EQ(f.aspect, "A128:117");
    EXPECT_EQ(f.extra, (std::vector<std::string>{"XYSCSS=420MPEG2", "Zunknown", "XCOLORRANGE=LIMITED"}));

    Stream out;
    ASSERT_TRUE(formats::WriteY4mHeader(out.get(), f));
    EXPECT_EQ(out.Contents(), header);
}

TEST(Y4mHeader, AbsentTokensAreWrittenAsTheirMeaning)
{
    // A stream must say its rate: 25 when the input did not. No I or A
    // appears that was not read; the colour space is always stated.
    Y4mFormat f;
    std::string error;
    // H comes before W here: the reader takes either order, and the writer puts W first.
    ASSERT_TRUE(Parse("YUV4MPEG2 H2 W4\n", &f, &error)) << error;
    Stream out;
    ASSERT_TRUE(formats::WriteY4mHeader(out.get(), f));
    EXPECT_EQ(out.Contents(), "YUV4MPEG2 W4 H2 F25:1 C420jpeg\n");
}

TEST(Y4mHeader, LimitsAreInclusive)
{
    Y4mFormat f;
    std::string error;
    // 8192 x 4320 is 35389440 pixels, exactly the maximum area, and swapping the sides keeps the
    // area the same.
    EXPECT_TRUE(Parse("YUV4MPEG2 W8192 H4320\n", &f, &error)) << error;
    EXPECT_TRUE(Parse("YUV4MPEG2 W4320 H8192\n", &f, &error)) << error;
    EXPECT_TRUE(Parse("YUV4MPEG2 W1 H1\n", &f, &error)) << error;

    // The longest line accepted is 4096 bytes, its end of line included.
    const std::string start = "YUV4MPEG2 W2 H2 X";
    // The start is 17 bytes, so 4078 letters and the newline make 4096. The next line has one
    // letter more and is refused at 4097.
    EXPECT_TRUE(Parse(start + std::string(4096 - start.size() - 1, 'a') + "\n", &f, &error)) << error;
    EXPECT_FALSE(Parse(start + std::string(4096 - start.size(), 'a') + "\n", &f, &error));
}

TEST(Y4mHeader, BadHeadersSayWhatAndWhere)
{
    const std::string supported =
        "(supported: 420jpeg, 420paldv, 420mpeg2, 420, 422, 444, mono, 420p10, 420p12, 420p16, "
        "444p10, 444p12, 444p16)";
    struct Case {
        std::string bytes;
        std::string message;  // contained in the error
    };
    // Positions count from 0: the signature and its space fill bytes 0 to 9, so the first token is
    // at 10 and, after "W2 ", the next is at 13. H4294967298 is 2^32 + 2, which would pass as 2 if
    // it were cut to 32 bits. 8192x8192 keeps to the limit on each side and fails on area alone. A
    // CR does not end the line; it stays in the last token and is shown as \x0d.
    const Case cases[] = {
        {"", "empty input: no 'YUV4MPEG2' signature at byte 0"},
        {"RIFF$\x01\x02\x03WAVEfmt ", "not a Y4M stream: no 'YUV4MPEG2' signature at byte 0"},
        {"YUV4MPEG2X W2 H2\n", "not a Y4M stream"},
        {"yuv4mpeg2 W2 H2\n", "not a Y4M stream"},
        {"YUV4MPEG2 H2\n", "no width (W token) in the header ending at byte 12"},
        {"YUV4MPEG2 W2\n", "no height (H token) in the header ending at byte 12"},
        {"YUV4MPEG2\n", "no width"},
        {"YUV4MPEG2 W0 H2\n", "bad width 'W0' at byte 10 (expected a whole number from 1 to 8192)"},
        {"YUV4MPEG2 W-4 H2\n", "bad width 'W-4' at byte 10"},
        {"YUV4MPEG2 W+4 H2\n", "bad width 'W+4' at byte 10"},
        {"YUV4MPEG2 W 4 H2\n", "bad width 'W' at byte 10"},
        {"YUV4MPEG2 W2 Habc\n", "bad height 'Habc' at byte 13"},
        {"YUV4MPEG2 W2 H2.5\n", "bad height 'H2.5' at byte 13"},
        {"YUV4MPEG2 W8193 H2\n", "bad width 'W8193' at byte 10"},
        {"YUV4MPEG2 W2 H4294967298\n", "bad height 'H4294967298' at byte 13"},
        {"YUV4MPEG2 W8192 H8192\n",
         "frame size 8192x8192 at byte 16 is over the maximum of 35389440 pixels"},
        {"YUV4MPEG2 W2 H2 C411\n", "unsupported colour space 'C411' at byte 16 " + supported},
        {"YUV4MPEG2 W2 H2 C444alpha\n", "unsupported colour space 'C444alpha' at byte 16"},
        {"YUV4MPEG2 W2 H2 C422p10\n", "unsupported colour space 'C422p10'"},
        {"YUV4MPEG2 W2 H2 Cmono16\n", "unsupported colour space 'Cmono16'"},
        {"YUV4MPEG2 W2 H2 C420jpeg\r\n", "unsupported colour space 'C420jpeg\\x0d'"},
        {"YUV4MPEG2 W2 H2 X" + std::string(5000, 'a') + "\n",
         "header line too long: no end of line within 4096 bytes, at byte 4096"},
        {"YUV4MPEG2 W2 H2", "header truncated at byte 15"},
        {"YUV4", "header truncated at byte 4"},
        {"YUV4MPEG2 W64 W32 H2\n", "the header repeats its W token ('W64' at byte 10, then 'W32' at byte 14)"},
        {"YUV4MPEG2 W2 H2 H2\n", "the header repeats its H token"},
        {"YUV4MPEG2 W2 H2 C420 C444\n", "the header repeats its C token ('C420' at byte 16, then 'C444'"},
        {"YUV4MPEG2 W2 H2 F25:1 F30:1\n", "the header repeats its F token"},
        {"YUV4MPEG2 W2 H2 Ip It\n", "the header repeats its I token"},
        {"YUV4MPEG2 W2 H2 A1:1 A0:0\n", "the header repeats its A token"},
    };
    for (const Case &c : cases) {
        // Cut to 40 bytes because one of the headers runs to over 5000.
        SCOPED_TRACE(c.bytes.substr(0, 40));
        Y4mFormat f;
        std::string error;
        EXPECT_FALSE(Parse(c.bytes, &f, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Messages must stay on one line, even when they quote input bytes.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(Y4mFrames, RoundTripEachLayout)
{
    const char *const colourSpaces[] = {"420jpeg", "422", "444", "mono", "420p10", "444p12", "420p16"};
    // The larger size's planes span many of the read's and write's blocks,
    // with a partial one at the end.
    for (const std::string size : {"W5 H3", "W257 H131"}) {
        for (const char *cs : colourSpaces) {
            SCOPED_TRACE(cs + (" " + size));
            const std::string header = std::string("YUV4MPEG2 ") + size + " F24:1 C" + cs + "\n";
            Y4mFormat f;
            std::string error;
            // This first parse is only for FrameBytes(), which sets the payload size; the full
            // stream is then read from its start below.
            ASSERT_TRUE(Parse(header, &f, &error)) << error;
            const std::string payloads[] = {Payload(f.FrameBytes(), 0), Payload(f.FrameBytes(), 1)};
            const std::string stream = header + "FRAME\n" + payloads[0] + "FRAME\n" + payloads[1];

            Stream in(stream);
            ASSERT_TRUE(formats::ReadY4mHeader(in.get(), &f, &error)) << error;
            // The header was read without an offset, so the count starts at the header's length,
            // as if the reader had advanced it.
            uint64_t offset = header.size();
            Stream out;
            ASSERT_TRUE(formats::WriteY4mHeader(out.get(), f));
            for (int index = 0; index < 2; ++index) {
                formats::Planes planes;
                ASSERT_EQ(formats::ReadY4mFrame(in.get(), f, index, &offset, &planes, &error), FrameStatus::kFrame)
                    << error;
                const bool mono = f.chroma == Chroma::kMono;
                // Mono has no chroma samples, and its planes are left empty, not filled with a
                // neutral value.
                ASSERT_EQ(planes.u.empty(), mono);
                // The planes are joined in file order, Y, U, V, so that one index runs through
                // both the samples and the payload.
                std::vector<uint16_t> all = planes.y;
                all.insert(all.end(), planes.u.begin(), planes.u.end());
                all.insert(all.end(), planes.v.begin(), planes.v.end());
                const std::string &p = payloads[index];
                const size_t bytesPerSample = f.bitDepth > 8 ? 2 : 1;
                ASSERT_EQ(all.size() * bytesPerSample, p.size());
                for (size_t i = 0; i < all.size(); ++i) {
                    // The cast to unsigned char keeps bytes above 127 from being sign-extended.
                    // With seed 0 the first 16-bit sample is 11 | 48 << 8 = 12299. That is beyond
                    // the 10-bit and 12-bit ranges, so the test also requires such words to come
                    // through reading and writing unchanged.
                    const unsigned lo = static_cast<unsigned char>(p[i * bytesPerSample]);
                    const unsigned hi = bytesPerSample == 2 ? static_cast<unsigned char>(p[i * 2 + 1]) : 0;
                    ASSERT_EQ(all[i], lo | hi << 8) << "sample " << i;  // little-endian words
                }
                ASSERT_TRUE(formats::WriteY4mFrame(out.get(), f, planes));
            }
            formats::Planes planes;
            // Running out of bytes exactly between frames is a normal end, not an error, and
            // leaves the offset at the stream's length.
            EXPECT_EQ(formats::ReadY4mFrame(in.get(), f, 2, &offset, &planes, &error), FrameStatus::kEnd);
            EXPECT_EQ(offset, stream.size());
            EXPECT_EQ(out.Contents(), stream);
        }
    }
}

TEST(Y4mFrames, EightBitWritesClampStraySamples)
{
    Y4mFormat f;
    std::string error;
    ASSERT_TRUE(Parse("YUV4MPEG2 W257 H131 Cmono\n", &f, &error)) << error;
    formats::Planes planes;
    // Every seventh sample is too large for a byte. Sample 7 is 263: keeping the low byte would
    // give 7, whereas clamping gives 255. The largest value still fits in uint16_t.
    for (size_t i = 0; i < 257 * 131; ++i)
        planes.y.push_back(static_cast<uint16_t>(i % 7 == 0 ? 256 + i : i % 256));
    Stream out;
    ASSERT_TRUE(formats::WriteY4mFrame(out.get(), f, planes));
    const std::string bytes = out.Contents();
    // The 6 bytes are "FRAME" and its newline; the samples start right after them.
    ASSERT_EQ(bytes.size(), 6 + planes.y.size());
    for (size_t i = 0; i < planes.y.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(bytes[6 + i]), i % 7 == 0 ? 255 : i % 256) << "sample " << i;
}

TEST(Y4mFrames, FrameLineMayCarryTokens)
{
    const std::string header = "YUV4MPEG2 W1 H1 C444\n";
    Stream in(header + "FRAME Ixyz Xtag\nabc");
    Y4mFormat f;
    std::string error;
    uint64_t offset = 0;
    ASSERT_TRUE(formats::ReadY4mHeader(in.get(), &f, &offset, &error)) << error;
    formats::Planes planes;
    ASSERT_EQ(formats::ReadY4mFrame(in.get(), f, 0, &offset, &planes, &error), FrameStatus::kFrame) << error;
    EXPECT_EQ(planes.y, std::vector<uint16_t>{'a'});
    EXPECT_EQ(planes.v, std::vector<uint16_t>{'c'});
    // The FRAME line is 16 bytes with its newline, and a 1 x 1 4:4:4 frame adds one byte for each
    // of the three planes.
    EXPECT_EQ(offset, header.size() + 19);

    // They go back out with the frame, so a mixed-interlace stream keeps
    // each frame's field order.
    EXPECT_EQ(planes.parameters, " Ixyz Xtag");
    Stream out;
    ASSERT_TRUE(formats::WriteY4mFrame(out.get(), f, planes));
    EXPECT_EQ(out.Contents(), "FRAME Ixyz Xtag\nabc");
}

TEST(Y4mFrames, BadFramesNameTheFrameAndTheByte)
{
    // After one good 5 x 3 4:2:0 frame, which ends at byte 49.
    const std::string header = "YUV4MPEG2 W5 H3\n";
    // 16 bytes of header, 6 of FRAME line and 27 of samples make the 49 that the messages below
    // count from.
    const std::string good = header + "FRAME\n" + Payload(27, 0);
    const uint64_t second = good.size();
    ASSERT_EQ(second, 49u);
    struct Case {
        std::string tail;
        std::string message;
        bool consumesAll;  // the offset then reaches the end of the stream
    };
    // A truncation is placed where the bytes run out, not where the frame starts: 49 + 6 + 10 =
    // 65. A wrong FRAME line is placed at its start and quoted up to the first byte that does not
    // fit, so a second header shows just 'Y' while FRAMEX is shown whole.
    const Case cases[] = {
        {"FRAME\n" + Payload(10, 1),
         "frame 1: truncated at byte 65 (expected 27 bytes of samples, got 10)", true},
        {"FRAME\n", "frame 1: truncated at byte 55 (expected 27 bytes of samples, got 0)", true},
        {"FRAME\n" + Payload(26, 1), "got 26)", true},
        {"FRA", "frame 1: truncated at byte 52 (the stream ends inside its FRAME line)", true},
        {"FRAME", "frame 1: truncated at byte 54", true},
        {"FRAMEX\n" + Payload(27, 1), "frame 1: expected a FRAME line at byte 49, found 'FRAMEX'", false},
        {header + "FRAME\n", "frame 1: expected a FRAME line at byte 49, found 'Y'", false},
        {"\nFRAME\n" + Payload(27, 1), "frame 1: expected a FRAME line at byte 49, found '\\x0a'", false},
        {"FRAME " + std::string(5000, 'a'), "frame 1: FRAME line at byte 49 too long", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const std::string stream = good + c.tail;
        Stream in(stream);
        Y4mFormat f;
        std::string error;
        uint64_t offset = 0;
        ASSERT_TRUE(formats::ReadY4mHeader(in.get(), &f, &offset, &error)) << error;
        formats::Planes planes;
        // The first frame has to succeed, so that the error checked next comes from the tail and
        // carries index 1.
        ASSERT_EQ(formats::ReadY4mFrame(in.get(), f, 0, &offset, &planes, &error), FrameStatus::kFrame);
        EXPECT_EQ(formats::ReadY4mFrame(in.get(), f, 1, &offset, &planes, &error), FrameStatus::kError);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // Truncated input is read to its end, while a bad or overlong FRAME line stops the reader
        // with bytes still left.
        if (c.consumesAll)
            EXPECT_EQ(offset, stream.size());
        else
            EXPECT_LT(offset, stream.size());
    }
}

TEST(Y4mFrames, WritesRefuseMismatchedPlanesAndReportShortWrites)
{
    Y4mFormat f;
    std::string error;
    ASSERT_TRUE(Parse("YUV4MPEG2 W5 H3 C420p10\n", &f, &error)) << error;
    formats::Planes planes;
    // A 5 x 3 4:2:0 frame needs 15 luma samples and 6 in each chroma plane.
    planes.y.assign(15, 1);
    planes.u.assign(6, 2);
    planes.v.assign(5, 3);  // one short
    Stream out;
    // Since the file must stay empty, the plane sizes have to be checked before the FRAME line
    // goes out.
    EXPECT_FALSE(formats::WriteY4mFrame(out.get(), f, planes));
    EXPECT_EQ(out.Contents(), "");  // nothing half-written
    planes.v.push_back(3);
    EXPECT_TRUE(formats::WriteY4mFrame(out.get(), f, planes));

    // A stream that takes no bytes: opened for reading.
    const test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::filesystem::path path = dir.path() / "read_only.y4m";
    // Opening for reading does not create a file, so an empty one is made and closed first.
    FILE *make = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(make, nullptr);
    std::fclose(make);
    FILE *readOnly = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(formats::WriteY4mHeader(readOnly, f));
    // The planes now have the right sizes, so this refusal can come only from the failed write.
    EXPECT_FALSE(formats::WriteY4mFrame(readOnly, f, planes));
    std::fclose(readOnly);
}

TEST(Y4mFormat, OutputFormat)
{
    struct Case {
        const char *header;
        bool to444;
        Chroma chroma;
        Siting siting;
        const char *colourTag;
        std::vector<std::string> extra;
    };
    // XYSCSS names a chroma layout, so it is dropped when 4:2:0 becomes 4:4:4 but kept when the
    // input already was 4:4:4; other extras stay. The depth carries over into the new tag: 420p10
    // becomes 444p10, and 8 bits take no suffix. Mono gains chroma planes only when 4:4:4 is asked
    // for.
    const Case cases[] = {
        {"YUV4MPEG2 W5 H3 C420paldv XYSCSS=420PALDV Xa", false, Chroma::k420, Siting::kPalDv, "420paldv",
         {"XYSCSS=420PALDV", "Xa"}},
        {"YUV4MPEG2 W5 H3 C420paldv XYSCSS=420PALDV Xa", true, Chroma::k444, Siting::kNone, "444", {"Xa"}},
        {"YUV4MPEG2 W5 H3 C422", true, Chroma::k444, Siting::kNone, "444", {}},
        {"YUV4MPEG2 W5 H3 C420p10", true, Chroma::k444, Siting::kNone, "444p10", {}},
        {"YUV4MPEG2 W5 H3 C420p16", true, Chroma::k444, Siting::kNone, "444p16", {}},
        {"YUV4MPEG2 W5 H3 Cmono", true, Chroma::k444, Siting::kNone, "444", {}},
        {"YUV4MPEG2 W5 H3 Cmono", false, Chroma::kMono, Siting::kNone, "mono", {}},
        {"YUV4MPEG2 W5 H3 C444p12 XYSCSS=444P12", true, Chroma::k444, Siting::kNone, "444p12",
         {"XYSCSS=444P12"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.header) + (c.to444 ? " to 4:4:4" : ""));
        Y4mFormat in;
        std::string error;
        ASSERT_TRUE(Parse(std::string(c.header) + " F50:1 Ip A1:1\n", &in, &error)) << error;
        // The output size comes from the arguments alone and differs from the 5 x 3 input, so a
        // size copied from the input would show. Rate, interlace and aspect pass through
        // untouched.
        const Y4mFormat out = formats::OutputFormat(in, 640, 361, c.to444);
        EXPECT_EQ(out.width, 640);
        EXPECT_EQ(out.height, 361);
        EXPECT_EQ(out.chroma, c.chroma);
        EXPECT_EQ(out.siting, c.siting);
        EXPECT_EQ(out.bitDepth, in.bitDepth);
        EXPECT_EQ(out.colourTag, c.colourTag);
        EXPECT_EQ(out.rate, "F50:1");
        EXPECT_EQ(out.interlace, "Ip");
        EXPECT_EQ(out.aspect, "A1:1");
        EXPECT_EQ(out.extra, c.extra);
    }
}

}  // namespace
