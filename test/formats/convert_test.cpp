/*
 * Checks the conversion between planar Y, Cb and Cr samples and interleaved pixels, from single
 * values up to whole frames. The scalar mapping gives the units for all the rest: a component is
 * centred on 0 and one 8-bit step is 64 of them. Chroma resampling is held against linear ramps
 * whose value at any position can be computed by hand, then against round trips from planes to a
 * Picture and back. The last tests feed the same samples through a row-reading callback and expect
 * the pixels of the whole-plane path. Tests share only constant tables, so each can run alone.
 */
#include "formats/convert.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test/formats/layouts.h"

namespace {

using formats::Chroma;
using formats::ComponentToSample;
using formats::SampleToComponent;
using formats::Siting;
using formats::Y4mFormat;

using test::Format;
using test::kLayouts;
using test::Layout;

// Pixels with `pad` guard pixels after each row, all starting as a marker
// the conversion must not leave where it writes nor put where it must not.
struct Picture {
    // The first component, 0x7A5A or 31322, lies far above 8192, the largest value
    // SampleToComponent gives in these tests, so a converted pixel cannot pass for an untouched
    // one.
    static constexpr host::Pixel kMarker = {{0x7A5A, -0x1234, 0x0055}};
    // Members are initialised in declaration order and the size of pixels is computed from stride,
    // so stride has to stay declared ahead of pixels.
    int32_t width, height, stride;
    std::vector<host::Pixel> pixels;

    // The last row gets its guards too: 5x3 with the default pad has stride 8 and 24 pixels, 9 of
    // them guards.
    Picture(int32_t w, int32_t h, int32_t pad = 3)
        : width(w), height(h), stride(w + pad), pixels(static_cast<size_t>(stride) * h, kMarker)
    {
    }
    // No bounds check: x from width to stride - 1 reaches the guards of row y. The index is
    // widened before the multiplication so that it is not computed in 32 bits.
    host::Pixel &at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * stride + x]; }
    // Sees only writes into the padding to the right of each row. A write beyond the whole buffer
    // would not show here.
    bool GuardsIntact() const
    {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = width; x < stride; ++x) {
                if (!(pixels[static_cast<size_t>(y) * stride + x] == kMarker))
                    return false;
            }
        }
        return true;
    }
};

// Largest code of a depth: 255 for 8 bits, 65535 for 16. It is also a mask of all the depth's
// bits.
int MaxSample(int bitDepth)
{
    return (1 << bitDepth) - 1;
}

TEST(SampleComponent, MappingAndRoundTrip)
{
    // Up to 12 bits a component has room for every sample, so the way back must be exact. The
    // scale is 64, 16 or 4 units a step: at 8 bits, 0 gives -8192, 128 gives 0 and 255 gives 8128.
    for (int b : {8, 10, 12}) {
        SCOPED_TRACE(b);
        for (int s = 0; s <= MaxSample(b); ++s) {
            const int16_t c = SampleToComponent(static_cast<uint16_t>(s), b);
            ASSERT_EQ(c, s * (1 << (14 - b)) - 8192) << "sample " << s;
            ASSERT_EQ(ComponentToSample(c, b), s) << "sample " << s;
        }
    }
    // At 16 bits four codes share one component, so the value is rounded and the way back may be
    // off by up to 2. Sample 2 becomes (2 + 2) >> 2 = 1, that is -8191, which reads back as 4.
    for (int s = 0; s <= 65535; ++s) {
        const int16_t c = SampleToComponent(static_cast<uint16_t>(s), 16);
        ASSERT_EQ(c, ((s + 2) >> 2) - 8192) << "sample " << s;
        ASSERT_LE(std::abs(ComponentToSample(c, 16) - s), 2) << "sample " << s;
    }
}

TEST(SampleComponent, RoundingAndClamps)
{
    struct Case {
        // Plain int lets the table spell values as sums without narrowing errors. Each component
        // still has to fit int16_t, because it is cast at the call.
        int bitDepth;
        int component;
        int sample;
    };
    // With 64 units a step at 8 bits, -8192 + 96 is one and a half steps and gives 2. The half
    // step is 8 units at 10 bits and 2 at 12. At 16 bits a unit is four samples, so there is
    // nothing to round and only the ends clamp.
    const Case cases[] = {
        // Half a step rounds up, less rounds down; negatives floor the same way.
        {8, -8192 + 32, 1},   {8, -8192 + 31, 0},    {8, -8192 + 64 + 32, 2}, {8, -8192 - 33, 0},
        {10, -8192 + 8, 1},   {10, -8192 + 7, 0},    {12, -8192 + 2, 1},      {12, -8192 + 1, 0},
        {16, -8191, 4},       {16, 0, 32768},        {16, 8191, 65532},
        // The resampler's overshoot clamps to the stream's range.
        {8, 8191, 255},       {8, 32767, 255},       {8, -32768, 0},          {10, 32767, 1023},
        {10, -32768, 0},      {12, 32767, 4095},     {16, 8192, 65535},       {16, 32767, 65535},
        {16, -32768, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ComponentToSample(static_cast<int16_t>(c.component), c.bitDepth), c.sample)
            << c.bitDepth << "-bit component " << c.component;
    }
    // Words above a 10- or 12-bit range read as the largest sample.
    EXPECT_EQ(SampleToComponent(0xFFFF, 10), SampleToComponent(1023, 10));
    // 1024 is the first word outside 10 bits and must act as 1023: 1023 * 16 - 8192 = 8176. A
    // conversion that masked the high bits instead would turn it into 0. The 12- and 8-bit lines
    // follow the same way, from 4095 * 4 and 255 * 64.
    EXPECT_EQ(SampleToComponent(1024, 10), 8176);
    EXPECT_EQ(SampleToComponent(0xFFFF, 12), 8188);
    EXPECT_EQ(SampleToComponent(0xFFFF, 8), 8128);
    // All 16 bits are in range here, so nothing is clamped; rounding carries the top sample to
    // 16384 - 8192 = 8192, one above the largest component the other depths reach.
    EXPECT_EQ(SampleToComponent(0xFFFF, 16), 8192);
}

// Where a chroma sample or pixel of index n lies along one axis, in quarter
// luma samples, edges clamped; linear interpolation and edge repetition make
// a linear ramp take exactly its value there.
enum class Place { kBetween, kOnEven, kOnOdd, kFull };

// Gives the position on the chroma grid, in quarters of the distance between chroma samples, from
// which pixel x is interpolated. For kBetween pixel 1 gives 1, a quarter of the way from sample 0
// to sample 1, and pixel 2 gives 3.
int32_t PixelQuarters(Place p, int32_t x, int32_t chromaCount)
{
    // The chroma index a luma pixel falls on, in quarters.
    int32_t q = 0;
    switch (p) {
    case Place::kBetween: q = 2 * x - 1; break;  // (x - 0.5) / 2
    case Place::kOnEven: q = 2 * x; break;
    case Place::kOnOdd: q = 2 * x - 2; break;
    case Place::kFull: q = 4 * x; break;
    }
    // Outside the first and last chroma sample the edge one is repeated, so the position stops
    // there. With 8 chroma samples the limit is 28: kBetween pixel 15 would be 29 and becomes 28,
    // and pixel 0 goes from -1 to 0.
    return q < 0 ? 0 : (q > 4 * (chromaCount - 1) ? 4 * (chromaCount - 1) : q);
}

// The opposite direction to PixelQuarters, with the unit now a quarter of a luma pixel. For
// kBetween sample 1 lies at luma 2.5, hence 10. There is no clamping, so callers use it for inner
// samples only.
int32_t SampleQuarters(Place p, int32_t i)
{
    // The luma position of chroma sample i, in quarters.
    switch (p) {
    case Place::kBetween: return 8 * i + 2;
    case Place::kOnEven: return 8 * i;
    case Place::kOnOdd: return 8 * i + 4;
    case Place::kFull: break;
    }
    // kFull leaves the switch to end here, which also gives the function a return value on every
    // path.
    return 4 * i;
}

// Ties a layout to the positions the tests expect of it. Horizontally both chroma planes share one
// place, while vertically each has its own, since PAL DV siting puts Cb and Cr on different rows.
struct Siting2D {
    Layout layout;
    Place across, downCb, downCr;
};

// 420paldv is the only entry whose downCb and downCr differ, so it alone catches a conversion that
// treats both planes alike. The 10- and 16-bit entries repeat the first siting to cover the other
// depths.
const Siting2D kSubsampled[] = {
    {{"420jpeg", Chroma::k420, Siting::kCenter, 8}, Place::kBetween, Place::kBetween, Place::kBetween},
    {{"420mpeg2", Chroma::k420, Siting::kMpeg2, 8}, Place::kOnEven, Place::kBetween, Place::kBetween},
    {{"420paldv", Chroma::k420, Siting::kPalDv, 8}, Place::kOnEven, Place::kOnOdd, Place::kOnEven},
    {{"422", Chroma::k422, Siting::kCosited, 8}, Place::kOnEven, Place::kFull, Place::kFull},
    {{"420p10", Chroma::k420, Siting::kCenter, 10}, Place::kBetween, Place::kBetween, Place::kBetween},
    {{"420p16", Chroma::k420, Siting::kCenter, 16}, Place::kBetween, Place::kBetween, Place::kBetween},
};

TEST(ChromaUpsampling, EveryPixelTakesTheRampAtItsPosition)
{
    for (const Siting2D &s : kSubsampled) {
        // An odd and an even size end differently at the right and bottom edge: for kBetween the
        // last pixel of an even row lies beyond the last chroma sample and is clamped, that of an
        // odd row is not.
        for (const auto &[w, h] : {std::pair{17, 11}, std::pair{16, 10}}) {
            SCOPED_TRACE(std::string(s.layout.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const Y4mFormat f = Format(s.layout, w, h);
            const int32_t cw = f.ChromaWidth(), ch = f.ChromaHeight();
            // Shifting the 8-bit value keeps its component the same at each depth, so one set of
            // expected numbers serves all layouts. At 16 bits the samples are multiples of 256, so
            // the two dropped bits are zero and nothing is rounded.
            const int up = f.bitDepth - 8;  // 8-bit ramps, scaled: 64 component units a step
            formats::Planes planes;
            planes.y.assign(static_cast<size_t>(w) * h, static_cast<uint16_t>(77 << up));
            planes.u.resize(static_cast<size_t>(cw) * ch);
            planes.v.resize(planes.u.size());
            // The slopes differ between the axes and between the planes, and Cr falls where Cb
            // rises, so swapped axes or swapped planes cannot give the expected values. The ramps
            // stay inside 8 bits at both sizes, so no clamp bends them.
            for (int32_t j = 0; j < ch; ++j) {
                for (int32_t i = 0; i < cw; ++i) {
                    planes.u[static_cast<size_t>(j) * cw + i] = static_cast<uint16_t>((16 + 8 * i + 4 * j) << up);
                    planes.v[static_cast<size_t>(j) * cw + i] = static_cast<uint16_t>((240 - 4 * i - 8 * j) << up);
                }
            }
            Picture p(w, h);
            formats::PlanesToPixels(f, planes, p.pixels.data(), p.stride);
            EXPECT_TRUE(p.GuardsIntact());
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const int32_t qx = PixelQuarters(s.across, x, cw);
                    // Cb climbs 8 steps a chroma column, which is 512 units or 128 a quarter, and
                    // 4 steps a row, which is 64 a quarter. In 420jpeg pixel (1, 0) has quarters 1
                    // and 0 and expects 1024 + 128 - 8192 = -7040.
                    const int32_t cb = 16 * 64 + 128 * qx + 64 * PixelQuarters(s.downCb, y, ch) - 8192;
                    // The Cr slopes are the other way round: 4 steps down a column make 64 a
                    // quarter, 8 steps down a row make 128.
                    const int32_t cr = 240 * 64 - 64 * qx - 128 * PixelQuarters(s.downCr, y, ch) - 8192;
                    ASSERT_EQ(p.at(x, y).c[0], 77 * 64 - 8192) << "at " << x << "," << y;
                    ASSERT_EQ(p.at(x, y).c[1], cb) << "Cb at " << x << "," << y;
                    ASSERT_EQ(p.at(x, y).c[2], cr) << "Cr at " << x << "," << y;
                }
            }
        }
    }
}

TEST(ChromaDownsampling, InnerSamplesTakeTheRampAtTheirPosition)
{
    for (const Siting2D &s : kSubsampled) {
        for (const auto &[w, h] : {std::pair{17, 11}, std::pair{16, 10}}) {
            SCOPED_TRACE(std::string(s.layout.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const Y4mFormat f = Format(s.layout, w, h);
            // 256 component units a pixel: a quarter pixel off is a whole 8-bit step.
            Picture p(w, h);
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    // Luma plays no part in this test; 0 is just a valid mid-range value.
                    p.at(x, y).c[0] = 0;
                    // The largest x + y is 26, at 17x11, so Cb reaches 8 + 4 * 26 = 112 in 8-bit
                    // steps and Cr falls to 143. Both ramps stay clear of the clamps.
                    p.at(x, y).c[1] = static_cast<int16_t>(-8192 + 8 * 64 + 256 * (x + y));
                    p.at(x, y).c[2] = static_cast<int16_t>(-8192 + 247 * 64 - 256 * (x + y));
                }
            }
            formats::Planes planes;
            formats::PixelsToPlanes(p.pixels.data(), p.stride, f, &planes);
            const int32_t cw = f.ChromaWidth(), ch = f.ChromaHeight();
            // A failed ASSERT leaves the test, so the indexing below never runs on planes of the
            // wrong size.
            ASSERT_EQ(planes.u.size(), static_cast<size_t>(cw) * ch);
            ASSERT_EQ(planes.v.size(), planes.u.size());
            // The edge samples see a repeated pixel instead of the ramp's next.
            for (int32_t j = 1; j + 1 < ch; ++j) {
                for (int32_t i = 1; i + 1 < cw; ++i) {
                    const int32_t qx = SampleQuarters(s.across, i);
                    // In 420jpeg sample (1, 1) sits at quarters 10 and 10, so cb is -8192 + 512 +
                    // 64 * 20 = -6400, which is sample 28. In 420paldv the same sample has 8 + 12
                    // for Cb but 8 + 8 for Cr.
                    const int32_t cb = -8192 + 8 * 64 + 64 * (qx + SampleQuarters(s.downCb, j));
                    const int32_t cr = -8192 + 247 * 64 - 64 * (qx + SampleQuarters(s.downCr, j));
                    const size_t at = static_cast<size_t>(j) * cw + i;
                    ASSERT_EQ(planes.u[at], ComponentToSample(static_cast<int16_t>(cb), f.bitDepth))
                        << "Cb " << i << "," << j;
                    ASSERT_EQ(planes.v[at], ComponentToSample(static_cast<int16_t>(cr), f.bitDepth))
                        << "Cr " << i << "," << j;
                }
            }
        }
    }
}

TEST(ChromaRoundTrip, SmoothGradientComesBackWithinOneStep)
{
    // Measured: inner samples come back exactly, edge ones within 1 for every
    // 4:2:0 siting and 4:2:2 up to 12 bits (the triangle filter there sees a
    // repeated pixel). At 16 bits the components' dropped two bits add 2.
    struct Case {
        // bound holds for the whole plane, innerBound for samples with a neighbour on all four
        // sides.
        Layout layout;
        int bound, innerBound;
    };
    const Case cases[] = {
        {{"420jpeg", Chroma::k420, Siting::kCenter, 8}, 1, 0},
        {{"420mpeg2", Chroma::k420, Siting::kMpeg2, 8}, 1, 0},
        {{"420paldv", Chroma::k420, Siting::kPalDv, 8}, 1, 0},
        {{"422", Chroma::k422, Siting::kCosited, 8}, 1, 0},
        {{"420p10", Chroma::k420, Siting::kCenter, 10}, 1, 0},
        {{"420p12", Chroma::k420, Siting::kCenter, 12}, 1, 0},
        {{"420p16", Chroma::k420, Siting::kCenter, 16}, 3, 2},
    };
    for (const Case &c : cases) {
        // At 3x5 the subsampled planes are too narrow to have an inner sample, so worstInner stays
        // 0 and only the edge bound is tested.
        for (const auto &[w, h] : {std::pair{64, 48}, std::pair{63, 47}, std::pair{3, 5}}) {
            SCOPED_TRACE(std::string(c.layout.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const Y4mFormat f = Format(c.layout, w, h);
            const int32_t cw = f.ChromaWidth(), ch = f.ChromaHeight();
            const int32_t mid = 1 << (f.bitDepth - 1);
            formats::Planes in;
            in.y.assign(static_cast<size_t>(w) * h, static_cast<uint16_t>(mid));
            in.u.resize(static_cast<size_t>(cw) * ch);
            in.v.resize(in.u.size());
            for (int32_t j = 0; j < ch; ++j) {
                for (int32_t i = 0; i < cw; ++i) {
                    // Steps are single codes of the depth, not scaled, so at 16 bits they are
                    // finer than one component. At 8 bits the tallest case, 4:2:2 at 64x48, takes
                    // Cb up to 32 + 93 + 94 = 219 and Cr down to 192 - 62 - 94 = 36, so nothing
                    // clamps.
                    in.u[static_cast<size_t>(j) * cw + i] = static_cast<uint16_t>(mid / 4 + 3 * i + 2 * j);
                    in.v[static_cast<size_t>(j) * cw + i] = static_cast<uint16_t>(mid + mid / 2 - 2 * i - 2 * j);
                }
            }
            Picture p(w, h);
            formats::PlanesToPixels(f, in, p.pixels.data(), p.stride);
            formats::Planes out;
            formats::PixelsToPlanes(p.pixels.data(), p.stride, f, &out);
            ASSERT_EQ(out.u.size(), in.u.size());
            ASSERT_EQ(out.v.size(), in.v.size());
            int worst = 0, worstInner = 0;
            for (int32_t j = 0; j < ch; ++j) {
                for (int32_t i = 0; i < cw; ++i) {
                    const size_t at = static_cast<size_t>(j) * cw + i;
                    // The uint16_t operands are promoted to int before subtracting, so a negative
                    // difference is kept and abs works on it.
                    const int e = std::max(std::abs(out.u[at] - in.u[at]), std::abs(out.v[at] - in.v[at]));
                    worst = std::max(worst, e);
                    if (i > 0 && j > 0 && i + 1 < cw && j + 1 < ch)
                        worstInner = std::max(worstInner, e);
                }
            }
            EXPECT_LE(worst, c.bound);
            EXPECT_LE(worstInner, c.innerBound);
        }
    }
}

TEST(Conversion, FlatFramesComeBackExactlyAtEverySize)
{
    for (const Layout &l : kLayouts) {
        // Sizes down to a single pixel make the filters take nearly all their neighbours from
        // repeated edges. On a flat frame any weights that add up to one must still give the same
        // value.
        for (const auto &[w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 2}, std::pair{3, 5},
                                  std::pair{6, 4}}) {
            SCOPED_TRACE(std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const Y4mFormat f = Format(l, w, h);
            const size_t chroma = static_cast<size_t>(f.ChromaWidth()) * f.ChromaHeight();
            const int up = l.bitDepth - 8;
            // Three different levels show up planes put in the wrong place. Shifted to 16 bits
            // they are multiples of 4, so even that depth comes back without loss.
            const uint16_t ys = static_cast<uint16_t>(17 << up), us = static_cast<uint16_t>(200 << up),
                           vs = static_cast<uint16_t>(90 << up);
            formats::Planes in;
            in.y.assign(static_cast<size_t>(w) * h, ys);
            in.u.assign(chroma, us);
            in.v.assign(chroma, vs);
            Picture p(w, h);
            formats::PlanesToPixels(f, in, p.pixels.data(), p.stride);
            EXPECT_TRUE(p.GuardsIntact());
            const bool mono = l.chroma == Chroma::kMono;
            // A mono layout has no chroma to convert, so its pixels must carry 0, the neutral
            // middle, in both chroma components.
            const host::Pixel flat = {{SampleToComponent(ys, l.bitDepth),
                                       mono ? int16_t(0) : SampleToComponent(us, l.bitDepth),
                                       mono ? int16_t(0) : SampleToComponent(vs, l.bitDepth)}};
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x)
                    ASSERT_TRUE(p.at(x, y) == flat) << "at " << x << "," << y;
            }
            formats::Planes out;
            formats::PixelsToPlanes(p.pixels.data(), p.stride, f, &out);
            // The guards still hold the marker at this point, so a filter that took one for a
            // neighbour at the right edge would spoil the flat chroma.
            EXPECT_EQ(out.y, in.y);
            EXPECT_EQ(out.u, in.u);
            EXPECT_EQ(out.v, in.v);
        }
    }
}

TEST(Conversion, LumaAnd444ChromaSurviveAnyContent)
{
    // A fixed seed makes each run see the same content. The generator runs on across layouts and
    // sizes, so a case's samples depend on those before it.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the high half is used.
        return static_cast<uint16_t>(state >> 16);
    };
    for (const Layout &l : kLayouts) {
        for (const auto &[w, h] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{5, 3}, std::pair{2, 2}}) {
            SCOPED_TRACE(std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            const Y4mFormat f = Format(l, w, h);
            const size_t chroma = static_cast<size_t>(f.ChromaWidth()) * f.ChromaHeight();
            // Samples must be kept within the depth, since larger words would be clamped on the
            // way in and could not come back equal.
            const uint16_t mask = static_cast<uint16_t>(MaxSample(l.bitDepth));
            formats::Planes in;
            for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
                in.y.push_back(next() & mask);
            for (size_t i = 0; i < chroma; ++i) {
                in.u.push_back(next() & mask);
                in.v.push_back(next() & mask);
            }
            Picture p(w, h);
            formats::PlanesToPixels(f, in, p.pixels.data(), p.stride);
            EXPECT_TRUE(p.GuardsIntact());
            formats::Planes out;
            formats::PixelsToPlanes(p.pixels.data(), p.stride, f, &out);
            ASSERT_EQ(out.y.size(), in.y.size());
            ASSERT_EQ(out.u.size(), chroma);
            ASSERT_EQ(out.v.size(), chroma);
            // At 16 bits a component keeps only 14 bits of the sample, which costs up to 2; at
            // lower depths nothing may change.
            const int slack = l.bitDepth == 16 ? 2 : 0;
            for (size_t i = 0; i < in.y.size(); ++i)
                ASSERT_LE(std::abs(out.y[i] - in.y[i]), slack) << "luma " << i;
            // Averaging neighbours destroys random chroma, so the subsampled layouts have only
            // their plane sizes checked, above.
            if (l.chroma != Chroma::k444)
                continue;
            for (size_t i = 0; i < chroma; ++i) {
                ASSERT_LE(std::abs(out.u[i] - in.u[i]), slack) << "Cb " << i;
                ASSERT_LE(std::abs(out.v[i] - in.v[i]), slack) << "Cr " << i;
            }
        }
    }
}

TEST(Conversion, OvershootClampsAndWrongPlanesGiveNeutralPixels)
{
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        const Y4mFormat f = Format(l, 5, 3);
        Picture p(5, 3);
        // This overwrites the guards along with the picture, so GuardsIntact means nothing for p
        // from here on.
        for (host::Pixel &px : p.pixels)
            px = host::Pixel{{32767, -32768, 32767}};
        formats::Planes out;
        formats::PixelsToPlanes(p.pixels.data(), p.stride, f, &out);
        const uint16_t top = static_cast<uint16_t>(MaxSample(l.bitDepth));
        EXPECT_EQ(out.y, std::vector<uint16_t>(15, top));
        // Expected sizes come from the result itself, so the comparison fits subsampled and empty
        // chroma planes alike; only the values are tested.
        EXPECT_EQ(out.u, std::vector<uint16_t>(out.u.size(), 0));
        EXPECT_EQ(out.v, std::vector<uint16_t>(out.v.size(), top));

        // Planes of some other format must not be read past their end.
        formats::Planes shortPlanes = out;
        // One luma sample fewer than 5x3 needs, 14 instead of 15, is enough for the planes not to
        // match the format.
        shortPlanes.y.pop_back();
        Picture q(5, 3);
        formats::PlanesToPixels(f, shortPlanes, q.pixels.data(), q.stride);
        // (4, 2) is the very pixel whose luma sample is gone. q started out as markers, so zeros
        // here show that the pixel was written and not merely skipped.
        EXPECT_TRUE(q.at(4, 2) == (host::Pixel{{0, 0, 0}}));
        EXPECT_TRUE(q.GuardsIntact());
    }
}

}  // namespace

namespace {

// Planes of `f` with every sample random within the depth (8-bit ones also
// as the stream's bytes), and a reader that serves their rows and keeps
// which rows of which plane it was asked for.
struct RowsOfPlanes {
    // The samples as 16-bit words, kept at every depth; the sizes of its planes also locate the
    // planes inside bytes.
    formats::Planes words;
    // Y, Cb and Cr back to back, one byte a sample. Deeper samples are cut to their low byte here,
    // so this copy is used only at 8 bits.
    std::vector<uint8_t> bytes;
    // Starts as three empty lists, one for each plane in Y, Cb, Cr order, and grows as the reader
    // is called.
    std::vector<std::vector<int32_t>> asked{3};

    RowsOfPlanes(const Y4mFormat &f, uint32_t seed)
    {
        const size_t luma = static_cast<size_t>(f.width) * f.height;
        const size_t chroma = static_cast<size_t>(f.ChromaWidth()) * f.ChromaHeight();
        uint32_t r = seed;
        auto next = [&] {
            r = r * 1664525u + 1013904223u;
            // Bits 8 and up are used because the lowest ones vary least; the mask keeps the sample
            // within the depth.
            return static_cast<uint16_t>((r >> 8) & ((1u << f.bitDepth) - 1));
        };
        for (auto [plane, n] : {std::pair{&words.y, luma}, {&words.u, chroma}, {&words.v, chroma}}) {
            for (size_t i = 0; i < n; ++i)
                plane->push_back(next());
            bytes.insert(bytes.end(), plane->begin(), plane->end());
        }
    }
    // Whole-plane view of the same samples the reader serves, so both paths can be compared. It
    // points into this object's vectors and is valid only while they live unchanged. The flag
    // tells whether the planes hold bytes or 16-bit words.
    formats::SamplePlanes Held(const Y4mFormat &f) const
    {
        if (f.bitDepth > 8)
            return {{words.y.data(), words.u.data(), words.v.data()}, false};
        // One byte a sample makes the plane lengths usable as byte offsets: Cb starts after the
        // luma samples, Cr after the Cb samples.
        const uint8_t *y = bytes.data(), *u = y + words.y.size();
        return {{y, u, u + words.u.size()}, true};
    }
    // The returned reader holds this object by pointer and must not outlive it; the format is
    // copied. With the default failPlane of -1 no plane matches and no read fails.
    formats::RowReader Reader(const Y4mFormat &f, int failPlane = -1, int32_t failRow = 0)
    {
        const formats::SamplePlanes held = Held(f);
        const size_t sample = held.bytes ? 1 : 2;
        return {[this, f, held, sample, failPlane, failRow](int plane, int32_t first, int32_t count, void *to) {
                    const int32_t width = plane == 0 ? f.width : f.ChromaWidth();
                    for (int32_t row = first; row < first + count; ++row) {
                        // Any row from failRow on fails the whole request, before a byte is
                        // copied. Rows ahead of it in the same request have already been entered
                        // in asked.
                        if (plane == failPlane && row >= failRow)
                            return false;
                        asked[static_cast<size_t>(plane)].push_back(row);
                    }
                    const size_t rowBytes = static_cast<size_t>(width) * sample;
                    // Offsets are in bytes whatever the sample size: a luma row of 37 samples is
                    // 37 bytes at 8 bits and 74 above that. Rows are served without gaps, both in
                    // the source and in the target.
                    std::copy_n(static_cast<const uint8_t *>(held.plane[plane]) + first * rowBytes,
                                count * rowBytes, static_cast<uint8_t *>(to));
                    return true;
                },
                held.bytes};
    }
};

TEST(Conversion, RowsReadOnTheWayGiveThePixelsOfWholePlanes)
{
    // Heights around the bands the rows come in, so that the rings wrap, and
    // end on a part of a band; each row read once, in order.
    for (const Layout &l : kLayouts) {
        for (const int32_t w : {1, 6, 37}) {
            for (const int32_t h : {1, 2, 15, 16, 17, 31, 32, 33, 64, 99}) {
                SCOPED_TRACE(std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h));
                const Y4mFormat f = Format(l, w, h);
                // The seed depends on the size, so sizes get different content while a failing one
                // can be repeated.
                RowsOfPlanes source(f, static_cast<uint32_t>(w * 1000 + h));
                Picture want(w, h), got(w, h);
                formats::SamplesToPixels(f, source.Held(f), want.pixels.data(), want.stride);
                ASSERT_TRUE(formats::RowsToPixels(f, source.Reader(f), got.pixels.data(), got.stride));
                // Compares the padding as well as the picture, since both buffers started with the
                // same markers.
                ASSERT_TRUE(want.pixels == got.pixels);
                for (int p = 0; p < 3; ++p) {
                    const int32_t rows = p == 0 ? h : f.ChromaHeight();
                    std::vector<int32_t> each(static_cast<size_t>(rows));
                    for (int32_t r = 0; r < rows; ++r)
                        each[static_cast<size_t>(r)] = r;
                    // Equality with 0, 1, 2 and so on rules out skipped, repeated and reordered
                    // rows at once. For a plane without rows the list is empty, so it must not be
                    // asked for at all.
                    ASSERT_EQ(source.asked[static_cast<size_t>(p)], each) << "plane " << p;
                }
            }
        }
    }
}

TEST(Conversion, ARowThatCannotBeReadEndsTheFrame)
{
    // First, middle and last luma rows, then chroma rows, where 49 is the last one if a height of
    // 100 is halved.
    const struct {
        int plane;
        int32_t row;
    } faults[] = {{0, 0}, {0, 40}, {0, 99}, {1, 0}, {1, 30}, {2, 49}};
    for (const Layout &l : kLayouts) {
        const Y4mFormat f = Format(l, 20, 100);
        for (const auto &fault : faults) {
            const int32_t rows = fault.plane == 0 ? f.height : f.ChromaHeight();
            SCOPED_TRACE(std::string(l.name) + " plane " + std::to_string(fault.plane) + " row " +
                         std::to_string(fault.row));
            RowsOfPlanes source(f, 7);
            Picture got(f.width, f.height);
            // Reading must succeed exactly when the plane has no such row, because then the fault
            // is never met. Luma row 99 exists at height 100 and has to fail, even though all
            // earlier rows were read.
            EXPECT_EQ(formats::RowsToPixels(f, source.Reader(f, fault.plane, fault.row), got.pixels.data(), got.stride),
                      fault.row >= rows);
            // A frame given up halfway may leave its pixels partly written, which is not checked,
            // but the padding must be untouched all the same.
            EXPECT_TRUE(got.GuardsIntact());
        }
    }
}

}  // namespace
