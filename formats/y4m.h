// YUV4MPEG2 (Y4M) streams: the stream header, and frames of planar samples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace formats {

enum class Chroma { k420, k422, k444, kMono };

/// Where 4:2:0 and 4:2:2 chroma samples sit relative to the luma grid.
enum class Siting {
    kCenter,   // 420jpeg and plain 420 / 420pNN: between the luma samples both ways
    kMpeg2,    // 420mpeg2: on the left luma column, between rows
    kPalDv,    // 420paldv: on the left luma column; Cr on even rows, Cb on odd rows
    kCosited,  // 422: on the left luma column, every row
    kNone,     // 444 and mono
};

/// One stream's format. The tokens other than W, H and C are kept as they
/// came (letter included) so that they can be written back unchanged.
struct Y4mFormat {
    int32_t width = 0;
    int32_t height = 0;
    Chroma chroma = Chroma::k420;
    Siting siting = Siting::kCenter;
    int bitDepth = 8;                 // 8, 10, 12 or 16
    std::string colourTag = "420jpeg";  // the C token without its letter, as written on output
    std::string rate = "F25:1";       // F token as read; written back as is
    std::string interlace;            // I token as read, empty when absent
    std::string aspect;               // A token as read, empty when absent
    std::vector<std::string> extra;   // X tokens and any others, in order

    int32_t ChromaWidth() const;   // 0 for mono
    int32_t ChromaHeight() const;  // 0 for mono
    size_t FrameBytes() const;     // payload bytes of one frame
};

/// Largest frame the tool accepts, checked before anything is allocated.
constexpr int32_t kMaxDimension = 8192;
constexpr int64_t kMaxPixels = int64_t(8192) * 4320;

/// Samples of one frame, one plane each; u and v empty for mono. Samples are
/// the stream's unsigned values, 8-bit ones widened.
struct Planes {
    std::vector<uint16_t> y, u, v;
    /// What followed "FRAME" on the frame's line (" It XKEY=1", or empty),
    /// written back as read: per-frame field order and extensions go through.
    std::string parameters;
};

/// A frame's planes where they are held, each row after row: 8-bit samples
/// as the stream's bytes, or words (Planes'). Mono leaves u and v unread.
struct SamplePlanes {
    const void *plane[3];
    bool bytes;
};
struct SamplePlanesOut {
    void *plane[3];
    bool bytes;
};

/// How the header's message starts when the input is something else.
constexpr char kNotY4m[] = "not a Y4M stream";

/// Parses the stream header (the "YUV4MPEG2 " line). On failure returns false
/// with a one-line message that names the problem and the byte offset.
bool ReadY4mHeader(FILE *in, Y4mFormat *format, std::string *error);
/// The same, counting from and adding to `offset` the header's bytes (end of
/// line included): the count ReadY4mFrame goes on from.
bool ReadY4mHeader(FILE *in, Y4mFormat *format, uint64_t *offset, std::string *error);
bool WriteY4mHeader(FILE *out, const Y4mFormat &format);

enum class FrameStatus { kFrame, kEnd, kError };

/// A frame as the stream holds it, its FRAME line's fields and its bytes:
/// reading and writing these is all that must happen in stream order;
/// unpacking and packing may happen anywhere. 16-bit words on a
/// little-endian machine are the planes' own, and go straight between the
/// stream and the planes: their payload stays empty.
struct RawFrame {
    std::string parameters;
    std::vector<unsigned char> payload;  // kept from frame to frame: no reallocation
    uint64_t payloadAt = 0;  // where the payload starts, for a read by position
};

/// ReadY4mFrame's reading alone, in stream order: the line and the payload,
/// into `raw` (or, for words that need no unpacking, into `planes`).
FrameStatus ReadRawFrame(FILE *in, const Y4mFormat &format, int64_t index, uint64_t *offset, RawFrame *raw,
                         Planes *planes, std::string *error);
/// The FRAME line alone, its fields into `raw`; `offset` counts its bytes.
FrameStatus ReadFrameLine(FILE *in, int64_t index, uint64_t *offset, RawFrame *raw, std::string *error);
#if !defined(_WIN32)
/// The payload of frame `index` of a regular file, from byte `at` of the
/// file descriptor, without moving its offset: threads may read their
/// frames at once. Errors as ReadRawFrame's.
FrameStatus ReadPayloadAt(int fd, uint64_t at, const Y4mFormat &format, int64_t index, RawFrame *raw,
                          Planes *planes, std::string *error);
/// Rows first..first + count - 1 of one plane (0 luma, 1, 2 chroma) of the
/// frame whose payload starts at byte `at`, as SamplePlanes holds them, for
/// a format that SamplesInPlace takes in place (RowsReadable). False on an
/// error or a short read; ReadPayloadAt tells which.
bool ReadRowsAt(int fd, uint64_t at, const Y4mFormat &format, int plane, int32_t first, int32_t count, void *to);
#endif
/// Whether a frame of `format` can go to the conversion as it is read.
bool RowsReadable(const Y4mFormat &format);
/// The rest of reading a frame: its fields and samples into planes of
/// `format` (8-bit ones widened).
void UnpackFrame(const Y4mFormat &format, const RawFrame &raw, Planes *planes);
/// Planes of `format` to what WriteRawFrame writes; false when their sizes
/// are not the format's.
bool PackFrame(const Y4mFormat &format, const Planes &planes, RawFrame *raw);
/// The packed frame (with the planes it was packed from) to `out`.
bool WriteRawFrame(FILE *out, const Y4mFormat &format, const RawFrame &raw, const Planes &planes);

/// The planes' words as samples; the planes sized for `format` as room.
SamplePlanes SamplesOf(const Planes &planes);
SamplePlanesOut SampleRoom(const Y4mFormat &format, Planes *planes);
/// A frame that ReadRawFrame or ReadPayloadAt read, as samples where they
/// are, with no UnpackFrame: 8-bit ones in the payload, words that are the
/// planes' own in the planes. False where only unpacking gives samples.
bool SamplesInPlace(const Y4mFormat &format, const RawFrame &raw, const Planes &planes, SamplePlanes *samples);
/// Room for a frame's samples that WriteRawFrame writes as they are, with no
/// PackFrame (the payload or the planes sized for `format`); false where
/// they must be packed.
bool RoomInPlace(const Y4mFormat &format, RawFrame *raw, Planes *planes, SamplePlanesOut *samples);

/// Reads frame number `index` (0-based, for messages). kEnd at a clean end of
/// stream; kError with a message naming the frame and its byte offset for a
/// bad FRAME line or a truncated frame. `offset` counts the bytes read so far.
FrameStatus ReadY4mFrame(FILE *in, const Y4mFormat &format, int64_t index, uint64_t *offset,
                         Planes *planes, std::string *error);
bool WriteY4mFrame(FILE *out, const Y4mFormat &format, const Planes &planes);

/// The format of a stream of width x height with the same chroma layout,
/// depth and other fields as `in`, or 4:4:4 at the same depth when `to444`.
Y4mFormat OutputFormat(const Y4mFormat &in, int32_t width, int32_t height, bool to444);

}  // namespace formats
