#include "resample/geometry.h"

void PlanAxis(ResampleAxis &plan, int32_t sourceExtent, double leadingMargin,
              double trailingMargin, int32_t outputCount, int32_t columnCount, int32_t rowCount,
              int32_t rowStride)
{
    plan.sourceExtent = sourceExtent;
    plan.clipExtent = sourceExtent - (leadingMargin + trailingMargin);
    plan.clipStart = leadingMargin;
    if (!(plan.clipExtent > 0.0)) {
        plan.clipExtent = sourceExtent;
        plan.clipStart = 0.0;
    }
    plan.outputCount = outputCount;
    plan.columnCount = columnCount;
    plan.rowCount = rowCount;
    plan.rowStride = rowStride;

    if (outputCount <= 0) {
        plan.outputCount = 0;
        plan.scale = 0.0;
        plan.filterScale = 0.0;
        plan.radius = 0.0;
        plan.tapCount = 0;
        return;
    }
    // An empty source has no extent to scale; its rows read nothing.
    plan.scale = plan.clipExtent > 0.0 ? outputCount / plan.clipExtent : 1.0;
    plan.filterScale = plan.scale < 1.0 ? plan.scale : 1.0;
    plan.radius = 3.0 / plan.filterScale;

    // 1 - trunc(radius * -2), which is 1 + floor(2 * radius), bounded so a
    // huge radius (a clip far larger than the frame) neither overflows the
    // conversion nor asks for tables of taps that all lie off the frame.
    const double span = plan.radius * -2.0;
    const int32_t limit = sourceExtent > 1 ? sourceExtent : 1;
    plan.tapCount = -span >= limit ? limit : 1 - static_cast<int32_t>(span);
}
