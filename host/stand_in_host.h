// A stand-in for the video editor: loads a plug-in library, builds the
// filter's record from the table it exports, offers the three services the
// filter uses and owns the two frame buffers. It knows the boundary only from
// its own record layouts (host/record_layout.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "host/guarded_memory.h"
#include "host/record_layout.h"

namespace host {

struct Pixel {
    int16_t c[3];
};
static_assert(sizeof(Pixel) == 6, "a host pixel is three int16");

inline bool operator==(const Pixel &a, const Pixel &b)
{
    return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2];
}

/// What the host answers to QueryHostLimits; the rest of the 76 bytes is
/// filled with a marker the filter must not rely on.
struct Limits {
    int32_t minWidth = 32;
    int32_t minHeight = 32;
    int32_t maxWidth = 1920;
    int32_t maxHeight = 1080;
    int32_t maxFrameCount = 100000;
};

/// The frame the host hands over and what comes back.
struct FrameResult {
    int32_t returned = 0;
    int32_t width = 0;   // frameWidth on return
    int32_t height = 0;  // frameHeight on return
    bool buffersKept = false;  // editBuffer and tempBuffer unchanged on return
};

class StandInHost {
public:
    StandInHost();
    ~StandInHost();
    StandInHost(const StandInHost &) = delete;
    StandInHost &operator=(const StandInHost &) = delete;

    /// Loads the library, calls GetFilterTable and builds the filter's
    /// record. False with a message when any step fails.
    bool Load(const std::string &path, std::string *error);

    /// The static table inside the library, and the host's record copy.
    const void *Table() const { return table_; }
    void *Record() { return record_; }
    void *CallGetFilterTableAgain();

    // What the table describes, read through the table's own pointers.
    uint32_t Flags() const;
    int32_t TableInt32(int slot) const;
    void *TablePointer(int slot) const;
    int32_t TrackCount() const;
    std::string TrackLabel(int track) const;
    int32_t TrackDefault(int track) const;
    int32_t TrackMinimum(int track) const;
    int32_t TrackMaximum(int track) const;
    std::string Name() const;
    std::string Information() const;

    // The host's 15 current track values, started from the defaults.
    int32_t Track(int track) const { return values_[track]; }
    void SetTrack(int track, int32_t value) { values_[track] = value; }
    const int32_t *TrackValues() const { return values_; }

    /// Sets a track and reports the move: update callback, 0x10000 + track.
    int32_t MoveTrack(int track, int32_t value);
    int32_t Update(int32_t status);
    int32_t SendWindowMessage(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);

    // Services.
    void SetSourceSize(int32_t width, int32_t height);
    void SetLimits(const Limits &limits) { limits_ = limits; }
    void SetQueryHostLimitsPresent(bool present);
    int refreshCount() const { return refreshCount_; }
    /// Runs inside every RefreshFilterWindow call, as a host's redraw would:
    /// it may read the block, the tracks or run a frame. Empty for none.
    void SetRefreshObserver(std::function<void()> observer) { refreshObserver_ = std::move(observer); }
    void ResetRefreshCount() { refreshCount_ = 0; }
    /// Calls of service entries the filter has no business with, and calls
    /// that passed a record or edit handle other than the host's.
    int strayCalls() const { return strayCalls_; }

    /// Allocates both frame buffers, each maxHeight rows of rowStride pixels
    /// (rowStride at least maxWidth), ending at a guard page.
    bool AllocateBuffers(int32_t maxWidth, int32_t maxHeight, int32_t rowStride);
    Pixel *Edit() { return static_cast<Pixel *>(edit_.data); }
    Pixel *Temp() { return static_cast<Pixel *>(temp_.data); }
    int32_t RowStride() const { return rowStride_; }
    int32_t BufferRows() const { return bufferRows_; }
    Pixel &EditAt(int32_t row, int32_t column) { return Edit()[row * rowStride_ + column]; }
    Pixel &TempAt(int32_t row, int32_t column) { return Temp()[row * rowStride_ + column]; }

    /// Runs the frame callback on the source frame already in the edit
    /// buffer (width x height pixels).
    FrameResult RunFrame(int32_t frameIndex, int32_t width, int32_t height)
    {
        return RunFrame(frameIndex, width, height, rowStride_);
    }
    /// The same with a row stride of the caller's in the frame record, as a
    /// host that does not describe its buffers truly would pass.
    FrameResult RunFrame(int32_t frameIndex, int32_t width, int32_t height, int32_t rowStride);

    /// The extra data: the 436-byte keyframe block.
    void ReadBlock(unsigned char out[kKeyframeBlockSize]) const;
    void WriteBlock(const unsigned char in[kKeyframeBlockSize]);
    int32_t ExtraDataSize() const;

    // Entry points for the host's services (C convention, called by the plug-in).
    int32_t ServeQueryFrameSize(void *editHandle, int32_t *width, int32_t *height);
    int32_t ServeRefresh(void *record);
    int32_t ServeQueryHostLimits(void *editHandle, void *limits);
    void ServeStray() { ++strayCalls_; }

private:
    uint32_t NextStackOffset();
    void *EditHandle() { return &editHandleMarker_; }

    void *library_ = nullptr;
    void *getFilterTable_ = nullptr;
    unsigned char *table_ = nullptr;
    alignas(16) unsigned char record_[512] = {};
    void *services_[kServiceCount] = {};
    int32_t values_[15] = {};

    Limits limits_;
    int32_t sourceWidth_ = 0;
    int32_t sourceHeight_ = 0;
    int refreshCount_ = 0;
    std::function<void()> refreshObserver_;
    int strayCalls_ = 0;
    int editHandleMarker_ = 0;
    uint32_t calls_ = 0;

    GuardedBlock edit_;
    GuardedBlock temp_;
    int32_t rowStride_ = 0;
    int32_t bufferRows_ = 0;
};

}  // namespace host
