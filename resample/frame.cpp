// The frame callback: crop by the frame's margins and scale to the output
// tracks, horizontally into the host's temporary buffer and vertically back.
#include "resample/frame.h"

#include <cstddef>

#include "keyframes/interpolate.h"
#include "keyframes/keyframe_table.h"
#include "resample/dispatch.h"
#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "resample/table_memory.h"

constinit ResampleAxis HorizontalPlan = {};
constinit ResampleAxis VerticalPlan = {};

namespace {

int32_t ClampOutput(int32_t value, int32_t limit)
{
    if (value > limit)
        value = limit;
    return value > 0 ? value : 0;
}

// The pixels' components as the kernels see them: interleaved int16.
const int16_t *Components(const HostPixel *p) { return p->c; }
int16_t *Components(HostPixel *p) { return p->c; }

// Which kernel of the dispatch table runs the pass.
typedef ResamplePassFn ResampleKernels::*PassSlot;

bool RunPass(ResampleAxis &plan, PassSlot pass, const HostPixel *src, HostPixel *dst)
{
    const size_t entries = static_cast<size_t>(plan.outputCount) * static_cast<size_t>(plan.tapCount);
    if (plan.tapCount != 0 && entries / static_cast<size_t>(plan.tapCount) !=
                                  static_cast<size_t>(plan.outputCount))
        return false;
    plan.weights = static_cast<int32_t *>(AllocateTable(entries, sizeof(int32_t)));
    plan.indices = static_cast<int32_t *>(AllocateTable(entries, sizeof(int32_t)));
    bool ok = plan.weights != nullptr && plan.indices != nullptr && BuildLanczosTables(plan);
    if (ok)
        (ActiveResampleKernels().*pass)(plan, Components(src), Components(dst));
    ReleaseTable(plan.weights);
    ReleaseTable(plan.indices);
    plan.weights = nullptr;
    plan.indices = nullptr;
    return ok;
}

}  // namespace

void ComputeFrameGeometry(int32_t frameIndex, const FilterTable *filter, const FrameInfo *frame)
{
    const Margins m = InterpolateMargins(gKeyframeTable, frameIndex);
    const int32_t width = ClampOutput(filter->trackValues[kTrackWidth], frame->rowStride);
    const int32_t height = ClampOutput(filter->trackValues[kTrackHeight], gTrackMaxima[kTrackHeight]);
    PlanAxis(HorizontalPlan, frame->frameWidth, m.left, m.right, width, width, frame->frameHeight,
             frame->rowStride);
    PlanAxis(VerticalPlan, frame->frameHeight, m.top, m.bottom, height, width, height,
             frame->rowStride);
}

bool ResampleRows(const HostPixel *src, HostPixel *dst)
{
    return RunPass(HorizontalPlan, &ResampleKernels::rows, src, dst);
}

bool ResampleColumns(const HostPixel *src, HostPixel *dst)
{
    return RunPass(VerticalPlan, &ResampleKernels::columns, src, dst);
}

bool SourceFitsTheBuffers(const FrameInfo *frame)
{
    return frame->frameWidth <= frame->rowStride && frame->frameHeight <= gTrackMaxima[kTrackHeight];
}

int32_t DRAVEL_CDECL ProcessFrame(FilterTable *filter, FrameInfo *frame)
{
    // The buffers hold the "height" track's maximum of rows of rowStride
    // pixels, and nothing else says how large they are: a source beyond
    // them would be read and its rows written past their ends.
    if (!SourceFitsTheBuffers(frame))
        return 0;
    ComputeFrameGeometry(frame->frameIndex, filter, frame);
    // A failed allocation leaves the host's frame as it came: the horizontal
    // pass writes only the temporary buffer.
    if (!ResampleRows(frame->editBuffer, frame->tempBuffer))
        return 0;
    const int32_t sourceWidth = frame->frameWidth;
    frame->frameWidth = HorizontalPlan.columnCount;
    if (!ResampleColumns(frame->tempBuffer, frame->editBuffer)) {
        frame->frameWidth = sourceWidth;
        return 0;
    }
    frame->frameHeight = VerticalPlan.rowCount;
    return 1;
}
