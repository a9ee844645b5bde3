#include "cli/preview_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/preview_font.h"

namespace cli {

namespace {

constexpr int32_t kScale = 2;  // of the text
constexpr Rgb8 kWhite = {255, 255, 255};
constexpr Rgb8 kText = {70, 70, 70};
constexpr Rgb8 kGrid = {228, 228, 228};
constexpr Rgb8 kFrameLine = {120, 120, 120};
constexpr Rgb8 kPastTheClip = {238, 238, 238};
constexpr Rgb8 kKeyLine = {175, 175, 175};
constexpr double kKeyDot = 3.5;  // radius in pixels
constexpr const char *kEdgeNames[4] = {"top", "bottom", "left", "right"};

// The frames the filter can be asked for: its frame index is 32-bit.
constexpr int64_t kLastIndex = std::numeric_limits<int32_t>::max() - 1;

int64_t CeilDiv(int64_t a, int64_t b)  // b > 0
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

int64_t FloorDiv(int64_t a, int64_t b)  // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

/// The keyframes' frames, none for a block the filter would not use.
std::vector<int64_t> KeyFrames(const host::KeyframeBlock &block)
{
    std::string why;
    std::vector<int64_t> keys;
    if (host::CheckKeyframeBlock(block, &why))
        for (int i = 1; i <= block.words[0]; ++i)
            keys.push_back(block.Frame(i));
    return keys;
}

double MarginOf(const host::KeyframeBlock &block, int64_t frame, int edge)
{
    return host::MarginsAt(block, static_cast<int32_t>(frame)).edge[edge];
}

/// Steps of 1, 2 and 5 times a power of ten, from `least`: the first for
/// which `fits` holds.
template <typename Fits>
int64_t NiceStep(int64_t least, Fits fits)
{
    for (int64_t power = 1;; power *= 10)
        for (const int64_t m : {1, 2, 5}) {
            const int64_t step = m * power;
            if (step >= least && (fits(step) || power > int64_t(1) << 50))
                return step;
        }
}

/// A tick's label: `h` hundredths with as many decimals as the step needs.
std::string TickText(int64_t h, int64_t step)
{
    // The magnitude unsigned, so that even INT64_MIN has one.
    const uint64_t a = h < 0 ? 0 - static_cast<uint64_t>(h) : static_cast<uint64_t>(h);
    std::string text = h < 0 ? "-" : "";
    text += std::to_string(a / 100);
    if (step % 100 == 0)
        return text;
    text += '.';
    text += static_cast<char>('0' + a % 100 / 10);
    if (step % 10 != 0)
        text += static_cast<char>('0' + a % 10);
    return text;
}

/// A polyline of one margin's line, in pixels.
struct Point {
    double x, y;
};

}  // namespace

double PlotLayout::X(double frame) const
{
    return left + (frame + 0.5) * (right - left) / static_cast<double>(lastFrame + 1);
}

double PlotLayout::Y(double margin) const
{
    return bottom - (margin * 100 - static_cast<double>(low)) * (bottom - top) / static_cast<double>(high - low);
}

PlotLayout LayOutPlot(const host::KeyframeBlock &block, int64_t frameCount)
{
    PlotLayout l;
    const std::vector<int64_t> keys = KeyFrames(block);
    const int64_t lastKey = keys.empty() ? 1 : keys.back();
    l.lastFrame = std::min(std::max<int64_t>({frameCount - 1, lastKey, 1}), kLastIndex);

    // The margins are straight between keyframes and 0 outside them, so
    // their extremes are a keyframe's or 0.
    double lo = 0, hi = 0;
    for (const int64_t k : keys)
        for (int e = 0; e < 4 && k <= l.lastFrame; ++e) {
            lo = std::min(lo, MarginOf(block, k, e));
            hi = std::max(hi, MarginOf(block, k, e));
        }
    // In whole hundredths, at least a pixel; six steps or fewer, so at most
    // eight once both ends are rounded out to a step.
    const int64_t lowH = static_cast<int64_t>(std::floor(lo * 100));
    const int64_t highH = static_cast<int64_t>(std::ceil(hi * 100));
    const int64_t span = std::max<int64_t>(highH - lowH, 100);
    l.step = NiceStep(1, [span](int64_t step) { return span / step <= 6; });
    l.low = FloorDiv(lowH, l.step) * l.step;
    l.high = std::max(CeilDiv(highH, l.step), FloorDiv(lowH, l.step) + CeilDiv(span, l.step)) * l.step;

    int32_t widest = 0;
    for (int64_t h = l.low; h <= l.high; h += l.step)
        widest = std::max(widest, TextWidth(TickText(h, l.step), kScale));
    l.left = 20 + widest + 12;
    l.right = kPlotWidth - 28;
    l.top = 60;
    l.bottom = kPlotHeight - 70;
    const int32_t label = TextWidth(std::to_string(l.lastFrame), kScale) + 4 * kCharAdvance * kScale;
    const int64_t room = std::max<int64_t>((l.right - l.left) / label, 1);
    l.frameStep = NiceStep(1, [&](int64_t step) { return l.lastFrame / step + 1 <= room; });
    return l;
}

Canvas DrawMarginPlot(const host::KeyframeBlock &block, int64_t frameCount)
{
    const PlotLayout l = LayOutPlot(block, frameCount);
    const std::vector<int64_t> keys = KeyFrames(block);
    Canvas c(kPlotWidth, kPlotHeight, kWhite);
    const int32_t columns = l.right - l.left, rows = l.bottom - l.top;
    auto px = [](double v) { return static_cast<int32_t>(std::floor(v)); };

    // Frames the clip does not have, when the keys go past its end.
    if (frameCount >= 0 && frameCount <= l.lastFrame) {
        const int32_t from = px(l.X(static_cast<double>(frameCount) - 0.5));
        c.Fill(from, l.top, l.right - from, rows, kPastTheClip);
        const std::string note = "past the clip";
        if (TextWidth(note, kScale) + 16 <= l.right - from)
            DrawText(&c, l.right - 8 - TextWidth(note, kScale), l.top + 8, note, kScale, kText);
    }
    for (int64_t h = l.low; h <= l.high; h += l.step) {
        const int32_t y = px(l.Y(static_cast<double>(h) / 100));
        c.Fill(l.left, y, columns, 1, kGrid);
        const std::string t = TickText(h, l.step);
        DrawText(&c, l.left - 12 - TextWidth(t, kScale), y - 7, t, kScale, kText);
    }
    for (int64_t f = 0; f <= l.lastFrame; f += l.frameStep) {
        const int32_t x = px(l.X(static_cast<double>(f)));
        c.Fill(x, l.top, 1, rows, kGrid);
        c.Fill(x, l.bottom, 1, 6, kFrameLine);
        const std::string t = std::to_string(f);
        DrawText(&c, x - TextWidth(t, kScale) / 2, l.bottom + 12, t, kScale, kText);
    }
    // Each keyframe as a dashed line down the plot.
    for (const int64_t k : keys) {
        if (k > l.lastFrame)
            continue;
        const int32_t x = px(l.X(static_cast<double>(k)));
        for (int32_t y = l.top; y < l.bottom; y += 8)
            c.Fill(x, y, 1, std::min(4, l.bottom - y), kKeyLine);
    }
    c.Fill(l.left, l.top, columns, 1, kFrameLine);
    c.Fill(l.left, l.bottom, columns, 1, kFrameLine);
    c.Fill(l.left, l.top, 1, rows + 1, kFrameLine);
    c.Fill(l.right, l.top, 1, rows + 1, kFrameLine);

    // The lines: every frame where each has a column of its own, else per
    // column the frames at its ends and any keyframe in it, which hold the
    // column's extremes (the margins are straight between keyframes, and
    // where the clip snaps back the frame beyond is an end or a keyframe).
    const int64_t n = l.lastFrame + 1;
    for (int e = 0; e < 4; ++e) {
        std::vector<Point> line;
        if (n <= columns) {
            for (int64_t f = 0; f < n; ++f)
                line.push_back({l.X(static_cast<double>(f)), l.Y(MarginOf(block, f, e))});
        } else {
            for (int64_t col = 0; col < columns; ++col) {
                // Frames whose middle falls in this column.
                const int64_t fa = std::max<int64_t>(CeilDiv(2 * col * n - columns, 2 * columns), 0);
                const int64_t fb = std::min(CeilDiv(2 * (col + 1) * n - columns, 2 * columns) - 1, l.lastFrame);
                if (fa > fb)
                    continue;
                std::vector<int64_t> frames = {fa};
                for (const int64_t k : keys)
                    if (k > fa && k < fb)
                        frames.push_back(k);
                frames.push_back(fb);
                std::sort(frames.begin(), frames.end());
                for (const int64_t f : frames)
                    line.push_back({l.left + static_cast<double>(col) + 0.5, l.Y(MarginOf(block, f, e))});
            }
        }
        Coverage cover(kPlotWidth, kPlotHeight);
        for (size_t i = 0; i + 1 < line.size(); ++i)
            cover.Segment(line[i].x, line[i].y, line[i + 1].x, line[i + 1].y, kEdgeWidths[e]);
        if (line.size() == 1)
            cover.Disc(line[0].x, line[0].y, kEdgeWidths[e] / 2);
        cover.Paint(&c, kEdgeColours[e]);
    }
    Coverage dots(kPlotWidth, kPlotHeight);
    for (const int64_t k : keys)
        for (int e = 0; e < 4 && k <= l.lastFrame; ++e)
            dots.Disc(l.X(static_cast<double>(k)), l.Y(MarginOf(block, k, e)), kKeyDot);
    dots.Paint(&c, kKeyframeColour);

    // Titles and the legend, right-aligned on the top line.
    DrawText(&c, 20, 22, "margin, pixels", kScale, kText);
    DrawText(&c, l.left + (columns - TextWidth("frame", kScale)) / 2, l.bottom + 42, "frame", kScale, kText);
    const std::string clip = frameCount >= 0 ? "clip of " + std::to_string(frameCount) + " frames"
                                             : "no clip given: to the last keyframe";
    DrawText(&c, l.right - TextWidth(clip, kScale), l.bottom + 42, clip, kScale, kText);
    const int32_t swatch = 28, gap = 22;
    int32_t x = l.right - TextWidth("keyframe", kScale) - 16;
    for (int e = 3; e >= 0; --e)
        x -= swatch + 8 + TextWidth(kEdgeNames[e], kScale) + gap;
    for (int e = 0; e <= 4; ++e) {
        Coverage mark(kPlotWidth, kPlotHeight);
        if (e == 4) {
            mark.Disc(x + 4, 29.5, kKeyDot);
            mark.Paint(&c, kKeyframeColour);
            DrawText(&c, x + 16, 22, "keyframe", kScale, kText);
            break;
        }
        mark.Segment(x, 29.5, x + swatch, 29.5, std::max(kEdgeWidths[e], 3.0));
        mark.Paint(&c, kEdgeColours[e]);
        x += swatch + 8;
        DrawText(&c, x, 22, kEdgeNames[e], kScale, kText);
        x += TextWidth(kEdgeNames[e], kScale) + gap;
    }
    return c;
}

}  // namespace cli
