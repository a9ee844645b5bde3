// The preview picture: a source frame with its clip rectangle drawn at its
// sub-pixel position, beside it the filtered frame at its output size, and
// under both a caption with the frame, its margins and the two sizes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/preview_labels.h"
#include "formats/y4m.h"

namespace cli {

/// The clip of one frame as four margins in pixels.
struct ClipMargins {
    double top = 0, bottom = 0, left = 0, right = 0;
};

/// The caption's labels: under the source the frame number and the source's
/// size, then the four margins to hundredths; under the result its size.
struct PreviewLabels {
    std::vector<LabelLine> source, result;
};
PreviewLabels LabelPreview(int32_t frame, const ClipMargins &clip, const formats::Y4mFormat &sourceFormat,
                           const formats::Y4mFormat &resultFormat);

/// Writes one PNG (8-bit RGB) to `out`: the source on the left, the result
/// on the right, top-aligned on a dark grey background, 16 pixels apart,
/// and the caption of frame `frame` in a strip below them. Both frames go to
/// RGB with the BT.709 matrix for frames 720 rows high or more and BT.601
/// below, limited range. The clip's outline is drawn antialiased, one pixel
/// wide, centred on its real edges. False, with a message, when the PNG
/// cannot be written.
bool WritePreviewPng(FILE *out, const formats::Y4mFormat &sourceFormat, const formats::Planes &source, const ClipMargins &clip,
                     int32_t frame, const formats::Y4mFormat &resultFormat, const formats::Planes &result, std::string *error);

/// False where this build has no PNG support (the Windows build).
bool PreviewAvailable();

}  // namespace cli
