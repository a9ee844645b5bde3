// Whole frames through the built library, driven by the stand-in host.
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "host/boundary.h"
#include "host/keyframe_block.h"
#include "test/support/plugin_fixture.h"

namespace {

using host::Pixel;
using host::BlockKey;
using test::FreshPlugin;
using host::KeyframeBlock;
using test::PluginTest;

// (acc + 32768) >> 16 on the wrapped 32-bit sum, as the filter rounds.
int16_t Round(uint32_t acc)
{
    return static_cast<int16_t>(static_cast<int32_t>(acc + 32768u) >> 16);
}

uint32_t Term(int32_t w, int16_t v)
{
    return static_cast<uint32_t>(w) * static_cast<uint32_t>(static_cast<int32_t>(v));
}

struct Image {
    int32_t width = 0, height = 0;
    std::vector<Pixel> px;
    Pixel &at(int32_t r, int32_t c) { return px[static_cast<size_t>(r) * width + c]; }
    const Pixel &at(int32_t r, int32_t c) const { return px[static_cast<size_t>(r) * width + c]; }
};

// Natural-looking content: first component 0..4095, the others -2048..2047.
Image RandomImage(int32_t width, int32_t height, uint32_t seed)
{
    Image img;
    img.width = width;
    img.height = height;
    img.px.resize(static_cast<size_t>(width) * height);
    uint32_t s = seed;
    for (Pixel &p : img.px) {
        for (int c = 0; c < 3; ++c) {
            s = s * 1664525u + 1013904223u;
            const int32_t v = static_cast<int32_t>(s >> 20);  // 0..4095
            p.c[c] = static_cast<int16_t>(c == 0 ? v : v - 2048);
        }
    }
    return img;
}

Image FlatImage(int32_t width, int32_t height, int16_t value)
{
    Image img;
    img.width = width;
    img.height = height;
    img.px.assign(static_cast<size_t>(width) * height, Pixel{{value, value, value}});
    return img;
}

void PutSource(host::StandInHost &h, const Image &img)
{
    for (int32_t r = 0; r < img.height; ++r)
        for (int32_t c = 0; c < img.width; ++c)
            h.EditAt(r, c) = img.at(r, c);
}

// Marks the temporary buffer so rows a pass skipped show.
void MarkTemp(host::StandInHost &h)
{
    const size_t n = static_cast<size_t>(h.BufferRows()) * h.RowStride();
    for (size_t i = 0; i < n; ++i)
        h.Temp()[i] = Pixel{{0x7ABC, 0x7ABC, 0x7ABC}};
}

Image Take(host::StandInHost &h, bool temp, int32_t width, int32_t height)
{
    Image img;
    img.width = width;
    img.height = height;
    img.px.resize(static_cast<size_t>(width) * height);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c)
            img.at(r, c) = temp ? h.TempAt(r, c) : h.EditAt(r, c);
    return img;
}

uint64_t Hash(const Image &img)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (const Pixel &p : img.px)
        for (int c = 0; c < 3; ++c) {
            const uint16_t v = static_cast<uint16_t>(p.c[c]);
            for (int b = 0; b < 2; ++b) {
                h ^= (v >> (8 * b)) & 0xFF;
                h *= 0x100000001B3ull;
            }
        }
    return h;
}

// Runs one frame of `src` at the given output size; returns the result.
Image RunFrame(host::StandInHost &h, const Image &src, int32_t frame, int32_t width, int32_t height,
          host::FrameResult *out = nullptr)
{
    PutSource(h, src);
    MarkTemp(h);
    h.SetTrack(13, width);
    h.SetTrack(14, height);
    const host::FrameResult r = h.RunFrame(frame, src.width, src.height);
    if (out != nullptr)
        *out = r;
    EXPECT_EQ(r.returned, 1);
    EXPECT_TRUE(r.buffersKept);
    return Take(h, false, r.width, r.height);
}

TEST_F(PluginTest, UnchangedSizeGivesTheSourceBitForBit)
{
    const Image src = RandomImage(640, 480, 1);
    host::FrameResult r;
    const Image out = RunFrame(host(), src, 0, 640, 480, &r);  // frame 0 of a table not set up
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_TRUE(out.px == src.px);
    EXPECT_EQ(host().strayCalls(), 0);
}

TEST_F(PluginTest, EveryStackAlignmentGivesTheSameFrame)
{
    // Each call into the library shifts the stack by 4 more bytes mod 64.
    const Image src = RandomImage(640, 480, 2);
    const Image first = RunFrame(host(), src, 0, 320, 240);
    for (int i = 1; i < 16; ++i)
        ASSERT_TRUE(RunFrame(host(), src, 0, 320, 240).px == first.px) << "call " << i;
}

TEST_F(PluginTest, FlatFramesThroughTheHalvingWeights)
{
    // The weights of the centre sample sum to 65532, so large flat values
    // lose a little in each pass.
    struct Case {
        int16_t value, intermediate, result;
    };
    const Case cases[] = {
        {1000, 1000, 1000}, {4096, 4096, 4096}, {8192, 8192, 8192},
        {8193, 8192, 8192}, {10000, 9999, 9998},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const Image out = RunFrame(host(), FlatImage(640, 480, c.value), 0, 320, 240);
        EXPECT_EQ(host().TempAt(120, 160).c[0], c.intermediate);
        EXPECT_EQ(out.at(120, 160).c[0], c.result);
        EXPECT_EQ(out.at(120, 160).c[2], c.result);
    }
}

TEST_F(PluginTest, HalvingUsesTheKnownRowsInBothPasses)
{
    const Image src = RandomImage(640, 480, 3);
    const Image out = RunFrame(host(), src, 0, 320, 240);
    const Image mid = Take(host(), true, 320, 480);
    const int32_t centre[] = {241, 986, -2228, -4367, 8880, 29254, 29254, 8880, -4367, -2228, 986, 241, 0};
    const int32_t last[] = {255, 1042, -2354, -4614, 9383, 30911, 30911};
    for (int32_t r = 0; r < 480; ++r)
        for (int c = 0; c < 3; ++c) {
            uint32_t a = 0, b = 0;
            for (int k = 0; k < 13; ++k)
                a += Term(centre[k], src.at(r, 315 + k).c[c]);
            for (int k = 0; k < 7; ++k)  // taps 640..645 weigh 0
                b += Term(last[k], src.at(r, 633 + k).c[c]);
            ASSERT_EQ(mid.at(r, 160).c[c], Round(a)) << "row " << r;
            ASSERT_EQ(mid.at(r, 319).c[c], Round(b)) << "row " << r;
        }
    for (int32_t col = 0; col < 320; ++col)
        for (int c = 0; c < 3; ++c) {
            uint32_t a = 0;
            for (int k = 0; k < 13; ++k)
                a += Term(centre[k], mid.at(235 + k, col).c[c]);
            ASSERT_EQ(out.at(120, col).c[c], Round(a)) << "column " << col;
        }
}

TEST_F(PluginTest, DoublingUsesTheKnownRows)
{
    const Image src = RandomImage(320, 240, 4);
    const Image out = RunFrame(host(), src, 0, 640, 480);
    const Image mid = Take(host(), true, 640, 240);
    const int32_t edge[] = {74098, -11061, 2499};
    const int32_t inner[] = {483, -4456, 17760, 58508, -8734, 1973};
    for (int32_t r = 0; r < 240; ++r)
        for (int c = 0; c < 3; ++c) {
            uint32_t a = 0, b = 0;
            for (int k = 0; k < 3; ++k)
                a += Term(edge[k], src.at(r, k).c[c]);
            for (int k = 0; k < 6; ++k)
                b += Term(inner[k], src.at(r, 157 + k).c[c]);
            ASSERT_EQ(mid.at(r, 0).c[c], Round(a)) << "row " << r;
            ASSERT_EQ(mid.at(r, 320).c[c], Round(b)) << "row " << r;
        }
    for (int32_t col = 0; col < 640; ++col)
        for (int c = 0; c < 3; ++c) {
            uint32_t a = 0;
            for (int k = 0; k < 3; ++k)
                a += Term(edge[k], mid.at(k, col).c[c]);
            ASSERT_EQ(out.at(0, col).c[c], Round(a)) << "column " << col;
        }
}

TEST_F(PluginTest, SubPixelMarginsFromTheKeyframes)
{
    // Left and right 8.50 and top and bottom 100 at both keyframes: frame 5
    // crops 720 x 480 to 703 x 280 and scales it to 640 x 240.
    const BlockKey k0{0, 100, 100, 8, 8, 0, 0, 50, 50};
    const BlockKey k1{10, 100, 100, 8, 8, 0, 0, 50, 50};
    host::Store(host(), KeyframeBlock::Keyed({k0, k1}));
    const Image src = RandomImage(720, 480, 5);
    const Image out = RunFrame(host(), src, 5, 640, 240);
    const Image mid = Take(host(), true, 640, 480);
    const int32_t horizontal[] = {1856, -8708, 36226, 43046, -8626, 1741, 0};
    const int32_t vertical[] = {807, -3202, 3655, 55871, 12691, -5658, 1371, 0};
    // Every source row goes through the horizontal pass, those outside the
    // clip included; pixels 6 and 7 before the clip take part.
    for (int32_t r = 0; r < 480; ++r)
        for (int c = 0; c < 3; ++c) {
            uint32_t a = 0;
            for (int k = 0; k < 7; ++k)
                a += Term(horizontal[k], src.at(r, 6 + k).c[c]);
            ASSERT_EQ(mid.at(r, 0).c[c], Round(a)) << "row " << r;
        }
    // Output row 0 draws on rows 97 to 99 above the clip.
    for (int32_t col = 0; col < 640; ++col)
        for (int c = 0; c < 3; ++c) {
            uint32_t a = 0;
            for (int k = 0; k < 8; ++k)
                a += Term(vertical[k], mid.at(97 + k, col).c[c]);
            ASSERT_EQ(out.at(0, col).c[c], Round(a)) << "column " << col;
        }
}

TEST_F(PluginTest, FramesOutsideTheKeyframesUseTheWholeFrame)
{
    const Image src = RandomImage(640, 480, 6);
    const Image whole = RunFrame(host(), src, 0, 320, 240);
    host::Store(host(), KeyframeBlock::Keyed({{10, 50, 50, 60, 60}, {20, 50, 50, 60, 60}}));
    EXPECT_TRUE(RunFrame(host(), src, 9, 320, 240).px == whole.px);
    EXPECT_TRUE(RunFrame(host(), src, 21, 320, 240).px == whole.px);
    EXPECT_FALSE(RunFrame(host(), src, 15, 320, 240).px == whole.px);
}

TEST_F(PluginTest, CorruptStoredBlocksAreUsedAsUnclippedAndKept)
{
    const Image src = RandomImage(640, 480, 7);
    const Image whole = RunFrame(host(), src, 0, 320, 240);
    struct Case {
        const char *what;
        KeyframeBlock block;
    };
    KeyframeBlock valid = KeyframeBlock::Keyed({{0, 50, 50, 60, 60}, {10, 50, 50, 60, 60}, {20, 5, 5, 6, 6}});
    std::vector<Case> cases;
    for (int32_t count : {1, 11, -1, INT32_MIN, INT32_MAX}) {
        Case c{"count", valid};
        c.block.Count() = count;
        cases.push_back(c);
    }
    Case same{"two keyframes on one frame", valid};
    same.block.Field(2, 0) = 0;
    cases.push_back(same);
    Case backwards{"frames decreasing", valid};
    backwards.block.Field(3, 0) = 5;
    cases.push_back(backwards);
    Case early{"keyframe 1 before frame 0, lower sentinel above it", valid};
    early.block.Field(0, 0) = 0;
    early.block.Field(1, 0) = -2;
    cases.push_back(early);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::Store(host(), c.block);
        for (int32_t frame : {0, 5, 10, 15, 20})
            EXPECT_TRUE(RunFrame(host(), src, frame, 320, 240).px == whole.px) << "frame " << frame;
        EXPECT_TRUE(host::Stored(host()) == c.block);
    }
}

// Keyframes in order from frame 0 up are cropped as they stand, whatever the
// sentinels hold, before any set-up; the block stays as it came.
TEST_F(PluginTest, SentinelsOutOfOrderLeaveTheKeyframesInUse)
{
    const Image src = RandomImage(640, 480, 7);
    const KeyframeBlock valid =
        KeyframeBlock::Keyed({{0, 50, 50, 60, 60}, {10, 40, 30, 20, 10}, {20, 5, 5, 6, 6}});
    std::vector<Image> want;
    host::Store(host(), valid);
    for (int32_t frame : {0, 5, 10, 15, 20, 21})
        want.push_back(RunFrame(host(), src, frame, 320, 240));
    ASSERT_FALSE(want[1].px == want[5].px);  // frame 5 is cropped, 21 is not

    struct Case {
        const char *what;
        int record;
        int32_t frame;
    };
    const Case cases[] = {
        {"upper sentinel below the last keyframe", 4, 0},
        {"upper sentinel on the last keyframe", 4, 20},
        {"lower sentinel above keyframe 1", 0, 5},
        {"lower sentinel at the int32 limit", 0, INT32_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        host::StandInHost &h = plugin.host();
        ASSERT_TRUE(h.AllocateBuffers(640, 480, 640));
        KeyframeBlock block = valid;
        block.Field(c.record, 0) = c.frame;
        host::Store(h, block);
        size_t i = 0;
        for (int32_t frame : {0, 5, 10, 15, 20, 21})
            EXPECT_TRUE(RunFrame(h, src, frame, 320, 240).px == want[i++].px) << "frame " << frame;
        EXPECT_TRUE(host::Stored(h) == block);
    }
}

TEST_F(PluginTest, ClipOfNoExtentLeavesTheAxisUnclipped)
{
    const Image src = RandomImage(640, 480, 8);
    const Image whole = RunFrame(host(), src, 0, 320, 240);
    const BlockKey cases[] = {
        {0, 0, 0, 320, 320},      // left + right = width
        {0, 0, 0, 400, 300},      // beyond it
        {0, 240, 240, 0, 0},      // top + bottom = height
        {0, 1000, 1000, 900, 0},  // both axes
    };
    for (const BlockKey &k : cases) {
        BlockKey later = k;
        later.frame = 10;
        host::Store(host(), KeyframeBlock::Keyed({k, later}));
        EXPECT_TRUE(RunFrame(host(), src, 3, 320, 240).px == whole.px)
            << k.top << " " << k.bottom << " " << k.left << " " << k.right;
    }
}

TEST_F(PluginTest, ClipOffTheFrameRepeatsTheFramesEdge)
{
    const Image src = RandomImage(640, 480, 9);
    // A negative left margin: samples far left of the frame take column 0.
    host::Store(host(), KeyframeBlock::Keyed({{0, 0, 0, -100, 0}, {10, 0, 0, -100, 0}}));
    RunFrame(host(), src, 0, 640, 480);
    for (int32_t r = 0; r < 480; ++r)
        for (int32_t col = 0; col <= 50; ++col)
            ASSERT_TRUE(host().TempAt(r, col) == src.at(r, 0)) << r << "," << col;

    // Margins at the int32 limits: a clip 640.01 wide, two billion pixels
    // right of the frame, and a vertical clip wider than int32.
    const BlockKey far{0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0, 99, 0};
    BlockKey farLater = far;
    farLater.frame = 1;
    host::Store(host(), KeyframeBlock::Keyed({far, farLater}));
    host::FrameResult result;
    RunFrame(host(), src, 0, 320, 240, &result);
    EXPECT_EQ(result.width, 320);
    EXPECT_EQ(result.height, 240);
    for (int32_t r = 0; r < 480; ++r)
        for (int32_t col = 0; col < 320; ++col)
            ASSERT_TRUE(host().TempAt(r, col) == src.at(r, 639)) << r << "," << col;
}

// Left margin -1.5 (whole -1, hundredths -50), 640 to 640: column 0 is
// centred a pixel before the frame and weighs pixels 0 and 1 with 80131 and
// -14595, whose raw sum was negative. On a ramp of 100 per column that is
// -22, in every row and at every CPU level.
TEST_F(PluginTest, ClipOffTheFrameByAPixelFollowsTheNegativeSum)
{
    const BlockKey key{0, 0, 0, -1, 0, 0, 0, -50, 0};
    BlockKey later = key;
    later.frame = 1;
    host::Store(host(), KeyframeBlock::Keyed({key, later}));
    Image ramp = FlatImage(640, 480, 0);
    for (int32_t r = 0; r < 480; ++r)
        for (int32_t col = 0; col < 640; ++col)
            ramp.at(r, col).c[1] = static_cast<int16_t>(col < 300 ? 100 * col : 30000);
    const Image out = RunFrame(host(), ramp, 0, 640, 480);
    for (int32_t r = 0; r < 480; ++r) {
        ASSERT_EQ(host().TempAt(r, 0).c[1], -22) << "row " << r;
        ASSERT_EQ(out.at(r, 0).c[1], -22) << "row " << r;  // the vertical pass keeps it
    }
}

TEST_F(PluginTest, OutputIsHeldToTheBuffers)
{
    const Image src = RandomImage(640, 480, 10);
    struct Case {
        int32_t width, height, wantWidth, wantHeight;
    };
    // The buffers are 1920 x 1080 and end at guard pages.
    const Case cases[] = {
        {4000, 5000, 1920, 1080},
        {1920, 1080, 1920, 1080},
        {0, 240, 0, 240},
        {-7, -7, 0, 0},
    };
    for (const Case &c : cases) {
        host::FrameResult r;
        RunFrame(host(), src, 0, c.width, c.height, &r);
        EXPECT_EQ(r.width, c.wantWidth) << c.width;
        EXPECT_EQ(r.height, c.wantHeight) << c.height;
    }
}

// Buffers exactly the source's size, each ending at a guard page: a read of
// a pixel past the last column of the last row, or past the last row of the
// intermediate image, faults.
TEST(GuardPages, NothingPastTheFrameIsRead)
{
    struct Case {
        const char *what;
        int32_t width, height, outWidth, outHeight;
        BlockKey key;
    };
    const Case cases[] = {
        {"halving", 640, 480, 320, 240, {0}},
        {"enlarging onto the far borders", 640, 480, 640, 480, {0, 100, 0, 100, 0, 25, 0, 25, 0}},
        {"fractional margins", 720, 480, 640, 240, {0, 100, 100, 8, 8, 0, 0, 50, 50}},
        {"one column and one row", 1, 1, 1, 1, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        host::StandInHost &h = plugin.host();
        ASSERT_TRUE(h.AllocateBuffers(c.width, c.height, c.width));
        BlockKey later = c.key;
        later.frame = 1;
        host::Store(h, KeyframeBlock::Keyed({c.key, later}));
        host::FrameResult r;
        RunFrame(h, RandomImage(c.width, c.height, 11), 0, c.outWidth, c.outHeight, &r);
        EXPECT_EQ(r.width, c.outWidth);
        EXPECT_EQ(r.height, c.outHeight);
    }
}

// A source the host's buffers cannot hold (wider than the row stride, or
// taller than the host's maxHeight once set up) comes back untouched with 0,
// before anything reads it; the buffers end at guard pages, so a pass that
// ran would fault. Frames that fit, up to the limits themselves, are
// filtered; before set-up the frame's own size is all there is to go by.
TEST(GuardPages, FramesThatDoNotFitTheBuffersAreLeftUntouched)
{
    struct Case {
        const char *what;
        bool setUp;  // limits 64 x 48; else the static ranges
        int32_t bufferWidth, bufferRows, stride, width, height, returned;
    };
    const Case cases[] = {
        {"65 wide, stride 64", true, 64, 48, 64, 65, 48, 0},
        {"49 rows, buffers of 48", true, 64, 48, 64, 64, 49, 0},
        {"INT_MAX rows", true, 64, 48, 64, 64, INT_MAX, 0},
        {"INT_MAX wide", true, 64, 48, 64, INT_MAX, 8, 0},
        {"both at the limits", true, 64, 48, 64, 64, 48, 1},
        {"narrower stride than maxWidth", true, 64, 48, 40, 41, 10, 0},
        {"1081 rows before set-up", false, 64, 1081, 64, 64, 1081, 1},
        {"65 wide before set-up, stride 64", false, 64, 48, 64, 65, 48, 0},
        {"empty", true, 64, 48, 64, 0, 0, 1},
        {"negative", true, 64, 48, 64, -5, -7, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        host::StandInHost &h = plugin.host();
        ASSERT_TRUE(h.AllocateBuffers(c.stride < c.bufferWidth ? c.stride : c.bufferWidth, c.bufferRows,
                                      c.stride));
        if (c.setUp) {
            host::Limits limits;
            limits.maxWidth = c.bufferWidth;
            limits.maxHeight = c.bufferRows;
            h.SetLimits(limits);
            h.SendWindowMessage(host::kSetUpMessage);
        }
        h.SetTrack(13, 32);
        h.SetTrack(14, 32);
        const size_t pixels = static_cast<size_t>(c.bufferRows) * c.stride;
        const Image fill = RandomImage(c.stride, c.bufferRows, 13);
        for (size_t i = 0; i < pixels; ++i) {
            h.Edit()[i] = fill.px[i];
            h.Temp()[i] = Pixel{{0x7ABC, 0x7ABC, 0x7ABC}};
        }
        const host::FrameResult r = h.RunFrame(0, c.width, c.height);
        EXPECT_EQ(r.returned, c.returned);
        EXPECT_TRUE(r.buffersKept);
        if (c.returned == 1)
            continue;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        for (size_t i = 0; i < pixels; ++i) {
            ASSERT_TRUE(h.Edit()[i] == fill.px[i]) << "edit buffer, pixel " << i;
            ASSERT_TRUE((h.Temp()[i] == Pixel{{0x7ABC, 0x7ABC, 0x7ABC}})) << "temporary buffer, pixel " << i;
        }
    }
}

// A frame taller than 1080 before the host gave its limits (not yet, or
// never: a null limits entry) is filtered, and the lock takes its size; once
// the host has given a maxHeight, a later set-up without limits keeps it.
TEST(GuardPages, TallFramesBeforeTheHostsLimitsAreFiltered)
{
    struct Case {
        const char *what;
        bool limitsFirst, nullSetUp;
        int32_t returned, lockedLeft;
    };
    const Case cases[] = {
        {"before set-up", false, false, 1, 384},
        {"null limits entry", false, true, 1, 384},
        {"limits, then a null entry", true, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FreshPlugin plugin;
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        host::StandInHost &h = plugin.host();
        ASSERT_TRUE(h.AllocateBuffers(3840, 2160, 3840));
        if (c.limitsFirst)
            h.SendWindowMessage(host::kSetUpMessage);  // maxHeight 1080
        host::Store(h, KeyframeBlock::Keyed({{0}, {100}}));
        if (c.nullSetUp) {
            h.SetQueryHostLimitsPresent(false);
            h.SendWindowMessage(host::kSetUpMessage);
        }
        host::FrameResult r;
        if (c.returned == 1) {
            RunFrame(h, RandomImage(3840, 2160, 17), 0, 32, 32, &r);
            EXPECT_EQ(r.width, 32);
            EXPECT_EQ(r.height, 32);
        } else {
            r = h.RunFrame(0, 3840, 2160);
            EXPECT_EQ(r.returned, 0);
            EXPECT_EQ(r.height, 2160);
        }
        h.MoveTrack(0, 1);
        h.SetTrack(11, 1);
        h.MoveTrack(3, 216);
        EXPECT_EQ(h.Track(7), c.lockedLeft);  // 216 * 3840 / 2160
    }
}

// Whole frames of the reference arithmetic, the same on every build.
TEST_F(PluginTest, GoldenFrames)
{
    struct Case {
        const char *what;
        int32_t width, height, outWidth, outHeight, frame;
        BlockKey a, b;
        uint64_t hash;
    };
    const Case cases[] = {
        {"moving clip, halfway", 640, 480, 320, 240, 50, {0}, {100, 30, 30, 40, 40}, 0x45BB1E3CFFEB54BAull},
        {"1080p to 720p, sub-pixel margins", 1920, 1080, 1280, 720, 0,
         {0, 10, 20, 30, 40, 25, 50, 75, 10}, {1, 10, 20, 30, 40, 25, 50, 75, 10}, 0x820D5DC33DA18BB0ull},
        {"enlarging 640x480 to 1920x1080", 640, 480, 1920, 1080, 0, {0}, {1}, 0x958720FFF8A818CDull},
        {"1080p to 32x32", 1920, 1080, 32, 32, 0, {0}, {1}, 0x7A2340D939CEBE74ull},
        {"negative margins", 640, 480, 500, 300, 3, {0, -20, -30, -40, -50}, {9, 5, -7, 9, 11}, 0x8773CCA01D05C902ull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::Store(host(), KeyframeBlock::Keyed({c.a, c.b}));
        const Image out = RunFrame(host(), RandomImage(c.width, c.height, 12), c.frame, c.outWidth,
                              c.outHeight);
        const uint64_t h = Hash(out);
        std::printf("%s: 0x%016" PRIX64 "\n", c.what, h);
        EXPECT_EQ(h, c.hash);
    }
}

}  // namespace

namespace {

// Geometries at the limits of what a host can ask: each gives a frame of
// the tracks' size with the documented result.
TEST_F(PluginTest, ExtremeGeometries)
{
    struct Case {
        const char *what;
        int32_t width, height, outWidth, outHeight;
        BlockKey key;
        int tolerance;  // each truncated weight loses under 1/65536, per tap and pass
    };
    const Case cases[] = {
        {"1080p to 32x32: 361 taps", 1920, 1080, 32, 32, {0}, 1 + 2 * 1000 * 361 / 65536},
        {"32x32 to 1080p", 32, 32, 1920, 1080, {0}, 1},
        {"a one-pixel clip", 640, 480, 320, 240, {0, 239, 240, 319, 320, 50, 0, 50, 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BlockKey later = c.key;
        later.frame = 1;
        host::Store(host(), KeyframeBlock::Keyed({c.key, later}));
        // A flat frame stays flat: every row's weights sum to 1 within rounding.
        host::FrameResult r;
        const Image out = RunFrame(host(), FlatImage(c.width, c.height, 1000), 0, c.outWidth,
                                   c.outHeight, &r);
        ASSERT_EQ(r.width, c.outWidth);
        ASSERT_EQ(r.height, c.outHeight);
        for (const Pixel &p : out.px)
            ASSERT_NEAR(p.c[1], 1000, c.tolerance);
    }

    // The one-pixel clip, [319.5, 320.5] x [239.5, 240.5], over a ramp: every
    // output pixel comes from around the clip's centre.
    Image ramp = FlatImage(640, 480, 0);
    for (int32_t r = 0; r < 480; ++r)
        for (int32_t col = 0; col < 640; ++col)
            ramp.at(r, col).c[0] = static_cast<int16_t>(col * 10);
    host::Store(host(), KeyframeBlock::Keyed({cases[2].key, {1, 239, 240, 319, 320, 50, 0, 50, 0}}));
    const Image out = RunFrame(host(), ramp, 0, 320, 240);
    for (const Pixel &p : out.px)
        ASSERT_TRUE(p.c[0] > 3150 && p.c[0] < 3250) << p.c[0];
}

}  // namespace
