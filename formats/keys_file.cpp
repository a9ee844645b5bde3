/*
 * Turns the text of a keyframe list, one key per line with a frame number and four margins, into
 * KeyLine records and checks them against a frame size. ParseKeyFile splits the lines and passes
 * the fields to ParseFrame and ParseMargin, then puts the name and line number before the reason
 * they give. Margins are held as whole hundredths, so sums and comparisons are exact without
 * floating point. The first problem ends the work with false and a message. CheckKeysFitFrame
 * takes keys that are already parsed.
 */
#include "formats/keys_file.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "formats/quote.h"

namespace formats {

namespace {

constexpr int64_t kMaxMarginHundredths = int64_t(1) << 40;  // far beyond any frame

std::string At(const std::string &name, int line) { return name + ":" + std::to_string(line) + ": "; }

std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> out;
    // With no '#', find gives npos and substr keeps the whole line. A blank or comment-only line
    // yields no fields, which the caller skips.
    std::istringstream in(line.substr(0, line.find('#')));
    std::string f;
    while (in >> f)
        out.push_back(f);
    return out;
}

bool IsDigits(const std::string &s, size_t from, size_t to)
{
    // An empty range is not a number; this is what refuses "5." and a lone ".".
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// Digits only, no exponent: what a margin or a frame looks like. A minus
// sign is taken only before zero ("-0", as a script may write it).
bool ParseFrame(const std::string &f, int32_t *frame, std::string *why)
{
    if (f.size() > 1 && f[0] == '-' && IsDigits(f, 1, f.size()) &&
        f.find_first_not_of('0', 1) == std::string::npos) {
        *frame = 0;
        return true;
    }
    if (!IsDigits(f, 0, f.size())) {
        *why = "frame " + Quoted(f) + (f[0] == '-' ? " is negative" : " is not a whole number");
        return false;
    }
    int64_t v = 0;
    for (char c : f) {
        v = v * 10 + (c - '0');
        // Tested at each digit, so a long number is refused as soon as it passes the limit.
        if (v > kMaxKeyFrame) {
            *why = "frame " + Quoted(f) + " is beyond the last frame the tool keys, " +
                   std::to_string(kMaxKeyFrame);
            return false;
        }
    }
    *frame = static_cast<int32_t>(v);
    return true;
}

bool ParseMargin(const std::string &field, const char *edge, int64_t *hundredths, std::string *why)
{
    const std::string what = std::string(edge) + " margin " + Quoted(field);
    std::string lower;
    for (char c : field)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Looked for anywhere in the field, so "-inf" and "Infinity" get this message too, ahead of
    // the digit checks.
    if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos) {
        *why = what + " is not a finite number";
        return false;
    }
    // A minus sign is read so that "-0" can be zero; anything below is refused.
    const bool minus = field[0] == '-';
    const std::string f = minus ? field.substr(1) : field;
    const size_t dot = f.find('.');
    const size_t wholeEnd = dot == std::string::npos ? f.size() : dot;
    // The whole part may be missing if there is a point: ".5" is read as 50 hundredths.
    const bool wholeOk = IsDigits(f, 0, wholeEnd) || (wholeEnd == 0 && dot != std::string::npos);
    const bool fracOk = dot == std::string::npos || IsDigits(f, dot + 1, f.size());
    if (!wholeOk || !fracOk) {
        *why = what + (minus ? " is negative; margins are 0 or more" : " is not a number");
        return false;
    }
    // Counts digits, not value: "1.000" is refused as well.
    if (dot != std::string::npos && f.size() - dot - 1 > 2) {
        *why = what + " has more than two decimals";
        return false;
    }
    int64_t v = 0;
    for (size_t i = 0; i < wholeEnd; ++i) {
        v = v * 10 + (f[i] - '0');
        // Checked inside the loop so that v stays small enough for the next v * 10 and v * 100 to
        // fit 64 bits, however many digits follow.
        if (v * 100 > kMaxMarginHundredths) {
            *why = what + (minus ? " is negative; margins are 0 or more" : " is too large");
            return false;
        }
    }
    v *= 100;
    if (dot != std::string::npos) {
        const std::string frac = f.substr(dot + 1);
        // The first decimal counts tens of hundredths: "7.5" gives 700 + 50 = 750, and "7.05"
        // gives 700 + 0 + 5 = 705.
        if (frac.size() >= 1)
            v += (frac[0] - '0') * 10;
        if (frac.size() == 2)
            v += frac[1] - '0';
    }
    // Decided on the value, so "-0.00" passes and "-0.01" does not.
    if (minus && v != 0) {
        *why = what + " is negative; margins are 0 or more";
        return false;
    }
    *hundredths = v;
    return true;
}

}  // namespace

int64_t KeyEdge(const KeyLine &k, int edge)
{
    // Edges are numbered in the order of the file's fields; any value other than 0, 1 or 2 means
    // right.
    return edge == 0 ? k.top : edge == 1 ? k.bottom : edge == 2 ? k.left : k.right;
}

// Splits into whole units and hundredths: 1234 gives 12 and 34. The whole part has to fit int32_t,
// which holds for parsed keys that passed CheckKeysFitFrame, as each margin is then smaller than
// the frame.
SplitMargin SplitKeyEdge(const KeyLine &k, int edge)
{
    const int64_t h = KeyEdge(k, edge);
    return {static_cast<int32_t>(h / 100), static_cast<int32_t>(h % 100)};
}

std::string FormatHundredths(int64_t h)
{
    // The magnitude unsigned, so that even INT64_MIN has one.
    const uint64_t m = h < 0 ? 0 - static_cast<uint64_t>(h) : static_cast<uint64_t>(h);
    const unsigned frac = static_cast<unsigned>(m % 100);
    // The sign is written apart from the digits because the whole part can be zero: -5 becomes
    // "-0.05".
    std::string text = h < 0 ? "-" : "";
    text += std::to_string(m / 100);
    text += '.';
    text += static_cast<char>('0' + frac / 10);
    text += static_cast<char>('0' + frac % 10);
    return text;
}

// On failure, keys still holds the lines accepted before the bad one.
bool ParseKeyFile(const std::string &text, const std::string &name, std::vector<KeyLine> *keys,
                  std::string *error)
{
    keys->clear();
    // Editors on Windows may start the file with a UTF-8 byte-order mark.
    static const char kBom[] = "\xEF\xBB\xBF";
    size_t at = text.compare(0, 3, kBom) == 0 ? 3 : 0;
    int number = 0;
    int previousLine = 0;
    while (at < text.size()) {
        // A line ends at LF, CRLF or a lone CR.
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // Blank and comment lines count too, so messages give the line number an editor shows.
        ++number;
        const std::vector<std::string> f = Fields(line);
        if (f.empty())
            continue;
        if (f.size() != 5) {
            *error = At(name, number) + "expected 5 fields (frame top bottom left right), found " +
                     std::to_string(f.size());
            return false;
        }
        KeyLine k;
        k.line = number;
        std::string why;
        if (!ParseFrame(f[0], &k.frame, &why) || !ParseMargin(f[1], "top", &k.top, &why) ||
            !ParseMargin(f[2], "bottom", &k.bottom, &why) || !ParseMargin(f[3], "left", &k.left, &why) ||
            !ParseMargin(f[4], "right", &k.right, &why)) {
            *error = At(name, number) + why;
            return false;
        }
        // Strictly increasing, so a repeated frame is refused as well.
        if (!keys->empty() && k.frame <= keys->back().frame) {
            *error = At(name, number) + "frame " + std::to_string(k.frame) +
                     " is not after frame " + std::to_string(keys->back().frame) + " on line " +
                     std::to_string(previousLine) + "; keyframes go in increasing frame order";
            return false;
        }
        // Tested before the push: ten keys are accepted, and an eleventh valid line fails here.
        if (keys->size() == 10) {
            *error = At(name, number) + "more than 10 keyframes";
            return false;
        }
        keys->push_back(k);
        previousLine = number;
    }
    if (keys->size() < 2) {
        *error = name + ": " + std::to_string(keys->size()) +
                 (keys->size() == 1 ? " keyframe" : " keyframes") + "; a clip needs 2 to 10";
        return false;
    }
    return true;
}

bool CheckKeysFitFrame(const std::vector<KeyLine> &keys, int32_t width, int32_t height,
                       const std::string &name, std::string *error)
{
    for (const KeyLine &k : keys) {
        const char *axis = nullptr;
        int64_t sum = 0, extent = 0;
        // Equality is refused too, as it leaves nothing: at width 1920, margins of 960.00 each sum
        // to 192000, which equals 1920 * 100. The width is widened before multiplying so the
        // product can't overflow 32 bits. If both axes fail, the horizontal one is reported.
        if (k.left + k.right >= int64_t(width) * 100) {
            axis = "left + right";
            sum = k.left + k.right;
            extent = width;
        } else if (k.top + k.bottom >= int64_t(height) * 100) {
            axis = "top + bottom";
            sum = k.top + k.bottom;
            extent = height;
        }
        if (axis != nullptr) {
            *error = At(name, k.line) + "margins leave no clip inside the " + std::to_string(width) +
                     "x" + std::to_string(height) + " frame (" + axis + " = " +
                     FormatHundredths(sum) + ", the frame is " + std::to_string(extent) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace formats
