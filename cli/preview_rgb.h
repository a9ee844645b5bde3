// Y4M frames as 8-bit RGB for the pictures: limited range, the BT.709
// matrix for frames 720 rows high or more and BT.601 below, chroma
// interpolated at its siting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/y4m.h"

namespace cli {

/// False, with "the WHICH frame ..." in `error`, for a frame whose size or
/// depth the pictures do not take or whose planes are short for its format.
bool CheckFrame(const char *which, const formats::Y4mFormat &f, const formats::Planes &p, std::string *error);

/// One frame ready for conversion row by row. Borrows the format and the
/// planes, which CheckFrame must have passed.
class FrameToRgb {
public:
    FrameToRgb(const formats::Y4mFormat &format, const formats::Planes &planes);

    /// Writes format.width RGB pixels of row `y` to `rgb`.
    void Row(int32_t y, uint8_t *rgb) const;

    /// Limited-range YCbCr to RGB, in units of 2^-16.
    struct Matrix {
        int64_t y, crToR, cbToG, crToG, cbToB;
    };

    /// One output pixel's chroma on one axis: (4 - w1) parts of sample i0
    /// and w1 parts of sample i1, linear interpolation in quarters.
    struct Tap {
        int32_t i0, i1, w1;
    };

private:
    int64_t Clamped(uint16_t sample) const { return sample > maxSample_ ? maxSample_ : sample; }
    int64_t Widen(uint16_t sample) const { return (Clamped(sample) << shift_) * 16; }

    /// Bilinear chroma with quarter weights each way: total weight 16.
    int64_t Chroma(const std::vector<uint16_t> &plane, const Tap &tx, const Tap &ty) const
    {
        const uint16_t *r0 = plane.data() + size_t(ty.i0) * size_t(chromaWidth_);
        const uint16_t *r1 = plane.data() + size_t(ty.i1) * size_t(chromaWidth_);
        const int64_t top = Clamped(r0[tx.i0]) * (4 - tx.w1) + Clamped(r0[tx.i1]) * tx.w1;
        const int64_t bottom = Clamped(r1[tx.i0]) * (4 - tx.w1) + Clamped(r1[tx.i1]) * tx.w1;
        return (top * (4 - ty.w1) + bottom * ty.w1) << shift_;
    }

    static uint8_t To8(int64_t v, int shift)
    {
        const int64_t level = v >> shift;  // floor; the caller added a half
        return uint8_t(level < 0 ? 0 : (level > 255 ? 255 : level));
    }

    const formats::Y4mFormat &format_;
    const formats::Planes &planes_;
    int32_t chromaWidth_;
    Matrix matrix_;
    int shift_;
    int32_t maxSample_;
    std::vector<Tap> tapsX_, tapsCbY_, tapsCrY_;
};

}  // namespace cli
