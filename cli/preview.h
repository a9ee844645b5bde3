// The preview picture: a source frame with its clip rectangle drawn at its
// sub-pixel position, and beside it the filtered frame at its output size.
#pragma once

#include <cstdio>
#include <string>

#include "cli/y4m.h"

namespace cli {

/// The clip of one frame as four margins in pixels.
struct ClipMargins {
    double top = 0, bottom = 0, left = 0, right = 0;
};

/// Writes one PNG (8-bit RGB) to `out`: the source on the left, the result
/// on the right, top-aligned on a dark grey background, 16 pixels apart.
/// Both frames go to RGB with the BT.709 matrix for frames 720 rows high or
/// more and BT.601 below, limited range. The clip's outline is drawn
/// antialiased, one pixel wide, centred on its real edges. False, with a
/// message, when the PNG cannot be written.
bool WritePreviewPng(FILE *out, const Y4mFormat &sourceFormat, const Planes &source,
                     const ClipMargins &clip, const Y4mFormat &resultFormat, const Planes &result,
                     std::string *error);

/// False where this build has no PNG support (the Windows build).
bool PreviewAvailable();

}  // namespace cli
