// Built with ThreadSanitizer, with the conversion's sources of its own: each
// layout's frame converted in and out over the tool's conversion threads,
// against one thread's bytes. A race is reported by the sanitizer, which
// fails the run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/conversion_threads.h"
#include "formats/convert.h"

// Fills planes with pseudo-random bytes and takes them to pixels three times: whole on this
// thread, split from planes in memory, and split through a row reader. The whole-frame pixels are
// then the source for both ways back to samples, so an error in a split inward pass cannot carry
// into the outward check. A difference is counted and the loop goes on, so one run covers every
// layout.
int main()
{
    using formats::Chroma;
    using formats::Siting;
    const struct {
        Chroma chroma;
        Siting siting;
        int bitDepth;
    } layouts[] = {{Chroma::k420, Siting::kPalDv, 8},
                   {Chroma::k420, Siting::kCenter, 10},
                   {Chroma::k422, Siting::kCosited, 8},
                   {Chroma::k444, Siting::kNone, 16},
                   {Chroma::kMono, Siting::kNone, 8}};
    // One set of threads serves all five layouts, three splits each, so handing over from one job
    // to the next is exercised 15 times.
    cli::ConversionThreads split(3);
    const formats::ConvertRowKernels rows = formats::ActiveConvertRows();
    int frames = 0, failures = 0;
    uint32_t seed = 12345;
    for (const auto &l : layouts) {
        formats::Y4mFormat f;
        // Both sizes are odd, so 4:2:0 chroma does not halve evenly, and 455 rows cannot be cut
        // into two or three equal bands.
        f.width = 601;
        f.height = 455;
        f.chroma = l.chroma;
        f.siting = l.siting;
        f.bitDepth = l.bitDepth;
        const bool bytes = l.bitDepth == 8;
        const size_t sample = bytes ? 1 : 2;
        const size_t size[3] = {size_t(f.width) * size_t(f.height) * sample,
                                size_t(f.ChromaWidth()) * size_t(f.ChromaHeight()) * sample,
                                size_t(f.ChromaWidth()) * size_t(f.ChromaHeight()) * sample};
        std::vector<uint8_t> in[3];
        for (int p = 0; p < 3; ++p) {
            in[p].resize(size[p]);
            for (uint8_t &b : in[p]) {
                // The unsigned product wraps at 32 bits, and the top byte is taken because the low
                // bits of such a generator repeat soonest. The seed runs on across planes and
                // layouts, yet is the same in every run.
                seed = seed * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(seed >> 24);
            }
        }
        const formats::SamplePlanes planes{{in[0].data(), in[1].data(), in[2].data()}, bytes};
        const formats::RowReader reader{[&](int plane, int32_t first, int32_t count, void *to) {
                                            // Bytes per row: luma at 10 bits gives 601 * 455 * 2 /
                                            // 455 = 1202. The plane asked for must have rows, or
                                            // this divides by zero.
                                            const size_t row = size[plane] / size_t(plane == 0 ? f.height : f.ChromaHeight());
                                            std::memcpy(to, in[plane].data() + size_t(first) * row, size_t(count) * row);
                                            return true;
                                        },
                                        bytes};
        const size_t n = size_t(f.width) * size_t(f.height);
        std::vector<host::Pixel> whole(n), cut(n), fromRows(n);
        formats::SamplesToPixels(f, planes, whole.data(), f.width, rows);
        // Calls share `cut` without a lock, so their row spans must not overlap.
        cli::SplitConversion(&split, f, [&](formats::RowSpan s) {
            formats::SamplesToPixels(f, planes, cut.data(), f.width, rows, s);
        });
        cli::SplitConversion(&split, f, [&](formats::RowSpan s) {
            formats::RowsToPixels(f, reader, fromRows.data(), f.width, rows, s);
        });
        std::vector<uint8_t> out[2][3];
        for (int o = 0; o < 2; ++o) {
            // Zeroed, so a row that a split leaves out shows up as a difference.
            for (int p = 0; p < 3; ++p)
                out[o][p].assign(size[p], 0);
            const formats::SamplePlanesOut room{{out[o][0].data(), out[o][1].data(), out[o][2].data()}, bytes};
            if (o == 0)
                formats::PixelsToSamples(whole.data(), f.width, f, room, rows);
            else
                cli::SplitConversion(&split, f, [&](formats::RowSpan s) {
                    formats::PixelsToSamples(whole.data(), f.width, f, room, rows, s);
                });
        }
        ++frames;
        if (std::memcmp(whole.data(), cut.data(), n * sizeof(host::Pixel)) != 0 ||
            std::memcmp(whole.data(), fromRows.data(), n * sizeof(host::Pixel)) != 0 || out[0][0] != out[1][0] ||
            out[0][1] != out[1][1] || out[0][2] != out[1][2]) {
            std::fprintf(stderr, "layout %d of %d bits: the split conversion differs\n", static_cast<int>(l.chroma),
                         l.bitDepth);
            ++failures;
        }
    }
    std::printf("%d frames converted over %d threads, %d differing\n", frames, split.Threads(), failures);
    // With a single thread nothing would run concurrently and a pass would prove nothing, so that
    // fails too.
    return failures == 0 && frames > 0 && split.Threads() > 1 ? 0 : 1;
}
