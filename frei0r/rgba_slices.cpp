/*
 * Splits and joins a frame by handing slices of whole rows to worker threads. The split runs in
 * two phases over one shared SplitRun: the first converts each slice and notes whether it was
 * opaque, and the second reads all those notes to decide which slices still need alpha. The join
 * has no such dependency and takes one phase.
 */
#include "frei0r/rgba_slices.h"

namespace dravel_frei0r {

namespace {

void SplitSlice(void *context, int32_t i)
{
    SplitRun &r = *static_cast<SplitRun *>(context);
    // First counts pixels: a slice starting at pixel 3200 begins at byte 12800 of the RGBA data
    // and at element 9600 of each plane.
    const size_t at = r.cut.First(i);
    r.opaque[i] = SplitRgba(*r.k, r.rgba + 4 * at, r.cut.Pixels(i), r.colour + 3 * at, r.alpha + 3 * at);
}

bool AllOpaque(const SplitRun &r)
{
    for (int32_t i = 0; i < r.cut.count; ++i)
        if (!r.opaque[i])
            return false;
    return true;
}

// After every slice is split: an opaque slice of a frame that needs its
// alpha has none yet.
void FillSlice(void *context, int32_t i)
{
    SplitRun &r = *static_cast<SplitRun *>(context);
    if (r.opaque[i] && !AllOpaque(r))
        OpaqueAlpha(r.alpha + 3 * r.cut.First(i), r.cut.Pixels(i));
}

}  // namespace

void JoinRunSlice(void *context, int32_t i)
{
    const JoinRun &r = *static_cast<const JoinRun *>(context);
    const size_t at = r.cut.First(i);
    JoinRgba(*r.k, r.colour + 3 * at, r.alpha != nullptr ? r.alpha + 3 * at : nullptr, r.cut.Pixels(i),
             r.rgba + 4 * at);
}

bool SplitRgbaRows(const RgbaPixelKernels &k, const uint8_t *rgba, int32_t width, int32_t height, int16_t *colour,
                   int16_t *alpha, int32_t threads)
{
    SplitRun r = {&k, rgba, colour, alpha, RowCut(width, height, threads), {}};
    // A height of 0 gives a count of 0 and also takes this direct call, with no pixels.
    if (r.cut.count <= 1)
        return SplitRgba(k, rgba, static_cast<size_t>(width) * static_cast<size_t>(height), colour, alpha);
    const SlicePhase phases[2] = {{r.cut.count, SplitSlice, &r}, {r.cut.count, FillSlice, &r}};
    RunSlicePhases(phases, 2, threads);
    return AllOpaque(r);
}

void JoinRgbaRows(const RgbaPixelKernels &k, const int16_t *colour, const int16_t *alpha, int32_t width,
                  int32_t height, uint8_t *rgba, int32_t threads)
{
    JoinRun r = {&k, colour, alpha, rgba, RowCut(width, height, threads)};
    if (r.cut.count <= 1)
        JoinRgba(k, colour, alpha, static_cast<size_t>(width) * static_cast<size_t>(height), rgba);
    else
        RunSlices(r.cut.count, threads, JoinRunSlice, &r);
}

}  // namespace dravel_frei0r
