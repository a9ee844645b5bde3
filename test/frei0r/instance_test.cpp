// The frei0r front end called as a host calls it: instances that share
// nothing, on threads of their own; the tool's sample mapping; straight
// alpha through the colour's passes; keyframe files by the frame's time.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <frei0r.h>
}

#include "cli/convert.h"
#include "frei0r/instance.h"
#include "frei0r/rgba_pixels.h"
#include "keyframes/interpolate.h"
#include "test/support/countdown_allocator.h"
#include "test/support/split_mix.h"
#include "test/support/temp_dir.h"

namespace {

using dravel_frei0r::kParamBottom;
using dravel_frei0r::kParamKeys;
using dravel_frei0r::kParamLeft;
using dravel_frei0r::kParamRate;
using dravel_frei0r::kParamRight;
using dravel_frei0r::kParamTop;

// A frame of seeded noise with some structure: sharp bars and gradients.
std::vector<uint32_t> Pattern(int32_t width, int32_t height, uint64_t seed, bool opaque)
{
    test::SplitMix64 rng{seed};
    std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(frame.data());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *p = bytes + 4 * (static_cast<size_t>(y) * width + x);
            p[0] = static_cast<uint8_t>((x / 7) % 2 ? 250 : 5);
            p[1] = static_cast<uint8_t>(x * 255 / width);
            p[2] = static_cast<uint8_t>(rng.Next());
            p[3] = static_cast<uint8_t>(opaque ? 255 : y * 255 / height);
        }
    }
    return frame;
}

struct Margins4 {
    double top, bottom, left, right;
};

f0r_instance_t Make(int32_t width, int32_t height, const Margins4 &m)
{
    f0r_instance_t s = f0r_construct(static_cast<unsigned>(width), static_cast<unsigned>(height));
    double v[4] = {m.top, m.bottom, m.left, m.right};
    const int index[4] = {kParamTop, kParamBottom, kParamLeft, kParamRight};
    for (int i = 0; i < 4; ++i)
        f0r_set_param_value(s, &v[i], index[i]);
    return s;
}

std::vector<uint32_t> Update(f0r_instance_t s, double time, const std::vector<uint32_t> &in)
{
    std::vector<uint32_t> out(in.size());
    f0r_update(s, time, in.data(), out.data());
    return out;
}

class Frei0r : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    std::string Path(const std::string &name) const { return (dir_.path() / name).string(); }
    std::string Write(const std::string &name, const std::string &text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    test::TempDir dir_;
};

TEST_F(Frei0r, TwoInstancesOnTwoThreadsKeepToTheirOwnMargins)
{
    // Different sizes and margins; each thread's frames must equal what its
    // instance gives on its own, whatever the other does meanwhile.
    const std::vector<uint32_t> inA = Pattern(320, 240, 1, true);
    const std::vector<uint32_t> inB = Pattern(256, 144, 2, false);
    f0r_instance_t a = Make(320, 240, {24, 12, 64, 4.16});
    f0r_instance_t b = Make(256, 144, {0.0, 36, 7.936, 76.8});
    const std::vector<uint32_t> wantA = Update(a, 0.0, inA);
    const std::vector<uint32_t> wantB = Update(b, 0.0, inB);
    ASSERT_NE(wantA, inA);
    ASSERT_NE(wantB, inB);

    int badA = 0, badB = 0;
    std::thread ta([&] {
        for (int i = 0; i < 40; ++i)
            badA += Update(a, i * 0.04, inA) != wantA;
    });
    std::thread tb([&] {
        for (int i = 0; i < 40; ++i) {
            // Parameters change on this instance only; set back before each frame.
            double m = 102.4;
            f0r_set_param_value(b, &m, kParamLeft);
            m = 7.936;
            f0r_set_param_value(b, &m, kParamLeft);
            badB += Update(b, i * 0.04, inB) != wantB;
        }
    });
    ta.join();
    tb.join();
    EXPECT_EQ(badA, 0);
    EXPECT_EQ(badB, 0);
    f0r_destruct(a);
    f0r_destruct(b);
}

TEST(Frei0rPixels, ChannelsMapAsTheToolMapsEightBitSamples)
{
    for (int s = 0; s < 256; ++s)
        ASSERT_EQ(dravel_frei0r::ChannelToComponent(static_cast<uint8_t>(s)),
                  cli::SampleToComponent(static_cast<uint16_t>(s), 8))
            << s;
    for (int c = INT16_MIN; c <= INT16_MAX; ++c)
        ASSERT_EQ(dravel_frei0r::ComponentToChannel(static_cast<int16_t>(c)),
                  cli::ComponentToSample(static_cast<int16_t>(c), 8))
            << c;
}

TEST(Frei0rPixels, AlphaGoesThroughTheColoursPasses)
{
    // The same values in red and in alpha come out the same; an opaque
    // frame stays opaque.
    std::vector<uint32_t> in = Pattern(200, 120, 3, false);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(in.data());
    for (size_t i = 0; i < in.size(); ++i)
        bytes[4 * i + 3] = bytes[4 * i];
    f0r_instance_t s = Make(200, 120, {12, 24, 30, 10});
    const std::vector<uint32_t> out = Update(s, 0, in);
    const uint8_t *o = reinterpret_cast<const uint8_t *>(out.data());
    int differ = 0, ringing = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        differ += o[4 * i + 3] != o[4 * i];
        ringing += o[4 * i] != 5 && o[4 * i] != 250;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ringing, 0);  // scaled, not copied

    const std::vector<uint32_t> opaque = Update(s, 0, Pattern(200, 120, 3, true));
    const uint8_t *p = reinterpret_cast<const uint8_t *>(opaque.data());
    for (size_t i = 0; i < opaque.size(); ++i)
        ASSERT_EQ(p[4 * i + 3], 255) << i;
    f0r_destruct(s);
}

TEST(Frei0rPixels, ZeroMarginsGiveTheFrameBack)
{
    // Unchanged size: every weight row is one 65536, so 8 bits come back.
    const std::vector<uint32_t> in = Pattern(64, 48, 4, false);
    f0r_instance_t s = Make(64, 48, {0, 0, 0, 0});
    std::vector<uint32_t> inPlace = in;
    f0r_update(s, 0, inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, in);
    f0r_destruct(s);
}

TEST(Frei0rTime, FrameNumberIsTimeTimesRateRounded)
{
    const struct {
        double time, rate;
        int32_t frame;
    } cases[] = {
        {0.0, 25, 0},
        {0.04, 25, 1},
        {1.98, 25, 50},          // 49.5 rounds up
        {40.0, 0.025, 1},        // ffmpeg's milliseconds
        {3003.0, 0.02997, 90},   // 30000/1001 in milliseconds, inexactly
        {100.1, 29.97002997, 3000},
        {-0.02, 25, 0},          // -0.5 rounds up to 0
        {-1.0, 25, -25},
        {NAN, 25, 0},
        {1e300, 25, INT32_MAX},
        {-1e300, 25, INT32_MIN},
        {INFINITY, 0, 0},        // infinity times 0 is NaN
    };
    for (const auto &c : cases)
        EXPECT_EQ(dravel_frei0r::FrameAtTime(c.time, c.rate), c.frame) << c.time << " x " << c.rate;
}

TEST_F(Frei0r, AKeyframeFileDrivesTheClipByTheFramesTime)
{
    const std::string keys = Write("zoom.keys",
                                   "# frame top bottom left right\n"
                                   "10 0 0 0 0\n"
                                   "20 10.5 20.25 30.75 8\n"
                                   "40 40 2.5 0.5 60.01\n");
    dravel_frei0r::Instance *s = dravel_frei0r::CreateInstance(320, 240);
    ASSERT_NE(s, nullptr);
    double rate = 0.025;  // milliseconds
    f0r_set_param_value(s, &rate, kParamRate);
    const char *path = keys.c_str();
    f0r_set_param_value(s, &path, kParamKeys);
    char *back = nullptr;
    f0r_get_param_value(s, &back, kParamKeys);
    EXPECT_STREQ(back, keys.c_str());

    KeyframeTable table = {};
    table.count = 3;
    table.records[0].frame = -1;
    table.records[1] = {10, 0, 0, 0, 0, 0, 0, 0, 0};
    table.records[2] = {20, 10, 20, 30, 8, 50, 25, 75, 0};
    table.records[3] = {40, 40, 2, 0, 60, 0, 50, 50, 1};
    table.records[4].frame = 41;
    for (int32_t frame : {0, 9, 10, 15, 20, 33, 40, 41}) {
        const ClipMargins got = dravel_frei0r::ClipAtTime(*s, frame * 40.0);
        const Margins want = InterpolateMargins(table, frame);
        EXPECT_EQ(got.top, want.top) << frame;
        EXPECT_EQ(got.bottom, want.bottom) << frame;
        EXPECT_EQ(got.left, want.left) << frame;
        EXPECT_EQ(got.right, want.right) << frame;
    }
    EXPECT_DOUBLE_EQ(dravel_frei0r::ClipAtTime(*s, 33 * 40.0).left, (30.75 * 7 + 0.5 * 13) / 20);

    // Cleared: the margin parameters drive the clip again.
    double top = 60;
    f0r_set_param_value(s, &top, kParamTop);
    const char *none = "";
    f0r_set_param_value(s, &none, kParamKeys);
    EXPECT_EQ(dravel_frei0r::ClipAtTime(*s, 33 * 40.0).top, 60.0);
    dravel_frei0r::DestroyInstance(s);
}

TEST_F(Frei0r, AKeyframeFileThatCannotBeUsedLeavesTheMarginsInCharge)
{
    const struct {
        const char *what, *text;
    } cases[] = {
        {"missing", nullptr},
        {"one keyframe", "0 1 1 1 1\n"},
        {"no clip left in 320 x 240", "0 0 0 0 0\n5 120 120 0 0\n"},
        {"not a number", "0 0 0 0 0\n5 x 0 0 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            c.text != nullptr ? Write("bad.keys", c.text) : Path("absent.keys");
        dravel_frei0r::Instance *s = dravel_frei0r::CreateInstance(320, 240);
        double left = 160;
        f0r_set_param_value(s, &left, kParamLeft);
        const char *p = path.c_str();
        testing::internal::CaptureStderr();
        f0r_set_param_value(s, &p, kParamKeys);
        f0r_set_param_value(s, &p, kParamKeys);  // the same again: no second message
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("dravel: " + path), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(dravel_frei0r::ClipAtTime(*s, 5.0).left, 160.0);
        dravel_frei0r::DestroyInstance(s);
    }
}

TEST(Frei0rMemory, NoMemoryForTheTablesGivesTheFrameUntouched)
{
    // Colour: six allocations (three a pass); alpha six more.
    const std::vector<uint32_t> in = Pattern(96, 64, 5, false);
    f0r_instance_t s = Make(96, 64, {6.4, 6.4, 9.6, 9.6});
    test::CountdownAllocator allocator;
    for (int fail = 0; fail < 12; ++fail) {
        allocator.FailAfter(fail);
        EXPECT_TRUE(Update(s, 0, in) == in) << fail;
    }
    allocator.FailAfter(12);
    EXPECT_TRUE(Update(s, 0, in) != in);
    f0r_destruct(s);
}

TEST(Frei0rEntry, ConstructRefusesFramesItCannotHold)
{
    EXPECT_EQ(f0r_construct(0, 240), nullptr);
    EXPECT_EQ(f0r_construct(320, 0), nullptr);
    EXPECT_EQ(f0r_construct(1u << 20, 1u << 20), nullptr);
    f0r_plugin_info_t info = {};
    f0r_get_plugin_info(&info);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.num_params, 6);
    const char *names[] = {"top", "bottom", "left", "right", "keys", "rate"};
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t p = {};
        f0r_get_param_info(&p, i);
        EXPECT_STREQ(p.name, names[i]);
    }
    f0r_instance_t s = f0r_construct(64, 48);
    double rate = 0;
    f0r_get_param_value(s, &rate, kParamRate);
    EXPECT_EQ(rate, 25.0);
    f0r_destruct(s);
}

}  // namespace
