// A frame's split and join cut over slice threads against the frame-wide
// loops of the level in use (DRAVEL_CPU), every word: opaque frames,
// translucent ones, and frames whose only translucent pixels lie in the
// first slice, a middle one or the last.
#include "frei0r/rgba_slices.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/dispatch.h"
#include "test/support/split_mix.h"

namespace {

constexpr int16_t kUntouched = 0x5A5A;
constexpr uint8_t kUntouchedByte = 0xA5;
constexpr size_t kGuard = 24;  // words, and bytes, after each result

enum class Rows { kNone, kAll, kFirst, kMiddle, kLast };

std::vector<uint8_t> Frame(int32_t width, int32_t height, Rows translucent, uint64_t seed)
{
    test::SplitMix64 rng{seed};
    std::vector<uint8_t> p(4 * static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const bool below = translucent == Rows::kAll || (translucent == Rows::kFirst && y == 0) ||
                           (translucent == Rows::kMiddle && y == height / 2) ||
                           (translucent == Rows::kLast && y == height - 1);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *px = &p[4 * (static_cast<size_t>(y) * width + x)];
            const uint64_t r = rng.Next();
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = static_cast<uint8_t>(r >> (8 * ch));
            // One pixel of the row when only some rows are translucent.
            px[3] = below && (translucent == Rows::kAll || x == width - 1) ? static_cast<uint8_t>(r >> 56 & 0x7F)
                                                                             : 255;
        }
    }
    return p;
}

TEST(Frei0rPixels, SlicesSplitAndJoinAsTheWholeFrame)
{
    dravel_frei0r::RgbaPixelKernels k;
    dravel_frei0r::InitRgbaPixels(&k, ResampleCpuFlags());
    // 1000 rows: 8 to 28 slices on 2 to 7 threads, over 4096-pixel chunks
    // of the split; 71 rows: two slices at the most.
    const struct {
        int32_t width, height;
    } sizes[] = {{37, 1000}, {301, 71}};
    const struct {
        Rows rows;
        const char *name;
    } cases[] = {{Rows::kNone, "opaque"}, {Rows::kAll, "translucent"}, {Rows::kFirst, "first row translucent"},
                 {Rows::kMiddle, "middle row translucent"}, {Rows::kLast, "last row translucent"}};
    uint64_t seed = 1;
    for (const auto &size : sizes) {
        const size_t n = static_cast<size_t>(size.width) * size.height;
        for (const auto &c : cases) {
            const std::vector<uint8_t> in = Frame(size.width, size.height, c.rows, seed++);
            std::vector<int16_t> wantColour(3 * n + kGuard, kUntouched), wantAlpha(3 * n + kGuard, kUntouched);
            const bool wantOpaque = dravel_frei0r::SplitRgba(k, in.data(), n, wantColour.data(), wantAlpha.data());
            ASSERT_EQ(wantOpaque, c.rows == Rows::kNone) << c.name;
            for (const bool withAlpha : {true, false}) {
                std::vector<uint8_t> wantOut(4 * n + kGuard, kUntouchedByte);
                dravel_frei0r::JoinRgba(k, wantColour.data(), withAlpha ? wantAlpha.data() : nullptr, n,
                                        wantOut.data());
                for (const int32_t threads : {1, 2, 3, 7, ResampleThreads()}) {
                    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " + c.name +
                                 ", " + std::to_string(threads) + " threads" + (withAlpha ? "" : ", no alpha"));
                    std::vector<int16_t> colour(3 * n + kGuard, kUntouched), alpha(3 * n + kGuard, kUntouched);
                    EXPECT_EQ(dravel_frei0r::SplitRgbaRows(k, in.data(), size.width, size.height, colour.data(),
                                                           alpha.data(), threads),
                              wantOpaque);
                    EXPECT_TRUE(colour == wantColour);
                    EXPECT_TRUE(alpha == wantAlpha);  // untouched when opaque
                    std::vector<uint8_t> out(4 * n + kGuard, kUntouchedByte);
                    dravel_frei0r::JoinRgbaRows(k, wantColour.data(), withAlpha ? wantAlpha.data() : nullptr,
                                                size.width, size.height, out.data(), threads);
                    EXPECT_TRUE(out == wantOut);
                }
            }
        }
    }
}

}  // namespace
