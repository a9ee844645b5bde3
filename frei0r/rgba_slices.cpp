#include "frei0r/rgba_slices.h"

#include "resample/slices.h"

namespace dravel_frei0r {

namespace {

// Slices per thread, as the passes cut theirs: a thread run late holds up
// the frame by a small slice only.
constexpr int32_t kSlicesPerThread = 4;
constexpr int32_t kMostSlices = kMaxSliceThreads * kSlicesPerThread;

// Rows cut into slices of at least kMinSliceRows rows, one for one thread.
struct RowCut {
    size_t width;
    int32_t height;
    int32_t perSlice;
    int32_t count;

    RowCut(int32_t w, int32_t h, int32_t threads) : width(static_cast<size_t>(w)), height(h)
    {
        int32_t slices = h / kMinSliceRows;
        if (threads > kMaxSliceThreads)
            threads = kMaxSliceThreads;
        if (threads <= 1)
            slices = 1;
        else if (slices > threads * kSlicesPerThread)
            slices = threads * kSlicesPerThread;
        if (slices < 1)
            slices = 1;
        perSlice = h / slices + (h % slices != 0);
        if (perSlice < 1)
            perSlice = 1;
        count = h / perSlice + (h % perSlice != 0);
    }
    /// The first pixel of slice `i` and its pixels.
    size_t First(int32_t i) const { return static_cast<size_t>(i) * static_cast<size_t>(perSlice) * width; }
    size_t Pixels(int32_t i) const
    {
        const int32_t left = height - i * perSlice;
        return static_cast<size_t>(left < perSlice ? left : perSlice) * width;
    }
};

struct SplitRun {
    const RgbaPixelKernels *k;
    const uint8_t *rgba;
    int16_t *colour, *alpha;
    RowCut cut;
    bool opaque[kMostSlices];  ///< per slice, written in the first phase
};

void SplitSlice(void *context, int32_t i)
{
    SplitRun &r = *static_cast<SplitRun *>(context);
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

struct JoinRun {
    const RgbaPixelKernels *k;
    const int16_t *colour, *alpha;
    uint8_t *rgba;
    RowCut cut;
};

void JoinSlice(void *context, int32_t i)
{
    const JoinRun &r = *static_cast<const JoinRun *>(context);
    const size_t at = r.cut.First(i);
    JoinRgba(*r.k, r.colour + 3 * at, r.alpha != nullptr ? r.alpha + 3 * at : nullptr, r.cut.Pixels(i),
             r.rgba + 4 * at);
}

}  // namespace

bool SplitRgbaRows(const RgbaPixelKernels &k, const uint8_t *rgba, int32_t width, int32_t height, int16_t *colour,
                   int16_t *alpha, int32_t threads)
{
    SplitRun r = {&k, rgba, colour, alpha, RowCut(width, height, threads), {}};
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
        RunSlices(r.cut.count, threads, JoinSlice, &r);
}

}  // namespace dravel_frei0r
