// The contact sheet: evenly spaced frames of the result as small tiles,
// each labelled with its frame number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/preview_canvas.h"
#include "formats/y4m.h"

namespace cli {

constexpr int32_t kMaxSheetTiles = 100;
/// A tile's largest size: frames are shrunk by a whole factor to fit.
constexpr int32_t kMaxTileWidth = 320, kMaxTileHeight = 240;

/// The frames of `tiles` tiles (1 to count) over a clip of `count` frames:
/// the first and the last, and the rest evenly between, rounded to nearest
/// (one tile: the middle frame).
std::vector<int64_t> SheetFrames(int64_t count, int32_t tiles);

class ContactSheet {
public:
    /// A sheet for tiles of frames of `format` (the result's), labelled with
    /// `frames`, under a header naming the clip's length and the output
    /// size. Allocation may throw.
    ContactSheet(const formats::Y4mFormat &format, const std::vector<int64_t> &frames, int64_t clipFrames);

    /// Tile `tile` from the result frame `planes`: each tile pixel the mean,
    /// rounded, of the factor x factor RGB pixels it stands for (fewer at
    /// the right and bottom edges). False with a message for planes that do
    /// not fit the format.
    bool Place(size_t tile, const formats::Planes &planes, std::string *error);

    const Canvas &canvas() const { return canvas_; }
    /// Where tile `tile`'s top-left pixel lies, and the tiles' size.
    int32_t TileX(size_t tile) const;
    int32_t TileY(size_t tile) const;
    int32_t tileWidth() const { return tileWidth_; }
    int32_t tileHeight() const { return tileHeight_; }
    int32_t factor() const { return factor_; }

private:
    formats::Y4mFormat format_;
    size_t tiles_;
    int32_t factor_, tileWidth_, tileHeight_, scale_, columns_, cellHeight_, headerHeight_, gap_;
    Canvas canvas_;
};

}  // namespace cli
