#include "cli/preview_canvas.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "formats/output_file.h"

#if defined(DRAVEL_HAVE_PNG)
#include <csetjmp>

#include <png.h>
#endif

namespace cli {

Canvas::Canvas(int32_t width, int32_t height, Rgb8 background)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0),
      rgb_(size_t(width_) * size_t(height_) * 3)
{
    Fill(0, 0, width_, height_, background);
}

Rgb8 Canvas::At(int32_t x, int32_t y) const
{
    const uint8_t *p = Row(y) + size_t(x) * 3;
    return {p[0], p[1], p[2]};
}

void Canvas::Fill(int32_t x, int32_t y, int32_t w, int32_t h, Rgb8 colour)
{
    // In 64 bits: a rectangle far off the canvas must not wrap onto it.
    const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, width_), y1 = std::min<int64_t>(int64_t(y) + h, height_);
    for (int64_t j = y0; j < y1; ++j) {
        uint8_t *p = Row(static_cast<int32_t>(j));
        for (int64_t i = x0; i < x1; ++i) {
            p[3 * i] = colour.r;
            p[3 * i + 1] = colour.g;
            p[3 * i + 2] = colour.b;
        }
    }
}

void Canvas::Blend(int32_t x, int32_t y, Rgb8 colour, double alpha)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(alpha > 0))
        return;
    if (alpha > 1)
        alpha = 1;
    uint8_t *p = Row(y) + size_t(x) * 3;
    const uint8_t c[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k) {
        const double v = p[k] + (c[k] - p[k]) * alpha;  // between the two, so 0..255
        p[k] = static_cast<uint8_t>(std::floor(v + 0.5));
    }
}

Coverage::Coverage(int32_t width, int32_t height)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), cover_(size_t(width_) * size_t(height_))
{
}

void Coverage::Cover(int32_t x, int32_t y, double c)
{
    float &p = cover_[size_t(y) * size_t(width_) + size_t(x)];
    if (c > p)
        p = static_cast<float>(c > 1 ? 1 : c);
}

namespace {

/// The pixels [lo, hi] of an axis of `count` that a shape from a to b, grown
/// by `reach`, may touch; false when none.
bool Span(double a, double b, double reach, int32_t count, int32_t *lo, int32_t *hi)
{
    const double from = std::floor(std::min(a, b) - reach), to = std::floor(std::max(a, b) + reach);
    if (!(from < count) || !(to >= 0))  // NaN lands here too
        return false;
    *lo = from < 0 ? 0 : static_cast<int32_t>(from);
    *hi = to >= count ? count - 1 : static_cast<int32_t>(to);
    return true;
}

}  // namespace

void Coverage::Segment(double x0, double y0, double x1, double y1, double width)
{
    const double half = width / 2;
    int32_t i0, i1, j0, j1;
    if (!Span(x0, x1, half + 1, width_, &i0, &i1) || !Span(y0, y1, half + 1, height_, &j0, &j1))
        return;
    const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i) {
            // The distance from the pixel's centre to the nearest point of
            // the segment; a pixel half a pixel past the edge is uncovered.
            const double px = i + 0.5 - x0, py = j + 0.5 - y0;
            double t = length2 > 0 ? (px * dx + py * dy) / length2 : 0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double ex = px - t * dx, ey = py - t * dy;
            const double c = half + 0.5 - std::sqrt(ex * ex + ey * ey);
            if (c > 0)
                Cover(i, j, c);
        }
}

void Coverage::Disc(double x, double y, double radius)
{
    Segment(x, y, x, y, 2 * radius);
}

void Coverage::Paint(Canvas *canvas, Rgb8 colour) const
{
    for (int32_t y = 0; y < height_ && y < canvas->height(); ++y)
        for (int32_t x = 0; x < width_ && x < canvas->width(); ++x) {
            const float c = cover_[size_t(y) * size_t(width_) + size_t(x)];
            if (c > 0)
                canvas->Blend(x, y, colour, c);
        }
}

uint64_t PixelHash(int32_t width, int32_t height, const uint8_t *rgb)
{
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (int32_t v : {width, height})
        for (int k = 0; k < 4; ++k)
            add(static_cast<uint8_t>(uint32_t(v) >> (8 * k)));
    const size_t bytes = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 3;
    for (size_t i = 0; i < bytes; ++i)
        add(rgb[i]);
    return h;
}

bool WriteCanvasPng(FILE *out, const Canvas &canvas, std::string *error)
{
    return WriteRgbPng(
        out, canvas.width(), canvas.height(),
        [&canvas](int32_t y, uint8_t *rgb) { std::memcpy(rgb, canvas.Row(y), size_t(canvas.width()) * 3); },
        error);
}

bool SaveCanvasPng(const std::string &outName, const Canvas &canvas, std::string *error)
{
    formats::OutputFile out;
    if (!out.Open(outName, error))
        return false;
    if (!WriteCanvasPng(out.stream(), canvas, error)) {
        *error = outName + ": " + *error;
        return false;
    }
    return out.Commit(error);
}

#if defined(DRAVEL_HAVE_PNG)

namespace {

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

bool WriteRgbPng(FILE *out, int32_t width, int32_t height,
                 const std::function<void(int32_t y, uint8_t *rgb)> &row, std::string *error)
{
    if (!out) {
        if (error)
            *error = "no output stream";
        return false;
    }
    std::vector<uint8_t> buffer(size_t(width) * 3);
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
        row(y, buffer.data());
        ok = PngRow(&s, buffer.data());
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

#else  // no PNG support in this build

bool WriteRgbPng(FILE *, int32_t, int32_t, const std::function<void(int32_t, uint8_t *)> &, std::string *error)
{
    if (error)
        *error = "PNG output is not part of this build";
    return false;
}

#endif

}  // namespace cli
