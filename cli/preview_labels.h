// Labels under the pictures: "name value" pairs in the built-in font, the
// names dimmer than the values, wrapped to the room under each picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/preview_canvas.h"

namespace cli {

struct Label {
    std::string name, value;  // drawn as "name value"
};
/// Labels that belong on one line, if the room allows.
using LabelLine = std::vector<Label>;

/// A margin or other length in pixels to hundredths, rounded half away from
/// zero ("12.05", "-0.50"); beyond a billion pixels it reads "huge" (a
/// stored block can say anything), NaN "none".
std::string Hundredths(double pixels);

/// The scale of text for a picture `width` pixels wide: 1 up to 959, one
/// more for each 640 after that, at most 8.
int32_t TextScale(int32_t width);

/// `lines` with each line broken, between labels, where it is wider than
/// `width` pixels at `scale`. A label too wide for the room alone takes two
/// lines, its name above its value; what is wider still is clipped.
std::vector<LabelLine> WrapLabels(const std::vector<LabelLine> &lines, int32_t width, int32_t scale);

/// The height in pixels of `lines` at `scale`, space below the last
/// included.
int32_t LabelsHeight(size_t lines, int32_t scale);

/// Draws the lines from (x, y), clipped to the canvas.
void DrawLabels(Canvas *canvas, int32_t x, int32_t y, const std::vector<LabelLine> &lines, int32_t scale);

/// The gap between labels on a line, in characters.
constexpr int32_t kLabelGap = 3;

}  // namespace cli
