#include "resample/lanczos.h"

#include <cmath>
#include <cstdint>

#include "resample/table_memory.h"

namespace {

constexpr double kTinyArgument = 0x1p-52;

// Ascending indices let a row be written from its first index alone. The sum
// is formed unsigned: a row near INT32_MAX cannot overflow.
int32_t TapIndex(int32_t first, int32_t j)
{
    return static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(j));
}

// Fallback row: all weight on the source pixel nearest to the centre (pixel k
// covers [k, k + 1)), so a sample off the frame repeats the frame's edge.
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

bool BuildLanczosTables(ResampleAxis &plan)
{
    const int32_t taps = plan.tapCount;
    if (plan.outputCount <= 0 || taps <= 0)
        return true;
    double *raw = static_cast<double *>(AllocateTable(static_cast<size_t>(taps), sizeof(double)));
    if (raw == nullptr)
        return false;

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
        double sum = 0.0;
        for (int32_t j = 0; j < taps; ++j) {
            indices[j] = TapIndex(first, j);
            raw[j] = static_cast<int64_t>(first) + j >= extent ? 0.0
                                                               : LanczosKernel(x * plan.filterScale);
            sum = sum + raw[j];
            x = x + 1.0;
        }

        // Positive sums are all a clip inside the frame produces; anything
        // else (a sample off the frame, a degenerate plan) would divide by
        // zero, flip signs or overflow the 16.16 range.
        bool usable = sum > 0.0;
        for (int32_t j = 0; usable && j < taps; ++j) {
            const double q = (raw[j] / sum) * 65536.0;
            if (!(q > -2147483649.0 && q < 2147483648.0))
                usable = false;
            else
                weights[j] = static_cast<int32_t>(q);  // truncates toward zero
        }
        if (!usable)
            FillNearestPixelRow(plan, centre, weights, indices);
    }

    ReleaseTable(raw);
    return true;
}
