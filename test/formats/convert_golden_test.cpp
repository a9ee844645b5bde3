// The conversion's exact bytes, held by hashes: any change to a rounding, a
// clamp, a tap or an edge rule shows here, on every layout and on sizes that
// leave odd tails for vectorised loops.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/convert.h"
#include "test/formats/row_variants.h"
#include "test/support/split_mix.h"

namespace {

using formats::Chroma;
using formats::Siting;
using formats::Y4mFormat;

// Each layout is boiled down to one 64-bit number: seeded random samples go through
// PlanesToPixels, unrelated random pixels go through PixelsToPlanes, and everything both write is
// folded into a single FNV-1a state. HashLayout carries one generator and one hash across all of
// kSizes, so the order of sizes, of random draws and of hashed words is part of each expected
// value. The test runs every build of the row loops against the same table, so the builds have to
// agree with one another as well as with the constants.
struct Fnv1a {
    uint64_t h = 14695981039346656037ull;
    void Word(uint16_t w)
    {
        // Low byte first by shifting, not by reading memory: 0x0102 goes in as 0x02, then 0x01, on
        // a machine of either byte order.
        for (const int shift : {0, 8}) {
            h ^= uint8_t(w >> shift);
            h *= 1099511628211ull;
        }
    }
};

struct Size {
    int32_t width, height;
};
// Adding, dropping or reordering a size changes every hash in the table. The 1 by 1 image has no
// neighbours at all, so it is edge rules only.
const Size kSizes[] = {{1, 1}, {2, 3}, {37, 23}, {130, 9}};

Y4mFormat Format(Chroma chroma, Siting siting, int bitDepth, Size size)
{
    Y4mFormat f;
    f.width = size.width;
    f.height = size.height;
    f.chroma = chroma;
    f.siting = siting;
    f.bitDepth = bitDepth;
    return f;
}

// Samples mostly within the depth, some words above it (a 10-bit stream may
// carry them); pixels mostly within the centred range, some far outside it.
uint16_t RandomSample(test::SplitMix64 &r, int bitDepth)
{
    // At 16 bits no word lies above the depth, and the && then skips the draw as well, so these
    // layouts take one number per sample where the others take two.
    if (bitDepth < 16 && r.Range(0, 7) == 0)
        return static_cast<uint16_t>(r.Range(0, 65535));
    return static_cast<uint16_t>(r.Range(0, (1 << bitDepth) - 1));
}

int16_t RandomComponent(test::SplitMix64 &r)
{
    // One component in eight comes from the full 16-bit range; the rest stay within 300 of the
    // range -8192 to 8191.
    if (r.Range(0, 7) == 0)
        return static_cast<int16_t>(r.Range(-32768, 32767));
    return static_cast<int16_t>(r.Range(-8192 - 300, 8191 + 300));
}

// Both directions of one layout, hashed over every size: planes to pixels,
// and independent random pixels to planes.
uint64_t HashLayout(Chroma chroma, Siting siting, int bitDepth, const formats::ConvertRowKernels &rows)
{
    Fnv1a fnv;
    // The seed depends on the layout alone: each build gets identical input, and a new table row
    // leaves the data of the others as it was. Renumbering the Chroma or Siting enumerators would
    // change it.
    test::SplitMix64 r{static_cast<uint64_t>(bitDepth) * 131 + static_cast<uint64_t>(chroma) * 17 +
                       static_cast<uint64_t>(siting)};
    for (const Size &s : kSizes) {
        const Y4mFormat f = Format(chroma, siting, bitDepth, s);
        const size_t luma = static_cast<size_t>(s.width) * s.height;
        const size_t chromaSamples = static_cast<size_t>(f.ChromaWidth()) * f.ChromaHeight();
        formats::Planes in;
        for (size_t i = 0; i < luma; ++i)
            in.y.push_back(RandomSample(r, bitDepth));
        for (size_t i = 0; i < chromaSamples; ++i) {
            // U and V are drawn in turn from the one generator; filling one plane after the other
            // would give different data and different hashes.
            in.u.push_back(RandomSample(r, bitDepth));
            in.v.push_back(RandomSample(r, bitDepth));
        }
        const int32_t stride = s.width + 5;
        // The five spare pixels at the end of each row hold a known value and are hashed with the
        // image, so a write past the width changes the result.
        std::vector<host::Pixel> pixels(static_cast<size_t>(stride) * s.height, host::Pixel{{1, 2, 3}});
        formats::PlanesToPixels(f, in, pixels.data(), stride, rows);
        for (const host::Pixel &p : pixels)
            for (const int16_t c : p.c)
                fnv.Word(static_cast<uint16_t>(c));

        // Fresh values replace the converted pixels, gaps included, so the second direction is fed
        // the whole component range and not only what the first can produce.
        for (host::Pixel &p : pixels)
            for (int16_t &c : p.c)
                c = RandomComponent(r);
        formats::Planes out;
        formats::PixelsToPlanes(pixels.data(), stride, f, &out, rows);
        for (const std::vector<uint16_t> *plane : {&out.y, &out.u, &out.v}) {
            // Hashing the length first marks where each plane begins, so a sample moved from the
            // end of one plane to the start of the next is noticed. The largest luma plane, 130 by
            // 9, has 1170 samples, which fits the 16-bit word.
            fnv.Word(static_cast<uint16_t>(plane->size()));
            for (const uint16_t w : *plane)
                fnv.Word(w);
        }
    }
    return fnv.h;
}

TEST(ConversionBytes, EveryLayoutGivesItsKnownHash)
{
    struct Case {
        const char *name;
        Chroma chroma;
        Siting siting;
        int bitDepth;
        uint64_t hash;
    };
    const Case cases[] = {
        {"420jpeg", Chroma::k420, Siting::kCenter, 8, 0x2e60c26d0c0f1e64ull},
        {"420mpeg2", Chroma::k420, Siting::kMpeg2, 8, 0x333878e0f048e0b3ull},
        {"420paldv", Chroma::k420, Siting::kPalDv, 8, 0x9428ae797e7226b0ull},
        {"422", Chroma::k422, Siting::kCosited, 8, 0x993c9d2e716991dbull},
        {"444", Chroma::k444, Siting::kNone, 8, 0x04e5df04a5ee7390ull},
        {"mono", Chroma::kMono, Siting::kNone, 8, 0x5a1135791fd361a1ull},
        {"420p10", Chroma::k420, Siting::kCenter, 10, 0x346654f7822b3e87ull},
        {"420p12", Chroma::k420, Siting::kCenter, 12, 0x1213023e59a610fcull},
        {"420p16", Chroma::k420, Siting::kCenter, 16, 0xcd1b8b1622db16cbull},
        {"444p10", Chroma::k444, Siting::kNone, 10, 0xe62037bff6d87b17ull},
        {"444p12", Chroma::k444, Siting::kNone, 12, 0xa75226c869815f69ull},
        {"444p16", Chroma::k444, Siting::kNone, 16, 0x72f3d4f1a8952061ull},
    };
    for (const test::RowVariant &v : test::RowVariants()) {
        for (const Case &c : cases) {
            const uint64_t h = HashLayout(c.chroma, c.siting, c.bitDepth, v.rows);
            // The text is 2 characters of prefix, 16 digits and 3 of suffix, 21 in all, plus the
            // terminator. It is printed as a literal in the table's own form.
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%016llxull", static_cast<unsigned long long>(h));
            // EXPECT lets the loop go on, so one run lists the hash of every layout that differs.
            EXPECT_EQ(h, c.hash) << v.name << " loops, " << c.name << ": " << hex;
        }
    }
}

}  // namespace
