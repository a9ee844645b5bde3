/*
 * Draws text onto a Canvas from a small built-in bitmap font, with no font file or text library. A
 * character is looked up in a constant table, its pixels are tested one at a time, and each set
 * pixel becomes a filled square whose side is the scale. A character the table lacks resolves to a
 * shared box glyph, so lookups cannot fail and text keeps its spacing. Nothing here holds state
 * between calls, and clipping is left to the canvas.
 */
#include "cli/preview_font.h"

#include <cstring>

#include "cli/preview_canvas.h"

namespace cli {

namespace {

/// A glyph as 9 rows of 5 characters, '#' for a set pixel: easy to read and
/// to mend here, and looked up only while text is drawn.
struct Glyph {
    // The lookup key, compared as a single char. Text is handled byte by byte, so a multi-byte
    // UTF-8 character shows as several missing glyphs.
    char c;
    // Give all kGlyphRows rows for each glyph: one left out of the initializer would be a null
    // pointer, and GlyphPixel calls strlen on the row it picks.
    const char *rows[kGlyphRows];
};

constexpr const char *k_ = "     ";  // a blank row, for the tables' shape

// Rows 0 to 6 hold the body and the last two the descenders, as in 'g', 'p' and ','. Letters are
// in lower case only, so 'A' comes out as the missing box. Entries may stand in any order, but of
// two with the same character the first wins.
constexpr Glyph kGlyphs[] = {
    {' ', {k_, k_, k_, k_, k_, k_, k_, k_, k_}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### ", k_, k_}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### ", k_, k_}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####", k_, k_}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### ", k_, k_}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # ", k_, k_}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### ", k_, k_}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### ", k_, k_}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   ", k_, k_}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### ", k_, k_}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  ", k_, k_}},
    {'a', {k_, k_, " ### ", "    #", " ####", "#   #", " ####", k_, k_}},
    {'b', {"#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#### ", k_, k_}},
    {'c', {k_, k_, " ### ", "#    ", "#    ", "#   #", " ### ", k_, k_}},
    {'d', {"    #", "    #", " ## #", "#  ##", "#   #", "#   #", " ####", k_, k_}},
    {'e', {k_, k_, " ### ", "#   #", "#####", "#    ", " ### ", k_, k_}},
    {'f', {"  ## ", " #  #", " #   ", "###  ", " #   ", " #   ", " #   ", k_, k_}},
    {'g', {k_, k_, " ####", "#   #", "#   #", "#   #", " ####", "    #", " ### "}},
    {'h', {"#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#   #", k_, k_}},
    {'i', {"  #  ", k_, " ##  ", "  #  ", "  #  ", "  #  ", " ### ", k_, k_}},
    {'j', {"   # ", k_, "  ## ", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'k', {"#    ", "#    ", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", k_, k_}},
    {'l', {" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### ", k_, k_}},
    {'m', {k_, k_, "## # ", "# # #", "# # #", "# # #", "# # #", k_, k_}},
    {'n', {k_, k_, "# ## ", "##  #", "#   #", "#   #", "#   #", k_, k_}},
    {'o', {k_, k_, " ### ", "#   #", "#   #", "#   #", " ### ", k_, k_}},
    {'p', {k_, k_, "#### ", "#   #", "#   #", "#   #", "#### ", "#    ", "#    "}},
    {'q', {k_, k_, " ####", "#   #", "#   #", "#   #", " ####", "    #", "    #"}},
    {'r', {k_, k_, "# ## ", "##  #", "#    ", "#    ", "#    ", k_, k_}},
    {'s', {k_, k_, " ####", "#    ", " ### ", "    #", "#### ", k_, k_}},
    {'t', {" #   ", " #   ", "###  ", " #   ", " #   ", " #  #", "  ## ", k_, k_}},
    {'u', {k_, k_, "#   #", "#   #", "#   #", "#  ##", " ## #", k_, k_}},
    {'v', {k_, k_, "#   #", "#   #", "#   #", " # # ", "  #  ", k_, k_}},
    {'w', {k_, k_, "#   #", "#   #", "# # #", "# # #", " # # ", k_, k_}},
    {'x', {k_, k_, "#   #", " # # ", "  #  ", " # # ", "#   #", k_, k_}},
    {'y', {k_, k_, "#   #", "#   #", "#   #", "#   #", " ####", "    #", " ### "}},
    {'z', {k_, k_, "#####", "   # ", "  #  ", " #   ", "#####", k_, k_}},
    {'.', {k_, k_, k_, k_, k_, " ##  ", " ##  ", k_, k_}},
    {',', {k_, k_, k_, k_, k_, " ##  ", " ##  ", "  #  ", " #   "}},
    {':', {k_, k_, " ##  ", " ##  ", k_, " ##  ", " ##  ", k_, k_}},
    {'-', {k_, k_, k_, k_, " ### ", k_, k_, k_, k_}},
    {'+', {k_, k_, "  #  ", "  #  ", "#####", "  #  ", "  #  ", k_, k_}},
    {'=', {k_, k_, k_, "#####", k_, "#####", k_, k_, k_}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # ", k_, k_}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   ", k_, k_}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    ", k_, k_}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##", k_, k_}},
    {'\'', {"  #  ", "  #  ", " #   ", k_, k_, k_, k_, k_, k_}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", k_, "  #  ", k_, k_}},
};

/// What a character without a glyph shows, so it is seen to be missing.
constexpr Glyph kMissing = {
    '\0', {"#####", "#   #", "#   #", "#   #", "#   #", "#   #", "#####", k_, k_}};

// A linear search, short enough for captions and labels. The reference is to a constant table
// entry or to kMissing itself, so it stays valid and its address can be compared.
const Glyph &GlyphOf(char c)
{
    for (const Glyph &g : kGlyphs)
        if (g.c == c)
            return g;
    return kMissing;
}

}  // namespace

bool HasGlyph(char c)
{
    // Compares addresses, not patterns: kMissing is a single object outside the table, so being
    // handed that very object means the search found nothing.
    return &GlyphOf(c) != &kMissing;
}

bool GlyphPixel(char c, int32_t column, int32_t row)
{
    // Keeps both indices inside the glyph before rows is indexed; positions outside it read as
    // blank.
    if (column < 0 || column >= kGlyphColumns || row < 0 || row >= kGlyphRows)
        return false;
    // For '1', row 0 is "  #  ", so column 2 is set and column 1 is not. The length is tested
    // before the character is read, which keeps a short row from being read past its end.
    const char *r = GlyphOf(c).rows[row];
    // A row written short reads as blank where it ends.
    return std::strlen(r) > size_t(column) && r[column] == '#';
}

// The width in canvas pixels of one line as DrawText lays it out. The last character needs no gap
// after it, so one column is taken off before scaling: three characters at scale 2 give (3 *
// kCharAdvance - 1) * 2.
int32_t TextWidth(const std::string &text, int32_t scale)
{
    // Without this an empty text would come out as -scale, a negative width.
    if (text.empty())
        return 0;
    return (static_cast<int32_t>(text.size()) * kCharAdvance - 1) * scale;
}

// (x, y) is the top left corner of the first character's cell. Only set pixels are painted, so the
// background shows through, and text partly off the canvas is cut by Fill. There is no line
// breaking: a newline draws the missing box.
void DrawText(Canvas *canvas, int32_t x, int32_t y, const std::string &text, int32_t scale, Rgb8 colour)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // Each character starts a fixed advance after the one before, whatever its shape, which is
        // what lets TextWidth work from the length alone.
        const int32_t left = x + static_cast<int32_t>(i) * kCharAdvance * scale;
        // At scale 2 the glyph pixel in column 3, row 1 becomes a 2 x 2 square at (left + 6, y +
        // 2). A scale of 0 or less fills nothing.
        for (int32_t row = 0; row < kGlyphRows; ++row)
            for (int32_t column = 0; column < kGlyphColumns; ++column)
                if (GlyphPixel(text[i], column, row))
                    canvas->Fill(left + column * scale, y + row * scale, scale, scale, colour);
    }
}

}  // namespace cli
