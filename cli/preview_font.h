// The pictures' one font: 5 x 9 pixel glyphs of our own (lower-case
// letters, digits and the punctuation the labels use), drawn whole pixels
// at a time, each pixel as a scale x scale block.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

class Canvas;
struct Rgb8;

/// A glyph is 5 columns wide; rows 0-6 stand on the baseline and rows 7-8
/// hold descenders. A character takes 6 columns (one between glyphs) and a
/// line 11 rows, times the scale.
constexpr int32_t kGlyphColumns = 5;
constexpr int32_t kGlyphRows = 9;
constexpr int32_t kCharAdvance = 6;
constexpr int32_t kLineAdvance = 11;

/// Whether `c` has a glyph of its own; others are drawn as a hollow box.
bool HasGlyph(char c);

/// Whether pixel (column, row) of `c`'s glyph is set.
bool GlyphPixel(char c, int32_t column, int32_t row);

/// The width of `text` in pixels at `scale`, without the gap after the last
/// character.
int32_t TextWidth(const std::string &text, int32_t scale);

/// Draws `text` with its top-left corner at (x, y); what falls off the
/// canvas is clipped.
void DrawText(Canvas *canvas, int32_t x, int32_t y, const std::string &text, int32_t scale, Rgb8 colour);

}  // namespace cli
