// The built-in test clip: content that shows aliasing and ringing.
#pragma once

#include "formats/y4m.h"

namespace cli {

/// 1920 x 1080, 8-bit 4:2:0 (jpeg siting), 25 frames a second, progressive.
formats::Y4mFormat DemoFormat();

/// Frame `index` of the clip: a zone plate, colour bars and sharp edges that
/// move by a fraction of a pixel each frame. Integer arithmetic only, so every
/// build makes the same bytes.
void DemoFrame(int index, formats::Planes *planes);

}  // namespace cli
