/*
 * Reads and writes YUV4MPEG2 streams: a header line is parsed into a Y4mFormat, and each frame
 * after it is a FRAME line followed by planar samples. The format sizes every payload, so the
 * header comes first; the stream readers then advance the caller's offset, which places faults in
 * messages. Reading a frame fetches its bytes and then unpacks them, and writing packs before it
 * writes. Words of 16 bits on a little-endian machine skip the raw buffer and move straight
 * between stream and planes, so a frame in transit is the RawFrame and the Planes together.
 */
#include "formats/y4m.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "formats/quote.h"

namespace formats {
namespace {

// A header or FRAME line longer than this (its '\n' included) is refused, so
// a stream without line ends is not read into memory to its end.
constexpr uint64_t kMaxLineBytes = 4096;

constexpr char kSignature[] = "YUV4MPEG2";
constexpr char kFrameTag[] = "FRAME";

struct ColourSpace {
    const char *tag;  // the C token without its letter
    Chroma chroma;
    Siting siting;
    int bitDepth;
};

// Plain "420" and a header without C mean the jpeg siting.
constexpr ColourSpace kColourSpaces[] = {
    {"420jpeg", Chroma::k420, Siting::kCenter, 8},
    {"420paldv", Chroma::k420, Siting::kPalDv, 8},
    {"420mpeg2", Chroma::k420, Siting::kMpeg2, 8},
    {"420", Chroma::k420, Siting::kCenter, 8},
    {"422", Chroma::k422, Siting::kCosited, 8},
    {"444", Chroma::k444, Siting::kNone, 8},
    {"mono", Chroma::kMono, Siting::kNone, 8},
    {"420p10", Chroma::k420, Siting::kCenter, 10},
    {"420p12", Chroma::k420, Siting::kCenter, 12},
    {"420p16", Chroma::k420, Siting::kCenter, 16},
    {"444p10", Chroma::k444, Siting::kNone, 10},
    {"444p12", Chroma::k444, Siting::kNone, 12},
    {"444p16", Chroma::k444, Siting::kNone, 16},
};

std::string SupportedColourSpaces()
{
    std::string list;
    for (const ColourSpace &c : kColourSpaces) {
        if (!list.empty())
            list += ", ";
        list += c.tag;
    }
    return list;
}

std::string At(uint64_t offset)
{
    return "byte " + std::to_string(offset);
}

// How ReadTaggedLine ended. The callers read the same status differently: kEmpty is an error where
// the header should be, but the normal end of the stream where a FRAME line could start.
enum class LineStatus {
    kLine,       // the whole line is in `text`, without its '\n'
    kEmpty,      // end of stream before the first byte
    kTruncated,  // end of stream inside the line
    kReadError,  // ferror; errno says why
    kWrongTag,   // does not begin with the tag and a space or '\n'
    kTooLong,    // no '\n' within kMaxLineBytes
};

// Reads one line that must begin with `tag`. The tag is checked as bytes
// arrive, so a stream that is not Y4M at all is refused at its first wrong
// byte. `consumed` gets the bytes taken from the stream.
LineStatus ReadTaggedLine(FILE *in, const char *tag, std::string *text, uint64_t *consumed)
{
    const size_t tagLength = std::strlen(tag);
    text->clear();
    *consumed = 0;
    // The count includes the '\n', so the text of an accepted line has at most 4095 bytes: the
    // 4096th byte may still be the line end, but nothing after it is read.
    while (*consumed < kMaxLineBytes) {
        const int c = std::getc(in);
        if (c == EOF) {
            if (std::ferror(in))
                return LineStatus::kReadError;
            return *consumed == 0 ? LineStatus::kEmpty : LineStatus::kTruncated;
        }
        const size_t at = static_cast<size_t>(*consumed);
        // Counted before the tests, so a refused byte is in `consumed` too and the caller's offset
        // stays level with the stream. That byte also goes into `text`, for the message to show.
        ++*consumed;
        if (at < tagLength && c != static_cast<unsigned char>(tag[at])) {
            text->push_back(static_cast<char>(c));
            return LineStatus::kWrongTag;
        }
        if (at == tagLength && c != ' ' && c != '\n') {
            text->push_back(static_cast<char>(c));
            return LineStatus::kWrongTag;
        }
        if (c == '\n')
            return LineStatus::kLine;
        text->push_back(static_cast<char>(c));
    }
    return LineStatus::kTooLong;
}

// W and H: digits only, 1..kMaxDimension. Stops accumulating past the limit,
// so no length of digits overflows.
bool ParseDimension(const std::string &digits, int32_t *value)
{
    if (digits.empty())
        return false;
    int64_t v = 0;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9')
            return false;
        // Characters past the limit are still checked, so a letter after too many digits is
        // refused as well. Leading zeros add nothing: "0016" gives 16.
        if (v <= kMaxDimension)
            v = v * 10 + (ch - '0');
    }
    if (v < 1 || v > kMaxDimension)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// The tokens after the signature; `base` is the stream offset of the line.
bool ParseHeaderTokens(const std::string &line, uint64_t base, Y4mFormat *format,
                       std::string *error)
{
    // Filled apart and copied to the caller only at the end, so a refused header leaves *format as
    // it was.
    Y4mFormat f;
    bool haveWidth = false, haveHeight = false;
    uint64_t sizeAt = 0;  // where the later of W and H was, for the pixel limit
    std::string seen[6];  // the first W, H, C, F, I and A token
    uint64_t seenAt[6] = {};
    // sizeof counts the terminating NUL, so this is 9, the index just after the signature.
    // ReadTaggedLine has made sure that a space or the end of the line is there.
    size_t pos = sizeof(kSignature) - 1;
    while (pos < line.size()) {
        if (line[pos] == ' ') {
            ++pos;  // tolerate runs of spaces
            continue;
        }
        size_t end = line.find(' ', pos);
        if (end == std::string::npos)
            end = line.size();
        const std::string token = line.substr(pos, end - pos);
        const uint64_t tokenAt = base + pos;
        pos = end;
        // One value each for these: a second one would leave the stream's
        // meaning to whichever the reader happens to keep.
        static const char kSingle[] = "WHCFIA";
        // A token may begin with a NUL byte, which strchr would find as the terminator of kSingle:
        // that is index 6, one past the end of `seen`. Hence the test before the call.
        if (const char *single = token[0] != '\0' ? std::strchr(kSingle, token[0]) : nullptr) {
            const size_t k = static_cast<size_t>(single - kSingle);
            if (!seen[k].empty()) {
                *error = std::string("the header repeats its ") + token[0] + " token (" +
                         Quoted(seen[k]) + " at " + At(seenAt[k]) + ", then " + Quoted(token) +
                         " at " + At(tokenAt) + ")";
                return false;
            }
            seen[k] = token;
            seenAt[k] = tokenAt;
        }
        switch (token[0]) {
        case 'W':
        case 'H': {
            const bool isWidth = token[0] == 'W';
            if (!ParseDimension(token.substr(1), isWidth ? &f.width : &f.height)) {
                *error = std::string("bad ") + (isWidth ? "width " : "height ") + Quoted(token) +
                         " at " + At(tokenAt) + " (expected a whole number from 1 to " +
                         std::to_string(kMaxDimension) + ")";
                return false;
            }
            (isWidth ? haveWidth : haveHeight) = true;
            sizeAt = tokenAt;
            break;
        }
        case 'C': {
            const ColourSpace *found = nullptr;
            // The whole rest of the token is compared, not a prefix, so C420p10 does not stop at
            // "420". The tags are all different, so the order of the table does not matter, and a
            // bare C matches none.
            for (const ColourSpace &c : kColourSpaces) {
                if (token.compare(1, std::string::npos, c.tag) == 0)
                    found = &c;
            }
            if (!found) {
                *error = "unsupported colour space " + Quoted(token) + " at " + At(tokenAt) +
                         " (supported: " + SupportedColourSpaces() + ")";
                return false;
            }
            f.chroma = found->chroma;
            f.siting = found->siting;
            f.bitDepth = found->bitDepth;
            f.colourTag = found->tag;
            break;
        }
        case 'F':
            f.rate = token;
            break;
        case 'I':
            f.interlace = token;
            break;
        case 'A':
            f.aspect = token;
            break;
        default:
            f.extra.push_back(token);
            break;
        }
    }
    const uint64_t lineEnd = base + line.size();
    if (!haveWidth || !haveHeight) {
        *error = std::string("no ") + (haveWidth ? "height (H" : "width (W") +
                 " token) in the header ending at " + At(lineEnd);
        return false;
    }
    // Each side is within its own limit here, but the product of two int32 values may not fit an
    // int32, so it is taken in 64 bits.
    if (int64_t(f.width) * f.height > kMaxPixels) {
        *error = "frame size " + std::to_string(f.width) + "x" + std::to_string(f.height) + " at " +
                 At(sizeAt) + " is over the maximum of " + std::to_string(kMaxPixels) + " pixels";
        return false;
    }
    *format = f;
    return true;
}

size_t BytesPerSample(const Y4mFormat &format)
{
    return format.bitDepth > 8 ? 2 : 1;
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Bytes to samples: 8-bit ones widened, 16-bit words little-endian
// whatever the machine. Plain loops the compiler vectorises.
void UnpackPlane(const unsigned char *__restrict bytes, size_t bytesPerSample, uint16_t *__restrict samples,
                 size_t n)
{
    if (bytesPerSample == 1) {
        for (size_t i = 0; i < n; ++i)
            samples[i] = bytes[i];
    } else if (kLittleEndian) {
        // An empty vector's data() may be null, and memcpy must not be given a null pointer even
        // for no bytes.
        if (n != 0)
            std::memcpy(samples, bytes, 2 * n);
    } else {
        for (size_t i = 0; i < n; ++i)
            samples[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
}

// Samples to bytes. Samples made by this tool fit 8 bits; the clamp keeps a
// stray one from wrapping.
void PackPlane(const uint16_t *__restrict s, size_t n, int bitDepth, unsigned char *__restrict bytes)
{
    if (bitDepth == 8) {
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<unsigned char>(s[i] > 255 ? 255 : s[i]);
    } else if (kLittleEndian) {
        if (n != 0)
            std::memcpy(bytes, s, 2 * n);
    } else {
        for (size_t i = 0; i < n; ++i) {
            bytes[2 * i] = static_cast<unsigned char>(s[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(s[i] >> 8);
        }
    }
}

size_t PlaneSamples(int32_t width, int32_t height)
{
    // A side of zero or less gives an empty plane, where a cast of a negative one would give a
    // huge size. Mono's chroma planes get their 0 through here.
    return width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
}

// Each plane as many samples as the format gives it.
void SizePlanes(const Y4mFormat &format, Planes *planes)
{
    planes->y.resize(PlaneSamples(format.width, format.height));
    const size_t chromaSamples = PlaneSamples(format.ChromaWidth(), format.ChromaHeight());
    planes->u.resize(chromaSamples);
    planes->v.resize(chromaSamples);
}

}  // namespace

int32_t Y4mFormat::ChromaWidth() const
{
    switch (chroma) {
    case Chroma::k420:
    case Chroma::k422:
        return width / 2 + width % 2;  // ceil without overflow at INT32_MAX
    case Chroma::k444:
        return width;
    case Chroma::kMono:
        break;
    }
    return 0;
}

int32_t Y4mFormat::ChromaHeight() const
{
    switch (chroma) {
    case Chroma::k420:
        return height / 2 + height % 2;
    case Chroma::k422:
    case Chroma::k444:
        return height;
    case Chroma::kMono:
        break;
    }
    return 0;
}

size_t Y4mFormat::FrameBytes() const
{
    // An odd side rounds the chroma up: 5x3 in 4:2:0 is 15 luma samples and two planes of 3x2, so
    // 15 + 2 * 6 = 27 bytes at 8 bits and 54 at 10 bits.
    const size_t samples = PlaneSamples(width, height) + 2 * PlaneSamples(ChromaWidth(), ChromaHeight());
    return samples * BytesPerSample(*this);
}

bool ReadY4mHeader(FILE *in, Y4mFormat *format, std::string *error)
{
    // The position is dropped on return; a caller that goes on to read frames and wants true
    // stream positions in their messages needs the other overload.
    uint64_t offset = 0;
    return ReadY4mHeader(in, format, &offset, error);
}

bool ReadY4mHeader(FILE *in, Y4mFormat *format, uint64_t *offset, std::string *error)
{
    // Kept from before the line is read: faults at the line's start and the tokens' positions are
    // counted from here, while truncation and read errors are placed at the advanced offset.
    const uint64_t base = *offset;
    std::string line;
    uint64_t consumed = 0;
    const LineStatus status = ReadTaggedLine(in, kSignature, &line, &consumed);
    *offset += consumed;
    switch (status) {
    case LineStatus::kLine:
        return ParseHeaderTokens(line, base, format, error);
    case LineStatus::kEmpty:
        *error = "empty input: no 'YUV4MPEG2' signature at " + At(base);
        return false;
    case LineStatus::kWrongTag:
        *error = std::string(kNotY4m) + ": no 'YUV4MPEG2' signature at " + At(base) + " (found " +
                 Quoted(line) + ")";
        return false;
    case LineStatus::kTruncated:
        *error = "header truncated at " + At(*offset) + " (the stream ends inside the header line)";
        return false;
    case LineStatus::kTooLong:
        *error = "header line too long: no end of line within " + std::to_string(kMaxLineBytes) +
                 " bytes, at " + At(*offset);
        return false;
    case LineStatus::kReadError:
        break;
    }
    *error = "read error in the header at " + At(*offset) + ": " + std::strerror(errno);
    return false;
}

bool WriteY4mHeader(FILE *out, const Y4mFormat &format)
{
    // F first among the kept tokens, and always: a reader needs a rate.
    std::string h = std::string(kSignature) + " W" + std::to_string(format.width) + " H" +
                    std::to_string(format.height) + " " + (format.rate.empty() ? "F25:1" : format.rate);
    if (!format.interlace.empty())
        h += " " + format.interlace;
    if (!format.aspect.empty())
        h += " " + format.aspect;
    h += " C" + format.colourTag;
    for (const std::string &x : format.extra)
        h += " " + x;
    h += "\n";
    // True says only that the stream took the bytes. They may still be in its buffer, so a full
    // disk can show as late as the flush or close.
    return std::fwrite(h.data(), 1, h.size(), out) == h.size();
}

FrameStatus ReadFrameLine(FILE *in, int64_t index, uint64_t *offset, RawFrame *raw, std::string *error)
{
    const std::string frame = "frame " + std::to_string(index);
    const uint64_t start = *offset;
    std::string line;
    uint64_t consumed = 0;
    const LineStatus status = ReadTaggedLine(in, kFrameTag, &line, &consumed);
    *offset += consumed;
    switch (status) {
    case LineStatus::kLine:
        // What follows the tag keeps its leading space: "FRAME Ip" gives " Ip", and a bare FRAME
        // gives "". WriteRawFrame relies on this when it joins tag and parameters with nothing
        // between.
        raw->parameters = line.substr(sizeof(kFrameTag) - 1);
        break;
    case LineStatus::kEmpty:
        return FrameStatus::kEnd;
    case LineStatus::kWrongTag:
        *error = frame + ": expected a FRAME line at " + At(start) + ", found " + Quoted(line);
        return FrameStatus::kError;
    case LineStatus::kTruncated:
        *error = frame + ": truncated at " + At(*offset) + " (the stream ends inside its FRAME line)";
        return FrameStatus::kError;
    case LineStatus::kTooLong:
        *error = frame + ": FRAME line at " + At(start) + " too long (no end of line within " +
                 std::to_string(kMaxLineBytes) + " bytes)";
        return FrameStatus::kError;
    case LineStatus::kReadError:
        *error = frame + ": read error at " + At(*offset) + ": " + std::strerror(errno);
        return FrameStatus::kError;
    }

    return FrameStatus::kFrame;
}

namespace {

// Call it straight after the failing read: the reason for a read error is taken from errno here.
// `at` is where the bytes stopped, and `got` counts from the start of the payload.
FrameStatus PayloadFault(int64_t index, bool readError, uint64_t at, size_t expected, size_t got,
                         std::string *error)
{
    const std::string frame = "frame " + std::to_string(index);
    if (readError) {
        *error = frame + ": read error at " + At(at) + ": " + std::strerror(errno);
    } else {
        *error = frame + ": truncated at " + At(at) + " (expected " + std::to_string(expected) +
                 " bytes of samples, got " + std::to_string(got) + ")";
    }
    return FrameStatus::kError;
}

}  // namespace

namespace {

// Where the stream's bytes of a frame are the planes' own (16-bit words on
// a little-endian machine), they are read into and written from the planes
// themselves; otherwise through the raw bytes, unpacked and packed apart.
bool Direct(const Y4mFormat &format)
{
    // The one test of where a frame's samples are. The readers, UnpackFrame, PackFrame,
    // WriteRawFrame and the in-place functions all ask it, and must agree: if one of them chose
    // differently, it would use a buffer the others had not filled.
    return format.bitDepth > 8 && kLittleEndian;
}

// The payload's pieces, in stream order: the three planes (sized for the
// format here) or the one raw buffer. Returns how many.
int PayloadPieces(const Y4mFormat &format, RawFrame *raw, Planes *planes, unsigned char *data[3],
                  size_t bytes[3])
{
    if (!Direct(format)) {
        raw->payload.resize(format.FrameBytes());
        data[0] = raw->payload.data();
        bytes[0] = raw->payload.size();
        return 1;
    }
    // raw->payload is not touched on this path and may still hold an earlier frame's bytes. The
    // pointers below are taken after the sizing because a resize may move a plane's storage; they
    // last until the next one.
    SizePlanes(format, planes);
    std::vector<uint16_t> *all[3] = {&planes->y, &planes->u, &planes->v};
    for (int i = 0; i < 3; ++i) {
        data[i] = reinterpret_cast<unsigned char *>(all[i]->data());
        bytes[i] = 2 * all[i]->size();
    }
    return 3;
}

}  // namespace

FrameStatus ReadRawFrame(FILE *in, const Y4mFormat &format, int64_t index, uint64_t *offset,
                         RawFrame *raw, Planes *planes, std::string *error)
{
    const FrameStatus line = ReadFrameLine(in, index, offset, raw, error);
    if (line != FrameStatus::kFrame)
        return line;
    unsigned char *data[3];
    size_t bytes[3];
    const int pieces = PayloadPieces(format, raw, planes, data, bytes);
    size_t got = 0;
    for (int i = 0; i < pieces; ++i) {
        // A mono frame has two pieces of no bytes, whose pointers may be null, so fread is not
        // called for them.
        const size_t part = bytes[i] == 0 ? 0 : std::fread(data[i], 1, bytes[i], in);
        got += part;
        *offset += part;
        // `got` runs over all pieces, so the message speaks of the whole frame. For 4x2 in 420p10
        // the pieces are 16, 4 and 4 bytes; a stream that ends 2 bytes into the second reports 24
        // expected, got 18.
        if (part != bytes[i])
            return PayloadFault(index, std::ferror(in) != 0, *offset, format.FrameBytes(), got, error);
    }
    return FrameStatus::kFrame;
}

#if !defined(_WIN32)
// Reads the samples of one frame from a seekable file, `at` being the byte after its FRAME line.
// pread neither uses nor moves the descriptor's position, so calls may run side by side if each
// has its own `raw` and `planes`. The FRAME line is not read, so raw->parameters stays as the
// caller left it.
FrameStatus ReadPayloadAt(int fd, uint64_t at, const Y4mFormat &format, int64_t index, RawFrame *raw,
                          Planes *planes, std::string *error)
{
    unsigned char *data[3];
    size_t bytes[3];
    const int pieces = PayloadPieces(format, raw, planes, data, bytes);
    size_t got = 0;
    for (int i = 0; i < pieces; ++i) {
        for (size_t done = 0; done < bytes[i];) {
            // pread may return fewer bytes than asked, so the loop goes on from there: `done`
            // starts again with each piece, while `got` keeps the place in the payload.
            const ssize_t n = pread(fd, data[i] + done, bytes[i] - done, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return PayloadFault(index, n < 0, at + got, format.FrameBytes(), got, error);
            done += static_cast<size_t>(n);
            got += static_cast<size_t>(n);
        }
    }
    return FrameStatus::kFrame;
}

// Copies `count` rows of one plane (0 is Y, 1 is U, 2 is V) as the bytes stand in the file,
// without unpacking them. `first` and `count` are not checked: they must be non-negative and
// inside the plane, and `to` must have room for all the rows. False means the file ended early or
// could not be read.
bool ReadRowsAt(int fd, uint64_t at, const Y4mFormat &format, int plane, int32_t first, int32_t count, void *to)
{
    const size_t sample = BytesPerSample(format);
    const size_t luma = PlaneSamples(format.width, format.height) * sample;
    const size_t chroma = PlaneSamples(format.ChromaWidth(), format.ChromaHeight()) * sample;
    const int32_t width = plane == 0 ? format.width : format.ChromaWidth();
    const size_t row = width > 0 ? size_t(width) * sample : 0;
    // The planes lie one after another. In an 8-bit 4x4 frame in 4:2:0, luma is 16 bytes and each
    // chroma plane 4, so row 1 of V starts at 16 + 4 + 1 * 2 = 22 bytes past `at`.
    const uint64_t from = at + (plane == 0 ? 0 : luma + (plane == 2 ? chroma : 0)) + uint64_t(first) * row;
    unsigned char *data = static_cast<unsigned char *>(to);
    for (size_t done = 0, bytes = size_t(count) * row; done < bytes;) {
        const ssize_t n = pread(fd, data + done, bytes - done, static_cast<off_t>(from + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
#endif

// Tells whether bytes from ReadRowsAt can be used as samples at once: 8-bit ones as bytes, deeper
// ones as the machine's own 16-bit words. On a big-endian machine the deeper ones would still need
// their bytes swapped.
bool RowsReadable(const Y4mFormat &format)
{
    return Direct(format) || format.bitDepth == 8;
}

void UnpackFrame(const Y4mFormat &format, const RawFrame &raw, Planes *planes)
{
    // Copied before the early return: even when the samples were read straight into the planes,
    // the FRAME parameters were read into `raw`.
    planes->parameters = raw.parameters;
    if (Direct(format))
        return;
    SizePlanes(format, planes);
    const size_t bytesPerSample = BytesPerSample(format);
    const unsigned char *from = raw.payload.data();
    for (std::vector<uint16_t> *plane : {&planes->y, &planes->u, &planes->v}) {
        // The payload's length is not checked here; it must be what the readers made it for this
        // same format, or the loop would run past its end.
        UnpackPlane(from, bytesPerSample, plane->data(), plane->size());
        from += plane->size() * bytesPerSample;
    }
}

SamplePlanes SamplesOf(const Planes &planes)
{
    // These pointers hold only until a plane is resized or destroyed. The flag is false for 16-bit
    // samples and true where the pointers lead to single bytes.
    return {{planes.y.data(), planes.u.data(), planes.v.data()}, false};
}

SamplePlanesOut SampleRoom(const Y4mFormat &format, Planes *planes)
{
    SizePlanes(format, planes);
    return {{planes->y.data(), planes->u.data(), planes->v.data()}, false};
}

namespace {

// Where each plane of an 8-bit payload starts.
template <typename Byte>
void SplitPayload(const Y4mFormat &format, Byte *payload, Byte *plane[3])
{
    plane[0] = payload;
    // At 8 bits a sample is a byte, so sample counts serve as offsets: 0, 16 and 20 for 4x4 in
    // 4:2:0. For mono the last two both point to the payload's end and must not be read.
    plane[1] = plane[0] + PlaneSamples(format.width, format.height);
    plane[2] = plane[1] + PlaneSamples(format.ChromaWidth(), format.ChromaHeight());
}

}  // namespace

bool SamplesInPlace(const Y4mFormat &format, const RawFrame &raw, const Planes &planes, SamplePlanes *samples)
{
    if (Direct(format)) {
        *samples = SamplesOf(planes);
        // *samples is set even when the luma size does not fit the format, so it may be used only
        // after true. The chroma sizes are not compared.
        return planes.y.size() == PlaneSamples(format.width, format.height);
    }
    if (format.bitDepth != 8 || raw.payload.size() != format.FrameBytes())
        return false;
    const unsigned char *plane[3];
    SplitPayload(format, raw.payload.data(), plane);
    *samples = {{plane[0], plane[1], plane[2]}, true};
    return true;
}

// Gives the caller room to make a frame where WriteRawFrame will take it from, with no packing
// step. At 8 bits that is raw->payload, which a later PackFrame would fill again from the planes.
// raw->parameters is left to the caller. On false the samples have to go through the planes and
// PackFrame.
bool RoomInPlace(const Y4mFormat &format, RawFrame *raw, Planes *planes, SamplePlanesOut *samples)
{
    if (Direct(format)) {
        *samples = SampleRoom(format, planes);
        return true;
    }
    if (format.bitDepth != 8)
        return false;
    raw->payload.resize(format.FrameBytes());
    unsigned char *plane[3];
    SplitPayload(format, raw->payload.data(), plane);
    *samples = {{plane[0], plane[1], plane[2]}, true};
    return true;
}

FrameStatus ReadY4mFrame(FILE *in, const Y4mFormat &format, int64_t index, uint64_t *offset,
                         Planes *planes, std::string *error)
{
    // A new RawFrame for each call means a new payload buffer for each frame that is not read
    // directly; a caller with many frames can keep one and use ReadRawFrame and UnpackFrame.
    RawFrame raw;
    const FrameStatus s = ReadRawFrame(in, format, index, offset, &raw, planes, error);
    if (s == FrameStatus::kFrame)
        UnpackFrame(format, raw, planes);
    return s;
}

bool PackFrame(const Y4mFormat &format, const Planes &planes, RawFrame *raw)
{
    const size_t chromaSamples = PlaneSamples(format.ChromaWidth(), format.ChromaHeight());
    // Checked before `raw` is touched, so a mismatch leaves it as it was. A format without chroma
    // accepts U and V of any size, such as leftovers from another frame.
    if (planes.y.size() != PlaneSamples(format.width, format.height) ||
        (chromaSamples != 0 && (planes.u.size() != chromaSamples || planes.v.size() != chromaSamples)))
        return false;
    raw->parameters = planes.parameters;
    if (Direct(format))
        return true;  // written from the planes
    raw->payload.resize(format.FrameBytes());
    unsigned char *to = raw->payload.data();
    const size_t bytesPerSample = BytesPerSample(format);
    for (const std::vector<uint16_t> *plane : {&planes.y, &planes.u, &planes.v}) {
        // Leftover chroma planes must not be packed for mono: the payload has room for luma only,
        // and they would be written past its end.
        if (plane != &planes.y && chromaSamples == 0)
            break;
        PackPlane(plane->data(), plane->size(), format.bitDepth, to);
        to += plane->size() * bytesPerSample;
    }
    return true;
}

bool WriteRawFrame(FILE *out, const Y4mFormat &format, const RawFrame &raw, const Planes &planes)
{
    const std::string line = kFrameTag + raw.parameters + "\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
        return false;
    if (!Direct(format))
        return raw.payload.empty() || std::fwrite(raw.payload.data(), 1, raw.payload.size(), out) == raw.payload.size();
    // On the direct path the planes are written at their own size, so mono has to skip U and V
    // here too, or leftover samples would follow the luma and be read as the next FRAME line.
    const bool chroma = format.chroma != Chroma::kMono;
    for (const std::vector<uint16_t> *plane : {&planes.y, &planes.u, &planes.v}) {
        if ((plane == &planes.y || chroma) && !plane->empty() &&
            std::fwrite(plane->data(), 2, plane->size(), out) != plane->size())
            return false;
    }
    return true;
}

bool WriteY4mFrame(FILE *out, const Y4mFormat &format, const Planes &planes)
{
    RawFrame raw;
    // False stands for two things: planes that do not fit the format, with nothing written, or a
    // failed write, which may leave part of the frame in the stream.
    return PackFrame(format, planes, &raw) && WriteRawFrame(out, format, raw, planes);
}

Y4mFormat OutputFormat(const Y4mFormat &in, int32_t width, int32_t height, bool to444)
{
    Y4mFormat out = in;
    out.width = width;
    out.height = height;
    // Input already in 4:4:4 keeps its tag and extra tokens. Others, mono included, change to the
    // tag of the same depth: 420p10 becomes 444p10.
    if (to444 && in.chroma != Chroma::k444) {
        out.chroma = Chroma::k444;
        out.siting = Siting::kNone;
        out.colourTag = in.bitDepth == 8 ? "444" : "444p" + std::to_string(in.bitDepth);
        // A subsampling hint for the old layout would contradict the new C.
        out.extra.clear();
        for (const std::string &x : in.extra) {
            // rfind with position 0 can match only at the start, so this drops tokens that begin
            // with XYSCSS= and keeps the rest in their order.
            if (x.rfind("XYSCSS=", 0) != 0)
                out.extra.push_back(x);
        }
    }
    return out;
}

}  // namespace formats
