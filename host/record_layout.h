// The host's own knowledge of the plug-in boundary: every record as a list
// of slots, each a 4-byte int32 or a pointer. On the 32-bit build a slot sits
// at its documented byte offset; on wider builds the same slots follow in
// natural C layout. Nothing here comes from the plug-in's headers, so a
// layout fault on either side shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

enum class Slot : uint8_t { Int32, Pointer };

/// Byte offsets of the slots of one record on this build, and its size.
struct RecordLayout {
    static constexpr int kMaxSlots = 64;
    size_t offset[kMaxSlots];
    size_t size;
};

RecordLayout LayOut(const Slot *slots, int count);

// FilterTable: slot numbers (the 32-bit byte offset / 4).
enum FilterSlot : int {
    kFlags = 0,
    kHostWord4 = 1,
    kHostWord8 = 2,
    kName = 3,
    kTrackCount = 4,
    kTrackLabels = 5,
    kTrackDefaults = 6,
    kTrackMinima = 7,
    kTrackMaxima = 8,
    kHostWord36 = 9,
    kHostWord40 = 10,
    kHostWord44 = 11,
    kFrameCallback = 12,
    kCallback52 = 13,
    kCallback56 = 14,
    kUpdateCallback = 15,
    kMessageCallback = 16,
    kTrackValues = 17,
    kHostWord72 = 18,
    kExtraData = 19,
    kExtraDataSize = 20,
    kInformation = 21,
    kHostField88 = 22,
    kHostField92 = 23,
    kServices = 24,
    kFilterSlotCount = 40,  // 160 bytes on the 32-bit build
};

// FrameInfo: slot numbers, then host-owned slots up to kFrameSlotCount.
enum FrameSlot : int {
    kFrameFlags = 0,
    kEditBuffer = 1,
    kTempBuffer = 2,
    kFrameWidth = 3,
    kFrameHeight = 4,
    kRowStride = 5,
    kFrameReserved24 = 6,
    kFrameIndex = 7,
    kFrameSlotCount = 16,
};

// HostServices: entry numbers; every entry is a pointer.
enum ServiceEntry : int {
    kQueryFrameSize = 8,     // byte 32 on the 32-bit build
    kRefreshFilterWindow = 21,  // byte 84
    kQueryHostLimits = 40,   // byte 160
    kServiceCount = 64,
};

// HostLimits: 19 int32 on every build, by byte offset.
constexpr size_t kHostLimitsSize = 76;
constexpr size_t kLimitMinWidth = 12;
constexpr size_t kLimitMinHeight = 16;
constexpr size_t kLimitMaxWidth = 20;
constexpr size_t kLimitMaxHeight = 24;
constexpr size_t kLimitMaxFrameCount = 28;

constexpr size_t kKeyframeBlockSize = 436;

const RecordLayout &FilterTableLayout();
const RecordLayout &FrameInfoLayout();

inline int32_t ReadInt32(const void *record, size_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(record) + offset, sizeof v);
    return v;
}
inline void WriteInt32(void *record, size_t offset, int32_t v)
{
    std::memcpy(static_cast<unsigned char *>(record) + offset, &v, sizeof v);
}
inline void *ReadPointer(const void *record, size_t offset)
{
    void *p;
    std::memcpy(&p, static_cast<const unsigned char *>(record) + offset, sizeof p);
    return p;
}
inline void WritePointer(void *record, size_t offset, const void *p)
{
    std::memcpy(static_cast<unsigned char *>(record) + offset, &p, sizeof p);
}

}  // namespace host
