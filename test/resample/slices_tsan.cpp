// Built with ThreadSanitizer, with the cores' sources of its own: frames cut
// over several threads on every level this CPU has, each against one
// thread's bytes. A race is reported by the sanitizer, which fails the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "resample/frame.h"

namespace {

// Resamples random frames on one thread, then on 2, 4 and 7, and compares the edit buffers whole.
// Frame copies the source on each call, so every run starts from the same samples. The exit status
// is 0 only if no frame differed and at least one ran.
struct Geometry {
    int32_t sourceWidth, sourceHeight, outputWidth, outputHeight;
};

constexpr Geometry kGeometries[] = {{640, 360, 320, 180}, {160, 90, 480, 270}, {333, 401, 200, 203}};

std::vector<int16_t> Frame(const Geometry &g, const ResampleKernels &k, int32_t threads,
                           const std::vector<int16_t> &source, int32_t stride)
{
    std::vector<int16_t> edit = source, temp(source.size(), 0);
    FrameJob job = {edit.data(), temp.data(), stride, g.sourceWidth, g.sourceHeight, g.outputWidth,
                    g.outputHeight, ClipMargins{1.5, 2.25, 3.0, 0.75}};
    FramePlans plans;
    // Empty stands for failure; main tests one.empty() because two failed runs would compare
    // equal.
    if (!ResampleFrame(plans, k, job, threads))
        edit.clear();
    return edit;
}

}  // namespace

int main()
{
    const uint32_t cpu = DetectCpuFlags();
    int failures = 0, frames = 0;
    uint32_t seed = 12345;
    for (const CpuLevel &level : kCpuLevels) {
        if ((cpu & level.mask) != level.mask)
            continue;
        ResampleKernels k;
        InitResampleKernels(&k, level.mask);
        for (const Geometry &g : kGeometries) {
            const int32_t stride = std::max(g.sourceWidth, g.outputWidth);
            // The result replaces the source in the same buffer, so each dimension is the larger
            // of the two: 160x90 to 480x270 takes 480 * 270 * 3 = 388800 samples.
            std::vector<int16_t> source(static_cast<size_t>(stride) * std::max(g.sourceHeight, g.outputHeight) * 3);
            for (int16_t &s : source) {
                // Unsigned, so overflow wraps; the seed runs on across geometries and levels,
                // giving each its own samples.
                seed = seed * 1664525u + 1013904223u;
                s = static_cast<int16_t>(seed >> 16);
            }
            const std::vector<int16_t> one = Frame(g, k, 1, source, stride);
            for (int32_t threads : {2, 4, 7}) {
                ++frames;
                if (one.empty() || Frame(g, k, threads, source, stride) != one) {
                    std::fprintf(stderr, "%s, %dx%d to %dx%d on %d threads: not one thread's bytes\n", level.name,
                                 g.sourceWidth, g.sourceHeight, g.outputWidth, g.outputHeight, threads);
                    ++failures;
                }
            }
        }
    }
    std::printf("%d sliced frames, %d differing\n", frames, failures);
    return failures == 0 && frames > 0 ? 0 : 1;
}
