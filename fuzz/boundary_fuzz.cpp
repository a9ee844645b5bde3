// The filter through its exported boundary, as a host that may misbehave
// drives it: set-ups with any limits, size messages, track moves and
// statuses of any value, stored blocks of any bytes, and frames.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/keyframe_block.h"
#include "host/stand_in_host.h"
#include "host/library.h"

namespace {

constexpr uint32_t kQuerySize = 0x465;
constexpr uint32_t kSetUp = 0x467;
constexpr int32_t kBufferWidth = 48, kBufferRows = 40;
const host::Pixel kMarker = {{0x5A5A, -0x5A5B, 0x1234}};

host::StandInHost &Host()
{
    static host::StandInHost *h = [] {
        auto *made = new host::StandInHost;
        std::string error;
        // The fuzzer and its replay sit beside the library; DRAVEL_PLUGIN
        // names another.
        if (!made->Load(host::PluginToDrive(nullptr), &error) ||
            !made->AllocateBuffers(kBufferWidth, kBufferRows, kBufferWidth + 3)) {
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
    for (int t = 0; t < 15; ++t)
        h.SetTrack(t, h.TrackDefault(t));
    h.SetQueryHostLimitsPresent(true);
    host::Store(h, host::KeyframeBlock());
    host::Limits limits;
    limits.maxWidth = kBufferWidth;
    limits.maxHeight = kBufferRows;
    h.SetLimits(limits);
    h.SendWindowMessage(kSetUp);
    h.SetSourceSize(0, 0);
    h.SendWindowMessage(kQuerySize);
}

void RunFrame(host::StandInHost &h, fuzz::Input &in)
{
    const int32_t index = in.Value();
    const int32_t w = in.U8() % (kBufferWidth + 1), rows = in.U8() % (kBufferRows + 1);
    // A host keeps "height" within its buffers; "width" is the filter's to
    // hold to the row stride.
    if (h.Track(14) > kBufferRows)
        h.SetTrack(14, in.U8() % (kBufferRows + 1));
    const int32_t stride = h.RowStride();
    for (int32_t i = 0; i < kBufferRows * stride; ++i) {
        h.Edit()[i] = kMarker;
        h.Temp()[i] = kMarker;
    }
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < w; ++c)
            for (int k = 0; k < 3; ++k)
                h.EditAt(r, c).c[k] = static_cast<int16_t>(in.U8() * 257 - 32768 + in.U8());
    const host::FrameResult res = h.RunFrame(index, w, rows);
    const int32_t t13 = h.Track(13), t14 = h.Track(14), heightMax = h.TrackMaximum(14);
    const int32_t wantW = t13 < 0 ? 0 : t13 > stride ? stride : t13;
    const int32_t wantH = t14 < 0 ? 0 : t14 > heightMax ? (heightMax < 0 ? 0 : heightMax) : t14;
    Check(res.returned == 1, "a frame did not return 1");
    Check(res.buffersKept, "the frame record's buffers changed");
    Check(res.width == wantW && res.height == wantH, "the frame came back at another size");
    // Nothing outside what the passes write may change.
    for (int32_t r = 0; r < kBufferRows; ++r)
        for (int32_t c = 0; c < stride; ++c) {
            const bool source = r < rows && c < w;
            if (!source && !(r < wantH && c < wantW))
                Check(h.EditAt(r, c) == kMarker, "the edit buffer changed outside source and result");
            if (!(r < rows && c < wantW))
                Check(h.TempAt(r, c) == kMarker, "the temporary buffer changed outside the intermediate image");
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
            Check(h.SendWindowMessage(kSetUp) == 1, "set-up did not return 1");
            if (present)
                mustBeValid = true;
            break;
        }
        case 1:
            h.SetSourceSize(in.Value(), in.Value());
            Check(h.SendWindowMessage(kQuerySize) == 1, "the size message did not return 1");
            break;
        case 2:
        case 3: {
            const int track = in.U8() % 15;
            const int32_t value = in.Value();
            Check(h.MoveTrack(track, value) == 1, "a track move did not return 1");
            if (track == 12 && (value == 1 || value == -1) && mustBeValid)
                Check(h.Track(12) == 0, "DEL/ADD did not spring back");
            break;
        }
        case 4: {
            const int32_t status = in.I32();
            const uint32_t n = static_cast<uint32_t>(status) - 0x10000u;
            Check(h.Update(status) == (n <= 14 ? 1 : 0), "an update returned the wrong result");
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
            if (message == kSetUp || message == kQuerySize)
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
