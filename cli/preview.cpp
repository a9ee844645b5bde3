#include "cli/preview.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "cli/preview_canvas.h"
#include "cli/preview_labels.h"
#include "cli/preview_rgb.h"

namespace cli {

namespace {

constexpr int32_t kGap = 16;  // pixels between the source and the result
constexpr uint8_t kBackground = 32;
constexpr double kOutline[3] = {255, 220, 0};
constexpr double kOutsideGain = 0.6;  // brightness left to the part cut away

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

std::string SizeText(const formats::Y4mFormat &f)
{
    return std::to_string(f.width) + "x" + std::to_string(f.height);
}

/// The caption strip: the source's labels under the source, the result's
/// under the result, on the pictures' background.
Canvas Caption(const std::vector<LabelLine> &sourceLines, int32_t sourceWidth,
               const std::vector<LabelLine> &resultLines, int32_t width)
{
    const int32_t scale = TextScale(width);
    const std::vector<LabelLine> left = WrapLabels(sourceLines, sourceWidth, scale);
    const std::vector<LabelLine> right = WrapLabels(resultLines, width - sourceWidth - kGap, scale);
    const int32_t pad = 4 * scale;
    const size_t lines = left.size() > right.size() ? left.size() : right.size();
    Canvas strip(width, pad + LabelsHeight(lines, scale), {kBackground, kBackground, kBackground});
    DrawLabels(&strip, 0, pad, left, scale);
    DrawLabels(&strip, sourceWidth + kGap, pad, right, scale);
    return strip;
}

}  // namespace

PreviewLabels LabelPreview(int32_t frame, const ClipMargins &clip, const formats::Y4mFormat &sourceFormat,
                           const formats::Y4mFormat &resultFormat)
{
    PreviewLabels l;
    l.source = {{{"frame", std::to_string(frame)}, {"source", SizeText(sourceFormat)}},
                {{"top", Hundredths(clip.top)},
                 {"bottom", Hundredths(clip.bottom)},
                 {"left", Hundredths(clip.left)},
                 {"right", Hundredths(clip.right)}}};
    l.result = {{{"output", SizeText(resultFormat)}}};
    return l;
}

bool WritePreviewPng(FILE *out, const formats::Y4mFormat &sourceFormat, const formats::Planes &source, const ClipMargins &clip,
                     int32_t frame, const formats::Y4mFormat &resultFormat, const formats::Planes &result, std::string *error)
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
    const int32_t frames =
        sourceFormat.height > resultFormat.height ? sourceFormat.height : resultFormat.height;
    try {
        const FrameToRgb sourceRgb(sourceFormat, source);
        const FrameToRgb resultRgb(resultFormat, result);
        const ClipOverlay overlay(sourceFormat.width, sourceFormat.height, clip);
        const PreviewLabels labels = LabelPreview(frame, clip, sourceFormat, resultFormat);
        const Canvas caption = Caption(labels.source, sourceFormat.width, labels.result, width);
        const size_t resultStart = size_t(sourceFormat.width + kGap) * 3;
        // Row by row: a frame is not held twice, as RGB too.
        const auto row = [&](int32_t y, uint8_t *rgb) {
            if (y >= frames) {
                std::memcpy(rgb, caption.Row(y - frames), size_t(width) * 3);
                return;
            }
            std::memset(rgb, kBackground, size_t(width) * 3);
            if (y < sourceFormat.height) {
                sourceRgb.Row(y, rgb);
                overlay.Apply(y, rgb);
            }
            if (y < resultFormat.height)
                resultRgb.Row(y, rgb + resultStart);
        };
        return WriteRgbPng(out, width, frames + caption.height(), row, error);
    } catch (const std::bad_alloc &) {
        if (error)
            *error = "out of memory for the preview";
        return false;
    }
}

bool PreviewAvailable()
{
#if defined(DRAVEL_HAVE_PNG)
    return true;
#else
    return false;
#endif
}

}  // namespace cli
