/*
 * Turns the text of a keyframe file into a list of keyframes and checks such a list against a
 * frame size. Each line is cut into fields, and each field goes to a helper that fails with a bare
 * reason, to which ParseKeyFile adds the file name and line number. Margins become whole
 * hundredths as they are read, so sums and comparisons stay exact. Parsing needs no frame size;
 * the line number stored with each keyframe lets the later fit check still point at its line. Both
 * stop at the first error.
 */
#include "cli/keys_file.h"

#include <cctype>
#include <sstream>

namespace cli {

namespace {

// In hundredths, so about 11 billion whole units. With this cap the sum of two margins also stays
// far inside int64_t.
constexpr int64_t kMaxMarginHundredths = int64_t(1) << 40;  // far beyond any frame

std::string At(const std::string &name, int line) { return name + ":" + std::to_string(line) + ": "; }

std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> out;
    // Without a '#', find gives npos and substr keeps the whole line. A blank or comment-only line
    // ends up with no fields.
    std::istringstream in(line.substr(0, line.find('#')));
    std::string f;
    while (in >> f)
        out.push_back(f);
    return out;
}

bool IsDigits(const std::string &s, size_t from, size_t to)
{
    // An empty range is refused, which is what makes "12." fail: nothing follows its dot.
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// Digits only, no sign, no exponent: what a margin or a frame looks like.
bool ParseFrame(const std::string &f, int32_t *frame, std::string *why)
{
    if (!IsDigits(f, 0, f.size())) {
        *why = f[0] == '-' ? "frame '" + f + "' is negative" : "frame '" + f + "' is not a whole number";
        return false;
    }
    int64_t v = 0;
    for (char c : f) {
        v = v * 10 + (c - '0');
        // Tested after each digit, so an overlong number is refused early instead of growing v
        // with the length of the text.
        if (v > kMaxKeyFrame) {
            *why = "frame '" + f + "' is beyond the last frame the tool keys, " +
                   std::to_string(kMaxKeyFrame);
            return false;
        }
    }
    *frame = static_cast<int32_t>(v);
    return true;
}

bool ParseMargin(const std::string &f, const char *edge, int64_t *hundredths, std::string *why)
{
    const std::string what = std::string(edge) + " margin '" + f + "'";
    std::string lower;
    for (char c : f)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Comes before the sign test, so "-inf" is reported as not finite rather than as negative.
    if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos) {
        *why = what + " is not a finite number";
        return false;
    }
    if (f[0] == '-') {
        *why = what + " is negative; margins are 0 or more";
        return false;
    }
    const size_t dot = f.find('.');
    const size_t wholeEnd = dot == std::string::npos ? f.size() : dot;
    // The whole part may be empty only when a dot follows: ".5" is accepted as 50 hundredths,
    // while "." fails on its empty fraction. "+1" and "1e3" fail here as well.
    const bool wholeOk = IsDigits(f, 0, wholeEnd) || (wholeEnd == 0 && dot != std::string::npos);
    const bool fracOk = dot == std::string::npos || IsDigits(f, dot + 1, f.size());
    if (!wholeOk || !fracOk) {
        *why = what + " is not a number";
        return false;
    }
    // A third decimal is refused, not rounded, even when it is zero: "1.500" fails.
    if (dot != std::string::npos && f.size() - dot - 1 > 2) {
        *why = what + " has more than two decimals";
        return false;
    }
    int64_t v = 0;
    for (size_t i = 0; i < wholeEnd; ++i) {
        v = v * 10 + (f[i] - '0');
        if (v * 100 > kMaxMarginHundredths) {
            *why = what + " is too large";
            return false;
        }
    }
    // No floating point is involved: "12.5" gives 1200 + 50 = 1250, and "12.05" gives 1200 + 0 + 5
    // = 1205.
    v *= 100;
    if (dot != std::string::npos) {
        const std::string frac = f.substr(dot + 1);
        if (frac.size() >= 1)
            v += (frac[0] - '0') * 10;
        if (frac.size() == 2)
            v += frac[1] - '0';
    }
    *hundredths = v;
    return true;
}

}  // namespace

std::string FormatHundredths(int64_t h)
{
    // The remainder has lost its leading zero: 1205 splits into 12 and "5", and the zero is put
    // back to give "12.05". Expects h to be 0 or more, as parsed margins are.
    const std::string frac = std::to_string(h % 100);
    return std::to_string(h / 100) + "." + (frac.size() < 2 ? "0" : "") + frac;
}

bool ParseKeyFile(const std::string &text, const std::string &name, std::vector<KeyLine> *keys,
                  std::string *error)
{
    // After a failure the keyframes read before the bad line are still in here, so the list is
    // complete only when the function returns true.
    keys->clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    int previousLine = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in a message matches what a text
        // editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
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
        // The chain stops at the first field that fails, so the reason is that of the leftmost bad
        // one.
        if (!ParseFrame(f[0], &k.frame, &why) || !ParseMargin(f[1], "top", &k.top, &why) ||
            !ParseMargin(f[2], "bottom", &k.bottom, &why) || !ParseMargin(f[3], "left", &k.left, &why) ||
            !ParseMargin(f[4], "right", &k.right, &why)) {
            *error = At(name, number) + why;
            return false;
        }
        // Equal frames are refused along with falling ones, so the finished list is strictly
        // increasing. The first keyframe may be at any frame.
        if (!keys->empty() && k.frame <= keys->back().frame) {
            *error = At(name, number) + "frame " + std::to_string(k.frame) +
                     " is not after frame " + std::to_string(keys->back().frame) + " on line " +
                     std::to_string(previousLine) + "; keyframes go in increasing frame order";
            return false;
        }
        // Tested before the push, so the message names the line of the eleventh keyframe.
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
        // Margins that exactly meet are refused too, since they leave a clip of no width: in a
        // frame 1920 wide, left + right must stay below 192000 hundredths. When both axes fail,
        // only this one is reported.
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

}  // namespace cli
