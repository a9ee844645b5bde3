// The persisted keyframe block: a count and twelve records. Its bytes are the
// format the host stores, so it is a plain record of little-endian int32.
#pragma once

#include <cstddef>
#include <cstdint>

/// One keyframe: a frame position and four margins, each a whole-pixel part
/// plus hundredths. The edge e (0 top, 1 bottom, 2 left, 3 right) has its
/// whole part in field 1 + e and its hundredths in field 5 + e.
struct Keyframe {
    int32_t frame;   //  0
    int32_t top;     //  4
    int32_t bottom;  //  8
    int32_t left;    // 12
    int32_t right;   // 16
    int32_t dt;      // 20: hundredths of a pixel
    int32_t db;      // 24
    int32_t dl;      // 28
    int32_t dr;      // 32
};
static_assert(sizeof(Keyframe) == 36, "Keyframe is nine int32");
static_assert(offsetof(Keyframe, frame) == 0, "frame");
static_assert(offsetof(Keyframe, top) == 4, "top");
static_assert(offsetof(Keyframe, bottom) == 8, "bottom");
static_assert(offsetof(Keyframe, left) == 12, "left");
static_assert(offsetof(Keyframe, right) == 16, "right");
static_assert(offsetof(Keyframe, dt) == 20, "dt");
static_assert(offsetof(Keyframe, db) == 24, "db");
static_assert(offsetof(Keyframe, dl) == 28, "dl");
static_assert(offsetof(Keyframe, dr) == 32, "dr");

constexpr int32_t kKeyframeRecords = 12;  // two sentinels and up to ten keyframes
constexpr int32_t kMinKeyframes = 2;
constexpr int32_t kMaxKeyframes = 10;

/// Record 0 is the lower sentinel (frame -1), records 1..count the keyframes
/// in ascending frame order, record count + 1 the upper sentinel.
struct KeyframeTable {
    int32_t count;                       // 0: 0 until set up
    Keyframe records[kKeyframeRecords];  // 4 + 36 * i
};
static_assert(sizeof(KeyframeTable) == 436, "KeyframeTable is the 436-byte block");
static_assert(offsetof(KeyframeTable, records) == 4, "records");

/// Whole part of edge e (0 top, 1 bottom, 2 left, 3 right) of a keyframe.
inline int32_t *KeyframeWhole(Keyframe *k, int e) { return &k->top + e; }
inline int32_t *KeyframeHundredths(Keyframe *k, int e) { return &k->dt + e; }
static_assert(offsetof(Keyframe, dt) - offsetof(Keyframe, top) == 4 * sizeof(int32_t),
              "whole and hundredths fields are four apart");

/// True when the table can be interpolated and edited: a count from 2 to 10
/// and frames strictly increasing over records 0 to count + 1. A block the
/// host hands back is not trusted to be so.
bool IsKeyframeTableValid(const KeyframeTable &table);

/// True when the keyframes themselves are in order, whatever the sentinels
/// hold: a count from 2 to 10 and frames strictly increasing over records 1
/// to count, from 0 up. Interpolation reads only those records, so such a
/// table is cropped as it stands; set-up puts its sentinels back in order.
bool AreKeyframesSound(const KeyframeTable &table);

/// What set-up does to the table, given the host's largest frame (held to
/// 1..INT32_MAX - 1 where it seeds, so the result is valid for any limits a
/// host reports):
/// - count 0: writes count 2, record 0's frame -1, record 2's frame the
///   largest frame and record 3's one past it, and no other field;
/// - sound keyframes: rewrites only a sentinel that is out of order, record
///   0's frame to -1 and record count + 1's to one past the largest frame or
///   past the last keyframe, whichever is later;
/// - then, if the table is still not valid, replaces it with two keyframes,
///   at frame 0 and at the largest frame, all margins zero.
/// A valid table is left as it is.
void SetUpKeyframeTable(KeyframeTable &table, int32_t maxFrameCount);
