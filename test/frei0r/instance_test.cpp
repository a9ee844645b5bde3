// The frei0r front end called as a host calls it: instances that share
// nothing, on threads of their own; the tool's sample mapping; straight
// alpha through the colour's passes; keyframe files by the frame's time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <frei0r.h>
}

#include "formats/convert.h"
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
    f0r_instance_t a = Make(320, 240, {0.1, 0.05, 0.2, 0.013});
    f0r_instance_t b = Make(256, 144, {0.0, 0.25, 0.031, 0.3});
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
            double m = 0.4;
            f0r_set_param_value(b, &m, kParamLeft);
            m = 0.031;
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

TEST(Frei0rThreads, TwoThreadsOnOneInstanceTakeTurns)
{
    // As MLT's slice threads call it: one instance, two threads, each with
    // frames of its own. Each result must be what the instance gives alone.
    const std::vector<uint32_t> inA = Pattern(320, 240, 7, true);
    const std::vector<uint32_t> inB = Pattern(320, 240, 8, false);
    f0r_instance_t s = Make(320, 240, {0.1, 0.05, 0.2, 0.013});
    const std::vector<uint32_t> wantA = Update(s, 0.0, inA);
    const std::vector<uint32_t> wantB = Update(s, 0.0, inB);
    ASSERT_NE(wantA, inA);
    ASSERT_NE(wantB, inB);
    int bad[2] = {0, 0};
    auto run = [&](int which, const std::vector<uint32_t> &in, const std::vector<uint32_t> &want) {
        double top = 0.1;
        for (int i = 0; i < 40; ++i) {
            f0r_set_param_value(s, &top, kParamTop);
            bad[which] += Update(s, 0.0, in) != want;
        }
    };
    std::thread a(run, 0, std::cref(inA), std::cref(wantA));
    std::thread b(run, 1, std::cref(inB), std::cref(wantB));
    a.join();
    b.join();
    EXPECT_EQ(bad[0], 0);
    EXPECT_EQ(bad[1], 0);
    f0r_destruct(s);
}

TEST(Frei0rPixels, ChannelsMapAsTheToolMapsEightBitSamples)
{
    for (int s = 0; s < 256; ++s)
        ASSERT_EQ(dravel_frei0r::ChannelToComponent(static_cast<uint8_t>(s)),
                  formats::SampleToComponent(static_cast<uint16_t>(s), 8))
            << s;
    for (int c = INT16_MIN; c <= INT16_MAX; ++c)
        ASSERT_EQ(dravel_frei0r::ComponentToChannel(static_cast<int16_t>(c)),
                  formats::ComponentToSample(static_cast<int16_t>(c), 8))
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
    f0r_instance_t s = Make(200, 120, {0.1, 0.2, 0.15, 0.05});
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

TEST(Frei0rPixels, FramesKeepTheirBitsOnAnyThreadCount)
{
    // Run again with DRAVEL_THREADS and DRAVEL_CPU: the frames' bytes are
    // those of one thread on every level. Three frames a case, as the
    // default takes more threads once a frame has been timed. A translucent
    // pixel in a row near the top or the bottom of the clip leaves every
    // slice but the first or the last opaque; one above the clip, beyond
    // every tap, gives the opaque frame's bytes. Each case both into a frame of its
    // own and in place, as a host may pass one buffer for both.
    const struct {
        const char *name;
        int32_t row;    // the row with one translucent pixel; -1: none
        bool gradient;  // every row translucent
        uint64_t hash;
    } cases[] = {
        {"opaque", -1, false, 0x683d1c9cbcd78ca8ull},
        {"translucent", -1, true, 0x7b8b66d87e68c158ull},
        {"a translucent pixel at the top", 20, false, 0x6ca81a03f4c7f928ull},
        {"a translucent pixel at the bottom", 710, false, 0x1fae0b5986c9e8c0ull},
        {"a translucent pixel above the clip", 5, false, 0x683d1c9cbcd78ca8ull},
    };
    const int32_t width = 480, height = 720;
    f0r_instance_t s = Make(width, height, {0.02, 0.01, 0.125, 0.0625});
    for (const auto &c : cases) {
        std::vector<uint32_t> in = Pattern(width, height, 9, !c.gradient);
        if (c.row >= 0)
            reinterpret_cast<uint8_t *>(in.data())[4 * (static_cast<size_t>(c.row) * width + width / 2) + 3] = 17;
        for (const bool inPlace : {false, true}) {
            uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the three frames
            for (int frame = 0; frame < 3; ++frame) {
                std::vector<uint32_t> out = in;
                if (inPlace)
                    f0r_update(s, 0, out.data(), out.data());
                else
                    out = Update(s, 0, in);
                const uint8_t *o = reinterpret_cast<const uint8_t *>(out.data());
                for (size_t i = 0; i < 4 * out.size(); ++i)
                    hash = (hash ^ o[i]) * 0x100000001b3ull;
            }
            EXPECT_EQ(hash, c.hash) << c.name << (inPlace ? ", in place" : "") << std::hex << ": 0x" << hash;
        }
    }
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
    const char *rate = "0.025";  // milliseconds
    f0r_set_param_value(s, &rate, kParamRate);
    // Through a symlink, as a user may keep the file.
    const std::string link = Path("link.keys");
    std::filesystem::create_symlink(keys, link);
    const char *path = link.c_str();
    f0r_set_param_value(s, &path, kParamKeys);
    char *back = nullptr;
    f0r_get_param_value(s, &back, kParamKeys);
    EXPECT_STREQ(back, link.c_str());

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
    double top = 0.25;
    f0r_set_param_value(s, &top, kParamTop);
    const char *none = "";
    f0r_set_param_value(s, &none, kParamKeys);
    EXPECT_EQ(dravel_frei0r::ClipAtTime(*s, 33 * 40.0).top, 60.0);
    dravel_frei0r::DestroyInstance(s);
}

TEST_F(Frei0r, AKeyframeFileThatCannotBeUsedLeavesTheMarginsInCharge)
{
    // Only a regular file of at most 1 MiB is read; nothing else is waited
    // on or read without end.
    const std::string fifo = Path("fifo.keys");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char *what;
        std::string path;
        const char *why;
    } cases[] = {
        {"missing", Path("absent.keys"), ": No such file or directory;"},
        {"one keyframe", Write("one.keys", "0 1 1 1 1\n"), ": 1 keyframe;"},
        {"no clip left in 320 x 240", Write("full.keys", "0 0 0 0 0\n5 120 120 0 0\n"),
         ":2: margins leave no clip"},
        {"not a number", Write("nan.keys", "0 0 0 0 0\n5 x 0 0 0\n"), ":2: top margin 'x'"},
        {"a directory", dir_.path().string(), ": Is a directory;"},
        {"a FIFO with no writer", fifo, ": not a regular file;"},
        {"a device without end", "/dev/zero", ": not a regular file;"},
        {"over 1 MiB", Write("big.keys", "0 0 0 0 0\n5 1 1 1 1\n#" + std::string(1 << 20, ' ') + "\n"),
         ": larger than 1048576 bytes;"},
    };
    // Should a read wait on the FIFO after all, a writer comes after a
    // deadline to end it, and the test fails.
    std::mutex m;
    std::condition_variable cv;
    bool done = false, rescued = false;
    std::thread deadline([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            rescued = true;
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dravel_frei0r::Instance *s = dravel_frei0r::CreateInstance(320, 240);
        double left = 0.5;
        f0r_set_param_value(s, &left, kParamLeft);
        const char *p = c.path.c_str();
        testing::internal::CaptureStderr();
        f0r_set_param_value(s, &p, kParamKeys);
        f0r_set_param_value(s, &p, kParamKeys);  // the same again: no second message
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("dravel: " + c.path + c.why), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(dravel_frei0r::ClipAtTime(*s, 5.0).left, 160.0);
        dravel_frei0r::DestroyInstance(s);
    }
    {
        const std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    deadline.join();
    EXPECT_FALSE(rescued) << "a keyframe file read waited on a FIFO";
}

TEST(Frei0rMemory, NoMemoryForTheTablesGivesTheFrameUntouched)
{
    // Colour: six allocations (three a pass); alpha six more.
    const std::vector<uint32_t> in = Pattern(96, 64, 5, false);
    f0r_instance_t s = Make(96, 64, {0.1, 0.1, 0.1, 0.1});
    test::CountdownAllocator allocator;
    for (int fail = 0; fail < 12; ++fail) {
        allocator.FailAfter(fail);
        EXPECT_TRUE(Update(s, 0, in) == in) << fail;
    }
    allocator.FailAfter(12);
    EXPECT_TRUE(Update(s, 0, in) != in);
    f0r_destruct(s);
}

TEST(Frei0rMemory, NoMemoryForTheAlphaLeavesAFrameInPlaceUntouched)
{
    // Frames whose rows are split in several bands, with one translucent
    // pixel in the first row or the last: whichever way the bands go, opaque
    // rows are split, and could be joined, before the translucent one. With
    // the alpha's tables refused, the frame still has its source.
    const int32_t width = 1200, height = 96;
    f0r_instance_t s = Make(width, height, {0.1, 0.1, 0.1, 0.1});
    test::CountdownAllocator allocator;
    for (const int32_t row : {0, height - 1}) {
        std::vector<uint32_t> in = Pattern(width, height, 6, true);
        reinterpret_cast<uint8_t *>(in.data())[4 * (static_cast<size_t>(row) * width + 7) + 3] = 40;
        for (int fail = 6; fail < 12; ++fail) {
            std::vector<uint32_t> inPlace = in;
            allocator.FailAfter(fail);
            f0r_update(s, 0, inPlace.data(), inPlace.data());
            EXPECT_TRUE(inPlace == in) << "translucent row " << row << ", allocation " << fail;
        }
        std::vector<uint32_t> inPlace = in;
        allocator.FailAfter(12);
        f0r_update(s, 0, inPlace.data(), inPlace.data());
        EXPECT_TRUE(inPlace != in) << "translucent row " << row;
    }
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
}

TEST(Frei0rEntry, EveryParameterKeepsToTheHeadersRangesAndHasADefault)
{
    // What a host reads before it sets anything: doubles in [0, 1], strings
    // that are there, names and explanations for every index.
    f0r_plugin_info_t info = {};
    f0r_get_plugin_info(&info);
    const struct {
        const char *name;
        int type;
        const char *unit;  // in the explanation
        double number;
        const char *text;
    } want[] = {
        {"top", F0R_PARAM_DOUBLE, "fraction of the frame's height", 0, nullptr},
        {"bottom", F0R_PARAM_DOUBLE, "fraction of the frame's height", 0, nullptr},
        {"left", F0R_PARAM_DOUBLE, "fraction of the frame's width", 0, nullptr},
        {"right", F0R_PARAM_DOUBLE, "fraction of the frame's width", 0, nullptr},
        {"keys", F0R_PARAM_STRING, "pixels", 0, ""},
        {"rate", F0R_PARAM_STRING, "frame rate", 0, "25"},
    };
    ASSERT_EQ(info.num_params, int(std::size(want)));
    f0r_instance_t s = f0r_construct(64, 48);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < info.num_params; ++i) {
        SCOPED_TRACE(want[i].name);
        f0r_param_info_t p = {};
        f0r_get_param_info(&p, i);
        EXPECT_STREQ(p.name, want[i].name);
        ASSERT_EQ(p.type, want[i].type);
        ASSERT_NE(p.explanation, nullptr);
        EXPECT_NE(std::string(p.explanation).find(want[i].unit), std::string::npos) << p.explanation;
        if (p.type == F0R_PARAM_DOUBLE) {
            double v = -1;
            f0r_get_param_value(s, &v, i);
            EXPECT_TRUE(v >= 0 && v <= 1) << v;
            EXPECT_EQ(v, want[i].number);
        } else {
            f0r_param_string v = nullptr;
            f0r_get_param_value(s, &v, i);
            ASSERT_NE(v, nullptr);
            EXPECT_STREQ(v, want[i].text);
        }
    }
    f0r_destruct(s);
}

TEST(Frei0rEntry, MarginsOutsideTheRangeAreHeldToIt)
{
    // A host that does not check: each value read back within [0, 1], and
    // the frame processed as the held margins say (here: uncropped, since
    // left + right reach 1), with no table wider than the frame.
    const struct {
        double given, held;
    } cases[] = {
        {-1e9, 0}, {-INFINITY, 0}, {NAN, 0}, {-0.0, 0}, {0.25, 0.25}, {1, 1}, {1.5, 1}, {INFINITY, 1},
    };
    const std::vector<uint32_t> in = Pattern(64, 48, 6, false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        f0r_instance_t s = Make(64, 48, {c.given, c.given, c.given, 1.0});
        for (int i : {kParamTop, kParamBottom, kParamLeft}) {
            double back = -1;
            f0r_get_param_value(s, &back, i);
            EXPECT_EQ(back, c.held) << i;
            EXPECT_FALSE(std::signbit(back)) << i;
        }
        const ClipMargins clip = dravel_frei0r::ClipAtTime(*static_cast<dravel_frei0r::Instance *>(s), 0);
        EXPECT_EQ(clip.top, c.held * 48);
        EXPECT_EQ(clip.left, c.held * 64);
        if (c.held != 0.25) {
            EXPECT_TRUE(Update(s, 0, in) == in);  // both axes uncropped
        }
        f0r_destruct(s);
    }
}

TEST(Frei0rEntry, RateIsReadFromItsText)
{
    // Good text sets the rate and reads back as given; anything else is
    // reported once and the rate before it stays.
    const struct {
        const char *text;
        double rate;  // 0: refused
    } cases[] = {
        {"25", 25},
        {"30000/1001", 30000.0 / 1001},
        {"0.025", 0.025},
        {" 24 ", 24},
        {"2.5e1", 25},
        {".5", 0.5},
        {"", 0},
        {"abc", 0},
        {"0", 0},
        {"-25", 0},
        {"+25", 0},
        {"25/0", 0},
        {"0/25", 0},
        {"25/", 0},
        {"/25", 0},
        {"inf", 0},
        {"nan", 0},
        {"1e999", 0},
        {"25fps", 0},
        {"2,5", 0},
        {"1/2/3", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        dravel_frei0r::Instance *s = dravel_frei0r::CreateInstance(64, 48);
        ASSERT_NE(s, nullptr);
        const char *before = "50";
        f0r_set_param_value(s, &before, kParamRate);
        const char *text = c.text;
        testing::internal::CaptureStderr();
        f0r_set_param_value(s, &text, kParamRate);
        f0r_set_param_value(s, &text, kParamRate);  // as a host sets it before every frame
        const std::string err = testing::internal::GetCapturedStderr();
        f0r_param_string back = nullptr;
        f0r_get_param_value(s, &back, kParamRate);
        ASSERT_NE(back, nullptr);
        if (c.rate != 0) {
            EXPECT_EQ(s->rate, c.rate);
            EXPECT_STREQ(back, c.text);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(s->rate, 50.0);
            EXPECT_STREQ(back, "50");
            EXPECT_EQ(err.find("dravel: rate '"), 0u) << err;
            EXPECT_NE(err.find("the rate stays 50"), std::string::npos) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        }
        dravel_frei0r::DestroyInstance(s);
    }
}

}  // namespace
