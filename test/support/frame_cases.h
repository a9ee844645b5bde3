// A frame's geometry as the core's tests tabulate it, the job it makes over
// a pair of buffers, and where two buffers first differ.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "resample/frame.h"
#include "test/support/split_mix.h"

namespace test {

struct Geometry {
    const char *name;
    int32_t sourceWidth, sourceHeight, outputWidth, outputHeight;
    ClipMargins clip;

    /// Pixels from one row to the next: a few past the wider image.
    int32_t Stride() const { return std::max(sourceWidth, outputWidth) + 3; }
    /// Samples each buffer holds.
    size_t Samples() const
    {
        return static_cast<size_t>(Stride()) * static_cast<size_t>(std::max(sourceHeight, outputHeight)) * 3;
    }
};

/// Shrinking, growing (the result larger than the source in both buffers),
/// heights that leave partial groups and slices, and a clip off the frame.
inline constexpr Geometry kFrameGeometries[] = {
    {"halving", 640, 480, 320, 240, {0, 0, 0, 0}},
    {"zoom in", 200, 90, 517, 333, {10.25, 7.5, 3.75, 40}},
    {"odd shrink", 333, 1000, 41, 97, {0.5, 0, 0, 0.5}},
    {"tall strip", 7, 701, 9, 689, {0, 0, 0, 0}},
    {"off the frame", 300, 200, 300, 200, {-30, -20, -50, 10}},
};

inline FrameJob JobFor(const Geometry &g, std::vector<int16_t> &edit, std::vector<int16_t> &temp)
{
    FrameJob job;
    job.edit = edit.data();
    job.temp = temp.data();
    job.rowStride = g.Stride();
    job.sourceWidth = g.sourceWidth;
    job.sourceHeight = g.sourceHeight;
    job.outputWidth = g.outputWidth;
    job.outputHeight = g.outputHeight;
    job.clip = g.clip;
    return job;
}

/// Full-range samples, so that sums wrap as they may in a host's frame.
inline std::vector<int16_t> RandomSource(const Geometry &g, SplitMix64 &rng)
{
    std::vector<int16_t> source(g.Samples());
    for (int16_t &s : source)
        s = static_cast<int16_t>(rng.Range(-32768, 32767));
    return source;
}

/// The first differing sample, or -1.
inline long FirstDifference(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

}  // namespace test
