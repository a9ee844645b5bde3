// A frame's conversion cut over the tool's conversion threads makes the
// bytes of one thread, in and out, for every format the tool takes.
#include "cli/conversion_threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/convert.h"
#include "test/formats/layouts.h"
#include "test/support/split_mix.h"

namespace {

using formats::Chroma;
using formats::Siting;
using formats::Y4mFormat;

using test::Format;
using test::kLayouts;
using test::Layout;

// A frame's random samples as words and, at 8 bits, as bytes too.
struct Frame {
    // Filled first; bytes is narrowed from it, so both hold the same picture when samples are 8
    // bits deep.
    formats::Planes planes;
    std::vector<uint8_t> bytes[3];

    Frame(const Y4mFormat &f, uint64_t seed)
    {
        test::SplitMix64 r{seed};
        const size_t luma = size_t(f.width) * size_t(f.height);
        const size_t chroma = size_t(f.ChromaWidth()) * size_t(f.ChromaHeight());
        std::vector<uint16_t> *to[3] = {&planes.y, &planes.u, &planes.v};
        for (int p = 0; p < 3; ++p) {
            to[p]->resize(p == 0 ? luma : chroma);
            // The upper bound follows the depth, 255 at 8 bits and 1023 at 10, so no sample
            // exceeds what the format can hold.
            for (uint16_t &s : *to[p])
                s = static_cast<uint16_t>(r.Range(0, (1 << f.bitDepth) - 1));
            // Done at every depth, though the narrowing keeps just the low 8 bits: above 8 bits
            // the bytes no longer match the words, and ExpectSameAsWhole skips the byte run there.
            bytes[p].assign(to[p]->begin(), to[p]->end());
        }
    }
    formats::SamplePlanes Samples(bool asBytes) const
    {
        if (!asBytes)
            return formats::SamplesOf(planes);
        // Bare pointers into this frame's vectors, so the frame must outlive whatever is returned
        // here.
        return {{bytes[0].data(), bytes[1].data(), bytes[2].data()}, true};
    }
    // Rows from memory, from any thread.
    formats::RowReader Reader(const Y4mFormat &f, bool asBytes) const
    {
        const formats::SamplePlanes held = Samples(asBytes);
        // The lambda copies the pointers, not the samples, so the Frame must outlive the reader.
        // It writes nothing but the caller's buffer, which is why several threads may call it at
        // once.
        return {[f, held](int plane, int32_t first, int32_t count, void *to) {
                    // Bytes in a row of this plane, with no padding. A luma row of 517 words takes
                    // 1034 bytes, so a read from row 2 starts at byte 2068.
                    const size_t row = size_t(plane == 0 ? f.width : f.ChromaWidth()) * (held.bytes ? 1 : 2);
                    std::memcpy(to, static_cast<const uint8_t *>(held.plane[plane]) + size_t(first) * row,
                                size_t(count) * row);
                    // Reading from memory has no failure to report, so a false from RowsToPixels
                    // in these tests does not come from here.
                    return true;
                },
                asBytes};
    }
};

// Pixels with random components, some beyond the range the output clamps.
std::vector<host::Pixel> RandomPixels(const Y4mFormat &f, uint64_t seed)
{
    // The seed alone sets the sequence, so a failing case comes back with the same pixels on the
    // next run.
    test::SplitMix64 r{seed};
    std::vector<host::Pixel> pixels(size_t(f.width) * size_t(f.height));
    for (host::Pixel &p : pixels)
        for (int16_t &c : p.c)
            c = static_cast<int16_t>(r.Range(-9000, 9000));
    return pixels;
}

// Out of pixels into samples, fresh room each time.
struct Samples {
    std::vector<uint8_t> plane[3];
    Samples(const Y4mFormat &f, bool asBytes)
    {
        const size_t sample = asBytes ? 1 : 2;
        // Both results start from the same fill, so a row that only one of them writes shows up in
        // the comparison, unless its samples happen to equal the fill.
        plane[0].assign(size_t(f.width) * size_t(f.height) * sample, 0xA5);
        for (int p = 1; p < 3; ++p)
            plane[p].assign(size_t(f.ChromaWidth()) * size_t(f.ChromaHeight()) * sample, 0xA5);
    }
    // Pass the same asBytes as to the constructor: room made for bytes is half of what words need.
    // Each call gives pointers to the same vectors, so every span of a cut conversion can ask for
    // them again.
    formats::SamplePlanesOut Room(bool asBytes) { return {{plane[0].data(), plane[1].data(), plane[2].data()}, asBytes}; }
    bool operator==(const Samples &o) const
    {
        return plane[0] == o.plane[0] && plane[1] == o.plane[1] && plane[2] == o.plane[2];
    }
};

// The whole and the cut conversion run on this one set of kernels, so a difference between them
// comes from the cutting.
const formats::ConvertRowKernels kRows = formats::ActiveConvertRows();

// Each direction and each way in, whole and by `split`; the conversions
// split.
uint32_t ExpectSameAsWhole(const Y4mFormat &f, cli::ConversionThreads *split)
{
    // Counts the conversions handed to SplitConversion: four for words and three more for bytes,
    // so 7 for an 8-bit format and 4 for a deeper one. Callers multiply it by the parts they
    // expect helpers to take.
    uint32_t calls = 0;
    const Frame frame(f, uint64_t(f.width) * 7919 + uint64_t(f.height) + uint64_t(f.bitDepth));
    // Three pixels of padding after each row. They keep the 77s of blank and are compared too, so
    // a cut conversion that writes past a row's end where the whole one does not is caught.
    const int32_t stride = f.width + 3;
    const std::vector<host::Pixel> pixels = RandomPixels(f, uint64_t(f.height) * 31);
    for (const bool asBytes : {false, true}) {
        if (asBytes && f.bitDepth != 8)
            continue;
        SCOPED_TRACE(asBytes ? "bytes" : "words");
        const std::vector<host::Pixel> blank(size_t(stride) * size_t(f.height), host::Pixel{{77, 77, 77}});
        std::vector<host::Pixel> whole = blank, cut = blank;
        formats::SamplesToPixels(f, frame.Samples(asBytes), whole.data(), stride, kRows);
        // The spans may run at the same time, all writing into cut, each its own rows. split may
        // be null, as SpansInAnyOrderMakeTheBytesOfTheWholeFrame passes it.
        cli::SplitConversion(split, f, [&](formats::RowSpan s) {
            formats::SamplesToPixels(f, frame.Samples(asBytes), cut.data(), stride, kRows, s);
        });
        EXPECT_TRUE(whole == cut) << "samples to pixels";
        // Wiped before each way in, or rows left by the previous one would hide rows this one
        // missed.
        cut = blank;
        const formats::RowReader reader = frame.Reader(f, asBytes);
        bool read = true;
        cli::SplitConversion(split, f, [&](formats::RowSpan s) {
            if (!formats::RowsToPixels(f, reader, cut.data(), stride, kRows, s))
                read = false;
        });
        EXPECT_TRUE(read && whole == cut) << "rows to pixels";
        // The planes hold words, so this way in has no byte form; hence three calls for bytes
        // against four.
        if (!asBytes) {
            cut = blank;
            cli::SplitConversion(split, f, [&](formats::RowSpan s) {
                formats::PlanesToPixels(f, frame.planes, cut.data(), stride, kRows, s);
            });
            EXPECT_TRUE(whole == cut) << "planes to pixels";
        }
        Samples wholeOut(f, asBytes), cutOut(f, asBytes);
        // These pixels are packed, with a stride of just the width, unlike the padded buffers
        // above.
        formats::PixelsToSamples(pixels.data(), f.width, f, wholeOut.Room(asBytes), kRows);
        cli::SplitConversion(split, f, [&](formats::RowSpan s) {
            formats::PixelsToSamples(pixels.data(), f.width, f, cutOut.Room(asBytes), kRows, s);
        });
        EXPECT_TRUE(wholeOut == cutOut) << "pixels to samples";
        calls += asBytes ? 3 : 4;
    }
    return calls;
}

TEST(ConversionThreads, AFrameCutOverThreadsMakesTheBytesOfOne)
{
    // Heights odd and even, and rows wider than a vector; large enough to
    // be cut in four.
    cli::ConversionThreads split(3);
    // Three helpers and the calling thread, which takes a part itself.
    ASSERT_EQ(split.Threads(), 4);
    // The count runs on from earlier conversions in the process, so only its growth is compared.
    const uint32_t before = cli::ConversionHelperParts();
    uint32_t calls = 0;
    for (const Layout &l : kLayouts) {
        for (const auto &size : {std::pair<int32_t, int32_t>{517, 513}, {1031, 260}}) {
            SCOPED_TRACE(std::string(l.name) + " " + std::to_string(size.first) + "x" + std::to_string(size.second));
            const Y4mFormat f = Format(l, size.first, size.second);
            // The count at the end assumes four parts per conversion, one of them kept by the
            // caller; a frame cut into fewer would break it.
            ASSERT_EQ(cli::ConversionParts(f, split.Threads()), 4);
            calls += ExpectSameAsWhole(f, &split);
        }
    }
    // Each conversion gave three of its parts to the threads.
    EXPECT_EQ(cli::ConversionHelperParts() - before, 3 * calls);
}

TEST(ConversionThreads, SpansInAnyOrderMakeTheBytesOfTheWholeFrame)
{
    // Many parts on one thread, the last first: each span reads its
    // neighbours' rows itself, whatever ran before it.
    for (const Layout &l : kLayouts) {
        // The small heights give fewer rows than parts: 5 rows in 7 parts leave at least two spans
        // empty, which first <= end allows.
        for (const int32_t h : {1, 2, 3, 5, 17, 33, 40}) {
            for (const int parts : {2, 3, 7}) {
                SCOPED_TRACE(std::string(l.name) + " height " + std::to_string(h) + " parts " + std::to_string(parts));
                const Y4mFormat f = Format(l, 21, h);
                // Walking back from the height, each span must end where the one after it began,
                // and the last must begin at 0: no gap and no overlap.
                int32_t next = f.height;  // spans fit end to start
                for (int part = parts - 1; part >= 0; --part) {
                    const formats::RowSpan s = formats::ConversionSpan(f, parts, part);
                    EXPECT_EQ(s.end, next);
                    // In 4:2:0 two luma rows share a chroma row, so a span starting on an odd row
                    // would split that chroma row between two parts.
                    EXPECT_TRUE(s.first <= s.end && (f.chroma != Chroma::k420 || s.first % 2 == 0));
                    next = s.first;
                }
                EXPECT_EQ(next, 0);
                ExpectSameAsWhole(f, nullptr);
                const Frame frame(f, 5);
                std::vector<host::Pixel> whole(size_t(f.width) * size_t(f.height)), cut = whole;
                formats::SamplesToPixels(f, frame.Samples(false), whole.data(), f.width, kRows);
                const std::vector<host::Pixel> pixels = RandomPixels(f, 9);
                Samples wholeOut(f, false), cutOut(f, false);
                formats::PixelsToSamples(pixels.data(), f.width, f, wholeOut.Room(false), kRows);
                const formats::RowReader reader = frame.Reader(f, false);
                // The two directions take turns within each span, last span first, so no span can
                // lean on rows an earlier one has prepared.
                for (int part = parts - 1; part >= 0; --part) {
                    const formats::RowSpan s = formats::ConversionSpan(f, parts, part);
                    ASSERT_TRUE(formats::RowsToPixels(f, reader, cut.data(), f.width, kRows, s));
                    formats::PixelsToSamples(pixels.data(), f.width, f, cutOut.Room(false), kRows, s);
                }
                EXPECT_TRUE(whole == cut);
                EXPECT_TRUE(wholeOut == cutOut);
            }
            // Spans reaching past the frame convert its rows alone.
            const Y4mFormat f = Format(l, 21, h);
            const Frame frame(f, 6);
            const std::vector<host::Pixel> blank(size_t(f.width) * size_t(f.height));
            std::vector<host::Pixel> whole = blank, cut = blank;
            formats::SamplesToPixels(f, frame.Samples(false), whole.data(), f.width, kRows);
            const std::vector<host::Pixel> pixels = RandomPixels(f, 10);
            Samples wholeOut(f, false), cutOut(f, false);
            formats::PixelsToSamples(pixels.data(), f.width, f, wholeOut.Room(false), kRows);
            // Half the height rounded down to an even row, so that 4:2:0 can be cut there: 17
            // gives 8, 5 gives 2, and 1 to 3 give 0.
            const int32_t half = h / 2 / 2 * 2;
            // At height 17 these are -9 to 8, 8 to 28 and 19 to 57: the first two must be clipped
            // to the frame, and the third must write nothing. Below height 4 the first has no rows
            // either.
            for (const formats::RowSpan s : {formats::RowSpan{-9, half}, {half, h + 11}, {h + 2, h + 40}}) {
                formats::PlanesToPixels(f, frame.planes, cut.data(), f.width, kRows, s);
                formats::PixelsToSamples(pixels.data(), f.width, f, cutOut.Room(false), kRows, s);
            }
            EXPECT_TRUE(whole == cut) << "height " << h;
            EXPECT_TRUE(wholeOut == cutOut) << "height " << h;
        }
    }
}

TEST(ConversionThreads, ThreadsThatCannotStartLeaveTheFrameToItsOwnThread)
{
    for (const int allowed : {0, 1}) {
        SCOPED_TRACE(allowed);
        cli::LimitConversionThreadStarts(allowed);
        cli::ConversionThreads split(3);
        // The limit has to hold while the constructor above starts its threads; it is set back at
        // once so that it does not reach later tests.
        cli::LimitConversionThreadStarts(-1);
        EXPECT_EQ(split.Threads(), 1 + allowed);
        const uint32_t before = cli::ConversionHelperParts();
        const Y4mFormat f = Format(kLayouts[0], 640, 480);
        const uint32_t calls = ExpectSameAsWhole(f, &split);
        // With no helper the caller converts everything and the count stands still; with one, each
        // conversion is cut in two and the helper takes one part.
        EXPECT_EQ(cli::ConversionHelperParts() - before, uint32_t(allowed) * calls);
    }
}

TEST(ConversionThreads, SmallFramesAndOneThreadGoWhole)
{
    // Size, rows and threads each limit the parts. 256x512 and 65536x2 both have 131072 pixels,
    // yet the first gives two parts and the second, with only two rows, gives one; a third row
    // makes it two. 1920x1080 is large enough to use all 8 threads, and an empty frame still
    // counts as one part.
    const struct {
        int32_t width, height;
        int threads, parts;
    } cases[] = {{64, 64, 8, 1},    {1920, 1080, 1, 1}, {1920, 1080, 5, 5}, {1920, 1080, 8, 8},
                 {256, 512, 8, 2},  {65536, 2, 8, 1},   {65536, 3, 8, 2},   {0, 0, 8, 1}};
    for (const auto &c : cases) {
        const Y4mFormat f = Format(kLayouts[0], c.width, c.height);
        EXPECT_EQ(cli::ConversionParts(f, c.threads), c.parts) << c.width << "x" << c.height << " " << c.threads;
    }
}

}  // namespace
