/*
 * Plays the host's side of the plug-in boundary: it loads the library, copies the filter table
 * into a record of its own, and calls the callbacks found in that record. Load must succeed before
 * the table getters or callbacks are used, and AllocateBuffers before a frame that needs pixels.
 * While a callback runs, gActiveHost names this object, so that the services the filter calls
 * back, which receive no host argument, can reach it. Those services answer from the sizes and
 * limits set here and count calls with unexpected arguments.
 */
#include "host/stand_in_host.h"

#include <cstring>

#include "host/call_thunk.h"
#include "host/library.h"

#if defined(__i386__)
#define HOST_CDECL __attribute__((cdecl))
#else
#define HOST_CDECL
#endif

namespace host {

namespace {

constexpr int kTracks = 15;
constexpr size_t kTableSize32 = 160;

// The filter calls services one at a time from inside a callback the host
// made, so the services find their host here.
StandInHost *gActiveHost = nullptr;

// Restores the previous host instead of null, so a callback started from inside another one leaves
// the outer host active again. The pointer is shared by all threads, so callbacks must not run on
// two of them at once.
struct ActiveScope {
    StandInHost *previous;
    explicit ActiveScope(StandInHost *h) : previous(gActiveHost) { gActiveHost = h; }
    ~ActiveScope() { gActiveHost = previous; }
};

extern "C" int32_t HOST_CDECL ServiceQueryFrameSize(void *edit, int32_t *width, int32_t *height)
{
    return gActiveHost != nullptr ? gActiveHost->ServeQueryFrameSize(edit, width, height) : 0;
}

extern "C" int32_t HOST_CDECL ServiceRefresh(void *record)
{
    return gActiveHost != nullptr ? gActiveHost->ServeRefresh(record) : 0;
}

extern "C" int32_t HOST_CDECL ServiceQueryHostLimits(void *edit, void *limits)
{
    return gActiveHost != nullptr ? gActiveHost->ServeQueryHostLimits(edit, limits) : 0;
}

// Every other entry: the C convention lets the caller pop whatever it pushed.
extern "C" int32_t HOST_CDECL ServiceStray()
{
    if (gActiveHost != nullptr)
        gActiveHost->ServeStray();
    return 0;
}

// One overload per service signature: a service whose parameters match none of them does not
// compile.
void *AsPointer(int32_t (HOST_CDECL *fn)(void *, int32_t *, int32_t *))
{
    return reinterpret_cast<void *>(fn);
}
void *AsPointer(int32_t (HOST_CDECL *fn)(void *)) { return reinterpret_cast<void *>(fn); }
void *AsPointer(int32_t (HOST_CDECL *fn)(void *, void *)) { return reinterpret_cast<void *>(fn); }
void *AsPointer(int32_t (HOST_CDECL *fn)()) { return reinterpret_cast<void *>(fn); }

}  // namespace

StandInHost::StandInHost()
{
    // Every entry gets the stray function first, then three are replaced, so a call to any other
    // entry is counted instead of jumping through an unset pointer.
    for (int i = 0; i < kServiceCount; ++i)
        services_[i] = AsPointer(ServiceStray);
    services_[kQueryFrameSize] = AsPointer(ServiceQueryFrameSize);
    services_[kRefreshFilterWindow] = AsPointer(ServiceRefresh);
    services_[kQueryHostLimits] = AsPointer(ServiceQueryHostLimits);
}

StandInHost::~StandInHost()
{
    ReleaseGuarded(edit_);
    ReleaseGuarded(temp_);
    CloseLibrary(library_);
}

// Steps through 0, 4, 8 up to 60 and then starts over, so 16 calls in a row meet every offset and
// the 17th repeats the first.
uint32_t StandInHost::NextStackOffset() { return (calls_++ * 4u) % 64u; }

bool StandInHost::Load(const std::string &path, std::string *error)
{
    library_ = OpenLibrary(path, error);
    if (library_ == nullptr)
        return false;
    getFilterTable_ = FindSymbol(library_, "GetFilterTable");
    if (getFilterTable_ == nullptr) {
        if (error != nullptr)
            *error = path + " does not export GetFilterTable";
        return false;
    }
    // The pointer is kept and the table getters read through it, so the table has to stay valid as
    // long as this object uses it.
    table_ = static_cast<unsigned char *>(CallGetFilterTable(getFilterTable_, NextStackOffset()));
    if (table_ == nullptr) {
        if (error != nullptr)
            *error = "GetFilterTable returned null";
        return false;
    }

    // The filter's record: the host's own copy of the table, with the
    // host's fields filled in.
    const RecordLayout &layout = FilterTableLayout();
    // No slot is wider than 8 bytes, so the 40 slots take at most 320 bytes, twice the 160 of the
    // 32-bit build.
    static_assert(sizeof(record_) >= 2 * kTableSize32, "room for the widest record");
    std::memcpy(record_, table_, layout.size);
    // Fills all 15 values whatever TrackCount says, so the table's defaults must be at least that
    // many.
    for (int t = 0; t < kTracks; ++t)
        values_[t] = TrackDefault(t);
    // Has to follow the memcpy, which would overwrite both pointers with the table's own.
    WritePointer(record_, layout.offset[kTrackValues], values_);
    WritePointer(record_, layout.offset[kServices], services_);
    return true;
}

// Hands back the raw pointer from a further call, made at another stack offset; table_ and record_
// stay as Load left them.
void *StandInHost::CallGetFilterTableAgain()
{
    return CallGetFilterTable(getFilterTable_, NextStackOffset());
}

uint32_t StandInHost::Flags() const
{
    return static_cast<uint32_t>(TableInt32(kFlags));
}

// Slots are looked up by number because offsets differ between builds: kTrackCount is at byte 16
// with 4-byte pointers and at byte 24 with 8-byte ones.
int32_t StandInHost::TableInt32(int slot) const
{
    return ReadInt32(table_, FilterTableLayout().offset[slot]);
}

void *StandInHost::TablePointer(int slot) const
{
    return ReadPointer(table_, FilterTableLayout().offset[slot]);
}

int32_t StandInHost::TrackCount() const { return TableInt32(kTrackCount); }

// The index is used as it comes, here and in the three getters below, so it must lie within the
// table's arrays.
std::string StandInHost::TrackLabel(int track) const
{
    const char *const *labels = static_cast<const char *const *>(TablePointer(kTrackLabels));
    return labels[track];
}

int32_t StandInHost::TrackDefault(int track) const
{
    return static_cast<const int32_t *>(TablePointer(kTrackDefaults))[track];
}

int32_t StandInHost::TrackMinimum(int track) const
{
    return static_cast<const int32_t *>(TablePointer(kTrackMinima))[track];
}

int32_t StandInHost::TrackMaximum(int track) const
{
    return static_cast<const int32_t *>(TablePointer(kTrackMaxima))[track];
}

std::string StandInHost::Name() const
{
    return static_cast<const char *>(TablePointer(kName));
}

std::string StandInHost::Information() const
{
    const char *info = static_cast<const char *>(TablePointer(kInformation));
    // A filter may leave the information text null, which reads as empty; Name has no such case
    // and needs a string.
    return info != nullptr ? info : "";
}

int32_t StandInHost::MoveTrack(int track, int32_t value)
{
    // Stored before the callback runs, since the record points at values_ and the filter can read
    // the new value there. It is not clamped to the track's range. Moving track 3 sends status
    // 0x10003.
    values_[track] = value;
    return Update(static_cast<int32_t>(0x10000 + track));
}

int32_t StandInHost::Update(int32_t status)
{
    ActiveScope scope(this);
    void *fn = ReadPointer(record_, FilterTableLayout().offset[kUpdateCallback]);
    return CallUpdateCallback(fn, record_, status, NextStackOffset());
}

int32_t StandInHost::SendWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    ActiveScope scope(this);
    void *fn = ReadPointer(record_, FilterTableLayout().offset[kMessageCallback]);
    // Only its address matters: a non-null window handle that stays the same from call to call.
    static int window;
    return CallMessageCallback(fn, &window, message, wparam, lparam, EditHandle(), record_,
                               NextStackOffset());
}

void StandInHost::SetSourceSize(int32_t width, int32_t height)
{
    sourceWidth_ = width;
    sourceHeight_ = height;
}

void StandInHost::SetQueryHostLimitsPresent(bool present)
{
    // Absent means a null entry, not the stray function, so the filter can tell that the service
    // is missing.
    services_[kQueryHostLimits] = present ? AsPointer(ServiceQueryHostLimits) : nullptr;
}

int32_t StandInHost::ServeQueryFrameSize(void *editHandle, int32_t *width, int32_t *height)
{
    // A wrong handle is counted but still answered, so the filter carries on and the count shows
    // the mistake afterwards.
    if (editHandle != EditHandle())
        ++strayCalls_;
    *width = sourceWidth_;
    *height = sourceHeight_;
    return 1;
}

int32_t StandInHost::ServeRefresh(void *record)
{
    if (record != record_)
        ++strayCalls_;
    // Counted before the observer runs, so an observer that looks at the count finds this refresh
    // included. The filter is still inside its callback at that point.
    ++refreshCount_;
    if (refreshObserver_)
        refreshObserver_();
    return 1;
}

int32_t StandInHost::ServeQueryHostLimits(void *editHandle, void *limits)
{
    if (editHandle != EditHandle())
        ++strayCalls_;
    // Bytes the filter has no use for carry a marker.
    std::memset(limits, 0x5A, kHostLimitsSize);
    // The five limits fill bytes 12 to 31; the other 56 bytes keep the marker, so a filter reading
    // a wrong field gets 0x5A5A5A5A.
    WriteInt32(limits, kLimitMinWidth, limits_.minWidth);
    WriteInt32(limits, kLimitMinHeight, limits_.minHeight);
    WriteInt32(limits, kLimitMaxWidth, limits_.maxWidth);
    WriteInt32(limits, kLimitMaxHeight, limits_.maxHeight);
    WriteInt32(limits, kLimitMaxFrameCount, limits_.maxFrameCount);
    return 1;
}

bool StandInHost::AllocateBuffers(int32_t maxWidth, int32_t maxHeight, int32_t rowStride)
{
    ReleaseGuarded(edit_);
    ReleaseGuarded(temp_);
    // The old buffers are already gone here, so a refused size leaves the host with none.
    if (maxWidth < 0 || maxHeight < 0 || rowStride < maxWidth)
        return false;
    // The stride counts pixels, not bytes.
    const size_t bytes = static_cast<size_t>(maxHeight) * static_cast<size_t>(rowStride) * sizeof(Pixel);
    edit_ = AllocateGuarded(bytes);
    temp_ = AllocateGuarded(bytes);
    rowStride_ = rowStride;
    bufferRows_ = maxHeight;
    // If just one allocation worked, it stays held until the next AllocateBuffers or the
    // destructor releases it.
    return edit_.data != nullptr && temp_.data != nullptr;
}

FrameResult StandInHost::RunFrame(int32_t frameIndex, int32_t width, int32_t height, int32_t rowStride)
{
    ActiveScope scope(this);
    const RecordLayout &layout = FrameInfoLayout();
    // Sixteen slots take at most 128 bytes; those not written below reach the filter as zero. The
    // size and stride are passed on unchecked, so the caller keeps them within the allocated
    // buffers.
    alignas(16) unsigned char info[256] = {};
    WritePointer(info, layout.offset[kEditBuffer], edit_.data);
    WritePointer(info, layout.offset[kTempBuffer], temp_.data);
    WriteInt32(info, layout.offset[kFrameWidth], width);
    WriteInt32(info, layout.offset[kFrameHeight], height);
    WriteInt32(info, layout.offset[kRowStride], rowStride);
    WriteInt32(info, layout.offset[kFrameIndex], frameIndex);

    void *fn = ReadPointer(record_, FilterTableLayout().offset[kFrameCallback]);
    FrameResult result;
    result.returned = CallFrameCallback(fn, record_, info, NextStackOffset());
    // Read back from the record, because the filter may change the frame's size or swap the buffer
    // pointers there during the call.
    result.width = ReadInt32(info, layout.offset[kFrameWidth]);
    result.height = ReadInt32(info, layout.offset[kFrameHeight]);
    result.buffersKept = ReadPointer(info, layout.offset[kEditBuffer]) == edit_.data &&
                         ReadPointer(info, layout.offset[kTempBuffer]) == temp_.data;
    return result;
}

int32_t StandInHost::ExtraDataSize() const
{
    return ReadInt32(record_, FilterTableLayout().offset[kExtraDataSize]);
}

void StandInHost::ReadBlock(unsigned char out[kKeyframeBlockSize]) const
{
    // Copies a fixed 436 bytes from wherever the record points now, so the extra data must be
    // present and at least that large. The same holds for WriteBlock.
    std::memcpy(out, ReadPointer(record_, FilterTableLayout().offset[kExtraData]), kKeyframeBlockSize);
}

void StandInHost::WriteBlock(const unsigned char in[kKeyframeBlockSize])
{
    std::memcpy(ReadPointer(record_, FilterTableLayout().offset[kExtraData]), in, kKeyframeBlockSize);
}

}  // namespace host
