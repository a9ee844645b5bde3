// Keyframe files: one keyframe a line, "frame top bottom left right", the
// margins in pixels with at most two decimals. '#' starts a comment; blank
// lines are allowed. 2 to 10 keyframes in strictly increasing frame order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

/// The largest frame a keyframe may name: the tool sets its host's frame
/// range to this.
constexpr int32_t kMaxKeyFrame = 999999;

/// The largest keyframe file read, in bytes.
constexpr size_t kMaxKeyFileBytes = size_t(1) << 20;

/// Margins are held in hundredths of a pixel, exactly as written.
struct KeyLine {
    int32_t frame = 0;
    int64_t top = 0, bottom = 0, left = 0, right = 0;  // hundredths
    int line = 0;                                       // in the file, for messages
};

/// Parses `text`. On failure false with "NAME:LINE: what is wrong" (or
/// "NAME: ..." for faults of the whole file).
bool ParseKeyFile(const std::string &text, const std::string &name, std::vector<KeyLine> *keys,
                  std::string *error);

/// Checks that every keyframe leaves a clip inside a width x height frame.
bool CheckKeysFitFrame(const std::vector<KeyLine> &keys, int32_t width, int32_t height,
                       const std::string &name, std::string *error);

/// Margin `edge` of `k` in hundredths, by the boundary's edge order: 0 top,
/// 1 bottom, 2 left, 3 right.
int64_t KeyEdge(const KeyLine &k, int edge);

/// A margin as the filter's tracks and keyframe records hold it.
struct SplitMargin {
    int32_t whole;       ///< pixels
    int32_t hundredths;  ///< 0 to 99
};

/// KeyEdge() in whole pixels and hundredths; CheckKeysFitFrame keeps it far
/// inside int32.
SplitMargin SplitKeyEdge(const KeyLine &k, int edge);

/// "12.05" for 1205 hundredths, "-0.05" for -5.
std::string FormatHundredths(int64_t hundredths);

}  // namespace formats
