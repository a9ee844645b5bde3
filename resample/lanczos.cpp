#include "resample/lanczos.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "resample/dispatch.h"
#include "resample/guarded_row.h"
#include "resample/table_memory.h"

namespace {

constexpr double kTinyArgument = 0x1p-52;

// A row's weights depend only on its offset x = (first - centre) + 0.5, the
// plan's filterScale and how many of its taps lie inside the source: rows
// that agree on those bit for bit get the same bits. Many rows do when the
// scale is a simple ratio, so a small direct-mapped memo of rows already
// built (within this call only) saves their sin calls.
struct MemoSlot {
    uint64_t offsetBits;
    int32_t inside;  ///< taps inside the source; -1 marks an empty slot
    int32_t row;     ///< a built row with this key
};
constexpr size_t kMemoSlots = 64;
static_assert(sizeof(MemoSlot) == 2 * sizeof(double), "a slot takes two doubles of scratch");

size_t MemoIndex(uint64_t bits, int32_t inside)
{
    uint64_t h = (bits ^ static_cast<uint64_t>(static_cast<uint32_t>(inside))) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 58) & (kMemoSlots - 1);
}

// Ascending indices let a row be written from its first index alone. The sum
// is formed unsigned: a row near INT32_MAX cannot overflow.
int32_t TapIndex(int32_t first, int32_t j)
{
    return static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(j));
}

// Fallback row: all weight on the source pixel nearest to the centre (pixel k
// covers [k, k + 1)), so a sample whose kernel reaches no pixel of the frame
// repeats the frame's edge.
// With no source pixel at all the row stays all zero and reads nothing.
void FillNearestPixelRow(const ResampleAxis &plan, double centre, int32_t *weights,
                         int32_t *indices)
{
    const int32_t extent = plan.sourceExtent;
    int32_t first = 0;
    if (extent > 0) {
        if (!(centre >= 0.0))
            first = 0;
        else if (centre >= extent)
            first = extent - 1;
        else
            first = static_cast<int32_t>(centre);
    }
    for (int32_t j = 0; j < plan.tapCount; ++j) {
        indices[j] = TapIndex(first, j);
        weights[j] = 0;
    }
    if (extent > 0)
        weights[0] = 65536;
}

// A row built with std::sin alone. False when it cannot form a row and
// took the nearest pixel instead.
bool BuildExactRow(const ResampleAxis &plan, int32_t first, double x, double centre, double *raw,
                   int32_t *weights, int32_t *indices)
{
    const int32_t taps = plan.tapCount;
    const int64_t extent = plan.sourceExtent;
    double sum = 0.0;
    for (int32_t j = 0; j < taps; ++j) {
        raw[j] = static_cast<int64_t>(first) + j >= extent ? 0.0
                                                           : LanczosKernel(x * plan.filterScale);
        sum = sum + raw[j];
        x = x + 1.0;
    }

    // A negative sum (a centre about a pixel off the frame, where only a
    // side lobe reaches it) is ordinary arithmetic: its quotients still
    // add up to one. Only a zero sum, or a quotient that is not finite
    // or leaves int32, cannot form a row.
    bool usable = sum != 0.0;
    for (int32_t j = 0; usable && j < taps; ++j) {
        const double q = (raw[j] / sum) * 65536.0;
        if (!(q > -2147483649.0 && q < 2147483648.0))
            usable = false;
        else
            weights[j] = static_cast<int32_t>(q);  // truncates toward zero
    }
    // A fallback row depends on its centre, not on its offset alone.
    if (!usable)
        FillNearestPixelRow(plan, centre, weights, indices);
    return usable;
}

// Rows are built a block at a time: first each row's place, then the fast
// weights of all the block's new interior rows in one pass, side by side
// (independent taps and rows keep the vector units busy where one row's
// short chains would not), then each row in order.
constexpr int32_t kBlockRows = 32;

enum class RowKind : uint8_t {
    kCopy,      ///< same key as a row before it
    kFast,      ///< interior: its fast weights are in the block's pass
    kBorder,    ///< taps outside the source, or none inside: std::sin
};

struct BlockRow {
    double x, centre;
    uint64_t offsetBits;
    int32_t first, inside;
    int32_t source;  ///< kCopy: the row to copy; kFast: its place in the pass
    RowKind kind;
    bool usable;  ///< set once built
};

}  // namespace

double LanczosKernel(double t)
{
    const double magnitude = std::fabs(t);
    if (magnitude < kTinyArgument)
        return 1.0;
    if (magnitude >= 3.0)
        return 0.0;
    const double u = kLanczosPi * t;
    return (std::sin(u) * std::sin(u / 3.0)) / ((u * u) / 3.0);
}

bool BuildLanczosTables(ResampleAxis &plan, LanczosTableStats *stats)
{
    return BuildLanczosTables(plan, ResampleCpuFlags(), stats);
}

size_t LanczosScratchDoubles(const ResampleAxis &plan)
{
    if (plan.tapCount <= 0)
        return 0;
    // The raw kernel values, the memo, then a block's guarded rows.
    const size_t n = static_cast<size_t>(plan.tapCount);
    const size_t guarded = GuardedRowsScratch(kBlockRows, plan.tapCount);
    if (guarded > SIZE_MAX - n - 2 * kMemoSlots)
        return 0;
    return n + 2 * kMemoSlots + guarded;
}

bool BuildLanczosTables(ResampleAxis &plan, uint32_t cpuMask, LanczosTableStats *stats)
{
    if (plan.outputCount <= 0 || plan.tapCount <= 0) {
        if (stats != nullptr)
            *stats = LanczosTableStats{0, 0, 0, 0};
        return true;
    }
    const size_t doubles = LanczosScratchDoubles(plan);  // 0: as a failed allocation
    double *scratch = doubles > 0 ? static_cast<double *>(AllocateTable(plan.arena, doubles, sizeof(double))) : nullptr;
    if (scratch == nullptr)
        return false;
    BuildLanczosTableRows(plan, cpuMask, 0, plan.outputCount, scratch, stats);
    ReleaseTable(scratch);
    return true;
}

void BuildLanczosTableRows(const ResampleAxis &plan, uint32_t cpuMask, int32_t begin, int32_t end, double *scratch,
                           LanczosTableStats *stats)
{
    LanczosTableStats counts = {0, 0, 0, 0};
    if (stats != nullptr)
        *stats = counts;
    const int32_t taps = plan.tapCount;
    if (begin < 0)
        begin = 0;
    if (end > plan.outputCount)
        end = plan.outputCount;
    if (begin >= end || taps <= 0)
        return;
    const size_t n = static_cast<size_t>(taps);
    double *raw = scratch;
    MemoSlot *memo = reinterpret_cast<MemoSlot *>(raw + taps);
    double *guardScratch = raw + taps + 2 * kMemoSlots;
    for (size_t k = 0; k < kMemoSlots; ++k)
        memo[k] = MemoSlot{0, -1, 0};

    const int64_t extent = plan.sourceExtent;
    BlockRow block[kBlockRows];
    double passX[kBlockRows];
    int32_t *passOut[kBlockRows];
    bool passSettled[kBlockRows];
    // Offsets that repeat with a period the memo can hold show it within
    // its first two blocks (as many rows as slots); past them, a memo that
    // never hit only costs, and a row built anew has the same bits.
    bool useMemo = true;
    int32_t memoHits = 0;
    for (int32_t start = begin; start < end; start += kBlockRows) {
        const int32_t count = end - start < kBlockRows ? end - start : kBlockRows;
        if (start - begin >= static_cast<int32_t>(kMemoSlots) && memoHits == 0)
            useMemo = false;
        int32_t passRows = 0;
        // The centres first: independent divisions, side by side.
        double centres[kBlockRows];
        for (int32_t b = 0; b < count; ++b)
            centres[b] = (((start + b) + 0.5) / plan.scale) + plan.clipStart;
        for (int32_t b = 0; b < count; ++b) {
            const int32_t i = start + b;
            BlockRow &row = block[b];
            int32_t *indices = plan.indices + static_cast<size_t>(i) * taps;
            row.centre = centres[b];
            const double low = (row.centre - plan.radius) + 0.5;
            row.first = 0;
            if (low > 0.0) {
                // A low past the far border leaves no tap inside the source; the
                // check keeps the conversion in range for margins of any size.
                row.first = low < static_cast<double>(extent) ? static_cast<int32_t>(low)
                                                              : plan.sourceExtent;
            }
            row.x = (row.first - row.centre) + 0.5;
            for (int32_t j = 0; j < taps; ++j)
                indices[j] = TapIndex(row.first, j);
            const int64_t room = extent - row.first;
            row.inside = room < taps ? static_cast<int32_t>(room > 0 ? room : 0) : taps;
            std::memcpy(&row.offsetBits, &row.x, sizeof row.offsetBits);
            MemoSlot *slot = nullptr;
            if (useMemo) {
                slot = &memo[MemoIndex(row.offsetBits, row.inside)];
                if (slot->inside == row.inside && slot->offsetBits == row.offsetBits) {
                    row.kind = RowKind::kCopy;
                    row.source = slot->row;
                    ++memoHits;
                    continue;
                }
            }
            // Rows near the borders keep to std::sin: they are few, and which of
            // them fall back below is decided in one place.
            if (low > 0.0 && row.inside == taps) {
                row.kind = RowKind::kFast;
                row.source = passRows;
                passX[passRows] = row.x;
                passOut[passRows] = plan.weights + static_cast<size_t>(i) * taps;
                ++passRows;
            } else {
                row.kind = RowKind::kBorder;
            }
            // Until the row is built: one that cannot form a row leaves it.
            if (slot != nullptr)
                *slot = MemoSlot{row.offsetBits, row.inside, i};
        }
        BuildGuardedRows(passX, passRows, plan.filterScale, taps, cpuMask, guardScratch, passOut,
                         passSettled);

        for (int32_t b = 0; b < count; ++b) {
            const int32_t i = start + b;
            BlockRow &row = block[b];
            int32_t *weights = plan.weights + static_cast<size_t>(i) * taps;
            int32_t *indices = plan.indices + static_cast<size_t>(i) * taps;
            if (row.kind == RowKind::kCopy) {
                // A row of an earlier block still in the memo formed a row.
                const bool formed = row.source < start || block[row.source - start].usable;
                if (formed) {
                    std::memcpy(weights, plan.weights + static_cast<size_t>(row.source) * taps,
                                n * sizeof(int32_t));
                    ++counts.repeatedRows;
                    row.usable = true;
                    continue;
                }
                // Its source took the nearest pixel: so does this row, from its own centre.
                ++counts.borderRows;
            } else if (row.kind == RowKind::kFast) {
                if (passSettled[row.source]) {
                    ++counts.fastRows;
                    row.usable = true;
                    continue;
                }
                ++counts.fallbackRows;
            } else {
                ++counts.borderRows;
            }
            row.usable = BuildExactRow(plan, row.first, row.x, row.centre, raw, weights, indices);
            MemoSlot &slot = memo[MemoIndex(row.offsetBits, row.inside)];
            if (!row.usable && slot.row == i && slot.inside == row.inside &&
                slot.offsetBits == row.offsetBits)
                slot.inside = -1;
        }
    }

    if (stats != nullptr)
        *stats = counts;
}
