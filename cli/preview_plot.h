// The plot of a clip's move: its four margins over the frames, one line
// each, the keyframes marked, from the block the filter holds.
#pragma once

#include <cstdint>

#include "cli/preview_canvas.h"
#include "host/keyframe_block.h"

namespace cli {

/// The plot's size in pixels.
constexpr int32_t kPlotWidth = 960, kPlotHeight = 540;

/// The lines' colours, by edge (top, bottom, left, right), and their widths
/// in pixels: a thin line over a thick one, so equal margins (a centred
/// zoom) still show both.
constexpr Rgb8 kEdgeColours[4] = {{0, 114, 178}, {230, 159, 0}, {0, 158, 115}, {213, 94, 0}};
constexpr double kEdgeWidths[4] = {5, 2, 5, 2};
constexpr Rgb8 kKeyframeColour = {40, 40, 40};

/// Where the plot puts frames and margins. Frame f owns the column band
/// [left + f w, left + (f + 1) w) with w = (right - left) / (lastFrame + 1),
/// and is drawn at its middle; margins run from `low` at `bottom` to `high`
/// at `top` (pixel edges, y down).
struct PlotLayout {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t lastFrame = 1;
    int64_t low = 0, high = 100, step = 20;  // the margin axis and its ticks, hundredths of a pixel
    int64_t frameStep = 1;                   // between the frame axis' ticks

    double X(double frame) const;
    double Y(double margin) const;
};

/// The layout for frames 0 to the clip's last (`frameCount` frames, or -1
/// when unknown: then to the last keyframe), and to the last keyframe when
/// that comes later. A block the filter would not use plots as uncropped.
PlotLayout LayOutPlot(const host::KeyframeBlock &block, int64_t frameCount);

/// The plot on a kPlotWidth x kPlotHeight canvas: the margins of every frame
/// as the filter crops it (host::MarginsAt), frames past the clip's end
/// shaded, a legend, and ticks on both axes. Allocation may throw.
Canvas DrawMarginPlot(const host::KeyframeBlock &block, int64_t frameCount);

}  // namespace cli
