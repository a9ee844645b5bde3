// The frei0r filter's RGBA conversion on one 1920x1080 frame, at each CPU
// level this machine has: the colour split of an opaque frame (all an
// opaque frame needs), the split of a translucent one with its alpha plane,
// and the join with and without alpha. Milliseconds a frame, and the bytes
// each moves (read and written) a second.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "frei0r/rgba_pixels.h"
#include "resample/dispatch.h"

namespace {

constexpr size_t kPixels = 1920 * 1080;

struct Frame {
    std::vector<uint8_t> opaque, translucent;
    std::vector<int16_t> colour, alpha;
    Frame() : opaque(4 * kPixels), translucent(4 * kPixels), colour(3 * kPixels), alpha(3 * kPixels)
    {
        uint32_t x = 12345;
        for (size_t i = 0; i < 4 * kPixels; ++i) {
            x = x * 1664525u + 1013904223u;
            opaque[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(x >> 24);
            translucent[i] = static_cast<uint8_t>(x >> 24);
        }
        for (size_t i = 0; i < 3 * kPixels; ++i) {
            x = x * 1664525u + 1013904223u;
            colour[i] = static_cast<int16_t>(static_cast<int32_t>(x >> 18) - 8192);
            alpha[i] = i % 3 == 0 ? colour[i] : 0;
        }
    }
};

Frame &TheFrame()
{
    static Frame frame;
    return frame;
}

enum class Op { kSplitOpaque, kSplitTranslucent, kJoinOpaque, kJoinAlpha };

void Convert(benchmark::State &state, Op op, uint32_t mask)
{
    dravel_frei0r::RgbaPixelKernels k;
    dravel_frei0r::InitRgbaPixels(&k, mask);
    Frame &f = TheFrame();
    std::vector<uint8_t> out(4 * kPixels);
    size_t bytes = 0;
    for (auto _ : state) {
        switch (op) {
        case Op::kSplitOpaque:
            benchmark::DoNotOptimize(dravel_frei0r::SplitRgba(k, f.opaque.data(), kPixels, f.colour.data(),
                                                              f.alpha.data()));
            bytes = 10 * kPixels;
            break;
        case Op::kSplitTranslucent:
            benchmark::DoNotOptimize(dravel_frei0r::SplitRgba(k, f.translucent.data(), kPixels, f.colour.data(),
                                                              f.alpha.data()));
            bytes = 16 * kPixels;
            break;
        case Op::kJoinOpaque:
            dravel_frei0r::JoinRgba(k, f.colour.data(), nullptr, kPixels, out.data());
            bytes = 10 * kPixels;
            break;
        case Op::kJoinAlpha:
            dravel_frei0r::JoinRgba(k, f.colour.data(), f.alpha.data(), kPixels, out.data());
            bytes = 16 * kPixels;
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Register()
{
    const struct {
        const char *name;
        Op op;
    } ops[] = {{"split/opaque", Op::kSplitOpaque},
               {"split/translucent", Op::kSplitTranslucent},
               {"join/opaque", Op::kJoinOpaque},
               {"join/alpha", Op::kJoinAlpha}};
    const uint32_t cpu = DetectCpuFlags();
    for (const auto &o : ops) {
        dravel_frei0r::RgbaPixelKernels below = dravel_frei0r::RgbaPixels_C();
        for (const CpuLevel &level : kCpuLevels) {
            dravel_frei0r::RgbaPixelKernels k;
            dravel_frei0r::InitRgbaPixels(&k, level.mask);
            // A level that keeps the loops of the one below (AVX-512) would
            // only time them again.
            const bool own = level.mask == 0 || k.splitColour != below.splitColour ||
                             k.splitAlpha != below.splitAlpha || k.join != below.join;
            below = k;
            if ((cpu & level.mask) != level.mask || !own)
                continue;
            const std::string name = std::string("rgba/") + o.name + "/" + level.name;
            const Op op = o.op;
            const uint32_t mask = level.mask;
            benchmark::RegisterBenchmark(name.c_str(), [op, mask](benchmark::State &s) { Convert(s, op, mask); })
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
