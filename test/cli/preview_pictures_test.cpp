// The pictures' parts in memory: the font and labels, the margin plot and
// the contact sheet, by their pixels at known places and golden hashes.
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/preview.h"
#include "cli/preview_font.h"
#include "cli/preview_labels.h"
#include "cli/preview_plot.h"
#include "cli/preview_rgb.h"
#include "cli/preview_sheet.h"
#include "host/keyframe_block.h"

namespace {

using cli::Canvas;
using cli::Rgb8;

// Colours are compared as text such as "255,255,255", so a failed check prints both colours in
// readable form. std::to_string takes the channels as integers, which makes them print as numbers
// rather than characters.
std::string Text(Rgb8 c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// PixelHash gets the two sizes and a pointer to row 0 but no stride, so the hash relies on the
// canvas keeping its rows one after another in memory.
uint64_t HashOf(const Canvas &c)
{
    return cli::PixelHash(c.width(), c.height(), c.Row(0));
}

TEST(PictureFont, EveryCharacterTheLabelsUseHasAGlyphOfItsOwn)
{
    // Letters are lower case only, which is why 'A' can serve below as the character without a
    // glyph. A character newly used in a label belongs in this string too.
    const std::string used = "abcdefghijklmnopqrstuvwxyz0123456789 .,:-+=()/%'?";
    // Each glyph becomes a row-by-row list of bits. Inserting a list that is already in the set
    // returns false, and that is how two identical glyphs are found.
    std::set<std::vector<bool>> seen;
    for (const char c : used) {
        SCOPED_TRACE(std::string("'") + c + "'");
        EXPECT_TRUE(cli::HasGlyph(c));
        std::vector<bool> bits;
        for (int32_t row = 0; row < cli::kGlyphRows; ++row)
            for (int32_t column = 0; column < cli::kGlyphColumns; ++column)
                bits.push_back(cli::GlyphPixel(c, column, row));
        // No two characters look alike (a glyph copied and not mended).
        EXPECT_TRUE(seen.insert(bits).second);
    }
    // Anything else shows as a box, so a label the font lacks is seen.
    EXPECT_FALSE(cli::HasGlyph('A'));
    // The box is an outline: two opposite corners of the cell, (0, 0) and (4, 6), are set and its
    // middle, (2, 3), is clear.
    EXPECT_TRUE(cli::GlyphPixel('A', 0, 0));
    EXPECT_TRUE(cli::GlyphPixel('A', 4, 6));
    EXPECT_FALSE(cli::GlyphPixel('A', 2, 3));
    EXPECT_FALSE(cli::GlyphPixel('8', 5, 0));  // outside the cell

    // Text draws at its place and scale, clipped at the canvas' edges.
    Canvas c(40, 30, {0, 0, 0});
    // A glyph pixel becomes a 2 x 2 block at scale 2, so column 2 of the glyph starts at x = 1 + 2
    // * 2 = 5.
    cli::DrawText(&c, 1, 2, "1", 2, {255, 255, 255});
    // At scale 3 the glyph would need 15 x 21 pixels, but only columns 36 to 39 and rows 25 to 29
    // lie on the 40 x 30 canvas. The rest has to be dropped without writing past the edges.
    cli::DrawText(&c, 36, 25, "8", 3, {9, 9, 9});  // mostly off the canvas
    // A character is 5 columns wide with one blank column between neighbours, and none after the
    // last: 5 * 2 = 10 for one character, (5 + 1 + 5) * 2 = 22 for two.
    EXPECT_EQ(cli::TextWidth("1", 2), 10);
    EXPECT_EQ(cli::TextWidth("12", 2), 22);
    // '1' is "  #  " on row 0: pixels 5-6 of rows 2-3 at scale 2.
    EXPECT_EQ(Text(c.At(5, 2)), "255,255,255");
    EXPECT_EQ(Text(c.At(6, 3)), "255,255,255");
    EXPECT_EQ(Text(c.At(4, 2)), "0,0,0");
    EXPECT_EQ(Text(c.At(7, 2)), "0,0,0");
    // '8' is " ### " then "#   #": at scale 3 from (36, 25), what is left.
    EXPECT_EQ(Text(c.At(39, 26)), "9,9,9");
    // y = 28 falls in glyph row (28 - 25) / 3 = 1, where column 0 is set and column 1, at x = 39,
    // is clear.
    EXPECT_EQ(Text(c.At(36, 28)), "9,9,9");
    EXPECT_EQ(Text(c.At(39, 28)), "0,0,0");
}

TEST(PictureLabels, HundredthsAndWrapping)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values that round to zero lose their minus sign, as -0.004 does, and halves round away from
    // zero, as 0.125 does. 7.005 has no exact binary form and must still come out as 7.01. Very
    // large values and NaN become words, so a label stays short.
    const struct {
        double pixels;
        const char *want;
    } numbers[] = {
        {90.25, "90.25"}, {0, "0.00"},      {-0.0, "0.00"},     {0.125, "0.13"},      {-0.5, "-0.50"},
        {-0.004, "0.00"}, {1024.99, "1024.99"}, {7.005, "7.01"}, {2.5e8, "250000000.00"}, {-1e9, "huge"},
        {std::numeric_limits<double>::infinity(), "huge"}, {nan, "none"},
    };
    for (const auto &n : numbers)
        EXPECT_EQ(cli::Hundredths(n.pixels), n.want) << n.pixels;

    // The expected scales fit the width divided by 640, rounded to nearest and held between 1 and
    // 8: 959 / 640 is just under 1.5 and gives 1, 960 / 640 is 1.5 and gives 2.
    EXPECT_EQ(cli::TextScale(240), 1);
    EXPECT_EQ(cli::TextScale(959), 1);
    EXPECT_EQ(cli::TextScale(960), 2);
    EXPECT_EQ(cli::TextScale(3216), 5);
    EXPECT_EQ(cli::TextScale(100000), 8);

    // "top 1.00" is 8 characters, 47 pixels at scale 1; labels are 3
    // characters apart.
    const cli::LabelLine line = {{"top", "1.00"}, {"top", "2.00"}, {"top", "3.00"}};
    // `lengths` holds the number of labels on each line after wrapping. Three labels need 47 + 18
    // + 47 + 18 + 47 = 177 pixels; at 176 the third moves to a second line. The 18 is three
    // character cells of 6 pixels.
    const struct {
        int32_t width;
        std::vector<size_t> lengths;
    } wraps[] = {
        {47 + 18 + 47 + 18 + 47, {3}}, {47 + 18 + 47 + 18 + 46, {2, 1}}, {47 + 18 + 47, {2, 1}},
        {47, {1, 1, 1}},
        {46, {1, 1, 1, 1, 1, 1}},  // too narrow for any: each name above its value
    };
    for (const auto &w : wraps) {
        const std::vector<cli::LabelLine> got = cli::WrapLabels({line}, w.width, 1);
        std::vector<size_t> lengths;
        for (const cli::LabelLine &l : got)
            lengths.push_back(l.size());
        EXPECT_EQ(lengths, w.lengths) << w.width;
    }
    // "bottom" takes 35 pixels, but "1024.99" takes 7 * 6 - 1 = 41, more than the 40 allowed. The
    // split stops at name and value: a value too wide by itself still stays in one piece.
    const std::vector<cli::LabelLine> split = cli::WrapLabels({{{"bottom", "1024.99"}}}, 40, 1);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0][0].name + "|" + split[0][0].value, "bottom|");
    EXPECT_EQ(split[1][0].name + "|" + split[1][0].value, "|1024.99");
}

TEST(PictureLabels, ThePreviewsCaptionSaysFrameMarginsAndSizes)
{
    formats::Y4mFormat source, result;
    source.width = 1920, source.height = 1080;
    result.width = 1280, result.height = 720;
    // The margins go in as top, bottom, left, right. The negative one must appear in the caption
    // as it is, not clamped to 0.
    const cli::PreviewLabels l = cli::LabelPreview(60, {90.25, 0.125, 160.44, -2}, source, result);
    // Flattens the lines into one string, with ';' after each label and '|' after each line, so
    // the comparison also checks where the lines break.
    auto joined = [](const std::vector<cli::LabelLine> &lines) {
        std::string s;
        for (const cli::LabelLine &line : lines) {
            for (const cli::Label &label : line)
                s += label.name + " " + label.value + ";";
            s += "|";
        }
        return s;
    };
    EXPECT_EQ(joined(l.source), "frame 60;source 1920x1080;|top 90.25;bottom 0.13;left 160.44;right -2.00;|");
    EXPECT_EQ(joined(l.result), "output 1280x720;|");
    // A character missing from the font would be drawn as a box. The two separators are exempt
    // because `joined` added them.
    for (const std::string &s : {joined(l.source), joined(l.result)})
        for (const char c : s)
            EXPECT_TRUE(c == ';' || c == '|' || cli::HasGlyph(c)) << c;
}

// Keyframes at 0 and 100 (top 0 to 50, bottom 40 to 0, left 10, right 20
// to 30.5), in a clip of 201 frames: after frame 100 the clip is whole.
host::KeyframeBlock PlotBlock()
{
    // An entry is the frame, then whole pixels for top, bottom, left and right, then hundredths
    // for the same four. So 30 with a final 50 means a right margin of 30.5.
    return host::KeyframeBlock::Keyed({{0, 0, 40, 10, 20}, {100, 50, 0, 10, 30, 0, 0, 0, 50}});
}

TEST(MarginPlot, LinesPassThroughTheFiltersMargins)
{
    const host::KeyframeBlock block = PlotBlock();
    const cli::PlotLayout l = cli::LayOutPlot(block, 201);
    const Canvas c = cli::DrawMarginPlot(block, 201);
    ASSERT_EQ(c.width(), cli::kPlotWidth);
    ASSERT_EQ(c.height(), cli::kPlotHeight);
    EXPECT_EQ(l.lastFrame, 200);
    EXPECT_EQ(l.low, 0);
    EXPECT_EQ(l.high, 5000);  // 50 pixels, the largest margin
    // The layout gives fractional positions, and floor picks the pixel that holds them. Margins
    // are passed in pixels here, although `low` and `high` are in hundredths.
    auto at = [&](double frame, double margin) {
        return Text(c.At(static_cast<int32_t>(std::floor(l.X(frame))), static_cast<int32_t>(std::floor(l.Y(margin)))));
    };
    // Expected places follow straight lines between the keyframes: at frame 25 the bottom is 40 -
    // 40 / 4 = 30, at frame 80 the right is 20 + 0.8 * 10.5 = 28.4. The edge colours are indexed
    // top, bottom, left, right.
    const struct {
        const char *what;
        double frame, margin;
        Rgb8 want;
    } probes[] = {
        {"top halfway", 50, 25, cli::kEdgeColours[0]},
        {"bottom a quarter in", 25, 30, cli::kEdgeColours[1]},
        {"left, level", 70, 10, cli::kEdgeColours[2]},
        {"right, most of the way", 80, 28.4, cli::kEdgeColours[3]},
        {"a keyframe's dot", 100, 50, cli::kKeyframeColour},
        {"the first keyframe's dot", 0, 40, cli::kKeyframeColour},
        // Past the last keyframe all four are 0: the thin right line on top.
        {"whole after the last keyframe", 150, 0, cli::kEdgeColours[3]},
        {"nothing where no margin is", 140, 35, {255, 255, 255}},
    };
    for (const auto &p : probes)
        EXPECT_EQ(at(p.frame, p.margin), Text(p.want)) << p.what;

    // A clip that ends before the last keyframe: its missing frames shaded.
    const cli::PlotLayout shortClip = cli::LayOutPlot(block, 80);
    const Canvas s = cli::DrawMarginPlot(block, 80);
    // The axis runs on to the keyframe at 100, although the clip's last frame is 79.
    EXPECT_EQ(shortClip.lastFrame, 100);
    // Margin 45 is clear of the lines at both probes: the top margin, the highest there, is 37.5
    // at frame 75 and 42.5 at frame 85. What is read is therefore plain background or shading.
    auto shade = [&](double frame) {
        return Text(s.At(static_cast<int32_t>(std::floor(shortClip.X(frame))),
                         static_cast<int32_t>(std::floor(shortClip.Y(45)))));
    };
    EXPECT_EQ(shade(75), "255,255,255");
    EXPECT_EQ(shade(85), "238,238,238");
}

TEST(MarginPlot, ManyMoreFramesThanColumns)
{
    // A million frames on 900-odd columns: each column keeps its extremes,
    // so a one-frame spike shows, and so does the snap back to the whole
    // frame after the last keyframe.
    const host::KeyframeBlock block = host::KeyframeBlock::Keyed(
        {{0, 0}, {400000, 0}, {400001, 100}, {400002, 0}, {600000, 100}});
    // Over a thousand frames share a column, so drawing one sampled frame per column could miss
    // the spike at 400001 entirely.
    const cli::PlotLayout l = cli::LayOutPlot(block, 1000000);
    const Canvas c = cli::DrawMarginPlot(block, 1000000);
    auto at = [&](double frame, double margin) {
        return Text(c.At(static_cast<int32_t>(std::floor(l.X(frame))), static_cast<int32_t>(std::floor(l.Y(margin)))));
    };
    EXPECT_EQ(at(400001, 60), Text(cli::kEdgeColours[0]));  // the spike
    EXPECT_EQ(at(300000, 50), "255,255,255");
    // The top margin climbs from 0 at 400002 to 100 at 600000, so it is almost exactly 50 here.
    EXPECT_EQ(at(500000, 50), Text(cli::kEdgeColours[0]));
    EXPECT_EQ(at(600000, 80), Text(cli::kEdgeColours[0]));  // the drop at the last keyframe
    EXPECT_EQ(at(900000, 0), Text(cli::kEdgeColours[3]));
    EXPECT_EQ(at(900000, 50), "255,255,255");
}

TEST(MarginPlot, AxesFitTheMargins)
{
    // `low`, `high` and `step` are in hundredths of a pixel. The demo's largest margin, 420.89, is
    // 42089 and the axis ends at the next multiple of 10000. In the negative case 1 pixel less 50
    // hundredths leaves 50 at the top. Smaller ranges still get a full pixel of height.
    const struct {
        const char *what;
        host::KeyframeBlock block;
        int64_t low, high, step, lastFrame;
    } cases[] = {
        {"uncropped: one pixel", host::KeyframeBlock::Keyed({{0}, {1}}), 0, 100, 20, 1},
        {"the demo's zoom", host::KeyframeBlock::Keyed({{0}, {60, 90, 90, 160, 160, 25, 25, 44, 44},
                                                        {119, 180, 180, 420, 220, 50, 50, 89, 89}}),
         0, 50000, 10000, 119},
        {"under a pixel", host::KeyframeBlock::Keyed({{0}, {5, 0, 0, 0, 0, 30}}), 0, 100, 20, 5},
        {"negative, from a stored block", host::KeyframeBlock::Keyed({{3, -2}, {9, 1, 0, 0, 0, -50}}), -200, 50,
         50, 9},
        {"a block the filter would not use", host::KeyframeBlock{}, 0, 100, 20, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // With -1 for the frame count the axis ends at the last keyframe. The empty block has
        // none, and its axis ends at frame 1.
        const cli::PlotLayout l = cli::LayOutPlot(c.block, -1);
        EXPECT_EQ(l.low, c.low);
        EXPECT_EQ(l.high, c.high);
        EXPECT_EQ(l.step, c.step);
        EXPECT_EQ(l.lastFrame, c.lastFrame);
        EXPECT_EQ(cli::DrawMarginPlot(c.block, -1).width(), cli::kPlotWidth);
    }
}

TEST(MarginPlot, GoldenPictures)
{
    // The three counts cover a clip that runs past the last keyframe, one that stops before it,
    // and one whose length is not given. On a mismatch the actual hash is printed in hex, as
    // written here.
    const struct {
        int64_t frames;
        uint64_t hash;
    } goldens[] = {{201, 0x5629f2cb2f1c84ba}, {80, 0xb0284b12ca0bc555}, {-1, 0xbcca6c8632b3d216}};
    for (const auto &g : goldens)
        EXPECT_EQ(HashOf(cli::DrawMarginPlot(PlotBlock(), g.frames)), g.hash)
            << "frames " << g.frames << ": 0x" << std::hex << HashOf(cli::DrawMarginPlot(PlotBlock(), g.frames));
}

TEST(ContactSheet, FramesAreEvenlySpaced)
{
    // Tile i shows frame i * (count - 1) / (tiles - 1), rounded to nearest, so first and last
    // frames are included: for 120 frames on 12 tiles, tile 8 gets 952 / 11 = 86.5, hence 87. A
    // single tile would divide by zero in that formula and takes the middle frame instead.
    const struct {
        int64_t count;
        int32_t tiles;
        std::vector<int64_t> want;
    } cases[] = {
        {5, 3, {0, 2, 4}},
        {120, 12, {0, 11, 22, 32, 43, 54, 65, 76, 87, 97, 108, 119}},
        {10, 1, {4}},
        {1, 1, {0}},
        {2, 2, {0, 1}},
        {7, 7, {0, 1, 2, 3, 4, 5, 6}},
        {3, 4, {}},  // more tiles than frames
        {3, 0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli::SheetFrames(c.count, c.tiles), c.want) << c.count << " frames, " << c.tiles << " tiles";
}

formats::Y4mFormat Format444(int32_t width, int32_t height)
{
    formats::Y4mFormat f;
    f.width = width;
    f.height = height;
    // Full-size chroma gives each pixel its own samples, which is what Pattern fills in. Another
    // layout here would no longer match its planes.
    f.chroma = formats::Chroma::k444;
    f.siting = formats::Siting::kNone;
    return f;
}

/// A frame of `f` whose samples change with the position and `seed`.
formats::Planes Pattern(const formats::Y4mFormat &f, int seed)
{
    formats::Planes p;
    const size_t n = size_t(f.width) * size_t(f.height);
    for (size_t i = 0; i < n; ++i) {
        const size_t x = i % size_t(f.width), y = i / size_t(f.width);
        // Luma stays within 16 to 235 and chroma within 64 to 191, so the samples keep inside the
        // 8-bit video range. The seed shifts all three planes, which tells one frame's picture
        // from another's.
        p.y.push_back(uint16_t(16 + (x * 7 + y * 3 + size_t(seed) * 40) % 220));
        p.u.push_back(uint16_t(64 + (x + size_t(seed) * 30) % 128));
        p.v.push_back(uint16_t(64 + (y * 5 + size_t(seed) * 50) % 128));
    }
    return p;
}

/// The frame as RGB, the way the sheet converts it.
std::vector<uint8_t> RgbOf(const formats::Y4mFormat &f, const formats::Planes &p)
{
    std::vector<uint8_t> rgb(size_t(f.width) * size_t(f.height) * 3);
    const cli::FrameToRgb convert(f, p);
    for (int32_t y = 0; y < f.height; ++y)
        convert.Row(y, rgb.data() + size_t(y) * size_t(f.width) * 3);
    return rgb;
}

TEST(ContactSheet, TilesHoldTheFramesAndTheirLabels)
{
    // At most 320 x 240 a tile: 40 x 30 stays whole.
    const formats::Y4mFormat f = Format444(40, 30);
    const std::vector<int64_t> frames = {0, 5, 9};
    cli::ContactSheet sheet(f, frames, 10);
    EXPECT_EQ(sheet.factor(), 1);
    std::string error;
    // Place takes the tile's index, not the frame number from `frames`. The index is also the
    // seed, so a frame put in the wrong tile shows the wrong pixels.
    for (size_t t = 0; t < frames.size(); ++t)
        ASSERT_TRUE(sheet.Place(t, Pattern(f, int(t)), &error)) << error;
    const Canvas &c = sheet.canvas();
    // Two columns for three tiles, the third alone on the second row.
    EXPECT_EQ(sheet.TileX(1), sheet.TileX(0) + 40 + 6);
    EXPECT_EQ(sheet.TileX(2), sheet.TileX(0));
    EXPECT_GT(sheet.TileY(2), sheet.TileY(0) + 30);
    for (size_t t = 0; t < frames.size(); ++t) {
        const std::vector<uint8_t> want = RgbOf(f, Pattern(f, int(t)));
        // The corners at (39, 0) and (39, 29) catch a tile that is cut short or shifted by one
        // pixel.
        for (const auto &[x, y] : {std::pair{0, 0}, {39, 0}, {17, 11}, {39, 29}}) {
            const uint8_t *w = &want[(size_t(y) * 40 + size_t(x)) * 3];
            EXPECT_EQ(Text(c.At(sheet.TileX(t) + x, sheet.TileY(t) + y)), Text({w[0], w[1], w[2]}))
                << "tile " << t << " at " << x << "," << y;
        }
        // Its label under it: text in the strip, nothing beside the tile.
        bool text = false;
        // The background is 32 in each channel, so a red value above 100 in these 14 rows has to
        // come from the label's text.
        for (int32_t y = sheet.TileY(t) + 30; y < sheet.TileY(t) + 30 + 14; ++y)
            for (int32_t x = sheet.TileX(t); x < sheet.TileX(t) + 40; ++x)
                text = text || c.At(x, y).r > 100;
        EXPECT_TRUE(text) << "tile " << t;
        EXPECT_EQ(Text(c.At(sheet.TileX(t) - 1, sheet.TileY(t) + 5)), "32,32,32");
    }
    // The empty fourth place stays background.
    EXPECT_EQ(Text(c.At(sheet.TileX(1) + 20, sheet.TileY(2) + 15)), "32,32,32");

    // Index 3 is one past the last tile. The 40 x 29 frame further down brings 1160 luma samples
    // where 1200 are needed. Both must be refused with a message that names the cause.
    EXPECT_FALSE(sheet.Place(3, Pattern(f, 0), &error));
    EXPECT_NE(error.find("no tile 3"), std::string::npos) << error;
    EXPECT_FALSE(sheet.Place(0, Pattern(Format444(40, 29), 0), &error));
    EXPECT_NE(error.find("fewer samples"), std::string::npos) << error;
}

TEST(ContactSheet, LargeFramesShrinkByAWholeFactor)
{
    // 640 x 481: a factor of 3 (481 rows need it), tiles of 214 x 161
    // whose last column and row stand for one pixel each.
    const formats::Y4mFormat f = Format444(640, 481);
    const formats::Planes p = Pattern(f, 2);
    cli::ContactSheet sheet(f, {7}, 8);
    // 640 / 320 is 2, but 481 / 240 is just over 2, so the height pushes the factor to 3. Tile
    // sizes round up: 640 / 3 gives 214 and 481 / 3 gives 161.
    ASSERT_EQ(sheet.factor(), 3);
    EXPECT_EQ(sheet.tileWidth(), 214);
    EXPECT_EQ(sheet.tileHeight(), 161);
    std::string error;
    ASSERT_TRUE(sheet.Place(0, p, &error)) << error;
    const std::vector<uint8_t> rgb = RgbOf(f, p);
    // Averages a block of source pixels, adding n / 2 before dividing so that the result rounds to
    // nearest. It divides by the pixels really in the block, which matters at the edges where
    // fewer than nine remain.
    auto mean = [&](int32_t x0, int32_t y0, int32_t w, int32_t h) {
        uint32_t sum[3] = {};
        for (int32_t y = y0; y < y0 + h; ++y)
            for (int32_t x = x0; x < x0 + w; ++x)
                for (int k = 0; k < 3; ++k)
                    sum[k] += rgb[(size_t(y) * 640 + size_t(x)) * 3 + size_t(k)];
        const uint32_t n = uint32_t(w * h);
        return Text({uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n), uint8_t((sum[2] + n / 2) / n)});
    };
    const Canvas &c = sheet.canvas();
    const int32_t x0 = sheet.TileX(0), y0 = sheet.TileY(0);
    EXPECT_EQ(Text(c.At(x0, y0)), mean(0, 0, 3, 3));
    EXPECT_EQ(Text(c.At(x0 + 100, y0 + 50)), mean(300, 150, 3, 3));
    // Tile column 213 starts at source column 213 * 3 = 639, the last one, so this block is one
    // pixel wide and three high.
    EXPECT_EQ(Text(c.At(x0 + 213, y0 + 10)), mean(639, 30, 1, 3));
    EXPECT_EQ(Text(c.At(x0 + 5, y0 + 160)), mean(15, 480, 3, 1));
    EXPECT_EQ(Text(c.At(x0 + 213, y0 + 160)), mean(639, 480, 1, 1));
}

TEST(ContactSheet, GoldenPicture)
{
    const formats::Y4mFormat f = Format444(48, 27);
    const std::vector<int64_t> frames = cli::SheetFrames(30, 5);
    cli::ContactSheet sheet(f, frames, 30);
    std::string error;
    // Seeding with the frame number rather than the tile index makes the golden hash depend on
    // which frames SheetFrames picked, as well as on how the sheet is drawn.
    for (size_t t = 0; t < frames.size(); ++t)
        ASSERT_TRUE(sheet.Place(t, Pattern(f, int(frames[t])), &error)) << error;
    EXPECT_EQ(HashOf(sheet.canvas()), 0x468191bbc39c4aa0u) << "0x" << std::hex << HashOf(sheet.canvas());
}

}  // namespace
