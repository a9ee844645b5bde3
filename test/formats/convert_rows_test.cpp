// The row loops' builds against the per-sample definitions and against each
// other, and the choice between them.
#include "formats/convert_rows.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/convert.h"
#include "resample/dispatch.h"
#include "test/formats/row_variants.h"
#include "test/support/split_mix.h"

namespace {

using formats::Chroma;
using formats::Siting;

// The row loops are held to three references: the per-sample functions SampleToComponent and
// ComponentToSample, longer chains of simpler loops that must give the same result, and another
// build of the same loops. Most tests go through test::RowVariants() and give each build the same
// input, drawn from a generator with a fixed seed so that a failure repeats. Outputs are often
// prefilled with a marker and compared whole, which also shows writes outside the row. The final
// test calls no row loop and compares only function pointers, to see which build a set of CPU
// flags selects.
TEST(ConvertRows, EverySampleAndComponentAsDefined)
{
    // Every word and every component, from a misaligned start, so that the
    // vector bodies and their tails all meet the clamps and roundings.
    std::vector<uint16_t> words(65536 + 1);
    // One element more than there are values, so that the loops can start at element 1. Component
    // -32768 then sits at index 1 and 32767 at index 65536.
    std::vector<int16_t> components(65536 + 1);
    for (int32_t i = 0; i < 65536; ++i) {
        words[static_cast<size_t>(i) + 1] = static_cast<uint16_t>(i);
        components[static_cast<size_t>(i) + 1] = static_cast<int16_t>(i - 32768);
    }
    for (const test::RowVariant &v : test::RowVariants()) {
        // All 65536 words are tried at each depth, so at 8 bits the words 256 to 65535, which
        // exceed the depth, must also convert as the definition says.
        for (const int b : {8, 10, 12, 16}) {
            SCOPED_TRACE(std::string(v.name) + " " + std::to_string(b) + "-bit");
            std::vector<int16_t> c(words.size());
            v.rows.toComponents(words.data() + 1, c.data() + 1, 65536, b);
            std::vector<uint16_t> s(components.size());
            v.rows.toSamples(components.data() + 1, s.data() + 1, 65536, b);
            for (int32_t i = 1; i <= 65536; ++i) {
                ASSERT_EQ(c[static_cast<size_t>(i)], formats::SampleToComponent(words[static_cast<size_t>(i)], b))
                    << "sample " << words[static_cast<size_t>(i)];
                ASSERT_EQ(s[static_cast<size_t>(i)], formats::ComponentToSample(components[static_cast<size_t>(i)], b))
                    << "component " << components[static_cast<size_t>(i)];
            }
        }
    }
}

// An 8-bit frame through each build as the stream's bytes, against the
// same frame as words: the same pixels, the same samples back.
void ExpectBytesAsWords(const formats::Y4mFormat &f, formats::Planes words, const std::vector<host::Pixel> &source,
                        int32_t stride)
{
    // Callers may pass words above 255, which a byte cannot hold; masking gives both routes the
    // same input, 0x1234 becoming 0x34 in each. The planes were taken by value, so the caller's
    // copy keeps its words.
    for (std::vector<uint16_t> *plane : {&words.y, &words.u, &words.v})
        for (uint16_t &s : *plane)
            s &= 255;
    std::vector<uint8_t> bytes;
    for (const std::vector<uint16_t> *plane : {&words.y, &words.u, &words.v})
        bytes.insert(bytes.end(), plane->begin(), plane->end());
    // The planes lie end to end in the order Y, U, V. The pointers are taken only after the last
    // insert, since growing the vector may move its storage.
    const uint8_t *y = bytes.data(), *u = y + words.y.size(), *v = u + words.u.size();
    const formats::SamplePlanes in{{y, u, v}, true};
    std::vector<uint8_t> back(bytes.size(), 0xA5);
    // These pointers lead into back and are used for every build, so back must not be resized
    // after this.
    const formats::SamplePlanesOut out{{back.data(), back.data() + words.y.size(),
                                    back.data() + words.y.size() + words.u.size()},
                                   true};
    for (const test::RowVariant &variant : test::RowVariants()) {
        SCOPED_TRACE(variant.name);
        const size_t n = static_cast<size_t>(stride) * static_cast<size_t>(f.height);
        // Both images start with the same filler in all stride * height pixels, so the comparison
        // covers the gaps after each row too: a write there by one route alone is a mismatch.
        std::vector<host::Pixel> want(n, host::Pixel{{7, 7, 7}}), got(n, host::Pixel{{7, 7, 7}});
        formats::PlanesToPixels(f, words, want.data(), stride, variant.rows);
        formats::SamplesToPixels(f, in, got.data(), stride, variant.rows);
        // The index runs over the gaps as well, so a reported column of f.width or more means a
        // write past the row.
        for (size_t i = 0; i < n; ++i)
            ASSERT_TRUE(want[i] == got[i]) << "pixel " << i % stride << "," << i / stride;
        formats::Planes samples;
        formats::PixelsToPlanes(source.data(), stride, f, &samples, variant.rows);
        formats::PixelsToSamples(source.data(), stride, f, out, variant.rows);
        std::vector<uint8_t> wanted;
        // Joined in the same Y, U, V order as back; each word narrows to a byte on the way.
        for (const std::vector<uint16_t> *plane : {&samples.y, &samples.u, &samples.v})
            wanted.insert(wanted.end(), plane->begin(), plane->end());
        ASSERT_EQ(back, wanted);
    }
}

TEST(ConvertRows, BytesAsTheirWords)
{
    // 8-bit samples read and written as the stream's bytes: every byte and
    // every component as the word loops and the definitions have them,
    // down the column with each weight.
    std::vector<uint8_t> bytes(256 + 1), other(256 + 1);
    std::vector<uint16_t> words(256 + 1), otherWords(256 + 1);
    std::vector<int16_t> components(65536 + 1);
    for (int32_t i = 0; i < 256; ++i) {
        bytes[static_cast<size_t>(i) + 1] = static_cast<uint8_t>(i);
        // As 77 is odd, the second row holds each byte value exactly once, in a scattered order:
        // 13, 90, 167, 244, 65 and so on. The column weights thus meet 256 different pairs and not
        // two equal rows.
        other[static_cast<size_t>(i) + 1] = static_cast<uint8_t>((i * 77 + 13) & 255);
        words[static_cast<size_t>(i) + 1] = bytes[static_cast<size_t>(i) + 1];
        otherWords[static_cast<size_t>(i) + 1] = other[static_cast<size_t>(i) + 1];
    }
    for (int32_t i = 0; i < 65536; ++i)
        components[static_cast<size_t>(i) + 1] = static_cast<int16_t>(i - 32768);
    for (const test::RowVariant &v : test::RowVariants()) {
        SCOPED_TRACE(v.name);
        std::vector<int16_t> c(bytes.size());
        v.rows.bytesToComponents(bytes.data() + 1, c.data() + 1, 256);
        for (int32_t i = 0; i < 256; ++i)
            ASSERT_EQ(c[static_cast<size_t>(i) + 1], formats::SampleToComponent(static_cast<uint16_t>(i), 8)) << i;
        std::vector<uint8_t> s(components.size());
        v.rows.toBytes(components.data() + 1, s.data() + 1, 65536);
        for (int32_t i = 1; i <= 65536; ++i)
            ASSERT_EQ(s[static_cast<size_t>(i)], formats::ComponentToSample(components[static_cast<size_t>(i)], 8))
                << "component " << components[static_cast<size_t>(i)];
        for (const int32_t weight : {2, 3, 4}) {
            std::vector<int32_t> fromBytes(bytes.size()), fromWords(bytes.size());
            // Both rows are read, and the result written, from element 1. Element 0 of both
            // outputs starts at zero and is part of the comparison.
            v.rows.upColumnBytes(bytes.data() + 1, other.data() + 1, weight, fromBytes.data() + 1, 256);
            v.rows.upColumn(words.data() + 1, otherWords.data() + 1, weight, fromWords.data() + 1, 256, 8);
            ASSERT_EQ(fromBytes, fromWords) << "weight " << weight;
        }
    }
}

TEST(ConvertRows, PixelsStoredPastTheCachesAsStoredThrough)
{
    // Every width from destinations on 16 bytes (the streaming stores) and
    // off them, nothing written past the row.
    test::SplitMix64 r{77};
    std::vector<int16_t> c[3];
    // 300 components in each plane are exactly what the widest row reads.
    for (std::vector<int16_t> &plane : c)
        for (int i = 0; i < 300; ++i)
            plane.push_back(static_cast<int16_t>(r.Range(-32768, 32767)));
    for (const test::RowVariant &v : test::RowVariants()) {
        for (int32_t shift = 0; shift < 3; ++shift) {
            for (int32_t n = 0; n <= 300; ++n) {
                SCOPED_TRACE(std::string(v.name) + " width " + std::to_string(n) + " shift " + std::to_string(shift));
                // 16 pixels are 96 bytes: an aligned vector of them starts
                // each row on 16 bytes; 1 and 2 pixels on are 6 and 12 off.
                alignas(16) host::Pixel want[304], got[304];
                // Equal filler in both arrays lets the comparison below cover the pixels before
                // the shift and after the row. The widest row at the largest shift ends at 2 + 300
                // = 302, which leaves two pixels of filler behind it.
                for (int32_t i = 0; i < 304; ++i)
                    want[i] = got[i] = host::Pixel{{1, 2, 3}};
                // The plain interleaving serves as the reference for the streaming one, at the
                // same shift and so the same alignment.
                v.rows.interleave(c[0].data(), c[1].data(), c[2].data(), want + shift, n);
                v.rows.interleaveStream(c[0].data(), c[1].data(), c[2].data(), got + shift, n);
                for (int32_t i = 0; i < 304; ++i)
                    ASSERT_TRUE(want[i] == got[i]) << "pixel " << i;
                if (n > 0) {
                    // Agreement alone would also hold if both loops left the filler in place; this
                    // ties the last pixel to its source, for example want[301] to element 299 at
                    // shift 2 and width 300. Width 0 has no last pixel, and n - 1 would fall
                    // before the plane.
                    ASSERT_EQ(want[shift + n - 1].c[2], c[2][static_cast<size_t>(n) - 1]);
                }
            }
        }
    }
}

TEST(ConvertRows, BytesInAndOutOfPixelsAsInTwoPasses)
{
    // Every byte and every component as component 0, the others random,
    // from a misaligned start and at every width about the vector bodies'
    // tails, stored through the caches and past them; nothing written past
    // the row.
    test::SplitMix64 r{31};
    // Room for all 65536 values of a component in one row, and 40 more.
    constexpr int32_t kMost = 65536 + 40;
    std::vector<uint8_t> luma(kMost + 1);
    std::vector<int16_t> c[3];
    std::vector<host::Pixel> pixels(kMost + 1);
    // The cast wraps, so the bytes run through 0 to 255 again and again. Rows start at element 1,
    // and element 0 is not read.
    for (int32_t i = 0; i < kMost; ++i)
        luma[static_cast<size_t>(i) + 1] = static_cast<uint8_t>(i);
    for (std::vector<int16_t> &plane : c)
        for (int32_t i = 0; i <= kMost; ++i)
            plane.push_back(static_cast<int16_t>(r.Range(-32768, 32767)));
    // Rows start at pixel 1, whose component 0 is -32767. At i = 65536 the value 32768 wraps to
    // -32768, so the longest row still meets every component.
    for (int32_t i = 0; i <= kMost; ++i)
        pixels[static_cast<size_t>(i)] = host::Pixel{{static_cast<int16_t>(i - 32768), c[1][static_cast<size_t>(i)],
                                                      c[2][static_cast<size_t>(i)]}};
    std::vector<int32_t> widths = {kMost};
    for (int32_t n = 0; n <= 50; ++n)
        widths.push_back(n);
    for (const test::RowVariant &v : test::RowVariants()) {
        for (const int32_t n : widths) {
            SCOPED_TRACE(std::string(v.name) + " width " + std::to_string(n));
            // Two elements beyond the row hold filler and are compared with it. They also keep the
            // buffers from being empty at width 0.
            const size_t room = static_cast<size_t>(n) + 2;
            std::vector<int16_t> c0(room, 5);
            v.rows.bytesToComponents(luma.data() + 1, c0.data(), n);
            // 16 pixels from 16 bytes on: the streaming stores' start.
            alignas(16) static host::Pixel want[kMost + 32], through[kMost + 32], past[kMost + 32];
            // The arrays are static and keep the pixels of the previous width, so the part to be
            // compared is reset each time. At the largest width it ends at kMost + 18, within the
            // kMost + 32 pixels there are.
            for (size_t i = 0; i < room; ++i)
                want[i + 16] = through[i + 16] = past[i + 16] = host::Pixel{{1, 2, 3}};
            // The reference takes two passes: bytes to components in c0 above, then the plain
            // interleaving. The two loops after it read the bytes directly and must give the same
            // pixels.
            v.rows.interleave(c0.data(), c[1].data() + 1, c[2].data() + 1, want + 16, n);
            v.rows.interleaveBytes(luma.data() + 1, c[1].data() + 1, c[2].data() + 1, through + 16, n);
            v.rows.interleaveBytesStream(luma.data() + 1, c[1].data() + 1, c[2].data() + 1, past + 16, n);
            for (size_t i = 16; i < room + 16; ++i) {
                ASSERT_TRUE(want[i] == through[i]) << "pixel " << i - 16;
                ASSERT_TRUE(want[i] == past[i]) << "pixel " << i - 16 << " stored past the caches";
            }

            std::vector<int16_t> wantC[3], gotC[3];
            for (int k = 0; k < 3; ++k)
                wantC[k].assign(room, 9), gotC[k].assign(room, 9);
            std::vector<uint8_t> wantBytes(room, 0xA5), gotBytes(room, 0xA5);
            // The reference again takes two passes: component 0 is split out as 16-bit values
            // first and turned into bytes after, where deinterleaveBytes does both at once.
            v.rows.deinterleave(pixels.data() + 1, wantC[0].data(), wantC[1].data(), wantC[2].data(), n);
            v.rows.toBytes(wantC[0].data(), wantBytes.data(), n);
            v.rows.deinterleaveBytes(pixels.data() + 1, gotBytes.data(), gotC[1].data(), gotC[2].data(), n);
            ASSERT_EQ(gotBytes, wantBytes);
            ASSERT_EQ(gotC[1], wantC[1]);
            ASSERT_EQ(gotC[2], wantC[2]);
        }
    }
}

TEST(ConvertRows, ChromaDownToBytesInOnePassAsInThree)
{
    // Components at and near both ends of their range among random ones,
    // every width about the vector bodies' tails and rows longer than the
    // plain loops' chunks, odd widths repeating their last column; nothing
    // written past the row.
    test::SplitMix64 r{5};
    // About a sixth of the draws are the lowest value and a sixth the highest. Two rows by two
    // columns all at -32768 add up to -131072, far beyond 16 bits, and random draws alone would
    // hardly ever produce such a group; here it comes up about once in 1300.
    auto component = [&r] {
        const int32_t pick = static_cast<int32_t>(r.Range(0, 5));
        return static_cast<int16_t>(pick == 0 ? -32768 : pick == 1 ? 32767 : r.Range(-32768, 32767));
    };
    std::vector<int32_t> widths = {1000, 1001, 5001, 8194};
    for (int32_t w = 1; w <= 70; ++w)
        widths.push_back(w);
    for (const test::RowVariant &v : test::RowVariants()) {
        for (const int32_t w : widths) {
            SCOPED_TRACE(std::string(v.name) + " width " + std::to_string(w));
            // Rounded up, so an odd width keeps an output for its lone last column: 5 columns give
            // 3 bytes, 4 give 2.
            const int32_t count = (w + 1) / 2;
            std::vector<int16_t> a(static_cast<size_t>(w)), b(a.size());
            for (size_t i = 0; i < a.size(); ++i)
                a[i] = component(), b[i] = component();
            std::vector<int32_t> sums(a.size());
            std::vector<int16_t> down(static_cast<size_t>(count));
            // One byte more than the row, holding the same marker in both, shows a write past
            // count.
            std::vector<uint8_t> want(static_cast<size_t>(count) + 1, 0xA5), got(want);
            // The reference is a chain in which each loop feeds the next: two rows into 32-bit
            // sums, the sums into count components, the components into bytes. The one-pass loop
            // must match it in rounding and clamping.
            v.rows.downColumn(a.data(), b.data(), nullptr, 2, sums.data(), w);
            v.rows.downRow(sums.data(), w, formats::RowSiting::kBetween, down.data(), count);
            v.rows.toBytes(down.data(), want.data(), count);
            v.rows.downBoxBytes(a.data(), b.data(), got.data(), w, count);
            ASSERT_EQ(got, want);
        }
    }
}

TEST(ConvertRows, TheAvx2InterleavingRunsItsVectorBody)
{
    // The C tails give the same bits: only the count tells that a test of
    // the AVX2 build checked its vector code, and that the baseline has none.
    const std::vector<test::RowVariant> variants = test::RowVariants();
    // The check for a nonzero count needs a second build to look at.
    if (variants.size() < 2)
        GTEST_SKIP() << "one build of the row loops on this CPU";
    constexpr int32_t n = 40;
    const std::vector<uint8_t> luma(n, 9);
    const std::vector<int16_t> c(n, 3);
    std::vector<int16_t> c0(n), c1(n), c2(n);
    std::vector<uint8_t> back(n);
    // Aligned to 16 bytes for the streaming stores. The four interleaving calls fill these pixels
    // and the two deinterleaving calls read them back; the values themselves are not checked here.
    alignas(16) static host::Pixel pixels[n];
    for (size_t k = 0; k < variants.size(); ++k) {
        const formats::ConvertRowKernels &v = variants[k].rows;
        // The counter may already hold runs from earlier calls, so only the difference counts.
        // Both values are unsigned, and the subtraction stays right even if the counter wraps.
        const uint32_t before = formats::ConvertVectorRuns();
        v.interleave(c.data(), c.data(), c.data(), pixels, n);
        v.interleaveStream(c.data(), c.data(), c.data(), pixels, n);
        v.interleaveBytes(luma.data(), c.data(), c.data(), pixels, n);
        v.interleaveBytesStream(luma.data(), c.data(), c.data(), pixels, n);
        v.deinterleave(pixels, c0.data(), c1.data(), c2.data(), n);
        v.deinterleaveBytes(pixels, back.data(), c1.data(), c2.data(), n);
        v.downBoxBytes(c.data(), c.data(), back.data(), n, n / 2);
        // Seven loops are called once each, and each must add exactly one run in the second build.
        // This relies on RowVariants() listing the baseline first; another loop added above needs
        // the 7 raised with it.
        EXPECT_EQ(formats::ConvertVectorRuns() - before, k == 0 ? 0u : 7u) << variants[k].name;
    }
}

TEST(ConvertRows, NarrowChromaAsTheWideSums)
{
    // Up to the deepest narrow depth: samples at and past the largest the
    // depth has (a stream may exceed it), every weight and siting, widths
    // about the vector bodies' tails; bytes at 8 bits too.
    test::SplitMix64 r{12};
    for (const test::RowVariant &v : test::RowVariants()) {
        for (int depth = 1; depth <= formats::kNarrowDepth; ++depth) {
            // The largest sample of the depth: 1 at 1 bit, 255 at 8 bits.
            const int32_t top = (1 << depth) - 1;
            for (const int32_t count : {1, 2, 3, 4, 17, 40, 41}) {
                std::vector<uint16_t> a(static_cast<size_t>(count)), b(a.size());
                for (size_t i = 0; i < a.size(); ++i) {
                    // One draw decides the special cases of both rows, so an extreme in one always
                    // meets an ordinary random value in the other.
                    const int32_t pick = static_cast<int32_t>(r.Range(0, 9));
                    a[i] = static_cast<uint16_t>(pick == 0 ? top : pick == 1 ? 65535 : r.Range(0, top));
                    // About half of this range lies above the depth's largest sample: at 8 bits it
                    // reaches 511 where 255 is the top.
                    b[i] = static_cast<uint16_t>(pick == 2 ? top : pick == 3 ? 0 : r.Range(0, 2 * top + 1));
                }
                // At 8 bits the words clamp to 255, as their bytes are.
                std::vector<uint8_t> a8, b8;
                for (size_t i = 0; i < a.size(); ++i) {
                    // A bare cast would keep the low byte and turn 300 into 44, a different
                    // picture from the clamped words.
                    a8.push_back(static_cast<uint8_t>(std::min<uint16_t>(a[i], 255)));
                    b8.push_back(static_cast<uint8_t>(std::min<uint16_t>(b[i], 255)));
                }
                for (const int32_t weight : {2, 3, 4}) {
                    for (const formats::RowSiting siting : {formats::RowSiting::kBetween, formats::RowSiting::kOnEven}) {
                        // Both widths that share this chroma count: 3 chroma samples serve 5 or 6
                        // pixels, and 1 serves 1 or 2. The odd width ends halfway through the last
                        // sample's pair.
                        for (const int32_t width : {2 * count - 1, 2 * count}) {
                            SCOPED_TRACE(std::string(v.name) + " depth " + std::to_string(depth) + " count " +
                                         std::to_string(count) + " weight " + std::to_string(weight) +
                                         " width " + std::to_string(width));
                            std::vector<int32_t> sums(a.size());
                            // The narrow route keeps its intermediate column in 16 bits where the
                            // reference uses 32, so an overflow or a lost bit there shows as a
                            // difference in the final components.
                            std::vector<uint16_t> narrow(a.size());
                            std::vector<int16_t> want(static_cast<size_t>(width)), got(want.size());
                            v.rows.upColumn(a.data(), b.data(), weight, sums.data(), count, depth);
                            v.rows.upRow(sums.data(), count, siting, want.data(), width);
                            // The column step and the row step of one route belong together: the
                            // narrow row loop is given the narrow column's output and the same
                            // depth.
                            v.rows.upColumnNarrow(a.data(), b.data(), weight, narrow.data(), count, depth);
                            v.rows.upRowNarrow(narrow.data(), count, siting, got.data(), width, depth);
                            ASSERT_EQ(got, want);
                            // The byte column loop takes no depth, as its samples are 8-bit by
                            // nature.
                            if (depth != 8)
                                continue;
                            // Cleared, because got still holds the correct answer from the words:
                            // a byte route that wrote nothing would otherwise pass.
                            std::fill(got.begin(), got.end(), int16_t{0});
                            v.rows.upColumnNarrowBytes(a8.data(), b8.data(), weight, narrow.data(), count);
                            v.rows.upRowNarrow(narrow.data(), count, siting, got.data(), width, depth);
                            ASSERT_EQ(got, want) << "as bytes";
                        }
                    }
                }
            }
        }
    }
}

TEST(ConvertRows, BuildsAgreeOnEveryWidth)
{
    const std::vector<test::RowVariant> variants = test::RowVariants();
    // With one build there is nothing to compare it with.
    if (variants.size() < 2)
        GTEST_SKIP() << "one build of the row loops on this CPU";
    struct Layout {
        const char *name;
        Chroma chroma;
        Siting siting;
        int bitDepth;
    };
    const Layout layouts[] = {
        {"420jpeg", Chroma::k420, Siting::kCenter, 8}, {"420mpeg2", Chroma::k420, Siting::kMpeg2, 8},
        {"420paldv", Chroma::k420, Siting::kPalDv, 8}, {"422", Chroma::k422, Siting::kCosited, 8},
        {"mono", Chroma::kMono, Siting::kNone, 8},     {"420p16", Chroma::k420, Siting::kCenter, 16},
        {"444p10", Chroma::k444, Siting::kNone, 10},
    };
    test::SplitMix64 r{2024};
    for (const Layout &l : layouts) {
        // Every width from 1 to 70, then steps of 37: 107, 144, 181, 218, 255 and 292.
        for (int32_t w = 1; w <= 300; w += (w < 70 ? 1 : 37)) {
            SCOPED_TRACE(std::string(l.name) + " width " + std::to_string(w));
            formats::Y4mFormat f;
            f.width = w;
            // An odd height, so that layouts with halved chroma rows end on a luma row without a
            // partner.
            f.height = 5;
            f.chroma = l.chroma;
            f.siting = l.siting;
            f.bitDepth = l.bitDepth;
            const size_t chroma = static_cast<size_t>(f.ChromaWidth()) * f.ChromaHeight();
            formats::Planes in;
            // Words from the full 16-bit range at every depth, so that the builds must also agree
            // on samples above what the depth allows.
            for (size_t i = 0; i < static_cast<size_t>(w) * 5; ++i)
                in.y.push_back(static_cast<uint16_t>(r.Range(0, 65535)));
            for (size_t i = 0; i < chroma; ++i) {
                in.u.push_back(static_cast<uint16_t>(r.Range(0, 65535)));
                in.v.push_back(static_cast<uint16_t>(r.Range(0, 65535)));
            }
            // Three spare pixels after each row, filled alike for both builds and compared along
            // with the image.
            const int32_t stride = w + 3;
            std::vector<host::Pixel> source(static_cast<size_t>(stride) * 5);
            for (host::Pixel &p : source)
                for (int16_t &c : p.c)
                    c = static_cast<int16_t>(r.Range(-32768, 32767));

            std::vector<host::Pixel> pixels[2];
            formats::Planes out[2];
            for (int k = 0; k < 2; ++k) {
                pixels[k].assign(static_cast<size_t>(stride) * 5, host::Pixel{{7, 7, 7}});
                formats::PlanesToPixels(f, in, pixels[k].data(), stride, variants[k == 0 ? 0 : 1].rows);
                // The pixels going back are random and not those just produced, so a difference in
                // one direction cannot spill into the other.
                formats::PixelsToPlanes(source.data(), stride, f, &out[k], variants[k == 0 ? 0 : 1].rows);
            }
            for (size_t i = 0; i < pixels[0].size(); ++i)
                ASSERT_TRUE(pixels[0][i] == pixels[1][i]) << "pixel " << i % stride << "," << i / stride;
            ASSERT_EQ(out[0].y, out[1].y);
            ASSERT_EQ(out[0].u, out[1].u);
            ASSERT_EQ(out[0].v, out[1].v);
            // The byte entry points apply only to 8-bit streams. The words of in may exceed 255
            // here; the helper masks its own copy.
            if (l.bitDepth == 8)
                ExpectBytesAsWords(f, in, source, stride);
        }
    }
}

TEST(ConvertRows, EightBit444BytesAsTheirWords)
{
    // The layout whose chroma is neither resampled nor neutral: its luma
    // goes through the byte interleaving beside chroma converted row by row.
    test::SplitMix64 r{444};
    // Widths just below, at and just above 16, one past 32, a single pixel and a long row.
    for (const int32_t w : {1, 15, 16, 17, 33, 300}) {
        SCOPED_TRACE("width " + std::to_string(w));
        formats::Y4mFormat f;
        f.width = w;
        f.height = 3;
        f.chroma = Chroma::k444;
        f.siting = Siting::kNone;
        f.bitDepth = 8;
        formats::Planes in;
        // At 4:4:4 all three planes are as large as the image, hence width times three rows for
        // each of them.
        for (std::vector<uint16_t> *plane : {&in.y, &in.u, &in.v})
            for (int32_t i = 0; i < w * 3; ++i)
                plane->push_back(static_cast<uint16_t>(r.Range(0, 255)));
        const int32_t stride = w + 2;
        std::vector<host::Pixel> source(static_cast<size_t>(stride) * 3);
        for (host::Pixel &p : source)
            for (int16_t &c : p.c)
                c = static_cast<int16_t>(r.Range(-32768, 32767));
        ExpectBytesAsWords(f, in, source, stride);
    }
}

TEST(ConvertRows, AvxNeedsEveryLevelAndTheActiveBuildFollowsTheCap)
{
    const formats::ConvertRowKernels baseline = formats::ConvertRows_Baseline();
    const uint32_t all = kCpuSse2 | kCpuAvx2;
    // Each of these masks lacks at least one of the two flags, among them AVX2 without SSE2, and
    // each must give the baseline.
    const uint32_t gaps[] = {0u, kCpuSse2, kCpuAvx2};
    for (const uint32_t mask : gaps) {
        formats::ConvertRowKernels k;
        formats::InitConvertRows(&k, mask);
        // Function pointers are compared, so this tells which build was chosen without running it.
        EXPECT_EQ(k.interleave, baseline.interleave) << mask;
    }
    formats::ConvertRowKernels best, active = formats::ActiveConvertRows(), want;
    // The flags are given outright and not read from the CPU. That works on a processor without
    // AVX2 too, since the loops chosen here are not called.
    formats::InitConvertRows(&best, all);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_NE(best.interleave, baseline.interleave);
#endif
    // DRAVEL_CPU caps these loops as it caps the filter's.
    formats::InitConvertRows(&want, ResampleCpuFlags());
    // The expected table is built from the same flags the resampler reports, so this holds with or
    // without a cap. Two members are compared, one for pixels and one for chroma.
    EXPECT_EQ(active.interleave, want.interleave);
    EXPECT_EQ(active.downRow, want.downRow);
}

}  // namespace
