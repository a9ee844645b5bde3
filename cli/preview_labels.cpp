/*
 * Turns name and value pairs into lines of text that fit a given width, then measures and paints
 * them. WrapLabels breaks the lines, LabelsHeight turns their number into pixels and DrawLabels
 * paints them without checking widths again. All three must get the same scale, or the text will
 * not match the room reserved for it.
 */
#include "cli/preview_labels.h"

#include <cmath>

#include "cli/preview_font.h"

namespace cli {

namespace {

constexpr Rgb8 kNameColour = {150, 150, 150};
constexpr Rgb8 kValueColour = {240, 240, 240};

std::string LabelText(const Label &l)
{
    // The space is added only between two non-empty parts, so a name or value split off by
    // WrapLabels measures as itself.
    return l.name.empty() || l.value.empty() ? l.name + l.value : l.name + " " + l.value;
}

int32_t LabelWidth(const Label &l, int32_t scale)
{
    return TextWidth(LabelText(l), scale);
}

}  // namespace

std::string Hundredths(double pixels)
{
    // Must come first: NaN also fails the comparison below and would read "huge".
    if (std::isnan(pixels))
        return "none";
    // The bound also keeps the cast to int64_t in range.
    if (!(std::fabs(pixels) < 1e9))
        return "huge";
    // In whole hundredths, so the figures are the same on every build
    // (printf's rounding of ties is the C library's own).
    const int64_t h = static_cast<int64_t>(std::fabs(pixels) * 100 + 0.5);
    const std::string cents = std::to_string(h % 100);
    // No sign on a rounded zero: -0.004 gives h = 0 and reads "0.00".
    const std::string sign = pixels < 0 && h != 0 ? "-" : "";
    return sign + std::to_string(h / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

int32_t TextScale(int32_t width)
{
    // For example 959 gives 1279 / 640 = 1 and 960 gives 1280 / 640 = 2.
    const int32_t s = (width + 320) / 640;
    return s < 1 ? 1 : (s > 8 ? 8 : s);
}

std::vector<LabelLine> WrapLabels(const std::vector<LabelLine> &lines, int32_t width, int32_t scale)
{
    const int32_t gap = kLabelGap * kCharAdvance * scale;
    std::vector<LabelLine> out;
    for (const LabelLine &line : lines) {
        out.emplace_back();
        int32_t used = 0;
        for (const Label &l : line) {
            const int32_t w = LabelWidth(l, scale);
            if (w > width && !l.name.empty() && !l.value.empty()) {
                // Too wide for the room even alone: the name above the value.
                if (!out.back().empty())
                    out.emplace_back();
                out.back().push_back({l.name, ""});
                out.push_back({{"", l.value}});
                // Later labels start afresh below the value; if none follow, this empty line is
                // dropped at the end.
                out.emplace_back();
                used = 0;
                continue;
            }
            // At scale 1 the gap is 18 pixels: with 100 used, a label of 50 needs 168 and breaks
            // at a width of 160.
            if (!out.back().empty() && used + gap + w > width) {
                out.emplace_back();
                used = 0;
            }
            used += (out.back().empty() ? 0 : gap) + w;
            out.back().push_back(l);
        }
        if (out.back().empty())
            out.pop_back();
    }
    return out;
}

int32_t LabelsHeight(size_t lines, int32_t scale)
{
    return static_cast<int32_t>(lines) * kLineAdvance * scale;
}

void DrawLabels(Canvas *canvas, int32_t x, int32_t y, const std::vector<LabelLine> &lines, int32_t scale)
{
    const int32_t gap = kLabelGap * kCharAdvance * scale;
    for (const LabelLine &line : lines) {
        int32_t at = x;
        for (const Label &l : line) {
            DrawText(canvas, at, y, l.name, scale, kNameColour);
            // TextWidth leaves out the gap after the last character, so one more `scale` puts the
            // value where LabelText's width assumes it.
            const int32_t valueAt = l.name.empty() ? at : at + TextWidth(l.name + " ", scale) + scale;
            DrawText(canvas, valueAt, y, l.value, scale, kValueColour);
            at += LabelWidth(l, scale) + gap;
        }
        y += kLineAdvance * scale;
    }
}

}  // namespace cli
