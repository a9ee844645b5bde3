// The 436-byte keyframe block as a host stores it: a count and twelve
// records of nine little-endian int32 (frame, top, bottom, left, right, then
// the four hundredths in the same order).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "host/record_layout.h"
#include "host/stand_in_host.h"

namespace host {

struct BlockKey {
    int32_t frame;
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    int32_t dt = 0, db = 0, dl = 0, dr = 0;
};

struct KeyframeBlock {
    int32_t words[109] = {};

    int32_t &Count() { return words[0]; }
    int32_t &Field(int record, int field) { return words[1 + 9 * record + field]; }
    void SetRecord(int record, const BlockKey &k)
    {
        const int32_t v[9] = {k.frame, k.top, k.bottom, k.left, k.right, k.dt, k.db, k.dl, k.dr};
        for (int f = 0; f < 9; ++f)
            Field(record, f) = v[f];
    }
    void Bytes(unsigned char out[kKeyframeBlockSize]) const
    {
        std::memcpy(out, words, sizeof words);
    }

    static KeyframeBlock From(const unsigned char in[kKeyframeBlockSize])
    {
        KeyframeBlock b;
        std::memcpy(b.words, in, sizeof b.words);
        return b;
    }
    int32_t Frame(int record) const { return words[1 + 9 * record]; }
    int32_t Get(int record, int field) const { return words[1 + 9 * record + field]; }

    /// A table as the filter keeps it: sentinel -1, the keys, and an upper
    /// sentinel one past the last key.
    static KeyframeBlock Keyed(std::initializer_list<BlockKey> keys)
    {
        KeyframeBlock b;
        b.Count() = static_cast<int32_t>(keys.size());
        b.Field(0, 0) = -1;
        int i = 1;
        int32_t last = 0;
        for (const BlockKey &k : keys) {
            b.SetRecord(i++, k);
            last = k.frame;
        }
        b.Field(i, 0) = last + 1;
        return b;
    }
};
static_assert(sizeof(KeyframeBlock) == kKeyframeBlockSize, "the stored block");

/// The block as the host holds it now, and the host handing one back.
inline KeyframeBlock Stored(const StandInHost &h)
{
    unsigned char bytes[kKeyframeBlockSize];
    h.ReadBlock(bytes);
    return KeyframeBlock::From(bytes);
}

inline void Store(StandInHost &h, const KeyframeBlock &b)
{
    unsigned char bytes[kKeyframeBlockSize];
    b.Bytes(bytes);
    h.WriteBlock(bytes);
}

/// A table the filter can use: count 2 to 10 and frames strictly increasing
/// over records 0 to count + 1. Otherwise false with what is wrong.
bool CheckKeyframeBlock(const KeyframeBlock &b, std::string *why);

/// The margins of frame `frame` in pixels, by edge (top, bottom, left,
/// right), as the filter crops it: linear between the two keyframes around
/// the frame, zero outside their span and for a block CheckKeyframeBlock
/// refuses, unless only its sentinels are out of order around keyframes in
/// order from frame 0 up (only records 1..count are read).
struct FrameMargins {
    double edge[4];
};
FrameMargins MarginsAt(const KeyframeBlock &b, int32_t frame);

inline bool operator==(const KeyframeBlock &a, const KeyframeBlock &b)
{
    return std::memcmp(a.words, b.words, sizeof a.words) == 0;
}

}  // namespace host
