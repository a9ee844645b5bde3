// The sample layouts the tool takes, for the conversion's tests.
#pragma once

#include <cstdint>

#include "formats/y4m.h"

namespace test {

struct Layout {
    const char *name;
    formats::Chroma chroma;
    formats::Siting siting;
    int bitDepth;
};

using formats::Chroma;
using formats::Siting;
// The 8-bit 4:2:0 entries differ in siting alone; those above 8 bits are 4:2:0 with centred chroma
// or 4:4:4.
inline constexpr Layout kLayouts[] = {
    {"420jpeg", Chroma::k420, Siting::kCenter, 8},   {"420mpeg2", Chroma::k420, Siting::kMpeg2, 8},
    {"420paldv", Chroma::k420, Siting::kPalDv, 8},   {"422", Chroma::k422, Siting::kCosited, 8},
    {"444", Chroma::k444, Siting::kNone, 8},         {"mono", Chroma::kMono, Siting::kNone, 8},
    {"420p10", Chroma::k420, Siting::kCenter, 10},   {"420p12", Chroma::k420, Siting::kCenter, 12},
    {"420p16", Chroma::k420, Siting::kCenter, 16},   {"444p10", Chroma::k444, Siting::kNone, 10},
    {"444p16", Chroma::k444, Siting::kNone, 16},
};

// Fills in the size and the layout's chroma, siting and depth. Other members keep their defaults,
// so colourTag is not taken from the layout's name.
inline formats::Y4mFormat Format(const Layout &l, int32_t width, int32_t height)
{
    formats::Y4mFormat f;
    f.width = width;
    f.height = height;
    f.chroma = l.chroma;
    f.siting = l.siting;
    f.bitDepth = l.bitDepth;
    return f;
}

}  // namespace test
