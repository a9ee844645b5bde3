/*
 * Builds a labelled grid of shrunken frames. SheetFrames picks evenly spaced frame numbers, the
 * constructor fixes the layout and draws all text, and Place later fills one tile with averaged
 * pixels. Labels and pictures both take their position from TileX and TileY, so they stay
 * together. Tiles can be placed in any order, and one never placed keeps the background colour.
 */
#include "cli/preview_sheet.h"

#include <algorithm>

#include "cli/preview_labels.h"
#include "cli/preview_rgb.h"

namespace cli {

namespace {

constexpr uint8_t kBackground = 32;

int32_t CeilDiv(int32_t a, int32_t b)
{
    return (a + b - 1) / b;
}

int32_t FactorFor(const formats::Y4mFormat &f)
{
    // One factor for both axes keeps the frame's proportions; at least 1, so small frames are not
    // enlarged.
    return std::max({CeilDiv(f.width, kMaxTileWidth), CeilDiv(f.height, kMaxTileHeight), 1});
}

int32_t ColumnsFor(size_t tiles)
{
    int32_t c = 1;
    // The smallest square grid that holds the tiles: 5 tiles give 3 columns. Zero tiles still give
    // 1, so dividing by the columns is valid.
    while (size_t(c) * size_t(c) < tiles)
        ++c;
    return c;
}

std::string SizeText(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// With two tiles or more, the first and last frames are both included: 10 frames over 4 tiles give
// 0, 3, 6 and 9.
std::vector<int64_t> SheetFrames(int64_t count, int32_t tiles)
{
    std::vector<int64_t> frames;
    // With fewer frames than tiles the result is empty, so no frame is ever listed twice.
    if (tiles < 1 || count < tiles)
        return frames;
    // Handled apart, as the spacing below divides by tiles - 1.
    if (tiles == 1)
        return {(count - 1) / 2};
    // k (count - 1) / (tiles - 1), to nearest, in integers.
    for (int64_t k = 0; k < tiles; ++k)
        frames.push_back((2 * k * (count - 1) + (tiles - 1)) / (2 * (tiles - 1)));
    return frames;
}

// The tile sizes read factor_, scale_ reads tileWidth_ and gap_ reads scale_. C++ initialises
// members in the order the class declares them, not in this list's order, so the declarations must
// follow the same sequence.
ContactSheet::ContactSheet(const formats::Y4mFormat &format, const std::vector<int64_t> &frames, int64_t clipFrames)
    : format_(format), tiles_(frames.size()), factor_(FactorFor(format)), tileWidth_(CeilDiv(std::max(format.width, 1), factor_)),
      tileHeight_(CeilDiv(std::max(format.height, 1), factor_)), scale_(tileWidth_ >= 160 ? 2 : 1),
      columns_(ColumnsFor(frames.size())), cellHeight_(0), headerHeight_(0), gap_(6 * scale_),
      canvas_(0, 0, {kBackground, kBackground, kBackground})
{
    const int32_t rows = CeilDiv(static_cast<int32_t>(frames.size()), columns_);
    const int32_t pad = 4 * scale_;
    const int32_t width = gap_ + columns_ * (tileWidth_ + gap_);
    const LabelLine line = {{"clip", std::to_string(clipFrames) + (clipFrames == 1 ? " frame" : " frames")},
                            {"output", SizeText(format.width, format.height)},
                            {"tiles", SizeText(tileWidth_, tileHeight_)}};
    // Wrapped before the canvas is made, because the number of header lines decides its height.
    const std::vector<LabelLine> header = WrapLabels({line}, width - 2 * gap_, scale_);
    headerHeight_ = gap_ + LabelsHeight(header.size(), scale_);
    // This and headerHeight_ must be set before the first call to TileY below.
    cellHeight_ = tileHeight_ + pad + LabelsHeight(1, scale_);
    canvas_ = Canvas(width, headerHeight_ + rows * cellHeight_ + gap_, {kBackground, kBackground, kBackground});
    DrawLabels(&canvas_, gap_, gap_, header, scale_);
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<LabelLine> label = {{{"frame", std::to_string(frames[i])}}};
        DrawLabels(&canvas_, TileX(i), TileY(i) + tileHeight_ + pad, label, scale_);
    }
}

int32_t ContactSheet::TileX(size_t tile) const
{
    return gap_ + static_cast<int32_t>(tile % size_t(columns_)) * (tileWidth_ + gap_);
}

int32_t ContactSheet::TileY(size_t tile) const
{
    return headerHeight_ + static_cast<int32_t>(tile / size_t(columns_)) * cellHeight_;
}

bool ContactSheet::Place(size_t tile, const formats::Planes &planes, std::string *error)
{
    if (tile >= tiles_) {
        *error = "no tile " + std::to_string(tile) + " on a sheet of " + std::to_string(tiles_);
        return false;
    }
    // Has to pass before the converter is built, which relies on it.
    if (!CheckFrame("result", format_, planes, error))
        return false;
    const FrameToRgb rgb(format_, planes);
    std::vector<uint8_t> row(size_t(format_.width) * 3);
    std::vector<uint32_t> sums(size_t(tileWidth_) * 3);
    const int32_t x0 = TileX(tile), y0 = TileY(tile);
    for (int32_t y = 0; y < format_.height; ++y) {
        rgb.Row(y, row.data());
        for (int32_t x = 0; x < format_.width; ++x)
            for (int c = 0; c < 3; ++c)
                sums[size_t(x / factor_) * 3 + c] += row[size_t(x) * 3 + c];
        // A tile row ends after factor_ frame rows or at the frame's last: 10 rows at factor 4
        // close after 4, 8 and 10.
        if ((y + 1) % factor_ != 0 && y + 1 != format_.height)
            continue;
        // A tile row done: its pixels' means, the last column and row over
        // what is left of the frame.
        const uint32_t rowsIn = uint32_t(y % factor_ + 1);
        uint8_t *out = canvas_.Row(y0 + y / factor_) + size_t(x0) * 3;
        for (int32_t t = 0; t < tileWidth_; ++t) {
            // The last tile column may cover fewer: 10 columns at factor 4 leave 2 for t = 2.
            const uint32_t columnsIn = uint32_t(std::min(factor_, format_.width - t * factor_));
            const uint32_t n = rowsIn * columnsIn;
            // Adding n / 2 rounds the mean to nearest.
            for (int c = 0; c < 3; ++c)
                out[size_t(t) * 3 + c] = static_cast<uint8_t>((sums[size_t(t) * 3 + c] + n / 2) / n);
        }
        // The sums are shared by all tile rows, so each must start from zero.
        std::fill(sums.begin(), sums.end(), 0u);
    }
    return true;
}

}  // namespace cli
