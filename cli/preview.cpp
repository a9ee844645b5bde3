#include "cli/preview.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(DRAVEL_HAVE_PNG)
#include <csetjmp>

#include <png.h>
#endif

namespace cli {

#if defined(DRAVEL_HAVE_PNG)

namespace {

constexpr int32_t kGap = 16;  // pixels between the source and the result
constexpr uint8_t kBackground = 32;
constexpr double kOutline[3] = {255, 220, 0};
constexpr double kOutsideGain = 0.6;  // brightness left to the part cut away

/// Limited-range YCbCr to RGB, in units of 2^-16.
struct Matrix {
    int64_t y, crToR, cbToG, crToG, cbToB;
};
constexpr Matrix kBt601 = {76309, 104597, -25675, -53279, 132201};
constexpr Matrix kBt709 = {76309, 117489, -13975, -34925, 138438};

/// One output pixel's chroma on one axis: (4 - w1) parts of sample i0 and w1
/// parts of sample i1, linear interpolation in quarters.
struct Tap {
    int32_t i0, i1, w1;
};

/// Chroma taps for `count` luma positions. Chroma sample k sits at luma
/// position 2k + offsetHalves / 2 on a subsampled axis; edges repeat.
std::vector<Tap> MakeTaps(int32_t count, int32_t chromaCount, bool subsampled, int32_t offsetHalves)
{
    std::vector<Tap> taps(count);
    for (int32_t x = 0; x < count; ++x) {
        if (!subsampled) {
            taps[x] = {x, x, 0};
            continue;
        }
        // Position on the chroma grid in quarter samples: (x - offset) / 2.
        const int32_t p4 = 2 * x - offsetHalves;
        const int32_t k = p4 >= 0 ? p4 / 4 : -((3 - p4) / 4);
        const int32_t w1 = p4 - 4 * k;
        const int32_t last = chromaCount - 1;
        const int32_t i0 = k < 0 ? 0 : (k > last ? last : k);
        const int32_t i1 = k + 1 < 0 ? 0 : (k + 1 > last ? last : k + 1);
        taps[x] = {i0, i1, w1};
    }
    return taps;
}

int32_t ChromaWidthOf(const Y4mFormat &f)
{
    switch (f.chroma) {
    case Chroma::k420:
    case Chroma::k422: return (f.width + 1) / 2;
    case Chroma::k444: return f.width;
    case Chroma::kMono: return 0;
    }
    return 0;
}

int32_t ChromaHeightOf(const Y4mFormat &f)
{
    switch (f.chroma) {
    case Chroma::k420: return (f.height + 1) / 2;
    case Chroma::k422:
    case Chroma::k444: return f.height;
    case Chroma::kMono: return 0;
    }
    return 0;
}

bool CheckFrame(const char *which, const Y4mFormat &f, const Planes &p, std::string *error)
{
    auto fail = [&](const std::string &what) {
        if (error)
            *error = std::string("the ") + which + " frame " + what;
        return false;
    };
    if (f.width <= 0 || f.height <= 0 || f.width > kMaxDimension || f.height > kMaxDimension ||
        int64_t(f.width) * f.height > kMaxPixels)
        return fail("is " + std::to_string(f.width) + "x" + std::to_string(f.height));
    if (f.bitDepth < 1 || f.bitDepth > 16)
        return fail("has a bit depth of " + std::to_string(f.bitDepth));
    const size_t luma = size_t(f.width) * size_t(f.height);
    const size_t chroma = size_t(ChromaWidthOf(f)) * size_t(ChromaHeightOf(f));
    if (p.y.size() < luma || p.u.size() < chroma || p.v.size() < chroma)
        return fail("has fewer samples than its format needs");
    return true;
}

/// One frame ready for conversion row by row. Borrows the format and planes.
class FrameToRgb {
public:
    FrameToRgb(const Y4mFormat &format, const Planes &planes)
        : format_(format), planes_(planes), chromaWidth_(ChromaWidthOf(format)),
          matrix_(format.height >= 720 ? kBt709 : kBt601), shift_(16 - format.bitDepth),
          maxSample_(int32_t((1u << format.bitDepth) - 1))
    {
        if (format.chroma == Chroma::kMono)
            return;
        const bool subX = format.chroma != Chroma::k444;
        const bool subY = format.chroma == Chroma::k420;
        const int32_t offsetX = format.siting == Siting::kCenter ? 1 : 0;
        // Cb and Cr share their rows except in PAL DV, where Cb sits one row lower.
        const int32_t offsetCbY = format.siting == Siting::kPalDv ? 2 : 1;
        const int32_t offsetCrY = format.siting == Siting::kPalDv ? 0 : 1;
        const int32_t chromaHeight = ChromaHeightOf(format);
        tapsX_ = MakeTaps(format.width, chromaWidth_, subX, offsetX);
        tapsCbY_ = MakeTaps(format.height, chromaHeight, subY, offsetCbY);
        tapsCrY_ = MakeTaps(format.height, chromaHeight, subY, offsetCrY);
    }

    /// Writes format.width RGB pixels of row `y` to `rgb`.
    void Row(int32_t y, uint8_t *rgb) const
    {
        const uint16_t *luma = planes_.y.data() + size_t(y) * size_t(format_.width);
        // Samples go to a 16-bit scale times 16 (the interpolation's weight),
        // so one set of offsets serves every depth; the sum is then in units
        // of 2^-28 of an 8-bit level.
        constexpr int64_t kLumaOffset = int64_t(16 << 8) * 16;
        constexpr int64_t kChromaOffset = int64_t(128 << 8) * 16;
        constexpr int kShift = 16 + 4 + 8;
        constexpr int64_t kHalf = int64_t(1) << (kShift - 1);
        for (int32_t x = 0; x < format_.width; ++x) {
            const int64_t l = matrix_.y * (Widen(luma[x]) - kLumaOffset);
            if (format_.chroma == Chroma::kMono) {
                const uint8_t grey = To8(l + kHalf, kShift);
                rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = grey;
                continue;
            }
            const int64_t cb = Chroma(planes_.u, tapsX_[x], tapsCbY_[y]) - kChromaOffset;
            const int64_t cr = Chroma(planes_.v, tapsX_[x], tapsCrY_[y]) - kChromaOffset;
            rgb[3 * x] = To8(l + matrix_.crToR * cr + kHalf, kShift);
            rgb[3 * x + 1] = To8(l + matrix_.cbToG * cb + matrix_.crToG * cr + kHalf, kShift);
            rgb[3 * x + 2] = To8(l + matrix_.cbToB * cb + kHalf, kShift);
        }
    }

private:
    int64_t Clamped(uint16_t sample) const { return sample > maxSample_ ? maxSample_ : sample; }
    int64_t Widen(uint16_t sample) const { return (Clamped(sample) << shift_) * 16; }

    /// Bilinear chroma with quarter weights each way: total weight 16.
    int64_t Chroma(const std::vector<uint16_t> &plane, const Tap &tx, const Tap &ty) const
    {
        const uint16_t *r0 = plane.data() + size_t(ty.i0) * size_t(chromaWidth_);
        const uint16_t *r1 = plane.data() + size_t(ty.i1) * size_t(chromaWidth_);
        const int64_t top = Clamped(r0[tx.i0]) * (4 - tx.w1) + Clamped(r0[tx.i1]) * tx.w1;
        const int64_t bottom = Clamped(r1[tx.i0]) * (4 - tx.w1) + Clamped(r1[tx.i1]) * tx.w1;
        return (top * (4 - ty.w1) + bottom * ty.w1) << shift_;
    }

    static uint8_t To8(int64_t v, int shift)
    {
        const int64_t level = v >> shift;  // floor; the caller added a half
        return uint8_t(level < 0 ? 0 : (level > 255 ? 255 : level));
    }

    const Y4mFormat &format_;
    const Planes &planes_;
    int32_t chromaWidth_;
    Matrix matrix_;
    int shift_;
    int32_t maxSample_;
    std::vector<Tap> tapsX_, tapsCbY_, tapsCrY_;
};

/// NaN and values beyond [lo, hi] become the nearer bound (NaN the lower).
double Clamp(double v, double lo, double hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

/// Length of [a, b] inside pixel [k, k + 1]; 0 when they do not meet.
double Overlap(double a, double b, int32_t k)
{
    const double lo = a > k ? a : k;
    const double hi = b < k + 1.0 ? b : k + 1.0;
    return hi > lo ? hi - lo : 0.0;
}

/// The clip rectangle over the source: its edges as coverage per column and
/// row. The outline is the ring between the rectangle grown and shrunk by
/// half a pixel, so each pixel's coverage is an exact area.
class ClipOverlay {
public:
    ClipOverlay(int32_t width, int32_t height, const ClipMargins &clip)
    {
        // Edges beyond a pixel or two off the frame draw nothing more, so
        // clamping there keeps every later sum finite and small.
        auto margin = [](double m) { return std::isnan(m) ? 0.0 : m; };
        const double x0 = Clamp(margin(clip.left), -2.0, width + 2.0);
        const double x1 = Clamp(width - margin(clip.right), -2.0, width + 2.0);
        const double y0 = Clamp(margin(clip.top), -2.0, height + 2.0);
        const double y1 = Clamp(height - margin(clip.bottom), -2.0, height + 2.0);
        Axis(width, x0, x1, &columns_);
        Axis(height, y0, y1, &rows_);
    }

    /// Darkens what lies outside the clip and draws the outline on `rgb`,
    /// one row of the source.
    void Apply(int32_t y, uint8_t *rgb) const
    {
        const Cover &row = rows_[y];
        for (size_t x = 0; x < columns_.size(); ++x) {
            const Cover &col = columns_[x];
            const double inside = col.clip * row.clip;
            double line = col.outer * row.outer - col.inner * row.inner;
            line = Clamp(line, 0.0, 1.0);
            const double gain = (kOutsideGain + (1.0 - kOutsideGain) * inside) * (1.0 - line);
            for (int c = 0; c < 3; ++c) {
                const double v = rgb[3 * x + c] * gain + kOutline[c] * line;
                rgb[3 * x + c] = uint8_t(Clamp(v, 0.0, 255.0) + 0.5);
            }
        }
    }

private:
    struct Cover {
        double clip, outer, inner;  // parts of the pixel's width (or height), 0..1
    };

    static void Axis(int32_t count, double lo, double hi, std::vector<Cover> *out)
    {
        out->resize(count);
        for (int32_t k = 0; k < count; ++k) {
            Cover &c = (*out)[k];
            c.clip = Overlap(lo, hi, k);
            c.outer = Overlap(lo - 0.5, hi + 0.5, k);
            c.inner = Overlap(lo + 0.5, hi - 0.5, k);
        }
    }

    std::vector<Cover> columns_, rows_;
};

/// libpng's error handler jumps back to the call that set the jump buffer;
/// the message is kept for the caller.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string message;

    ~PngState()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void OnPngError(png_structp png, png_const_charp message)
{
    static_cast<PngState *>(png_get_error_ptr(png))->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Each libpng call gets its own jump target in a frame that holds no object
// with a destructor, so a longjmp skips nothing that needs cleaning up.

bool PngBegin(PngState *s, FILE *out, int32_t width, int32_t height)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_init_io(s->png, out);
    png_set_IHDR(s->png, s->info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A preview is looked at once: favour speed over size.
    png_set_compression_level(s->png, 3);
    png_write_info(s->png, s->info);
    return true;
}

bool PngRow(PngState *s, const uint8_t *row)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_write_row(s->png, row);
    return true;
}

bool PngEnd(PngState *s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_write_end(s->png, s->info);
    return true;
}

}  // namespace

bool WritePreviewPng(FILE *out, const Y4mFormat &sourceFormat, const Planes &source,
                     const ClipMargins &clip, const Y4mFormat &resultFormat, const Planes &result,
                     std::string *error)
{
    if (!out) {
        if (error)
            *error = "no output stream";
        return false;
    }
    if (!CheckFrame("source", sourceFormat, source, error) ||
        !CheckFrame("result", resultFormat, result, error))
        return false;

    const int32_t width = sourceFormat.width + kGap + resultFormat.width;
    const int32_t height =
        sourceFormat.height > resultFormat.height ? sourceFormat.height : resultFormat.height;
    const FrameToRgb sourceRgb(sourceFormat, source);
    const FrameToRgb resultRgb(resultFormat, result);
    const ClipOverlay overlay(sourceFormat.width, sourceFormat.height, clip);
    std::vector<uint8_t> row(size_t(width) * 3);
    uint8_t *const resultStart = row.data() + size_t(sourceFormat.width + kGap) * 3;

    PngState s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, OnPngError, OnPngWarning);
    if (s.png)
        s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) {
        if (error)
            *error = "cannot set up the PNG writer";
        return false;
    }

    errno = 0;
    bool ok = PngBegin(&s, out, width, height);
    for (int32_t y = 0; ok && y < height; ++y) {
        std::memset(row.data(), kBackground, row.size());
        if (y < sourceFormat.height) {
            sourceRgb.Row(y, row.data());
            overlay.Apply(y, row.data());
        }
        if (y < resultFormat.height)
            resultRgb.Row(y, resultStart);
        ok = PngRow(&s, row.data());
    }
    ok = ok && PngEnd(&s);
    // The stream is buffered: a full disk may only show when it is flushed.
    if (ok && (std::fflush(out) != 0 || std::ferror(out))) {
        ok = false;
        s.message = "the write failed";
    }
    if (!ok && error) {
        *error = "cannot write the PNG: " + s.message;
        if (errno != 0)
            *error += std::string(" (") + std::strerror(errno) + ")";
    }
    return ok;
}

bool PreviewAvailable()
{
    return true;
}

#else  // no PNG support in this build

bool WritePreviewPng(FILE *, const Y4mFormat &, const Planes &, const ClipMargins &,
                     const Y4mFormat &, const Planes &, std::string *error)
{
    if (error)
        *error = "PNG output is not part of this build";
    return false;
}

bool PreviewAvailable()
{
    return false;
}

#endif

}  // namespace cli
