// The filter through its exported boundary, as a host that may misbehave
// drives it: set-ups with any limits, size messages, track moves and
// statuses of any value, stored blocks of any bytes, and frames whose size
// and row stride may disagree with the buffers the host set up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/boundary.h"
#include "host/keyframe_block.h"
#include "host/stand_in_host.h"
#include "host/library.h"

namespace {

using host::kQuerySizeMessage;
using host::kSetUpMessage;
// The buffers are exactly what the set-up reports, each ending at a guard
// page: a pixel read or written past either faults.
constexpr int32_t kBufferWidth = 64, kBufferRows = 48;
const host::Pixel kMarker = {{0x5A5A, -0x5A5B, 0x1234}};

host::StandInHost &Host()
{
    static host::StandInHost *h = [] {
        auto *made = new host::StandInHost;
        std::string error;
        // The fuzzer and its replay sit beside the library; DRAVEL_PLUGIN
        // names another.
        if (!made->Load(host::PluginToDrive(nullptr), &error) ||
            !made->AllocateBuffers(kBufferWidth, kBufferRows, kBufferWidth)) {
            std::fprintf(stderr, "boundary fuzz: %s\n", error.c_str());
            std::abort();
        }
        return made;
    }();
    return *h;
}

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "boundary fuzz: %s\n", what);
        std::abort();
    }
}

// The same start for every input: a canonical set-up, the size unknown.
void Reset(host::StandInHost &h)
{
    for (int t = 0; t < host::kTracks; ++t)
        h.SetTrack(t, h.TrackDefault(t));
    h.SetQueryHostLimitsPresent(true);
    host::Store(h, host::KeyframeBlock());
    host::Limits limits;
    limits.maxWidth = kBufferWidth;
    limits.maxHeight = kBufferRows;
    h.SetLimits(limits);
    h.SendWindowMessage(kSetUpMessage);
    h.SetSourceSize(0, 0);
    h.SendWindowMessage(kQuerySizeMessage);
}

// Mostly a size within the buffers, sometimes any int32: a host may hand
// over a frame or a stride that disagrees with the buffers it described.
int32_t Size(fuzz::Input &in, int32_t fitting)
{
    return in.U8() % 4 == 0 ? in.Value() : in.U8() % (fitting + 1);
}

int32_t Clamp(int32_t v, int32_t hi)
{
    return v < 0 || hi < 0 ? 0 : v > hi ? hi : v;
}

void RunFrame(host::StandInHost &h, fuzz::Input &in)
{
    const int32_t index = in.Value();
    const int32_t w = Size(in, kBufferWidth), rows = Size(in, kBufferRows);
    const int32_t stride = in.U8() % 4 == 0 ? in.Value() : h.RowStride();
    // A host keeps "height" within its buffers; "width" is the filter's to
    // hold to the row stride.
    if (h.Track(14) > kBufferRows)
        h.SetTrack(14, in.U8() % (kBufferRows + 1));
    const int32_t heightMax = h.TrackMaximum(14);
    const bool fits = w <= stride && rows <= heightMax;
    // A frame the filter takes must lie where the record says: a stride or
    // rows beyond the host's own buffers are the host's fault, and no filter
    // could stay inside them. Every frame it refuses runs.
    if (fits && !(stride >= 1 && stride <= h.RowStride() && rows <= kBufferRows))
        return;
    const int32_t layout = fits ? stride : h.RowStride();  // pixel (r, c) at r * layout + c
    const int32_t pixels = kBufferRows * h.RowStride();
    for (int32_t i = 0; i < pixels; ++i) {
        h.Edit()[i] = kMarker;
        h.Temp()[i] = kMarker;
    }
    for (int32_t r = 0; r < rows && r < kBufferRows; ++r)
        for (int32_t c = 0; c < w && c < layout; ++c)
            for (int k = 0; k < 3; ++k)
                h.Edit()[r * layout + c].c[k] = static_cast<int16_t>(in.U8() * 257 - 32768 + in.U8());
    const std::vector<host::Pixel> given(h.Edit(), h.Edit() + pixels);

    const host::FrameResult res = h.RunFrame(index, w, rows, stride);
    Check(res.buffersKept, "the frame record's buffers changed");
    if (!fits) {
        Check(res.returned == 0, "a frame beyond the buffers did not return 0");
        Check(res.width == w && res.height == rows, "a refused frame's size changed");
        for (int32_t i = 0; i < pixels; ++i) {
            Check(h.Edit()[i] == given[i], "a refused frame's edit buffer changed");
            Check(h.Temp()[i] == kMarker, "a refused frame's temporary buffer changed");
        }
        return;
    }
    const int32_t wantW = Clamp(h.Track(13), stride), wantH = Clamp(h.Track(14), heightMax);
    Check(res.returned == 1, "a frame did not return 1");
    Check(res.width == wantW && res.height == wantH, "the frame came back at another size");
    // Nothing outside what the passes write may change.
    for (int32_t i = 0; i < pixels; ++i) {
        const int32_t r = i / layout, c = i % layout;
        const bool source = r < rows && c < w;
        if (!source && !(r < wantH && c < wantW))
            Check(h.Edit()[i] == kMarker, "the edit buffer changed outside source and result");
        if (!(r < rows && c < wantW))
            Check(h.Temp()[i] == kMarker, "the temporary buffer changed outside the intermediate image");
    }
}

}  // namespace

// Loads the library before the fuzzer counts its modules, so that the
// filter's own code guides it.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    host::StandInHost &h = Host();
    Reset(h);
    bool mustBeValid = true;  // after a set-up, and until a block is handed back
    fuzz::Input in(data, size);
    for (int step = 0; step < 64 && !in.Done(); ++step) {
        switch (in.U8() % 8) {
        case 0: {
            host::Limits l;
            l.minWidth = in.Value();
            l.minHeight = in.Value();
            l.maxWidth = in.Value();
            l.maxHeight = in.Value();
            l.maxFrameCount = in.Value();
            const bool present = in.U8() % 8 != 0;
            h.SetLimits(l);
            h.SetQueryHostLimitsPresent(present);
            Check(h.SendWindowMessage(kSetUpMessage) == 1, "set-up did not return 1");
            if (present)
                mustBeValid = true;
            break;
        }
        case 1:
            h.SetSourceSize(in.Value(), in.Value());
            Check(h.SendWindowMessage(kQuerySizeMessage) == 1, "the size message did not return 1");
            break;
        case 2:
        case 3: {
            const int track = in.U8() % host::kTracks;
            const int32_t value = in.Value();
            Check(h.MoveTrack(track, value) == 1, "a track move did not return 1");
            if (track == host::kDelAdd && (value == 1 || value == -1) && mustBeValid)
                Check(h.Track(host::kDelAdd) == 0, "DEL/ADD did not spring back");
            break;
        }
        case 4: {
            const int32_t status = in.I32();
            const uint32_t n = static_cast<uint32_t>(status) - static_cast<uint32_t>(host::kTrackMoved);
            Check(h.Update(status) == (n < static_cast<uint32_t>(host::kTracks) ? 1 : 0), "an update returned the wrong result");
            break;
        }
        case 5: {
            host::KeyframeBlock b;
            in.Bytes(b.words, sizeof b.words);
            host::Store(h, b);
            std::string why;
            mustBeValid = host::CheckKeyframeBlock(b, &why);
            break;
        }
        case 6: {
            uint32_t message = in.U32();
            if (message == kSetUpMessage || message == kQuerySizeMessage)
                message ^= 0x1000;  // those two have cases of their own
            Check(h.SendWindowMessage(message) == 0, "a foreign message was handled");
            break;
        }
        default:
            RunFrame(h, in);
            break;
        }
        std::string why;
        if (mustBeValid)
            Check(host::CheckKeyframeBlock(host::Stored(h), &why), why.c_str());
        Check(h.strayCalls() == 0, "a service was called with a foreign record or handle");
    }
    return 0;
}
