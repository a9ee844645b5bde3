#include "cli/preview.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(DRAVEL_HAVE_PNG)
#include <png.h>
#endif

#include "test/support/temp_dir.h"

namespace {

using formats::Chroma;
using cli::ClipMargins;
using formats::Planes;
using formats::Y4mFormat;

Y4mFormat Format(int32_t width, int32_t height, Chroma chroma, int bitDepth)
{
    Y4mFormat f;
    f.width = width;
    f.height = height;
    f.chroma = chroma;
    f.siting = chroma == Chroma::k444 || chroma == Chroma::kMono ? formats::Siting::kNone
                                                                 : formats::Siting::kCenter;
    f.bitDepth = bitDepth;
    return f;
}

/// Planes of `f` filled with one 8-bit colour, scaled to the format's depth.
Planes Flat(const Y4mFormat &f, int y, int cb, int cr)
{
    int32_t cw = 0, ch = 0;
    switch (f.chroma) {
    case Chroma::k420: cw = (f.width + 1) / 2, ch = (f.height + 1) / 2; break;
    case Chroma::k422: cw = (f.width + 1) / 2, ch = f.height; break;
    case Chroma::k444: cw = f.width, ch = f.height; break;
    case Chroma::kMono: break;
    }
    const int shift = f.bitDepth - 8;
    Planes p;
    p.y.assign(size_t(f.width) * f.height, uint16_t(y << shift));
    p.u.assign(size_t(cw) * ch, uint16_t(cb << shift));
    p.v.assign(size_t(cw) * ch, uint16_t(cr << shift));
    return p;
}

#if defined(DRAVEL_HAVE_PNG)

struct Rgb {
    int r, g, b;
};

struct Picture {
    uint32_t width = 0, height = 0, format = 0;
    std::vector<uint8_t> rgb;

    Rgb At(uint32_t x, uint32_t y) const
    {
        const uint8_t *p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

/// A temporary file in a folder of its own, removed at the end of the test.
class TempPng {
public:
    TempPng() : path_((dir_.path() / "preview.png").string()) {}
    const std::string &path() const { return path_; }

private:
    test::TempDir dir_;
    std::string path_;
};

/// Writes the preview to a file and reads it back; fails the test on error.
Picture Render(const Y4mFormat &sf, const Planes &s, const ClipMargins &clip, const Y4mFormat &rf,
               const Planes &r)
{
    TempPng file;
    FILE *out = std::fopen(file.path().c_str(), "wb");
    EXPECT_TRUE(out);
    if (!out)
        return {};
    std::string error;
    const bool ok = cli::WritePreviewPng(out, sf, s, clip, 0, rf, r, &error);
    std::fclose(out);
    EXPECT_TRUE(ok) << error;

    Picture pic;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.path().c_str())) {
        ADD_FAILURE() << "not a PNG: " << image.message;
        return {};
    }
    pic.width = image.width;
    pic.height = image.height;
    pic.format = image.format;
    image.format = PNG_FORMAT_RGB;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "unreadable PNG: " << image.message;
        return {};
    }
    return pic;
}

void ExpectRgbNear(Rgb got, Rgb want, int tolerance)
{
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST(Preview, LayoutAndBackground)
{
    // An odd-sized 4:2:0 source, taller than the 10-bit 4:4:4 result.
    const Y4mFormat sf = Format(63, 47, Chroma::k420, 8);
    const Y4mFormat rf = Format(40, 30, Chroma::k444, 10);
    const Picture pic = Render(sf, Flat(sf, 126, 128, 128), ClipMargins{}, rf,
                               Flat(rf, 235, 128, 128));
    ASSERT_EQ(pic.width, 63u + 16 + 40);
    ASSERT_GT(pic.height, 47u);  // the frames, then the caption
    EXPECT_EQ(pic.format, uint32_t(PNG_FORMAT_RGB));  // 8-bit, colour, no alpha

    // Inside the source, the limited-range grey 126 is 128.
    ExpectRgbNear(pic.At(30, 20), {128, 128, 128}, 0);
    for (const uint32_t x : {63u, 70u, 78u})
        ExpectRgbNear(pic.At(x, 10), {32, 32, 32}, 0);
    ExpectRgbNear(pic.At(79, 0), {255, 255, 255}, 0);
    ExpectRgbNear(pic.At(118, 29), {255, 255, 255}, 0);
    ExpectRgbNear(pic.At(100, 30), {32, 32, 32}, 0);
    ExpectRgbNear(pic.At(118, 46), {32, 32, 32}, 0);
}

TEST(Preview, ColourMatrixFollowsTheFrameHeightAndDepth)
{
    struct Case {
        const char *what;
        int32_t height;
        Chroma chroma;
        int bitDepth;
        int y, cb, cr;
        Rgb want;
    };
    const Case cases[] = {
        // 75% bars in each matrix come back as 75% primaries (191 of 255).
        {"601 red", 576, Chroma::k444, 8, 65, 100, 212, {191, 0, 0}},
        {"601 green", 719, Chroma::k420, 8, 112, 72, 58, {0, 191, 0}},
        {"601 blue", 480, Chroma::k422, 8, 35, 212, 114, {0, 0, 191}},
        {"709 red", 720, Chroma::k444, 8, 51, 109, 212, {191, 0, 0}},
        {"709 green", 1080, Chroma::k420, 8, 133, 63, 52, {0, 191, 0}},
        {"709 blue", 720, Chroma::k422, 10, 28, 212, 120, {0, 0, 191}},
        {"709 yellow, 16-bit", 720, Chroma::k444, 16, 168, 44, 136, {191, 191, 0}},
        {"white, 12-bit", 100, Chroma::k420, 12, 235, 128, 128, {255, 255, 255}},
        {"below black clamps", 100, Chroma::k444, 8, 1, 128, 128, {0, 0, 0}},
        {"above white clamps", 100, Chroma::k444, 8, 254, 128, 128, {255, 255, 255}},
        {"mono is grey", 100, Chroma::kMono, 10, 126, 0, 0, {128, 128, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Y4mFormat f = Format(6, c.height, c.chroma, c.bitDepth);
        const Picture pic = Render(f, Flat(f, c.y, c.cb, c.cr), ClipMargins{}, f,
                                   Flat(f, c.y, c.cb, c.cr));
        ASSERT_GT(pic.height, uint32_t(c.height));
        // The result side carries no outline or shading.
        ExpectRgbNear(pic.At(6 + 16 + 3, uint32_t(c.height / 2)), c.want, 1);
    }
}

TEST(Preview, ChromaIsInterpolatedAtItsSiting)
{
    // 4:2:0, centre siting: chroma columns 0-1 red, 2-3 blue. Luma columns 3
    // and 4 straddle the change a quarter and three quarters of the way.
    const Y4mFormat f = Format(8, 8, Chroma::k420, 8);
    Planes p = Flat(f, 41, 0, 0);
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
            p.u[size_t(cy) * 4 + cx] = cx < 2 ? 90 : 240;
            p.v[size_t(cy) * 4 + cx] = cx < 2 ? 240 : 110;
        }
    const Picture pic = Render(f, p, ClipMargins{}, f, p);
    const uint32_t x0 = 8 + 16;
    const Rgb red = pic.At(x0 + 0, 4), blue = pic.At(x0 + 7, 4);
    const Rgb a = pic.At(x0 + 3, 4), b = pic.At(x0 + 4, 4);
    EXPECT_GT(red.r, 150);
    EXPECT_GT(blue.b, 150);
    // 3/4 red at x = 3, 1/4 red at x = 4: they mirror each other.
    EXPECT_NEAR(a.r - red.r, (blue.r - red.r) / 4.0, 2);
    EXPECT_NEAR(b.r - red.r, 3 * (blue.r - red.r) / 4.0, 2);
}

TEST(Preview, ClipOutlineAndShading)
{
    // Edges at x = 12.3 and 43.4, y = 10.5 and 40.75.
    const Y4mFormat sf = Format(64, 48, Chroma::k420, 8);
    const Y4mFormat rf = Format(20, 20, Chroma::k420, 8);
    const ClipMargins clip = {10.5, 7.25, 12.3, 20.6};
    const Picture pic = Render(sf, Flat(sf, 126, 128, 128), clip, rf, Flat(rf, 126, 128, 128));
    ASSERT_EQ(pic.width, 100u);

    const Rgb inside = pic.At(28, 25), outside = pic.At(2, 2);
    ExpectRgbNear(inside, {128, 128, 128}, 0);
    ExpectRgbNear(outside, {77, 77, 77}, 1);  // 0.6 of it

    // The outline is yellow (255, 220, 0) blended by the pixel's share of a
    // one-pixel line centred on each edge, over the source shaded by its
    // share outside the clip.
    struct Probe {
        uint32_t x, y;
        Rgb want;
    };
    const Probe probes[] = {
        {12, 25, {227, 199, 23}},  // 0.8 of the left line, 0.7 inside the clip
        {11, 25, {112, 105, 61}},  // 0.2 of it, all outside
        {43, 25, {239, 208, 10}},  // 0.9 of the right line, 0.4 inside
        {28, 10, {255, 220, 0}},   // y = 10.5: the top line fills row 10 exactly
        {28, 9, {77, 77, 77}},
        {28, 11, {128, 128, 128}},
        {28, 40, {220, 194, 29}},  // y = 40.75: 0.75 of the bottom line
        {12, 10, {255, 220, 0}},   // the corner is covered once, not twice
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        ExpectRgbNear(pic.At(p.x, p.y), p.want, 1);
    }
    // Nothing drawn far from the edges, nor on the result.
    ExpectRgbNear(pic.At(28, 30), inside, 0);
    ExpectRgbNear(pic.At(63, 47), outside, 1);
    ExpectRgbNear(pic.At(64 + 16 + 10, 10), inside, 0);
}

TEST(Preview, AbsurdMarginsStillWriteAPicture)
{
    const double huge = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ClipMargins cases[] = {
        {-5, -5, -5, -5},        {-1e12, -1e12, -1e12, -1e12}, {1e12, 1e12, 1e12, 1e12},
        {huge, -huge, huge, -huge}, {-huge, huge, -huge, huge},  {inf, -inf, -inf, inf},
        {nan, nan, nan, nan},    {30, 30, 40, 40},              {9.99, 0, 0, 6.01},
        {0.5, 0.5, 0.5, 0.5},
    };
    const Y4mFormat f = Format(16, 12, Chroma::k422, 8);
    for (const ClipMargins &c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.left << " "
                                        << c.right);
        const Picture pic = Render(f, Flat(f, 126, 128, 128), c, f, Flat(f, 126, 128, 128));
        EXPECT_EQ(pic.width, 48u);
        EXPECT_GT(pic.height, 12u);
    }
}

TEST(Preview, BadFramesAreRefused)
{
    const Y4mFormat good = Format(8, 8, Chroma::k420, 8);
    const Planes planes = Flat(good, 16, 128, 128);
    Planes shortChroma = planes;
    shortChroma.v.pop_back();
    Y4mFormat zero = good;
    zero.width = 0;
    Y4mFormat negative = good;
    negative.height = -8;
    Y4mFormat wide = good;
    wide.width = formats::kMaxDimension + 1;
    Y4mFormat depth = good;
    depth.bitDepth = 17;
    Y4mFormat as444 = good;
    as444.chroma = Chroma::k444;  // the 4:2:0 planes are too small for it

    struct Case {
        const char *what;
        const Y4mFormat &format;
        const Planes &planes;
    };
    const Case cases[] = {
        {"chroma short by one", good, shortChroma}, {"zero width", zero, planes},
        {"negative height", negative, planes},      {"too wide", wide, planes},
        {"17-bit", depth, planes},                  {"planes of another layout", as444, planes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool asSource : {true, false}) {
            TempPng file;
            FILE *out = std::fopen(file.path().c_str(), "wb");
            ASSERT_TRUE(out);
            std::string error;
            const bool ok =
                asSource ? cli::WritePreviewPng(out, c.format, c.planes, {}, 0, good, planes, &error)
                         : cli::WritePreviewPng(out, good, planes, {}, 0, c.format, c.planes, &error);
            std::fclose(out);
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(asSource ? "source" : "result"), std::string::npos) << error;
        }
    }
}

TEST(Preview, WriteFailuresAreReported)
{
    const Y4mFormat f = Format(64, 64, Chroma::k420, 8);
    const Planes p = Flat(f, 126, 128, 128);
    std::string error;

    // A stream open only for reading: libpng's own write fails at once.
    TempPng file;
    FILE *seed = std::fopen(file.path().c_str(), "wb");
    ASSERT_TRUE(seed);
    std::fclose(seed);
    FILE *readOnly = std::fopen(file.path().c_str(), "rb");
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(cli::WritePreviewPng(readOnly, f, p, {}, 0, f, p, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    std::fclose(readOnly);

    // A full device: the buffered bytes fail when they are flushed.
    if (FILE *full = std::fopen("/dev/full", "wb")) {
        error.clear();
        EXPECT_FALSE(cli::WritePreviewPng(full, f, p, {}, 0, f, p, &error));
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
        std::fclose(full);
    }

    error.clear();
    EXPECT_FALSE(cli::WritePreviewPng(nullptr, f, p, {}, 0, f, p, &error));
    EXPECT_FALSE(error.empty());
}

TEST(Preview, Available)
{
    EXPECT_TRUE(cli::PreviewAvailable());
}

#else  // no PNG in this build

TEST(Preview, UnavailableWithoutPng)
{
    const Y4mFormat f = Format(8, 8, Chroma::k420, 8);
    const Planes p = Flat(f, 16, 128, 128);
    std::string error;
    EXPECT_FALSE(cli::PreviewAvailable());
    EXPECT_FALSE(cli::WritePreviewPng(stdout, f, p, {}, 0, f, p, &error));
    EXPECT_EQ(error, "PNG output is not part of this build");
}

#endif

}  // namespace
