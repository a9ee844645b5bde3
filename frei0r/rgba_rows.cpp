/*
 * Splits and joins a frame by ranges of rows, so that the work can be shared among threads. Each
 * split marks its rows and raises one common flag if it meets translucency; the joins read that
 * flag to decide whether to write. FinishSplit belongs after the last split, as it relies on the
 * final flag and marks to complete the alpha plane.
 */
#include "frei0r/rgba_rows.h"

namespace dravel_frei0r {

// join_ gets a null alpha, so it serves opaque frames; fill_ is a placeholder until FinishSplit
// cuts the rows anew.
RowConversion::RowConversion(const RgbaPixelKernels &k, const uint8_t *rgba, int32_t width, int32_t height,
                             int16_t *colour, int16_t *alpha, uint8_t *rowOpaque, uint8_t *out, int32_t threads)
    : k_(k), rgba_(rgba), colour_(colour), alpha_(alpha), rowOpaque_(rowOpaque), width_(static_cast<size_t>(width)),
      height_(height), join_{&k, colour, nullptr, out, RowCut(width, height, threads)}, fill_(width, height, 1)
{
}

void RowConversion::SplitRows(void *context, int32_t begin, int32_t end)
{
    RowConversion &c = *static_cast<RowConversion *>(context);
    const size_t at = static_cast<size_t>(begin) * c.width_;
    const bool opaque = SplitRgba(c.k_, c.rgba_ + 4 * at, static_cast<size_t>(end - begin) * c.width_,
                                  c.colour_ + 3 * at, c.alpha_ + 3 * at);
    // The whole range shares one verdict: an opaque row split along with a translucent one is
    // marked 0, rightly, as its alpha has been written.
    for (int32_t y = begin; y < end; ++y)
        c.rowOpaque_[y] = opaque;
    if (!opaque)
        c.translucent_.store(true, std::memory_order_relaxed);
}

// As if opaque, while no row split says otherwise: a translucent frame is
// joined again from its scaled alpha, so a row joined early is overwritten.
void RowConversion::JoinRows(void *context, int32_t begin, int32_t end)
{
    const RowConversion &c = *static_cast<const RowConversion *>(context);
    if (c.translucent_.load(std::memory_order_relaxed))
        return;
    const size_t at = static_cast<size_t>(begin) * c.width_;
    JoinRgba(c.k_, c.colour_ + 3 * at, nullptr, static_cast<size_t>(end - begin) * c.width_, c.join_.rgba + 4 * at);
}

void RowConversion::JoinIfOpaque(void *context, int32_t i)
{
    RowConversion &c = *static_cast<RowConversion *>(context);
    if (c.Opaque())
        JoinRunSlice(&c.join_, i);
}

bool RowConversion::Opaque() const { return !translucent_.load(std::memory_order_relaxed); }

FrameSideWork RowConversion::SideWork()
{
    FrameSideWork side{{0, nullptr, nullptr}, {0, nullptr, nullptr}};
    // The callbacks carry this object's address, so it must stay in place until they have run.
    side.sourceRows = RowWork{SplitRows, this};
    // When output and source are one buffer, an early join could overwrite pixels not yet split,
    // so joining is left to the later phase.
    if (join_.rgba == rgba_)
        side.after = SlicePhase{join_.cut.count, JoinIfOpaque, this};
    else
        side.outputRows = RowWork{JoinRows, this};
    return side;
}

// The opaque rows of slice i, in runs.
void RowConversion::FillRows(void *context, int32_t i)
{
    const RowConversion &c = *static_cast<const RowConversion *>(context);
    const int32_t first = i * c.fill_.perSlice;
    const int32_t last = first + static_cast<int32_t>(c.fill_.Pixels(i) / c.width_);
    for (int32_t y = first; y < last;) {
        int32_t z = y;
        // Marks 1 1 0 1 give a fill of two rows, a skip and a fill of one; the skipped row already
        // has its alpha from the split.
        while (z < last && c.rowOpaque_[z] == c.rowOpaque_[y])
            ++z;
        if (c.rowOpaque_[y])
            OpaqueAlpha(c.alpha_ + 3 * static_cast<size_t>(y) * c.width_, static_cast<size_t>(z - y) * c.width_);
        y = z;
    }
}

void RowConversion::FinishSplit(int32_t threads)
{
    if (Opaque())
        return;
    // Set before any slice runs, because FillRows takes its row bounds from it.
    fill_ = RowCut(static_cast<int32_t>(width_), height_, threads);
    if (fill_.count <= 1)
        FillRows(this, 0);
    else
        RunSlices(fill_.count, threads, FillRows, this);
}

}  // namespace dravel_frei0r
