#include "resample/lanczos.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
    LanczosTableStats counts = {0, 0, 0, 0};
    const int32_t taps = plan.tapCount;
    if (plan.outputCount <= 0 || taps <= 0)
        return true;
    // One scratch block: the raw kernel values, the memo, the fast rows'.
    const size_t fastScratch = GuardedRowScratch(taps);
    double *raw = static_cast<double *>(
        AllocateTable(static_cast<size_t>(taps) + 2 * kMemoSlots + fastScratch, sizeof(double)));
    if (raw == nullptr)
        return false;
    MemoSlot *memo = reinterpret_cast<MemoSlot *>(raw + taps);
    double *fast = raw + taps + 2 * kMemoSlots;
    for (size_t k = 0; k < kMemoSlots; ++k)
        memo[k] = MemoSlot{0, -1, 0};

    const int64_t extent = plan.sourceExtent;
    for (int32_t i = 0; i < plan.outputCount; ++i) {
        int32_t *weights = plan.weights + static_cast<size_t>(i) * taps;
        int32_t *indices = plan.indices + static_cast<size_t>(i) * taps;

        const double centre = ((i + 0.5) / plan.scale) + plan.clipStart;
        const double low = (centre - plan.radius) + 0.5;
        int32_t first = 0;
        if (low > 0.0) {
            // A low past the far border leaves no tap inside the source; the
            // check keeps the conversion in range for margins of any size.
            first = low < static_cast<double>(extent) ? static_cast<int32_t>(low)
                                                      : plan.sourceExtent;
        }

        double x = (first - centre) + 0.5;
        for (int32_t j = 0; j < taps; ++j)
            indices[j] = TapIndex(first, j);
        const int64_t room = extent - first;
        const int32_t inside = room < taps ? static_cast<int32_t>(room > 0 ? room : 0) : taps;
        uint64_t offsetBits;
        std::memcpy(&offsetBits, &x, sizeof offsetBits);
        MemoSlot &slot = memo[MemoIndex(offsetBits, inside)];
        if (slot.inside == inside && slot.offsetBits == offsetBits) {
            std::memcpy(weights, plan.weights + static_cast<size_t>(slot.row) * taps,
                        static_cast<size_t>(taps) * sizeof(int32_t));
            ++counts.repeatedRows;
            continue;
        }
        // Rows near the borders keep to std::sin: they are few, and which of
        // them fall back below is decided in one place.
        if (low > 0.0 && inside == taps) {
            if (BuildGuardedRow(x, plan.filterScale, taps, fast, weights)) {
                slot = MemoSlot{offsetBits, inside, i};
                ++counts.fastRows;
                continue;
            }
            ++counts.fallbackRows;
        } else {
            ++counts.borderRows;
        }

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
        else
            slot = MemoSlot{offsetBits, inside, i};
    }

    ReleaseTable(raw);
    if (stats != nullptr)
        *stats = counts;
    return true;
}
