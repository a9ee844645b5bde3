// The host's records that the filter relies on: its service table, its
// limits and the per-frame record. All little-endian; offsets are those of
// the 32-bit interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/abi.h"

struct FilterTable;
struct HostLimits;

/// One component triple; the three go through the same arithmetic.
struct HostPixel {
    int16_t c[3];
};
static_assert(sizeof(HostPixel) == 6, "HostPixel is three int16");

// Service results are never used; they stay int32 so the stack is the host's.
typedef int32_t(DRAVEL_CDECL *QueryFrameSizeFn)(void *editHandle, int32_t *width, int32_t *height);
typedef int32_t(DRAVEL_CDECL *RefreshFilterWindowFn)(FilterTable *filter);
typedef int32_t(DRAVEL_CDECL *QueryHostLimitsFn)(void *editHandle, HostLimits *limits);
typedef void(DRAVEL_CDECL *HostServiceFn)(void);

/// The host's table of services, one pointer-sized entry per 4 bytes of the
/// 32-bit table. Only three entries are ours to call.
struct HostServices {
    HostServiceFn reserved0[8];               //   0..28
    QueryFrameSizeFn queryFrameSize;          //  32
    HostServiceFn reserved1[12];              //  36..80
    RefreshFilterWindowFn refreshFilterWindow;//  84
    HostServiceFn reserved2[18];              //  88..156
    QueryHostLimitsFn queryHostLimits;        // 160, may be null
};
DRAVEL_OFFSET_32(HostServices, queryFrameSize, 32);
DRAVEL_OFFSET_32(HostServices, refreshFilterWindow, 84);
DRAVEL_OFFSET_32(HostServices, queryHostLimits, 160);
static_assert(offsetof(HostServices, queryHostLimits) == 40 * sizeof(void *),
              "QueryHostLimits is entry 40");

/// Filled by QueryHostLimits; the filter reads five fields of it.
struct HostLimits {
    int32_t reserved0[3];   //  0..8
    int32_t minWidth;       // 12: minimum of "width"
    int32_t minHeight;      // 16: minimum of "height"
    int32_t maxWidth;       // 20: maximum of "width"; less 3, of "left"/"right"
    int32_t maxHeight;      // 24: maximum of "height"; less 3, of "top"/"bottom"
    int32_t maxFrameCount;  // 28: largest frame position
    int32_t reserved1[11];  // 32..72
};
static_assert(sizeof(HostLimits) == 76, "HostLimits is 19 int32");
static_assert(offsetof(HostLimits, minWidth) == 12, "minWidth");
static_assert(offsetof(HostLimits, minHeight) == 16, "minHeight");
static_assert(offsetof(HostLimits, maxWidth) == 20, "maxWidth");
static_assert(offsetof(HostLimits, maxHeight) == 24, "maxHeight");
static_assert(offsetof(HostLimits, maxFrameCount) == 28, "maxFrameCount");

/// The record of one frame call. Both buffers hold maxHeight rows of
/// rowStride pixels; pixel (r, c) is element r * rowStride + c.
struct FrameInfo {
    int32_t flags;          //  0: host's own
    HostPixel *editBuffer;  //  4: source on entry, result on return
    HostPixel *tempBuffer;  //  8: scratch, the intermediate image on return
    int32_t frameWidth;     // 12: source width in; output width out
    int32_t frameHeight;    // 16: source height in; output height out
    int32_t rowStride;      // 20: pixels from one row to the next
    int32_t reserved;       // 24: host's own
    int32_t frameIndex;     // 28: number of the frame
};
DRAVEL_OFFSET_32(FrameInfo, editBuffer, 4);
DRAVEL_OFFSET_32(FrameInfo, tempBuffer, 8);
DRAVEL_OFFSET_32(FrameInfo, frameWidth, 12);
DRAVEL_OFFSET_32(FrameInfo, frameHeight, 16);
DRAVEL_OFFSET_32(FrameInfo, rowStride, 20);
DRAVEL_OFFSET_32(FrameInfo, frameIndex, 28);
static_assert(sizeof(void *) != 4 || sizeof(FrameInfo) == 32, "FrameInfo");
