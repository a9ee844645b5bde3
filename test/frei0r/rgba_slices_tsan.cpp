// Built with ThreadSanitizer, with the cores' and the pixel loops' sources
// of its own: frames split and joined over several threads on every level
// this CPU has, opaque, translucent and with one translucent row at the top
// or the bottom, each against the frame-wide loops' words; and the split
// and join as the row work of a frame's own threads, around passes that
// give the frame back (no margins). A race is reported by the sanitizer,
// which fails the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frei0r/rgba_rows.h"
#include "frei0r/rgba_slices.h"
#include "resample/dispatch.h"
#include "resample/frame.h"

int main()
{
    // The frames' side work takes the library's count of threads.
    setenv("DRAVEL_THREADS", "4", 1);
    const int32_t width = 61, height = 500;
    const size_t n = static_cast<size_t>(width) * height;
    const uint32_t cpu = DetectCpuFlags();
    int failures = 0, frames = 0;
    uint32_t seed = 12345;
    for (const CpuLevel &level : kCpuLevels) {
        if ((cpu & level.mask) != level.mask)
            continue;
        dravel_frei0r::RgbaPixelKernels k;
        dravel_frei0r::InitRgbaPixels(&k, level.mask);
        for (const int32_t translucentRow : {-1, -2, 0, height - 1}) {  // -1: none, -2: every row
            std::vector<uint8_t> in(4 * n);
            for (size_t i = 0; i < in.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                const int32_t row = static_cast<int32_t>(i / 4 / width);
                in[i] = i % 4 != 3 || translucentRow == -2 || row == translucentRow ? static_cast<uint8_t>(seed >> 24)
                                                                                      : 255;
            }
            std::vector<int16_t> colour(3 * n), alpha(3 * n, 0);
            const bool opaque = dravel_frei0r::SplitRgba(k, in.data(), n, colour.data(), alpha.data());
            std::vector<uint8_t> out(4 * n);
            dravel_frei0r::JoinRgba(k, colour.data(), opaque ? nullptr : alpha.data(), n, out.data());
            for (int32_t threads : {2, 4, 7}) {
                ++frames;
                std::vector<int16_t> c(3 * n), a(3 * n, 0);
                std::vector<uint8_t> o(4 * n);
                const bool sliced = dravel_frei0r::SplitRgbaRows(k, in.data(), width, height, c.data(), a.data(),
                                                                 threads);
                dravel_frei0r::JoinRgbaRows(k, c.data(), sliced ? nullptr : a.data(), width, height, o.data(),
                                            threads);
                if (sliced != opaque || c != colour || a != alpha || o != out) {
                    std::fprintf(stderr, "%s, translucent row %d, %d threads: not the frame-wide words\n",
                                 level.name, translucentRow, threads);
                    ++failures;
                }
            }
            FramePlans plans;
            ResampleKernels kernels;
            InitResampleKernels(&kernels, level.mask);
            // By the passes' rows, around passes that give the frame back
            // (no margins), into a frame of its own and in place; a
            // translucent frame's alpha once completed (its join comes from
            // its own scaled alpha, later).
            for (const bool inPlace : {false, true}) {
                ++frames;
                std::vector<int16_t> rc(3 * n), ra(3 * n, 0), rtemp(3 * n);
                std::vector<uint8_t> ro = inPlace ? in : std::vector<uint8_t>(4 * n), rowOpaque(height);
                dravel_frei0r::RowConversion rows(k, inPlace ? ro.data() : in.data(), width, height, rc.data(),
                                                  ra.data(), rowOpaque.data(), ro.data(), ResampleThreads());
                const FrameJob rowJob = {rc.data(), rtemp.data(), width, width, height, width, height, {0, 0, 0, 0}};
                const bool done = ResampleFrame(plans, kernels, rowJob, rows.SideWork());
                if (!done || rows.Opaque() != opaque || (opaque && ro != out)) {
                    std::fprintf(stderr, "%s, translucent row %d%s: the frame's row work is not the frame-wide words\n",
                                 level.name, translucentRow, inPlace ? ", in place" : "");
                    ++failures;
                }
                if (!opaque) {
                    rows.FinishSplit(ResampleThreads());
                    if (ra != alpha) {
                        std::fprintf(stderr, "%s, translucent row %d: the completed alpha is not the frame-wide words\n",
                                     level.name, translucentRow);
                        ++failures;
                    }
                }
            }
        }
    }
    std::printf("%d sliced conversions, %d differing\n", frames, failures);
    return failures == 0 && frames > 0 ? 0 : 1;
}
