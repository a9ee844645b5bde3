// An RGB picture in memory and what the plot and the contact sheet draw on
// it: filled rectangles, and antialiased lines and dots by their coverage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cli {

struct Rgb8 {
    uint8_t r, g, b;
};

inline bool operator==(Rgb8 a, Rgb8 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

/// 8-bit RGB, row after row. Allocation may throw std::bad_alloc; the
/// commands turn that into a message.
class Canvas {
public:
    Canvas(int32_t width, int32_t height, Rgb8 background);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint8_t *Row(int32_t y) { return rgb_.data() + size_t(y) * size_t(width_) * 3; }
    const uint8_t *Row(int32_t y) const { return rgb_.data() + size_t(y) * size_t(width_) * 3; }
    /// The pixel at (x, y), which must lie on the canvas.
    Rgb8 At(int32_t x, int32_t y) const;

    /// The rectangle of w x h pixels from (x, y), clipped to the canvas.
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, Rgb8 colour);
    /// `colour` over pixel (x, y) by `alpha` (0..1); off the canvas, nothing.
    void Blend(int32_t x, int32_t y, Rgb8 colour, double alpha);

private:
    int32_t width_, height_;
    std::vector<uint8_t> rgb_;
};

/// How much of each pixel one colour's strokes cover, 0..1. Strokes of one
/// colour take the largest coverage, not the sum, so a polyline's joints
/// and a line's overlaps with itself are not drawn twice.
class Coverage {
public:
    Coverage(int32_t width, int32_t height);

    /// A line from (x0, y0) to (x1, y1), in pixel units with pixel (i, j)
    /// covering [i, i + 1) x [j, j + 1), `width` pixels wide, round ends.
    void Segment(double x0, double y0, double x1, double y1, double width);
    /// A filled disc of `radius` pixels about (x, y).
    void Disc(double x, double y, double radius);

    /// Blends `colour` over the canvas (of this size) by the coverage.
    void Paint(Canvas *canvas, Rgb8 colour) const;

private:
    void Cover(int32_t x, int32_t y, double c);

    int32_t width_, height_;
    std::vector<float> cover_;
};

/// A 64-bit FNV-1a hash of the size and the pixels: the tests' goldens.
uint64_t PixelHash(int32_t width, int32_t height, const uint8_t *rgb);

/// Writes `height` rows of `width` RGB pixels as one PNG to `out`, the rows
/// from `row` (called once per row in order, into a buffer of width x 3
/// bytes). False with a message when libpng or the stream fails, or where
/// the build has no PNG support.
bool WriteRgbPng(FILE *out, int32_t width, int32_t height,
                 const std::function<void(int32_t y, uint8_t *rgb)> &row, std::string *error);
/// The same for a whole canvas.
bool WriteCanvasPng(FILE *out, const Canvas &canvas, std::string *error);
/// The canvas to the file `outName`, replaced only once complete.
bool SaveCanvasPng(const std::string &outName, const Canvas &canvas, std::string *error);

}  // namespace cli
