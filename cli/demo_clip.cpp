#include "cli/demo_clip.h"

#include <cstdint>
#include <vector>

// Layout of the 1920 x 1080 frame, in luma pixels:
//   [0, 960) x [0, 720)        zone plate: a disk reaching 0.5 cycles a pixel at its rim
//   [960, 1920) x [0, 360)     75% colour bars (BT.709, limited range)
//   [960, 1240) x [360, 720)   a sharp white rectangle on black
//   [1240, 1920) x [360, 720)  thin lines on black, moving by a fraction of a pixel a frame
//   [0, 960) x [720, 900)      a horizontal chirp from 0 to 0.5 cycles a pixel
//   [0, 960) x [900, 1080)     1- and 2-pixel checkerboards, 1-pixel stripes
//   [960, 1920) x [720, 1040)  text-like rows of digits at four sizes, and the frame number
//   [960, 1920) x [1040, 1080) red and blue stripes one chroma sample wide
//
// Only integers: every build must make the same bytes, so no floating point
// and nothing from libm.

namespace cli {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kChromaWidth = kWidth / 2;
constexpr int32_t kChromaHeight = kHeight / 2;

constexpr uint16_t kBlack = 16;
constexpr uint16_t kWhite = 235;
constexpr uint16_t kGrey = 128;
constexpr uint16_t kNeutral = 128;

// Phases are in 1/4096 of a cycle; each frame moves the zone plate and the
// chirp by 1/32 of a cycle.
constexpr int64_t kCycle = 4096;
constexpr int64_t kPhasePerFrame = 128;

/// cos(2 pi n / 4096) for n = 0..1024, scaled by 2^14.
struct QuarterWave {
    int32_t value[1025];
};

/// The table is built on first use, by the Taylor series of cos to the
/// x^10 term in Q30 fixed point (truncation error below 1e-6 on the quarter).
const QuarterWave &Cosines()
{
    static const QuarterWave table = [] {
        QuarterWave t = {};
        constexpr int64_t kOne = int64_t(1) << 30;
        constexpr int64_t kHalfPi = 1686629713;  // pi / 2 in Q30
        for (int64_t n = 0; n <= 1024; ++n) {
            const int64_t x = n * kHalfPi / 1024;
            const int64_t x2 = (x * x) >> 30;
            // Horner: 1 - x^2/2 (1 - x^2/12 (1 - x^2/30 (... (1 - x^2/132)))).
            int64_t c = kOne;
            constexpr int64_t kDivisors[6] = {132, 90, 56, 30, 12, 2};
            for (const int64_t d : kDivisors)
                c = kOne - ((x2 * c) >> 30) / d;
            // The truncated series dips a hair below zero at pi / 2.
            const int64_t q14 = (c + (int64_t(1) << 15)) >> 16;
            t.value[n] = int32_t(q14 < 0 ? 0 : q14);
        }
        return t;
    }();
    return table;
}

/// cos(2 pi phase / 4096) in Q14, for any phase.
int32_t Cos(int64_t phase)
{
    const uint32_t p = uint32_t(uint64_t(phase) & uint64_t(kCycle - 1));
    const uint32_t i = p & 1023;
    const int32_t *t = Cosines().value;
    switch (p >> 10) {
    case 0: return t[i];
    case 1: return -t[1024 - i];
    case 2: return -t[i];
    default: return t[1024 - i];
    }
}

/// 128 + 100 cos: the zone plate's and the chirp's level, rounded.
uint16_t Wave(int64_t phase)
{
    // Kept positive so the shift rounds the same way for every phase.
    const int32_t v = 28 * 16384 + 100 * (Cos(phase) + 16384) + 8192;
    return uint16_t(v >> 14);
}

/// Remainder of a by b in [0, b), for b > 0.
int64_t Wrap(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

class Painter {
public:
    explicit Painter(formats::Planes *p) : p_(p) {}

    void Luma(int32_t x, int32_t y, uint16_t v) { p_->y[size_t(y) * kWidth + x] = v; }

    /// Fills luma [x0, x1) x [y0, y1).
    void LumaRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t v)
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                Luma(x, y, v);
    }

    /// Sets one chroma sample (chroma coordinates).
    void Chroma(int32_t cx, int32_t cy, uint16_t cb, uint16_t cr)
    {
        const size_t i = size_t(cy) * kChromaWidth + cx;
        p_->u[i] = cb;
        p_->v[i] = cr;
    }

private:
    formats::Planes *p_;
};

void ZonePlate(Painter &paint, int index)
{
    // Half-pixel units: pixel centres at odd values, the centre at (960, 720).
    // With r in pixels, phase = r^2 / (4 * 360) cycles, so the frequency r / 720
    // reaches 0.5 at the rim r = 360; in 1/4096 cycles that is r2h * 32 / 45
    // with r2h = (2r)^2.
    constexpr int64_t kRimSquared = int64_t(720) * 720;
    const int64_t drift = int64_t(index) * kPhasePerFrame;
    for (int32_t y = 0; y < 720; ++y) {
        const int64_t dy = 2 * int64_t(y) + 1 - 720;
        for (int32_t x = 0; x < 960; ++x) {
            const int64_t dx = 2 * int64_t(x) + 1 - 960;
            const int64_t r2h = dx * dx + dy * dy;
            paint.Luma(x, y, r2h < kRimSquared ? Wave(r2h * 32 / 45 + drift) : kGrey);
        }
    }
}

void ColourBars(Painter &paint)
{
    // White, yellow, cyan, green, magenta, red, blue, black at 75%, BT.709,
    // 8-bit limited range.
    struct Bar {
        uint16_t y, cb, cr;
    };
    constexpr Bar kBars[8] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                              {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
    constexpr int32_t kBarWidth = 120;  // even, so bars meet on chroma boundaries
    for (int32_t b = 0; b < 8; ++b) {
        const int32_t x0 = 960 + b * kBarWidth;
        paint.LumaRect(x0, 0, x0 + kBarWidth, 360, kBars[b].y);
        for (int32_t cy = 0; cy < 180; ++cy)
            for (int32_t cx = x0 / 2; cx < (x0 + kBarWidth) / 2; ++cx)
                paint.Chroma(cx, cy, kBars[b].cb, kBars[b].cr);
    }
}

/// Coverage, in 1/256, of pixel k (spanning [256k, 256k + 256)) by [a, b).
int32_t Cover(int64_t a, int64_t b, int32_t k)
{
    const int64_t lo = a > 256 * int64_t(k) ? a : 256 * int64_t(k);
    const int64_t hi = b < 256 * int64_t(k) + 256 ? b : 256 * int64_t(k) + 256;
    return hi > lo ? int32_t(hi - lo) : 0;
}

void EdgesAndLines(Painter &paint, int index)
{
    paint.LumaRect(960, 360, 1920, 720, kBlack);
    paint.LumaRect(1000, 400, 1200, 680, kWhite);

    // Lines in 1/256 pixel: where they start, how wide they are. Each frame
    // they move right (or down) by a fraction of a pixel that never repeats
    // a phase soon, wrapping within their area.
    struct Line {
        int64_t start, width;
    };
    constexpr int32_t kX0 = 1240, kX1 = 1920, kY0 = 360, kY1 = 720;
    constexpr Line kColumns[3] = {{1300 * 256, 256}, {1420 * 256, 512}, {1540 * 256 + 128, 128}};
    constexpr Line kRows[3] = {{420 * 256, 256}, {500 * 256, 512}, {580 * 256 + 64, 128}};
    constexpr int64_t kStepX = 77;  // about 0.3 pixel a frame
    constexpr int64_t kStepY = 51;  // about 0.2 pixel a frame

    std::vector<int32_t> columnCover(kX1 - kX0, 0);
    std::vector<int32_t> rowCover(kY1 - kY0, 0);
    // Exact area coverage; lines never overlap one another on their own axis.
    for (const Line &l : kColumns) {
        const int64_t a =
            kX0 * 256 + Wrap(l.start - kX0 * 256 + int64_t(index) * kStepX, (kX1 - kX0) * 256);
        for (int32_t x = kX0; x < kX1; ++x)
            columnCover[x - kX0] += Cover(a, a + l.width, x);
    }
    for (const Line &l : kRows) {
        const int64_t a =
            kY0 * 256 + Wrap(l.start - kY0 * 256 + int64_t(index) * kStepY, (kY1 - kY0) * 256);
        for (int32_t y = kY0; y < kY1; ++y)
            rowCover[y - kY0] += Cover(a, a + l.width, y);
    }
    for (int32_t y = kY0; y < kY1; ++y) {
        const int32_t b = rowCover[y - kY0];
        for (int32_t x = kX0; x < kX1; ++x) {
            const int32_t a = columnCover[x - kX0];
            // Where lines cross, the union of the two areas.
            const int32_t c = a + b - (a * b + 128) / 256;
            paint.Luma(x, y, uint16_t(kBlack + ((kWhite - kBlack) * c + 128) / 256));
        }
    }
}

void Chirp(Painter &paint, int index)
{
    // Frequency x / 1920 cycles a pixel at x: phase x^2 / 3840 cycles, which
    // with xh = 2x + 1 (twice the pixel centre) is xh^2 * 4 / 15 in 1/4096.
    const int64_t drift = int64_t(index) * kPhasePerFrame;
    for (int32_t x = 0; x < 960; ++x) {
        const int64_t xh = 2 * int64_t(x) + 1;
        const uint16_t v = Wave(xh * xh * 4 / 15 + drift);
        for (int32_t y = 720; y < 900; ++y)
            paint.Luma(x, y, v);
    }
}

void Checkerboards(Painter &paint)
{
    for (int32_t y = 900; y < 1080; ++y) {
        for (int32_t x = 0; x < 960; ++x) {
            int32_t on;
            if (x < 240)
                on = (x + y) & 1;
            else if (x < 480)
                on = ((x >> 1) + (y >> 1)) & 1;
            else if (x < 720)
                on = x & 1;
            else
                on = y & 1;
            paint.Luma(x, y, on ? kWhite : kBlack);
        }
    }
}

// 5 x 7 glyphs, one row a byte, the leftmost pixel in bit 4.
constexpr uint8_t kDigits[11][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
};
constexpr int kMinus = 10;
constexpr int kSpace = -1;

constexpr int32_t kTextX0 = 960, kTextX1 = 1920, kTextY0 = 720, kTextY1 = 1040;
constexpr int32_t kTextMargin = 16;

/// Draws glyph `g` (kSpace draws nothing) with its top left at (x, y),
/// `scale` pixels a dot; dots outside the text area are dropped.
void Glyph(Painter &paint, int g, int32_t x, int32_t y, int32_t scale)
{
    if (g == kSpace)
        return;
    for (int32_t gy = 0; gy < 7; ++gy)
        for (int32_t gx = 0; gx < 5; ++gx) {
            if (!((kDigits[g][gy] >> (4 - gx)) & 1))
                continue;
            for (int32_t py = y + gy * scale; py < y + (gy + 1) * scale; ++py)
                for (int32_t px = x + gx * scale; px < x + (gx + 1) * scale; ++px)
                    if (px >= kTextX0 && px < kTextX1 && py >= kTextY0 && py < kTextY1)
                        paint.Luma(px, py, kBlack);
        }
}

/// `lines` rows of digits and gaps, `scale` pixels a dot, from row y; the
/// same text every frame. Returns the row below the last.
int32_t TextRows(Painter &paint, int32_t y, int32_t scale, int32_t lines, uint32_t seed)
{
    const int32_t advance = 6 * scale;
    const int32_t count = (kTextX1 - kTextX0 - 2 * kTextMargin) / advance;
    uint32_t state = seed;
    for (int32_t line = 0; line < lines; ++line, y += 9 * scale) {
        for (int32_t i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;  // wraps: unsigned
            const int g = (state >> 24) % 6 == 0 ? kSpace : int((state >> 16) % 10);
            Glyph(paint, g, kTextX0 + kTextMargin + i * advance, y, scale);
        }
    }
    return y;
}

void Text(Painter &paint, int index)
{
    paint.LumaRect(kTextX0, kTextY0, kTextX1, kTextY1, kWhite);
    int32_t y = kTextY0 + 8;
    y = TextRows(paint, y, 1, 8, 1u) + 4;
    y = TextRows(paint, y, 2, 3, 2u) + 4;
    y = TextRows(paint, y, 3, 2, 3u) + 4;

    // The frame number, large.
    constexpr int32_t kScale = 8;
    int digits[12];
    int n = 0;
    int64_t v = index < 0 ? -int64_t(index) : int64_t(index);
    do {
        digits[n++] = int(v % 10);
        v /= 10;
    } while (v > 0);
    int32_t x = kTextX0 + kTextMargin;
    if (index < 0) {
        Glyph(paint, kMinus, x, y, kScale);
        x += 6 * kScale;
    }
    while (n > 0) {
        Glyph(paint, digits[--n], x, y, kScale);
        x += 6 * kScale;
    }
    TextRows(paint, y + 8 * kScale, 4, 1, 4u);
}

void ColourStripes(Painter &paint)
{
    // 75% red and blue (BT.709) alternating every chroma sample, two luma pixels.
    for (int32_t cx = kTextX0 / 2; cx < kWidth / 2; ++cx) {
        const bool red = (cx & 1) == 0;
        paint.LumaRect(2 * cx, 1040, 2 * cx + 2, 1080, red ? 51 : 28);
        for (int32_t cy = 520; cy < kChromaHeight; ++cy)
            paint.Chroma(cx, cy, red ? 109 : 212, red ? 212 : 120);
    }
}

}  // namespace

formats::Y4mFormat DemoFormat()
{
    formats::Y4mFormat f;
    f.width = kWidth;
    f.height = kHeight;
    f.chroma = formats::Chroma::k420;
    f.siting = formats::Siting::kCenter;
    f.bitDepth = 8;
    f.colourTag = "420jpeg";
    f.rate = "F25:1";
    f.interlace = "Ip";
    f.aspect = "A1:1";
    return f;
}

void DemoFrame(int index, formats::Planes *planes)
{
    if (!planes)
        return;
    planes->y.assign(size_t(kWidth) * kHeight, kBlack);
    planes->u.assign(size_t(kChromaWidth) * kChromaHeight, kNeutral);
    planes->v.assign(size_t(kChromaWidth) * kChromaHeight, kNeutral);
    Painter paint(planes);
    ZonePlate(paint, index);
    ColourBars(paint);
    EdgesAndLines(paint, index);
    Chirp(paint, index);
    Checkerboards(paint);
    Text(paint, index);
    ColourStripes(paint);
}

}  // namespace cli
