#include "cli/demo_clip.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using formats::Planes;

/// FNV-1a over every sample, y then u then v, low byte first: the same value
/// on any host whatever its byte order.
uint64_t HashPlanes(const Planes &p)
{
    uint64_t h = 14695981039346656037ull;
    for (const std::vector<uint16_t> *plane : {&p.y, &p.u, &p.v})
        for (const uint16_t s : *plane)
            for (const int shift : {0, 8}) {
                h ^= uint8_t(s >> shift);
                h *= 1099511628211ull;
            }
    return h;
}

Planes Frame(int index)
{
    Planes p;
    cli::DemoFrame(index, &p);
    return p;
}

uint16_t LumaAt(const Planes &p, int x, int y)
{
    return p.y[size_t(y) * 1920 + x];
}

TEST(DemoClip, Format)
{
    const formats::Y4mFormat f = cli::DemoFormat();
    EXPECT_EQ(f.width, 1920);
    EXPECT_EQ(f.height, 1080);
    EXPECT_EQ(f.chroma, formats::Chroma::k420);
    EXPECT_EQ(f.siting, formats::Siting::kCenter);
    EXPECT_EQ(f.bitDepth, 8);
    EXPECT_EQ(f.colourTag, "420jpeg");
    EXPECT_EQ(f.rate, "F25:1");
    EXPECT_EQ(f.interlace, "Ip");
    EXPECT_EQ(f.aspect, "A1:1");
    EXPECT_TRUE(f.extra.empty());
}

TEST(DemoClip, PlanesAreSizedAndInLimitedRange)
{
    // Planes of the wrong size and content beforehand must not show through.
    Planes p;
    p.y.assign(7, 999);
    p.u.assign(5000000, 999);
    cli::DemoFrame(3, &p);
    ASSERT_EQ(p.y.size(), size_t(1920) * 1080);
    ASSERT_EQ(p.u.size(), size_t(960) * 540);
    ASSERT_EQ(p.v.size(), size_t(960) * 540);
    for (const uint16_t s : p.y)
        ASSERT_TRUE(s >= 16 && s <= 235) << s;
    for (const std::vector<uint16_t> *plane : {&p.u, &p.v})
        for (const uint16_t s : *plane)
            ASSERT_TRUE(s >= 16 && s <= 240) << s;
    EXPECT_EQ(HashPlanes(p), HashPlanes(Frame(3)));
}

TEST(DemoClip, FramesAreDeterministicAndEveryBuildAgrees)
{
    // Measured on the native build and matched by the 32-bit Windows one;
    // frame 17 has its lines and waves moved off their starting phase.
    EXPECT_EQ(HashPlanes(Frame(0)), 0x327ea73493c09b09ull);
    EXPECT_EQ(HashPlanes(Frame(17)), 0xf52ceb23eb07e839ull);
    EXPECT_EQ(HashPlanes(Frame(17)), HashPlanes(Frame(17)));
}

TEST(DemoClip, EachFrameDiffersFromTheNext)
{
    for (const int index : {-3, -1, 0, 1, 24, 1000000, 2147483646}) {
        SCOPED_TRACE(index);
        EXPECT_NE(HashPlanes(Frame(index)), HashPlanes(Frame(index + 1)));
    }
}

TEST(DemoClip, ColourBarsAreBt709SeventyFivePercent)
{
    const Planes p = Frame(0);
    // White, yellow, cyan, green, magenta, red, blue, black: R, G, B at 0 or 0.75.
    const int rgb[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                           {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    const double kr = 0.2126, kb = 0.0722;
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        const double r = 0.75 * rgb[b][0], g = 0.75 * rgb[b][1], bl = 0.75 * rgb[b][2];
        const double luma = kr * r + (1 - kr - kb) * g + kb * bl;
        const int cx = 480 + 60 * b + 30, cy = 90;
        EXPECT_EQ(LumaAt(p, 2 * cx, 2 * cy), std::lround(16 + 219 * luma));
        EXPECT_EQ(p.u[size_t(cy) * 960 + cx], std::lround(128 + 224 * (bl - luma) / (2 * (1 - kb))));
        EXPECT_EQ(p.v[size_t(cy) * 960 + cx], std::lround(128 + 224 * (r - luma) / (2 * (1 - kr))));
    }
}

TEST(DemoClip, ZonePlateFollowsTheCosineOfRadiusSquared)
{
    // The plate's geometry: centred at (480, 360), phase r^2 / 1440 cycles,
    // 1/32 cycle more each frame, inside radius 360. The integer cosine must
    // stay within a level of the real one at every pixel.
    const double kPi = 3.14159265358979323846;
    for (const int index : {0, 5}) {
        const Planes p = Frame(index);
        int worst = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 960; ++x) {
                const double dx = x + 0.5 - 480, dy = y + 0.5 - 360;
                const double r2 = dx * dx + dy * dy;
                if (r2 >= 360.0 * 360.0)
                    continue;
                const double cycles = r2 / 1440 + index / 32.0;
                const double want = 128 + 100 * std::cos(2 * kPi * cycles);
                const int diff = int(std::fabs(LumaAt(p, x, y) - want) + 0.5);
                worst = diff > worst ? diff : worst;
            }
        EXPECT_LE(worst, 1) << "frame " << index;
    }
}

TEST(DemoClip, LinesMoveBySubPixelStepsWithTheirAreaKept)
{
    // A row through the vertical lines, away from the horizontal ones in
    // these frames. Area coverage keeps each line's mass and moves it
    // steadily; whole-pixel rendering would jump by 0 or 1. For a line at
    // least a pixel wide the centroid of its samples is its true centre; for
    // a thinner one it can be off by up to (1 - width) / 2.
    constexpr int kRow = 380, kX0 = 1240, kX1 = 1920;
    struct Run {
        double mass, centroid;
    };
    auto runs = [&](const Planes &p) {
        std::vector<Run> out;
        for (int x = kX0; x < kX1; ++x) {
            if (LumaAt(p, x, kRow) == 16)
                continue;
            double mass = 0, moment = 0;
            for (; x < kX1 && LumaAt(p, x, kRow) != 16; ++x) {
                const double m = (LumaAt(p, x, kRow) - 16) / 219.0;
                mass += m;
                moment += m * (x + 0.5);
            }
            out.push_back({mass, moment / mass});
        }
        return out;
    };
    const std::vector<Run> first = runs(Frame(0));
    ASSERT_EQ(first.size(), 3u);
    ASSERT_GT(first[0].mass, 0.99);
    double step = 0;
    for (int index = 1; index <= 6; ++index) {
        SCOPED_TRACE(index);
        const std::vector<Run> now = runs(Frame(index));
        ASSERT_EQ(now.size(), 3u);
        if (index == 1)
            step = now[0].centroid - first[0].centroid;
        EXPECT_GT(step, 0.05);
        EXPECT_LT(step, 0.95);
        for (size_t i = 0; i < 3; ++i) {
            // Each sample rounds to a level: at most three of them per line.
            EXPECT_NEAR(now[i].mass, first[i].mass, 1.5 / 219);
            const double moved = now[i].centroid - first[i].centroid;
            const double slack = first[i].mass >= 0.99 ? 0.02 : 1 - first[i].mass;
            EXPECT_NEAR(moved, index * step, slack) << "line " << i;
        }
    }
}

}  // namespace
