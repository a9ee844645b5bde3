// The built frei0r filter in the real hosts: ffmpeg's frei0r filter and
// GStreamer's frei0r element against the dravel tool on the same clip and
// margins, and melt rendering animated margins headless, the clip moving by
// the sub-pixel amounts they give.
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test/support/temp_dir.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

class Hosts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    std::string Path(const std::string &name) const { return (dir_.path() / name).string(); }

    // Runs `command` in the test's folder with the filter's folder on
    // FREI0R_PATH; its standard error is kept for the failure message.
    void Shell(const std::string &command)
    {
        const std::string full = "cd '" + dir_.path().string() + "' && FREI0R_PATH='" DRAVEL_FREI0R_DIR
                                 "' " + command + " >log.txt 2>&1";
        const int status = std::system(full.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << Read("log.txt");
    }
    std::string Read(const std::string &name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    test::TempDir dir_;
};

// Raw RGBA frames of kWidth x kHeight.
std::vector<std::string> Frames(const std::string &raw)
{
    std::vector<std::string> frames;
    for (size_t at = 0; at + kFrameBytes <= raw.size(); at += kFrameBytes)
        frames.push_back(raw.substr(at, kFrameBytes));
    return frames;
}

// The frames as 8-bit 4:4:4 Y4M whose three planes carry R, G and B: the
// tool maps each plane's samples as the filter maps each channel.
std::string ChannelsAsY4m(const std::vector<std::string> &frames)
{
    std::string out = "YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) +
                      " F25:1 Ip A1:1 C444\n";
    for (const std::string &f : frames) {
        out += "FRAME\n";
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < f.size() / 4; ++i)
                out += f[4 * i + c];
    }
    return out;
}

// The tool's 4:4:4 output back to one string of planes per frame.
std::vector<std::string> Y4mPlanes(const std::string &y4m)
{
    std::vector<std::string> frames;
    size_t at = y4m.find('\n');
    const size_t planes = size_t(kWidth) * kHeight * 3;
    while (at != std::string::npos && at + 1 < y4m.size()) {
        const size_t data = y4m.find('\n', at + 1);
        if (data == std::string::npos || data + 1 + planes > y4m.size())
            break;
        frames.push_back(y4m.substr(data + 1, planes));
        at = data + planes;
    }
    return frames;
}

// Largest difference of any channel of any pixel, and how many differ.
struct Difference {
    int largest = 0;
    size_t count = 0;
};

Difference Compare(const std::string &rgba, const std::string &planes)
{
    Difference d;
    const size_t pixels = rgba.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int a = static_cast<unsigned char>(rgba[4 * i + c]);
            const int b = static_cast<unsigned char>(planes[c * pixels + i]);
            const int diff = std::abs(a - b);
            d.largest = diff > d.largest ? diff : d.largest;
            d.count += diff != 0;
        }
    }
    return d;
}

// A pixel margin as the filter takes it: a fraction of the frame's extent.
std::string Fraction(double pixels, int32_t extent)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", pixels / extent);
    return text;
}

// A host's frei0r filter and the dravel tool on the same clip.
class SameAsTheTool : public Hosts {
protected:
    void SetUp() override
    {
        Hosts::SetUp();
        Shell("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 12 "
              "-pix_fmt rgba -f rawvideo src.rgba");
        source_ = Frames(Read("src.rgba"));
        ASSERT_EQ(source_.size(), 12u);
        Write("src.y4m", ChannelsAsY4m(source_));
    }
    // `host` filters src.rgba into filtered.rgba.
    void ExpectSameAsTheTool(const std::string &keys, const std::string &host)
    {
        Write("clip.keys", keys);
        Shell("'" DRAVEL_TOOL_PATH "' process -q --keys clip.keys src.y4m tool.y4m");
        Shell(host);
        const std::vector<std::string> filtered = Frames(Read("filtered.rgba"));
        const std::vector<std::string> tool = Y4mPlanes(Read("tool.y4m"));
        ASSERT_EQ(filtered.size(), source_.size());
        ASSERT_EQ(tool.size(), source_.size());
        size_t scaled = 0, differing = 0;
        for (size_t f = 0; f < filtered.size(); ++f) {
            const Difference d = Compare(filtered[f], tool[f]);
            EXPECT_LE(d.largest, 1) << "frame " << f << ": " << d.count << " channels differ";
            scaled += filtered[f] != source_[f];
            differing += d.count;
        }
        // Frames outside the keyframes' span come back whole; most are cropped.
        EXPECT_GE(scaled, filtered.size() - 1);
        std::printf("%zu of %zu frames scaled; %zu channels one code value off the tool's\n", scaled,
                    filtered.size(), differing);
    }
    std::vector<std::string> source_;
};

// The tool keys the whole clip with the same margins; the filters get them
// as fractions of the frame.
const char kFixedKeys[] = "0 12.25 7.5 20.75 13.1\n11 12.25 7.5 20.75 13.1\n";
const std::string kFixed[4] = {Fraction(12.25, kHeight), Fraction(7.5, kHeight),
                               Fraction(20.75, kWidth), Fraction(13.1, kWidth)};
const char kAnimatedKeys[] = "0 0 0 0 0\n4 10.5 20.25 30.75 8\n11 40 2.5 0.5 60.01\n";

std::string FfmpegFilter(const std::string &params)
{
    return "ffmpeg -v error -f rawvideo -pix_fmt rgba -s 320x240 -r 25 -i src.rgba "
           "-vf 'frei0r=filter_name=dravel:filter_params=" + params + "' "
           "-f rawvideo -pix_fmt rgba filtered.rgba";
}

TEST_F(SameAsTheTool, FfmpegWithFixedMargins)
{
    ExpectSameAsTheTool(kFixedKeys, FfmpegFilter(kFixed[0] + "|" + kFixed[1] + "|" + kFixed[2] + "|" +
                                                 kFixed[3]));
}

TEST_F(SameAsTheTool, FfmpegWithAKeyframeFile)
{
    // ffmpeg's time is in milliseconds: rate 25 / 1000 numbers the frames.
    ExpectSameAsTheTool(kAnimatedKeys, FfmpegFilter("0|0|0|0|" + Path("clip.keys") + "|0.025"));
}

// GStreamer's element, its registry in the test's own folder; `framerate`
// times the clip.
std::string GstFilter(const std::string &framerate, const std::string &properties)
{
    return "GST_REGISTRY=\"$PWD/registry.bin\" gst-launch-1.0 -q filesrc location=src.rgba ! "
           "rawvideoparse width=320 height=240 format=rgba framerate=" + framerate +
           " ! frei0r-filter-dravel " + properties + " ! filesink location=filtered.rgba";
}

TEST_F(SameAsTheTool, GstreamerWithFixedMargins)
{
    ExpectSameAsTheTool(kFixedKeys, GstFilter("25/1", "top=" + kFixed[0] + " bottom=" + kFixed[1] +
                                                          " left=" + kFixed[2] + " right=" + kFixed[3]));
}

TEST_F(SameAsTheTool, GstreamerWithAKeyframeFile)
{
    // GStreamer's time is in seconds; at 29.97 frames a second the rate as
    // a ratio numbers them.
    ExpectSameAsTheTool(kAnimatedKeys, GstFilter("30000/1001", "keys=clip.keys rate=30000/1001"));
}

// melt renders a gray blob with margins it animates itself: a pan and tilt
// with a fixed clip size, so the blob moves by a fixed sub-pixel step.
constexpr int kMeltFrames = 10;
constexpr double kBlobX = 150.37, kBlobY = 110.61, kSigma = 5.0;
constexpr int kBackground = 50;

std::string Blob()
{
    std::string blob(kFrameBytes, '\0');
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const double dx = x + 0.5 - kBlobX, dy = y + 0.5 - kBlobY;
            const double v = kBackground + 150 * std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma));
            const size_t at = 4 * (size_t(y) * kWidth + x);
            blob[at] = blob[at + 1] = blob[at + 2] = static_cast<char>(std::lround(v));
            blob[at + 3] = static_cast<char>(255);
        }
    }
    return blob;
}

// The centroid of a window around (cx, cy) of a frame `width` wide,
// background taken off.
void Centroid(const std::string &frame, double cx, double cy, double *x, double *y,
              int32_t width = kWidth, int32_t radius = 25)
{
    double sum = 0, sx = 0, sy = 0;
    for (int32_t r = int32_t(cy) - radius; r <= int32_t(cy) + radius; ++r) {
        for (int32_t c = int32_t(cx) - radius; c <= int32_t(cx) + radius; ++c) {
            const double v =
                static_cast<unsigned char>(frame[4 * (size_t(r) * width + c) + 1]) - double(kBackground);
            sum += v;
            sx += (c + 0.5) * v;
            sy += (r + 0.5) * v;
        }
    }
    *x = sx / sum;
    *y = sy / sum;
}

// Left 0 to 8 pixels and right 8 to 0, top 0 to 4.8 and bottom 4.8 to 0
// over the frames: output sample i sits at left + (i + 0.5) / scale in the
// source, so the blob moves by 8/9 x 320/312 and 4.8/9 x 240/235.2 a frame.
void ExpectBlobMoves(const std::string &source, const std::vector<std::string> &frames)
{
    ASSERT_EQ(frames.size(), size_t(kMeltFrames));
    double sourceX, sourceY;
    Centroid(source, kBlobX, kBlobY, &sourceX, &sourceY);
    for (int f = 0; f < kMeltFrames; ++f) {
        const double left = 8.0 * f / 9, top = 4.8 * f / 9;
        const double wantX = (sourceX - left) * kWidth / (kWidth - 8.0);
        const double wantY = (sourceY - top) * kHeight / (kHeight - 4.8);
        double x, y;
        Centroid(frames[f], wantX, wantY, &x, &y);
        EXPECT_NEAR(x, wantX, 0.03) << "frame " << f;
        EXPECT_NEAR(y, wantY, 0.03) << "frame " << f;
    }
}

// The blob clip and a profile of its size for melt.
class Melt : public Hosts {
protected:
    void SetUp() override
    {
        Hosts::SetUp();
        blob_ = Blob();
        std::string clip;
        for (int f = 0; f < kMeltFrames + 5; ++f)
            clip += blob_;
        Write("blob.rgba", clip);
        Shell("ffmpeg -v error -f rawvideo -pix_fmt rgba -s 320x240 -r 25 -i blob.rgba "
              "-c:v rawvideo -pix_fmt rgba blob.nut");
        Write("profile", "description=dravel test\nframe_rate_num=25\nframe_rate_den=1\nwidth=320\n"
                         "height=240\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\n"
                         "display_aspect_num=4\ndisplay_aspect_den=3\ncolorspace=709\n");
    }
    std::string blob_;
};

TEST_F(Melt, MovesTheClipBySubPixelSteps)
{
    const std::string &blob = blob_;
    // Animated by melt itself, and by a keyframe file at melt's time in
    // seconds and the default rate.
    Write("pan.keys", "0 0 4.8 0 8\n9 4.8 0 8 0\n");
    const std::string filters[] = {
        "top='0=0;9=0.02' bottom='0=0.02;9=0' left='0=0;9=0.025' right='0=0.025;9=0'",
        "keys=pan.keys",
    };
    for (const std::string &filter : filters) {
        SCOPED_TRACE(filter);
        Shell("melt -quiet -profile profile blob.nut out=" + std::to_string(kMeltFrames - 1) +
              " -filter frei0r.dravel " + filter +
              " -consumer avformat:out.nut vcodec=rawvideo pix_fmt=rgba an=1");
        Shell("ffmpeg -v error -y -i out.nut -f rawvideo -pix_fmt rgba out.rgba");
        const std::string raw = Read("out.rgba");
        ASSERT_EQ(raw.size() % kFrameBytes, 0u);
        ExpectBlobMoves(blob, Frames(raw));
    }
}

TEST_F(Melt, SliceThreadsOnOneInstanceRenderWithoutACrash)
{
    // threads=2 hands each of two threads a band of the frame, on one
    // instance at once: the calls take turns, every frame comes out.
    Shell("melt -quiet -profile profile blob.nut out=" + std::to_string(kMeltFrames - 1) +
          " -filter frei0r.dravel threads=2 top=0.1 bottom=0.1 left=0.1 right=0.1"
          " -consumer avformat:sliced.nut vcodec=rawvideo pix_fmt=rgba an=1 real_time=-2");
    Shell("ffmpeg -v error -y -i sliced.nut -f rawvideo -pix_fmt rgba sliced.rgba");
    EXPECT_EQ(Read("sliced.rgba").size(), kFrameBytes * kMeltFrames);
}

TEST_F(Melt, APreviewAtHalfTheSizeCropsTheSamePart)
{
    // An editor's preview: the consumer at 160 x 120 on the 320 x 240
    // profile, so the filter gets frames of half the size. The margins are
    // fractions, so the blob lands where the full frame has it, halved.
    Shell("melt -quiet -profile profile blob.nut out=0 -filter frei0r.dravel top=0.02 left=0.025 "
          "-consumer avformat:half.nut width=160 height=120 vcodec=rawvideo pix_fmt=rgba an=1");
    Shell("ffmpeg -v error -y -i half.nut -f rawvideo -pix_fmt rgba half.rgba");
    const std::string half = Read("half.rgba");
    ASSERT_EQ(half.size(), kFrameBytes / 4);
    double sourceX, sourceY;
    Centroid(blob_, kBlobX, kBlobY, &sourceX, &sourceY);
    const double wantX = (sourceX - 8) * kWidth / (kWidth - 8.0) / 2;
    const double wantY = (sourceY - 4.8) * kHeight / (kHeight - 4.8) / 2;
    double x, y;
    Centroid(half, wantX, wantY, &x, &y, kWidth / 2, 12);
    EXPECT_NEAR(x, wantX, 0.1);
    EXPECT_NEAR(y, wantY, 0.1);
}

}  // namespace
