// Crop by the frame's margins and scale to the output size, horizontally
// into the temporary buffer and vertically back.
#include "resample/frame.h"

#include <cstddef>

#include "resample/geometry.h"
#include "resample/lanczos.h"
#include "resample/table_memory.h"

namespace {

bool RunPass(ResampleAxis &plan, ResamplePassFn kernel, const int16_t *src, int16_t *dst)
{
    const size_t entries = static_cast<size_t>(plan.outputCount) * static_cast<size_t>(plan.tapCount);
    if (plan.tapCount != 0 && entries / static_cast<size_t>(plan.tapCount) !=
                                  static_cast<size_t>(plan.outputCount))
        return false;
    plan.weights = static_cast<int32_t *>(AllocateTable(entries, sizeof(int32_t)));
    plan.indices = static_cast<int32_t *>(AllocateTable(entries, sizeof(int32_t)));
    bool ok = plan.weights != nullptr && plan.indices != nullptr && BuildLanczosTables(plan);
    if (ok)
        kernel(plan, src, dst);
    ReleaseTable(plan.weights);
    ReleaseTable(plan.indices);
    plan.weights = nullptr;
    plan.indices = nullptr;
    return ok;
}

}  // namespace

void PlanFrame(FramePlans &plans, const FrameJob &job)
{
    const ClipMargins &m = job.clip;
    PlanAxis(plans.horizontal, job.sourceWidth, m.left, m.right, job.outputWidth, job.outputWidth,
             job.sourceHeight, job.rowStride);
    PlanAxis(plans.vertical, job.sourceHeight, m.top, m.bottom, job.outputHeight, job.outputWidth,
             job.outputHeight, job.rowStride);
}

bool ResampleRows(ResampleAxis &plan, ResamplePassFn kernel, const int16_t *src, int16_t *dst)
{
    return RunPass(plan, kernel, src, dst);
}

bool ResampleColumns(ResampleAxis &plan, ResamplePassFn kernel, const int16_t *src, int16_t *dst)
{
    return RunPass(plan, kernel, src, dst);
}

bool ResampleFrame(FramePlans &plans, const ResampleKernels &kernels, const FrameJob &job)
{
    PlanFrame(plans, job);
    // A failed allocation leaves the frame as it came: the horizontal pass
    // writes only the temporary buffer.
    return ResampleRows(plans.horizontal, kernels.rows, job.edit, job.temp) &&
           ResampleColumns(plans.vertical, kernels.columns, job.temp, job.edit);
}
