// The frei0r pixel loops of each instruction set this CPU has against the
// per-channel definitions, every byte: seeded and extreme input, counts
// past the vector widths with odd tails, misaligned starts, each source
// ending at a guard page and a guard area after each result. Each call
// with a full vector block must have run its vector body.
#include "frei0r/rgba_pixels.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/guarded_memory.h"
#include "resample/dispatch.h"
#include "test/resample/x86/variant_check.h"

namespace {

using dravel_frei0r::ChannelToComponent;
using dravel_frei0r::ComponentToChannel;
using dravel_frei0r::RgbaPixelKernels;
using variant_check::Rng;
using variant_check::Seed;

// One level's table of loops under test, with the name that failure messages and the printed list
// use for it.
struct Variant {
    std::string name;
    RgbaPixelKernels k;
};

// Each x86 level the CPU runs, as InitRgbaPixels fills it; a level with a
// loop of the C variant's or of a lower level's is a dispatch fault.
std::vector<Variant> Variants(std::string *fault)
{
    const RgbaPixelKernels c = dravel_frei0r::RgbaPixels_C();
    std::vector<Variant> out;
    const uint32_t cpu = DetectCpuFlags();
    // Holds the table of the entry visited just before, starting from the C loops. Levels this CPU
    // can't run update it too, so the avx512 check compares against its direct neighbour in
    // kCpuLevels.
    RgbaPixelKernels below = c;
    for (const CpuLevel &level : kCpuLevels) {
        RgbaPixelKernels k;
        dravel_frei0r::InitRgbaPixels(&k, level.mask);
        // Every bit of the mask must be present. A zero mask would pass the second test on any
        // CPU, so it is ruled out first: it asks for no instruction set and belongs to the C
        // loops.
        const bool runs = level.mask != 0 && (cpu & level.mask) == level.mask;
        // Only function pointers are compared here and no loop is called, so this branch needs no
        // AVX-512 on the CPU. The level is not added to the result, as its loops are those of the
        // level below.
        if (std::string(level.name) == "avx512") {
            // The AVX-512 level keeps the 256-bit loops.
            if (k.splitColour != below.splitColour || k.splitAlpha != below.splitAlpha || k.join != below.join)
                *fault += "avx512 does not keep the loops below it; ";
        } else if (runs) {
            // One shared pointer among the three is enough for a fault: a level that fills in two
            // loops of its own and inherits the third would otherwise be reported as tested while
            // another level's code ran.
            bool seen = k.splitColour == c.splitColour || k.splitAlpha == c.splitAlpha || k.join == c.join;
            for (const Variant &v : out)
                seen = seen || k.splitColour == v.k.splitColour || k.splitAlpha == v.k.splitAlpha || k.join == v.k.join;
            if (seen)
                *fault += std::string(level.name) + " has loops that are not its own; ";
            else
                out.push_back({level.name, k});
        }
        below = k;
    }
    return out;
}

// `count` elements ending right before a guard page, `offset` elements
// into the mapping's first one so that starts fall anywhere.
template <typename T>
struct Guarded {
    // Owns the mapping. For a count of zero, one element is still allocated and start is set just
    // past it, at the guard page, so that a loop touching even one element of an empty input
    // faults.
    host::GuardedBlock block;
    // Stays null when the allocation failed; the tests assert on it before they use the buffer.
    T *start = nullptr;
    explicit Guarded(size_t count) : block(host::AllocateGuarded((count ? count : 1) * sizeof(T)))
    {
        if (block.data != nullptr)
            start = static_cast<T *>(block.data) + (count ? 0 : 1);
    }
    ~Guarded() { host::ReleaseGuarded(block); }
    // A copy would release the same mapping a second time in its destructor.
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
};

// Elements left after a result that must keep their fill value. They show a small overrun as a
// readable mismatch with its position, where the guard page behind them would end the run. The
// byte output of join gets four times as many, 96 bytes.
constexpr size_t kGuardWords = 24;
constexpr int16_t kUntouched = 0x5A5A;
constexpr uint8_t kUntouchedByte = 0xA5;

// Pixel counts: below, at and past the 8- and 16-pixel blocks, odd tails,
// and a long run.
const size_t kCounts[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 47, 100, 1021};

// What the alpha bytes hold. kExtremes turns every byte, colour and alpha alike, into 0 or 255;
// the two opaque kinds leave the colours random.
enum class Alphas { kRandom, kOpaque, kOneTranslucent, kExtremes };

struct RgbaCase {
    Alphas alphas;
    size_t translucent;  // the one pixel below 255 for kOneTranslucent
    uint8_t value;       // its alpha
};

// Later steps overwrite earlier ones: a random byte, then 0 or 255 for the extremes, then alpha
// 255, and last the single translucent pixel. One number is drawn per byte in every case. For
// kOneTranslucent, c.translucent must be below count, or the last write lands outside the vector.
std::vector<uint8_t> RgbaInput(size_t count, const RgbaCase &c, Rng &rng)
{
    std::vector<uint8_t> p(4 * count);
    for (size_t i = 0; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(rng.Next() >> 56);
        if (c.alphas == Alphas::kExtremes)
            p[i] = (p[i] & 1) ? 255 : 0;
        if (i % 4 == 3 && (c.alphas == Alphas::kOpaque || c.alphas == Alphas::kOneTranslucent))
            p[i] = 255;
    }
    if (c.alphas == Alphas::kOneTranslucent)
        p[4 * c.translucent + 3] = c.value;
    return p;
}

// The cases for `count` pixels: random, opaque, extremes, and one pixel
// below 255 at every place of the first blocks and the tail, then a few.
std::vector<RgbaCase> RgbaCases(size_t count)
{
    std::vector<RgbaCase> cases = {{Alphas::kRandom, 0, 0}, {Alphas::kOpaque, 0, 0}, {Alphas::kExtremes, 0, 0}};
    // For 1021 pixels this picks 0 to 47, the last 17 (1004 to 1020) and the ten multiples of 97
    // from 97 to 970: 75 places. Odd places get 254, the value closest to opaque, and even ones 0,
    // so both a near miss and a clear one are tried. A count of zero adds none.
    for (size_t at = 0; at < count; ++at)
        if (at < 48 || count - at <= 17 || at % 97 == 0)
            cases.push_back({Alphas::kOneTranslucent, at, static_cast<uint8_t>(at % 2 ? 254 : 0)});
    return cases;
}

std::string Where(const Variant &v, const char *loop, size_t count, size_t offset)
{
    // A longer text would be cut to fit, still terminated. The seed is part of it so that a
    // failing run can be repeated with the same input.
    char text[160];
    std::snprintf(text, sizeof text, "%s %s, %zu pixels at offset %zu (DRAVEL_TEST_SEED=%llu)", v.name.c_str(), loop,
                  count, offset, static_cast<unsigned long long>(Seed()));
    return text;
}

// Runs `call` and tells whether it counted exactly one vector run, which a
// call with a full block of each loop (16 pixels covers both widths) must.
template <typename Call>
::testing::AssertionResult RanVectorCode(size_t count, Call call)
{
    // The counter is read before and after, and the unsigned difference stays right even if it
    // wraps between the two.
    const uint32_t before = dravel_frei0r::RgbaVectorRuns();
    call();
    const uint32_t runs = dravel_frei0r::RgbaVectorRuns() - before;
    // Below 16 pixels runs is compared with itself, so any number passes, since a call that short
    // need not hold a full block. From 16 on it must be exactly 1: a count of 17 with 0 runs fails
    // although its words may all be right.
    if (runs == (count >= 16 ? 1u : runs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << runs << " vector runs counted: the C tail ran alone";
}

// The words of `got` against `want`, then the guard area after them.
::testing::AssertionResult SameWords(const std::vector<int16_t> &want, const int16_t *got, const std::string &where)
{
    // got must hold want.size() + kGuardWords readable words. With an empty want the guard area
    // starts at word 0, which is how a caller checks that nothing was written. The first
    // difference ends the search.
    for (size_t i = 0; i < want.size() + kGuardWords; ++i) {
        const int16_t expect = i < want.size() ? want[i] : kUntouched;
        if (got[i] != expect) {
            auto f = ::testing::AssertionFailure() << where << ": ";
            // Three words make a pixel: word 7 is reported as pixel 2, component 1.
            if (i < want.size())
                f << "pixel " << i / 3 << " component " << i % 3 << ": want " << expect << ", got " << got[i];
            else
                f << "guard area written at word " << i - want.size() << ": " << got[i];
            return f;
        }
    }
    return ::testing::AssertionSuccess();
}

class Frei0rPixelVariants : public ::testing::Test {
protected:
    // The fatal assertions and the skip in here keep the test body from running, so the tests can
    // rely on at least one variant. A dispatch fault is reported first, because it also keeps the
    // level out of the list and could leave the list empty.
    void SetUp() override
    {
        std::string fault;
        variants_ = Variants(&fault);
        ASSERT_TRUE(fault.empty()) << fault;
        if (variants_.empty()) {
            if (variant_check::kX86)
                FAIL() << "no x86 pixel loops found: x86 always has SSE2";
            GTEST_SKIP() << "this CPU runs no x86 pixel loops";
        }
        for (const Variant &v : variants_)
            std::printf("checking the RGBA loops for %s\n", v.name.c_str());
    }
    std::vector<Variant> variants_;
};

TEST_F(Frei0rPixelVariants, SplitAsDefined)
{
    // One generator serves all variants, counts and cases in turn, so a case's input depends on
    // everything drawn before it. Repeating a failure takes the same seed and the same order of
    // loops.
    Rng rng{Seed()};
    for (const Variant &v : variants_) {
        for (const size_t count : kCounts) {
            for (const RgbaCase &c : RgbaCases(count)) {
                const size_t offset = rng.Next() % 4;
                const std::vector<uint8_t> in = RgbaInput(count, c, rng);
                // The size includes the offset, so the pixels, written from start + offset, fill
                // the buffer to its last byte and a read past the last alpha runs into the guard
                // page.
                Guarded<uint8_t> src(4 * count + offset);
                Guarded<int16_t> colour(3 * count + kGuardWords + offset), alpha(3 * count + kGuardWords + offset);
                ASSERT_TRUE(src.start && colour.start && alpha.start) << "no guarded memory";
                uint8_t *p = src.start + offset;
                int16_t *gotColour = colour.start + offset, *gotAlpha = alpha.start + offset;
                std::copy(in.begin(), in.end(), p);
                // Filled over the result as well as the guard area, so a word the loop fails to
                // write shows up. This matters for the alpha, where two words of each pixel must
                // be written as 0.
                std::fill(gotColour, gotColour + 3 * count + kGuardWords, kUntouched);
                std::fill(gotAlpha, gotAlpha + 3 * count + kGuardWords, kUntouched);

                std::vector<int16_t> wantColour(3 * count), wantAlpha(3 * count, 0);
                // Starts true, so zero pixels count as opaque and splitColour must say so too.
                bool wantOpaque = true;
                for (size_t i = 0; i < count; ++i) {
                    for (int ch = 0; ch < 3; ++ch)
                        wantColour[3 * i + ch] = ChannelToComponent(in[4 * i + ch]);
                    // Alpha goes into component 0 of its pixel; components 1 and 2 keep the zeros
                    // the vector was made with.
                    wantAlpha[3 * i] = ChannelToComponent(in[4 * i + 3]);
                    wantOpaque = wantOpaque && in[4 * i + 3] == 255;
                }
                bool opaque = false;
                ASSERT_TRUE(RanVectorCode(count, [&] { opaque = v.k.splitColour(p, count, gotColour); }))
                    << Where(v, "splitColour", count, offset);
                ASSERT_EQ(opaque, wantOpaque) << Where(v, "splitColour", count, offset) << ", translucent pixel "
                                              << c.translucent;
                ASSERT_TRUE(SameWords(wantColour, gotColour, Where(v, "splitColour", count, offset)));
                // Called for opaque input as well, whatever splitColour returned, so the words for
                // alpha 255 are checked in each variant.
                ASSERT_TRUE(RanVectorCode(count, [&] { v.k.splitAlpha(p, count, gotAlpha); }))
                    << Where(v, "splitAlpha", count, offset);
                ASSERT_TRUE(SameWords(wantAlpha, gotAlpha, Where(v, "splitAlpha", count, offset)));
            }
        }
    }
}

// Components around each rounding and clamping edge of the way back.
const int16_t kEdges[] = {-32768, -32767, -8225, -8224, -8223, -8193, -8192, -8191, -8161, -8160, -1, 0,
                          8095, 8096, 8127, 8128, 8159, 8160, 8161, 24543, 24544, 24545, 32766, 32767};

TEST_F(Frei0rPixelVariants, JoinAsDefined)
{
    Rng rng{Seed() + 1};
    // Every int16 in the colour, once, with the long run's count.
    std::vector<size_t> counts(std::begin(kCounts), std::end(kCounts));
    // 21846 pixels have 65538 components, the smallest whole number of pixels that holds all 65536
    // values.
    counts.push_back(65536 / 3 + 1);
    for (const Variant &v : variants_) {
        for (const size_t count : counts) {
            // Fill 0 counts the colour up through the int16 range, 1 is random, and 2 draws from
            // kEdges. Alpha is random for fill 1 and taken from kEdges for the other two.
            for (int fill = 0; fill < 3; ++fill) {
                for (const bool withAlpha : {true, false}) {
                    const size_t offset = rng.Next() % 4;
                    Guarded<int16_t> colour(3 * count + offset), alpha(3 * count + offset);
                    Guarded<uint8_t> out(4 * count + 4 * kGuardWords + offset);
                    ASSERT_TRUE(colour.start && alpha.start && out.start) << "no guarded memory";
                    int16_t *c = colour.start + offset, *a = alpha.start + offset;
                    for (size_t i = 0; i < 3 * count; ++i) {
                        const uint64_t r = rng.Next();
                        // The subtraction wraps in size_t and the cast keeps the low 16 bits: i =
                        // 0 gives -32768, i = 65535 gives 32767, and i = 65536 starts again at
                        // -32768.
                        c[i] = fill == 0   ? static_cast<int16_t>(i - 32768)
                               : fill == 1 ? static_cast<int16_t>(r >> 48)
                                           : kEdges[(r >> 32) % (sizeof kEdges / sizeof kEdges[0])];
                        // All three components get values, though only the first may reach the
                        // output, so a join that reads component 1 or 2 as alpha is caught. Random
                        // alpha uses the low bits of r and random colour the top ones, which keeps
                        // them independent.
                        a[i] = fill == 1 ? static_cast<int16_t>(r) : kEdges[r % (sizeof kEdges / sizeof kEdges[0])];
                    }
                    uint8_t *got = out.start + offset;
                    std::fill(got, got + 4 * count + 4 * kGuardWords, kUntouchedByte);
                    const char *loop = withAlpha ? "join" : "join without alpha";
                    ASSERT_TRUE(RanVectorCode(count, [&] { v.k.join(c, withAlpha ? a : nullptr, count, got); }))
                        << Where(v, loop, count, offset);
                    for (size_t i = 0; i < 4 * count + 4 * kGuardWords; ++i) {
                        const size_t px = i / 4;
                        const int ch = static_cast<int>(i % 4);
                        // The guard area has to be decided first: for those bytes px is count or
                        // more, and c[3 * px + ch] would read past the end of the colour, into its
                        // guard page.
                        const uint8_t want = i >= 4 * count ? kUntouchedByte
                                             : ch < 3       ? ComponentToChannel(c[3 * px + ch])
                                             : withAlpha    ? ComponentToChannel(a[3 * px])
                                                            : 255;
                        ASSERT_EQ(got[i], want) << Where(v, loop, count, offset) << ": "
                                                << (i < 4 * count ? "pixel " : "guard area at pixel ") << px
                                                << " channel " << ch << ", fill " << fill;
                    }
                }
            }
        }
    }
}

TEST(Frei0rPixelSplit, AlphaOnlyForAFrameThatNeedsIt)
{
    // Chunks of opaque pixels before the first translucent one get the
    // alpha 255 would give; an opaque frame leaves the alpha untouched.
    std::vector<Variant> all = {{"c", dravel_frei0r::RgbaPixels_C()}};
    // Not checked here, since the fixture's SetUp already fails on a dispatch fault.
    std::string fault;
    for (const Variant &v : Variants(&fault))
        all.push_back(v);
    // 12293 pixels: three chunks of 4096 and a last one of 5, shorter than a vector block.
    const size_t count = 3 * 4096 + 5;
    Rng rng{Seed() + 2};
    for (const Variant &v : all) {
        // In order: no translucent pixel, the very first, the last of chunk 0, the first of chunk
        // 1, one inside chunk 2 (8195), and the last of the short chunk (12292).
        const size_t places[] = {count, 0, 4095, 4096, 2 * 4096 + 3, count - 1};  // count: none
        for (const size_t translucent : places) {
            SCOPED_TRACE(v.name + ", translucent pixel " + std::to_string(translucent));
            const RgbaCase c = {translucent < count ? Alphas::kOneTranslucent : Alphas::kOpaque, translucent, 128};
            const std::vector<uint8_t> in = RgbaInput(count, c, rng);
            std::vector<int16_t> colour(3 * count + kGuardWords, kUntouched);
            std::vector<int16_t> alpha(3 * count + kGuardWords, kUntouched);
            const bool opaque = dravel_frei0r::SplitRgba(v.k, in.data(), count, colour.data(), alpha.data());
            std::vector<int16_t> wantColour(3 * count), wantAlpha(3 * count, 0);
            for (size_t i = 0; i < count; ++i) {
                for (int ch = 0; ch < 3; ++ch)
                    wantColour[3 * i + ch] = ChannelToComponent(in[4 * i + ch]);
                wantAlpha[3 * i] = ChannelToComponent(in[4 * i + 3]);
            }
            // True only for the place equal to count, which lies past the last pixel and so stands
            // for none.
            EXPECT_EQ(opaque, translucent == count);
            EXPECT_TRUE(SameWords(wantColour, colour.data(), "colour"));
            if (opaque)
                EXPECT_TRUE(SameWords({}, alpha.data(), "alpha of an opaque frame"));
            else
                EXPECT_TRUE(SameWords(wantAlpha, alpha.data(), "alpha"));
        }
    }
}

TEST(Frei0rPixelSplit, OpaqueAlphaForAnyCount)
{
    // Counts around the 8-pixel block and one past 4096. For zero the whole buffer is guard area,
    // so nothing may be written.
    for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(100), size_t(4097)}) {
        std::vector<int16_t> alpha(3 * count + kGuardWords, kUntouched), want(3 * count, 0);
        for (size_t i = 0; i < count; ++i)
            want[3 * i] = ChannelToComponent(255);
        dravel_frei0r::OpaqueAlpha(alpha.data(), count);
        EXPECT_TRUE(SameWords(want, alpha.data(), std::to_string(count) + " pixels"));
    }
}

}  // namespace
