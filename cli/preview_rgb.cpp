/*
 * Converts planar YCbCr frames to 8-bit RGB one row at a time, in integer arithmetic. The
 * constructor picks the matrix and works out, for every column and row, which two chroma samples
 * to blend and how; Row then only looks these up. CheckFrame has to pass first, because neither
 * the constructor nor Row checks sizes or depth. The format and planes must outlive the converter.
 */
#include "cli/preview_rgb.h"

namespace cli {

namespace {

// The luma factor is 76309 / 65536, about 1.164, which stretches the 219 steps from 16 to 235 over
// 0 to 255.
constexpr FrameToRgb::Matrix kBt601 = {76309, 104597, -25675, -53279, 132201};
constexpr FrameToRgb::Matrix kBt709 = {76309, 117489, -13975, -34925, 138438};

/// Chroma taps for `count` luma positions. Chroma sample k sits at luma
/// position 2k + offsetHalves / 2 on a subsampled axis; edges repeat.
std::vector<FrameToRgb::Tap> MakeTaps(int32_t count, int32_t chromaCount, bool subsampled, int32_t offsetHalves)
{
    std::vector<FrameToRgb::Tap> taps(count);
    for (int32_t x = 0; x < count; ++x) {
        if (!subsampled) {
            // Weight 0 ignores the second sample, but Chroma still reads it, so its index must be
            // valid too.
            taps[x] = {x, x, 0};
            continue;
        }
        // Position on the chroma grid in quarter samples: (x - offset) / 2.
        const int32_t p4 = 2 * x - offsetHalves;
        // Division rounded down, since C++ rounds towards zero. With offsetHalves 1, x = 0 gives
        // p4 = -1, k = -1 and w1 = 3, while x = 1 gives k = 0 and w1 = 1: three parts of sample 0
        // and one of sample 1.
        const int32_t k = p4 >= 0 ? p4 / 4 : -((3 - p4) / 4);
        const int32_t w1 = p4 - 4 * k;
        const int32_t last = chromaCount - 1;
        // Both indices are clamped separately, so at k = -1 they both become 0 and the weights no
        // longer matter.
        const int32_t i0 = k < 0 ? 0 : (k > last ? last : k);
        const int32_t i1 = k + 1 < 0 ? 0 : (k + 1 > last ? last : k + 1);
        taps[x] = {i0, i1, w1};
    }
    return taps;
}

int32_t ChromaWidthOf(const formats::Y4mFormat &f)
{
    switch (f.chroma) {
    case formats::Chroma::k420:
    // Rounded up, so an odd last column has chroma as well: 5 columns need 3 samples.
    case formats::Chroma::k422: return (f.width + 1) / 2;
    case formats::Chroma::k444: return f.width;
    case formats::Chroma::kMono: return 0;
    }
    return 0;
}

int32_t ChromaHeightOf(const formats::Y4mFormat &f)
{
    switch (f.chroma) {
    case formats::Chroma::k420: return (f.height + 1) / 2;
    case formats::Chroma::k422:
    case formats::Chroma::k444: return f.height;
    case formats::Chroma::kMono: return 0;
    }
    return 0;
}

}  // namespace

bool CheckFrame(const char *which, const formats::Y4mFormat &f, const formats::Planes &p, std::string *error)
{
    auto fail = [&](const std::string &what) {
        if (error)
            *error = std::string("the ") + which + " frame " + what;
        return false;
    };
    // Sizes are checked before the casts to size_t below, where a negative one would turn huge.
    // The product is taken in 64 bits.
    if (f.width <= 0 || f.height <= 0 || f.width > formats::kMaxDimension || f.height > formats::kMaxDimension ||
        int64_t(f.width) * f.height > formats::kMaxPixels)
        return fail("is " + std::to_string(f.width) + "x" + std::to_string(f.height));
    // At most 16, or the constructor's shift of 16 - bitDepth would be negative.
    if (f.bitDepth < 1 || f.bitDepth > 16)
        return fail("has a bit depth of " + std::to_string(f.bitDepth));
    const size_t luma = size_t(f.width) * size_t(f.height);
    const size_t chroma = size_t(ChromaWidthOf(f)) * size_t(ChromaHeightOf(f));
    // Longer planes pass. Mono needs no chroma samples, so its planes may be empty.
    if (p.y.size() < luma || p.u.size() < chroma || p.v.size() < chroma)
        return fail("has fewer samples than its format needs");
    return true;
}

FrameToRgb::FrameToRgb(const formats::Y4mFormat &format, const formats::Planes &planes)
    : format_(format), planes_(planes), chromaWidth_(ChromaWidthOf(format)),
      matrix_(format.height >= 720 ? kBt709 : kBt601), shift_(16 - format.bitDepth),
      maxSample_(int32_t((1u << format.bitDepth) - 1))
{
    // The taps stay empty for mono, so Row must branch off before it uses them.
    if (format.chroma == formats::Chroma::kMono)
        return;
    const bool subX = format.chroma != formats::Chroma::k444;
    const bool subY = format.chroma == formats::Chroma::k420;
    // Offsets count half luma positions: 1 puts chroma midway between two luma samples, 0 level
    // with the first.
    const int32_t offsetX = format.siting == formats::Siting::kCenter ? 1 : 0;
    // Cb and Cr share their rows except in PAL DV, where Cb sits one row lower.
    const int32_t offsetCbY = format.siting == formats::Siting::kPalDv ? 2 : 1;
    const int32_t offsetCrY = format.siting == formats::Siting::kPalDv ? 0 : 1;
    const int32_t chromaHeight = ChromaHeightOf(format);
    tapsX_ = MakeTaps(format.width, chromaWidth_, subX, offsetX);
    tapsCbY_ = MakeTaps(format.height, chromaHeight, subY, offsetCbY);
    tapsCrY_ = MakeTaps(format.height, chromaHeight, subY, offsetCrY);
}

void FrameToRgb::Row(int32_t y, uint8_t *rgb) const
{
    const uint16_t *luma = planes_.y.data() + size_t(y) * size_t(format_.width);
    // Samples go to a 16-bit scale times 16 (the interpolation's weight),
    // so one set of offsets serves every depth; the sum is then in units
    // of 2^-28 of an 8-bit level.
    constexpr int64_t kLumaOffset = int64_t(16 << 8) * 16;
    // A neutral 8-bit chroma sample of 128 becomes exactly 0, leaving red, green and blue equal.
    constexpr int64_t kChromaOffset = int64_t(128 << 8) * 16;
    // 16 bits for the matrix, 4 for the weight of 16 and 8 from the 16-bit scale down to 8.
    constexpr int kShift = 16 + 4 + 8;
    constexpr int64_t kHalf = int64_t(1) << (kShift - 1);
    for (int32_t x = 0; x < format_.width; ++x) {
        // For 8-bit luma, 16 gives 0, and 235 gives 219 x 4096 x 76309, which shifts down to 255.
        // This is far beyond 32 bits.
        const int64_t l = matrix_.y * (Widen(luma[x]) - kLumaOffset);
        if (format_.chroma == formats::Chroma::kMono) {
            const uint8_t grey = To8(l + kHalf, kShift);
            rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = grey;
            continue;
        }
        const int64_t cb = Chroma(planes_.u, tapsX_[x], tapsCbY_[y]) - kChromaOffset;
        const int64_t cr = Chroma(planes_.v, tapsX_[x], tapsCrY_[y]) - kChromaOffset;
        // Strong colours can leave 0 to 255 here; To8 clamps them after the shift.
        rgb[3 * x] = To8(l + matrix_.crToR * cr + kHalf, kShift);
        rgb[3 * x + 1] = To8(l + matrix_.cbToG * cb + matrix_.crToG * cr + kHalf, kShift);
        rgb[3 * x + 2] = To8(l + matrix_.cbToB * cb + kHalf, kShift);
    }
}

}  // namespace cli
