#include "formats/convert.h"

#include <cstddef>
#include <vector>

#include "formats/convert_rows.h"

// Integer arithmetic only, so every build makes the same bytes. Chroma is
// resampled in the component domain, vertical taps first and kept unrounded,
// then horizontal: each output is a weighted sum whose weights total 16,
// rounded once. The frame goes row by row through the row loops
// (formats/convert_rows.h), so the working rows stay in the cache.

namespace formats {
namespace {

// Where chroma sample i sits along one axis, in units of luma samples.
enum class Placement {
    kBetween,  // at 2i + 0.5
    kOnEven,   // at 2i
    kOnOdd,    // at 2i + 1
    kFull,     // at i: no subsampling on this axis
};

// Up to three source indices, edge-clamped, with weights totalling 4.
struct Taps {
    int32_t index[3];
    int32_t weight[3];
};

Taps MakeTaps(int32_t a, int32_t wa, int32_t b, int32_t wb, int32_t c, int32_t wc, int32_t count)
{
    auto clamp = [count](int32_t i) { return i < 0 ? 0 : (i >= count ? count - 1 : i); };
    return {{clamp(a), clamp(b), clamp(c)}, {wa, wb, wc}};
}

// Linear interpolation from `chromaCount` samples to `lumaCount` positions.
void UpsampleTaps(Placement p, int32_t lumaCount, int32_t chromaCount, std::vector<Taps> *out)
{
    std::vector<Taps> &taps = *out;
    taps.resize(static_cast<size_t>(lumaCount));
    for (int32_t x = 0; x < lumaCount; ++x) {
        const int32_t i = x / 2;
        const bool odd = (x & 1) != 0;
        Taps &t = taps[static_cast<size_t>(x)];
        switch (p) {
        case Placement::kBetween:  // 0.5 from sample i, 1.5 from the other
            t = MakeTaps(i, 3, odd ? i + 1 : i - 1, 1, i, 0, chromaCount);
            break;
        case Placement::kOnEven:
            t = odd ? MakeTaps(i, 2, i + 1, 2, i, 0, chromaCount) : MakeTaps(i, 4, i, 0, i, 0, chromaCount);
            break;
        case Placement::kOnOdd:  // x = 2i + 1 is on sample i; x = 2i between i - 1 and i
            t = odd ? MakeTaps(i, 4, i, 0, i, 0, chromaCount) : MakeTaps(i - 1, 2, i, 2, i, 0, chromaCount);
            break;
        case Placement::kFull:
            t = MakeTaps(x, 4, x, 0, x, 0, chromaCount);
            break;
        }
    }
}

// Triangle filter from `lumaCount` values to `chromaCount` sample positions.
void DownsampleTaps(Placement p, int32_t lumaCount, int32_t chromaCount, std::vector<Taps> *out)
{
    std::vector<Taps> &taps = *out;
    taps.resize(static_cast<size_t>(chromaCount));
    for (int32_t i = 0; i < chromaCount; ++i) {
        Taps &t = taps[static_cast<size_t>(i)];
        switch (p) {
        case Placement::kBetween:
            t = MakeTaps(2 * i, 2, 2 * i + 1, 2, 2 * i, 0, lumaCount);
            break;
        case Placement::kOnEven:
            t = MakeTaps(2 * i - 1, 1, 2 * i, 2, 2 * i + 1, 1, lumaCount);
            break;
        case Placement::kOnOdd:
            t = MakeTaps(2 * i, 1, 2 * i + 1, 2, 2 * i + 2, 1, lumaCount);
            break;
        case Placement::kFull:
            t = MakeTaps(i, 4, i, 0, i, 0, lumaCount);
            break;
        }
    }
}

Placement HorizontalPlacement(const Y4mFormat &f)
{
    return f.siting == Siting::kCenter ? Placement::kBetween : Placement::kOnEven;
}

// `plane` 1 is Cb (U), 2 is Cr (V); they differ only for the paldv siting.
Placement VerticalPlacement(const Y4mFormat &f, int plane)
{
    if (f.chroma == Chroma::k422)
        return Placement::kFull;
    if (f.siting == Siting::kPalDv)
        return plane == 2 ? Placement::kOnEven : Placement::kOnOdd;
    return Placement::kBetween;
}

size_t Samples(int32_t width, int32_t height)
{
    return width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
}

const host::Pixel *Row(const host::Pixel *base, int32_t stride, int32_t y)
{
    return base + static_cast<ptrdiff_t>(y) * stride;
}

RowSiting AlongRow(const Y4mFormat &f)
{
    return HorizontalPlacement(f) == Placement::kBetween ? RowSiting::kBetween : RowSiting::kOnEven;
}

// Each thread's working rows and taps, kept from frame to frame: they grow
// to the largest frame and are not allocated again. Held through a plain
// pointer and handed back by the thread (ReleaseConversionScratch), not
// destroyed as a thread_local object: in the Windows build such an
// object's destructor, run by the threads' runtime as a frame thread ended,
// read memory no longer mapped when a run was interrupted.
struct Scratch {
    std::vector<int16_t> rows;
    std::vector<int32_t> sums;
    std::vector<Taps> taps[2];
    std::vector<unsigned char> rings;  // RowsToPixels' samples as they are read
    std::vector<uint8_t> spareLuma;    // a neighbour row's luma, not written
    std::vector<uint16_t> narrow;      // the narrow chroma loops' column sums
};

thread_local Scratch *tScratch = nullptr;

Scratch &ThreadScratch()
{
    if (tScratch == nullptr)
        tScratch = new Scratch;
    return *tScratch;
}

template <typename T>
T *Take(std::vector<T> &store, size_t *used, size_t n)
{
    T *p = store.data() + *used;
    *used += n;
    return p;
}

// Rows of a frame's samples as bytes or words, to components and back.
struct SampleRows {
    const ConvertRowKernels &k;
    int bitDepth;
    bool bytes;

    void ToComponents(const void *row, int16_t *c, int32_t n) const
    {
        if (bytes)
            k.bytesToComponents(static_cast<const uint8_t *>(row), c, n);
        else
            k.toComponents(static_cast<const uint16_t *>(row), c, n, bitDepth);
    }
    void UpColumnNarrow(const void *a, const void *b, int32_t weightA, uint16_t *sums, int32_t n) const
    {
        if (bytes)
            k.upColumnNarrowBytes(static_cast<const uint8_t *>(a), static_cast<const uint8_t *>(b), weightA, sums,
                                  n);
        else
            k.upColumnNarrow(static_cast<const uint16_t *>(a), static_cast<const uint16_t *>(b), weightA, sums, n,
                             bitDepth);
    }
    void UpColumn(const void *a, const void *b, int32_t weightA, int32_t *sums, int32_t n) const
    {
        if (bytes)
            k.upColumnBytes(static_cast<const uint8_t *>(a), static_cast<const uint8_t *>(b), weightA, sums, n);
        else
            k.upColumn(static_cast<const uint16_t *>(a), static_cast<const uint16_t *>(b), weightA, sums, n,
                       bitDepth);
    }
    void ToSamples(const int16_t *c, void *plane, size_t first, int32_t n) const
    {
        if (bytes)
            k.toBytes(c, static_cast<uint8_t *>(plane) + first, n);
        else
            k.toSamples(c, static_cast<uint16_t *>(plane) + first, n, bitDepth);
    }
};

// One plane's rows as the conversion reaches them: the whole plane in
// memory, or a ring of two bands that a reader fills on the way, so that
// the samples are read into the cache they are converted from. Bands start
// at multiples of kBand; filling one overwrites the rows two bands back,
// and the conversion never looks further back than two rows.
constexpr int32_t kBand = 16;

struct PlaneRows {
    const unsigned char *base = nullptr;  // row 0 of the whole plane
    unsigned char *ring = nullptr;        // or the ring's first row
    size_t rowBytes = 0;
    int32_t rows = 0;
    const RowReader *reader = nullptr;  // the ring's
    int plane = 0;
    int32_t loaded = 0;  // rows read into the ring so far (from a band's start)

    const void *Row(int32_t r) const
    {
        if (ring != nullptr)
            return ring + static_cast<size_t>(r % (2 * kBand)) * rowBytes;
        return base + static_cast<size_t>(r) * rowBytes;
    }
    // The ring filled from the band that holds row `r`, the first reached.
    void StartAt(int32_t r) { loaded = r / kBand * kBand; }
    // Rows up to `r` read in; false when the reader fails.
    bool Reach(int32_t r)
    {
        while (ring != nullptr && loaded <= r) {
            const int32_t n = rows - loaded < kBand ? rows - loaded : kBand;
            if (!reader->read(plane, loaded, n, ring + static_cast<size_t>(loaded % (2 * kBand)) * rowBytes))
                return false;
            loaded += n;
        }
        return true;
    }
};

// Components 1 and 2 of every pixel of row `y`, from the chroma planes: in
// 16-bit lanes up to kNarrowDepth, the column sums `narrow`, else `sums`.
bool UpsampleChromaRow(const SampleRows &rows, const Y4mFormat &f, PlaneRows *planes,
                       const std::vector<Taps> *down, int32_t y, int32_t *sums, uint16_t *narrow, int16_t *u,
                       int16_t *v)
{
    const int32_t cw = f.ChromaWidth();
    int16_t *outs[2] = {u, v};
    for (int c = 0; c < 2; ++c) {
        const Taps &t = down[c][static_cast<size_t>(y)];
        PlaneRows &from = planes[c + 1];
        if (!from.Reach(t.index[0] > t.index[1] ? t.index[0] : t.index[1]))
            return false;
        if (f.bitDepth <= kNarrowDepth) {
            rows.UpColumnNarrow(from.Row(t.index[0]), from.Row(t.index[1]), t.weight[0], narrow, cw);
            rows.k.upRowNarrow(narrow, cw, AlongRow(f), outs[c], f.width, f.bitDepth);
        } else {
            rows.UpColumn(from.Row(t.index[0]), from.Row(t.index[1]), t.weight[0], sums, cw);
            rows.k.upRow(sums, cw, AlongRow(f), outs[c], f.width);
        }
    }
    return true;
}

// Chroma row j of one plane from the rows the ring holds (row r in slot r & 3).
void DownsampleChromaRow(const SampleRows &rows, const Y4mFormat &f, const Taps &t, int16_t *const ring[4],
                         int32_t *sums, int16_t *components, void *plane, size_t first)
{
    const int taps = t.weight[0] == 4 ? 1 : (t.weight[0] == 2 ? 2 : 3);
    if (rows.bytes && taps == 2 && AlongRow(f) == RowSiting::kBetween) {
        rows.k.downBoxBytes(ring[t.index[0] & 3], ring[t.index[1] & 3], static_cast<uint8_t *>(plane) + first, f.width,
                            f.ChromaWidth());
        return;
    }
    rows.k.downColumn(ring[t.index[0] & 3], ring[t.index[1] & 3], ring[t.index[2] & 3], taps, sums, f.width);
    rows.k.downRow(sums, f.width, AlongRow(f), components, f.ChromaWidth());
    rows.ToSamples(components, plane, first, f.ChromaWidth());
}

int32_t LastRow(const Taps &t)
{
    const int32_t a = t.index[0] > t.index[1] ? t.index[0] : t.index[1];
    return a > t.index[2] ? a : t.index[2];
}

int32_t FirstRow(const Taps &t)
{
    const int32_t a = t.index[0] < t.index[1] ? t.index[0] : t.index[1];
    return a < t.index[2] ? a : t.index[2];
}

RowSpan WholeFrame(const Y4mFormat &f) { return {0, f.height}; }

// `span` within the frame's rows: one from outside them converts nothing
// out of bounds.
RowSpan WithinFrame(const Y4mFormat &f, RowSpan span)
{
    const int32_t first = span.first < 0 ? 0 : span.first;
    const int32_t end = span.end > f.height ? f.height : span.end;
    return {first, end > first ? end : first};
}

// Rows of a chroma plane for the luma rows of `span`.
RowSpan ChromaRows(const Y4mFormat &f, RowSpan span)
{
    const int32_t group = f.chroma == Chroma::k420 ? 2 : 1;
    return {span.first / group, (span.end + group - 1) / group};
}

}  // namespace

int16_t SampleToComponent(uint16_t sample, int bitDepth)
{
    if (bitDepth >= 1 && bitDepth <= 14) {
        // A 10- or 12-bit stream may carry words above its range; clamp them
        // so the component stays within -8192..8191.
        const int32_t maxSample = (int32_t(1) << bitDepth) - 1;
        const int32_t s = sample > maxSample ? maxSample : sample;
        return static_cast<int16_t>((s << (14 - bitDepth)) - 8192);
    }
    // 16 bits: 65534 and 65535 give 8192, one past the 14-bit range, which
    // the headroom absorbs.
    return static_cast<int16_t>(((int32_t(sample) + 2) >> 2) - 8192);
}

uint16_t ComponentToSample(int16_t component, int bitDepth)
{
    const int32_t v = int32_t(component) + 8192;
    if (bitDepth >= 1 && bitDepth <= 14) {
        const int shift = 14 - bitDepth;
        const int32_t half = shift > 0 ? int32_t(1) << (shift - 1) : 0;
        const int32_t maxSample = (int32_t(1) << bitDepth) - 1;
        const int32_t t = v + half;
        if (t < 0)
            return 0;  // and no shift of a negative value
        const int32_t s = t >> shift;
        return static_cast<uint16_t>(s > maxSample ? maxSample : s);
    }
    if (v <= 0)
        return 0;
    const int32_t s = v * 4;
    return static_cast<uint16_t>(s > 65535 ? 65535 : s);
}

void PlanesToPixels(const Y4mFormat &format, const Planes &planes, host::Pixel *dst, int32_t stride)
{
    PlanesToPixels(format, planes, dst, stride, ActiveConvertRows());
}

void PixelsToPlanes(const host::Pixel *src, int32_t stride, const Y4mFormat &format, Planes *planes)
{
    PixelsToPlanes(src, stride, format, planes, ActiveConvertRows());
}

// Planes sized otherwise than `format` says (ReadY4mFrame's sizes) are a
// caller's error; they give neutral pixels rather than a read out of bounds.
void PlanesToPixels(const Y4mFormat &format, const Planes &planes, host::Pixel *dst, int32_t stride,
                    const ConvertRowKernels &k)
{
    PlanesToPixels(format, planes, dst, stride, k, WholeFrame(format));
}

void PlanesToPixels(const Y4mFormat &format, const Planes &planes, host::Pixel *dst, int32_t stride,
                    const ConvertRowKernels &k, RowSpan span)
{
    const int32_t w = format.width, h = format.height;
    if (w <= 0 || h <= 0)
        return;
    span = WithinFrame(format, span);
    const size_t chromaSamples = Samples(format.ChromaWidth(), format.ChromaHeight());
    const bool hasChroma = format.chroma != Chroma::kMono;
    if (planes.y.size() != Samples(w, h) ||
        (hasChroma && (planes.u.size() != chromaSamples || planes.v.size() != chromaSamples))) {
        for (int32_t y = span.first; y < span.end; ++y) {
            for (int32_t x = 0; x < w; ++x)
                dst[static_cast<ptrdiff_t>(y) * stride + x] = host::Pixel{{0, 0, 0}};
        }
        return;
    }
    SamplesToPixels(format, SamplesOf(planes), dst, stride, k, span);
}

namespace {

// The frame's rows from `planes` into pixels; false when a ring's reader
// fails.
bool ConvertIn(const Y4mFormat &format, bool bytes, PlaneRows *planes, host::Pixel *dst, int32_t stride,
               const ConvertRowKernels &k, RowSpan span)
{
    const int32_t w = format.width, h = format.height;
    const SampleRows in{k, format.bitDepth, bytes};
    const bool hasChroma = format.chroma != Chroma::kMono;
    const bool subsampled = hasChroma && format.chroma != Chroma::k444;
    Scratch &scratch = ThreadScratch();
    std::vector<Taps> *down = scratch.taps;
    if (subsampled) {
        for (int c = 0; c < 2; ++c)
            UpsampleTaps(VerticalPlacement(format, c + 1), h, format.ChromaHeight(), &down[c]);
    }
    // Three rows of components (mono's chroma stays 0), the column sums.
    std::vector<int16_t> &rows = scratch.rows;
    rows.assign(3 * size_t(w), 0);
    scratch.sums.resize(size_t(format.ChromaWidth()) + 1);
    scratch.narrow.resize(size_t(format.ChromaWidth()) + 1);
    int32_t *sums = scratch.sums.data();
    int16_t *c0 = rows.data(), *c1 = c0 + w, *c2 = c1 + w;
    span = WithinFrame(format, span);
    if (span.first >= span.end)
        return true;
    // Rings start at the first row the span reaches in each plane.
    planes[0].StartAt(span.first);
    for (int c = 1; c < 3; ++c)
        planes[c].StartAt(subsampled ? FirstRow(down[c - 1][static_cast<size_t>(span.first)]) : span.first);
    for (int32_t y = span.first; y < span.end; ++y) {
        if (!planes[0].Reach(y))
            return false;
        // Bytes of luma go into the pixels as they are converted.
        const void *luma = planes[0].Row(y);
        if (!bytes)
            in.ToComponents(luma, c0, w);
        if (format.chroma == Chroma::k444) {
            if (!planes[1].Reach(y) || !planes[2].Reach(y))
                return false;
            in.ToComponents(planes[1].Row(y), c1, w);
            in.ToComponents(planes[2].Row(y), c2, w);
        } else if (subsampled && !UpsampleChromaRow(in, format, planes, down, y, sums, scratch.narrow.data(), c1, c2)) {
            return false;
        }
        host::Pixel *to = dst + static_cast<ptrdiff_t>(y) * stride;
        if (bytes)
            k.interleaveBytes(static_cast<const uint8_t *>(luma), c1, c2, to, w);
        else
            k.interleave(c0, c1, c2, to, w);
    }
    return true;
}

// Each plane's rows and samples, and how many rows it has.
void PlaneShapes(const Y4mFormat &format, bool bytes, PlaneRows planes[3])
{
    const size_t sample = bytes ? 1 : 2;
    for (int p = 0; p < 3; ++p) {
        const bool luma = p == 0;
        const int32_t width = luma ? format.width : format.ChromaWidth();
        planes[p].rowBytes = width > 0 ? size_t(width) * sample : 0;
        planes[p].rows = luma ? format.height : format.ChromaHeight();
        planes[p].plane = p;
    }
}

}  // namespace

void SamplesToPixels(const Y4mFormat &format, const SamplePlanes &planes, host::Pixel *dst, int32_t stride,
                     const ConvertRowKernels &k)
{
    SamplesToPixels(format, planes, dst, stride, k, WholeFrame(format));
}

void SamplesToPixels(const Y4mFormat &format, const SamplePlanes &planes, host::Pixel *dst, int32_t stride,
                     const ConvertRowKernels &k, RowSpan span)
{
    if (format.width <= 0 || format.height <= 0)
        return;
    PlaneRows rows[3];
    PlaneShapes(format, planes.bytes, rows);
    for (int p = 0; p < 3; ++p)
        rows[p].base = static_cast<const unsigned char *>(planes.plane[p]);
    ConvertIn(format, planes.bytes, rows, dst, stride, k, span);
}

bool RowsToPixels(const Y4mFormat &format, const RowReader &reader, host::Pixel *dst, int32_t stride,
                  const ConvertRowKernels &k)
{
    return RowsToPixels(format, reader, dst, stride, k, WholeFrame(format));
}

bool RowsToPixels(const Y4mFormat &format, const RowReader &reader, host::Pixel *dst, int32_t stride,
                  const ConvertRowKernels &k, RowSpan span)
{
    if (format.width <= 0 || format.height <= 0)
        return true;
    PlaneRows rows[3];
    PlaneShapes(format, reader.bytes, rows);
    std::vector<unsigned char> &rings = ThreadScratch().rings;
    size_t ring = 0;
    for (const PlaneRows &r : rows)
        ring += 2 * kBand * r.rowBytes;
    rings.resize(ring);
    size_t at = 0;
    for (PlaneRows &r : rows) {
        r.ring = rings.data() + at;
        r.reader = &reader;
        at += 2 * kBand * r.rowBytes;
    }
    return ConvertIn(format, reader.bytes, rows, dst, stride, k, span);
}

void PixelsToPlanes(const host::Pixel *src, int32_t stride, const Y4mFormat &format, Planes *planes,
                    const ConvertRowKernels &k)
{
    PixelsToSamples(src, stride, format, SampleRoom(format, planes), k);
}

void PixelsToSamples(const host::Pixel *src, int32_t stride, const Y4mFormat &format,
                     const SamplePlanesOut &planes, const ConvertRowKernels &k)
{
    PixelsToSamples(src, stride, format, planes, k, WholeFrame(format));
}

void PixelsToSamples(const host::Pixel *src, int32_t stride, const Y4mFormat &format,
                     const SamplePlanesOut &planes, const ConvertRowKernels &k, RowSpan span)
{
    const int32_t w = format.width, h = format.height;
    if (w <= 0 || h <= 0)
        return;
    const SampleRows out{k, format.bitDepth, planes.bytes};
    const size_t chromaSamples = Samples(format.ChromaWidth(), format.ChromaHeight());
    const int32_t cw = format.ChromaWidth(), ch = format.ChromaHeight();
    const bool subsampled = chromaSamples != 0 && format.chroma != Chroma::k444;
    Scratch &scratch = ThreadScratch();
    std::vector<Taps> *down = scratch.taps;
    if (subsampled) {
        for (int c = 0; c < 2; ++c)
            DownsampleTaps(VerticalPlacement(format, c + 1), h, ch, &down[c]);
    }
    // Luma's row, the last four rows of each chroma component (the most a
    // chroma row's taps span, with room), a chroma row, the column sums.
    std::vector<int16_t> &rows = scratch.rows;
    rows.resize(9 * size_t(w) + size_t(cw));
    scratch.sums.resize(static_cast<size_t>(w));
    int32_t *sums = scratch.sums.data();
    size_t used = 0;
    int16_t *luma = Take(rows, &used, size_t(w));
    int16_t *ring[2][4];
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 4; ++r)
            ring[c][r] = Take(rows, &used, size_t(w));
    int16_t *chromaRow = Take(rows, &used, size_t(cw));
    span = WithinFrame(format, span);
    if (span.first >= span.end)
        return;
    // The span's chroma rows, and the pixel rows their taps reach: those
    // outside the span are read for their chroma alone.
    const RowSpan chroma = ChromaRows(format, span);
    int32_t next[2] = {chroma.first, chroma.first};  // the next chroma row of each plane
    int32_t from = span.first, to = span.end;
    if (subsampled) {
        for (int c = 0; c < 2; ++c) {
            const int32_t a = FirstRow(down[c][static_cast<size_t>(chroma.first)]);
            const int32_t b = LastRow(down[c][static_cast<size_t>(chroma.end - 1)]) + 1;
            from = a < from ? a : from;
            to = b > to ? b : to;
        }
    }
    std::vector<uint8_t> &spare = scratch.spareLuma;
    if (planes.bytes && (from < span.first || to > span.end))
        spare.resize(static_cast<size_t>(w));
    for (int32_t y = from; y < to; ++y) {
        const size_t first = static_cast<size_t>(y) * size_t(w);
        const bool own = y >= span.first && y < span.end;
        // Bytes of luma come out of the pixels as they are converted.
        if (planes.bytes) {
            uint8_t *lumaTo = own ? static_cast<uint8_t *>(planes.plane[0]) + first : spare.data();
            k.deinterleaveBytes(Row(src, stride, y), lumaTo, ring[0][y & 3], ring[1][y & 3], w);
        } else {
            k.deinterleave(Row(src, stride, y), luma, ring[0][y & 3], ring[1][y & 3], w);
            if (own)
                out.ToSamples(luma, planes.plane[0], first, w);
        }
        if (format.chroma == Chroma::k444) {
            out.ToSamples(ring[0][y & 3], planes.plane[1], first, w);
            out.ToSamples(ring[1][y & 3], planes.plane[2], first, w);
            continue;
        }
        if (!subsampled)
            continue;
        // Each chroma row once the last pixel row its taps reach is in.
        for (int c = 0; c < 2; ++c) {
            while (next[c] < chroma.end && LastRow(down[c][static_cast<size_t>(next[c])]) <= y) {
                DownsampleChromaRow(out, format, down[c][static_cast<size_t>(next[c])], ring[c], sums,
                                    chromaRow, planes.plane[c + 1], static_cast<size_t>(next[c]) * size_t(cw));
                ++next[c];
            }
        }
    }
}

RowSpan ConversionSpan(const Y4mFormat &format, int parts, int part)
{
    const int32_t group = format.chroma == Chroma::k420 ? 2 : 1;
    const int32_t h = format.height > 0 ? format.height : 0;
    const int64_t groups = (int64_t(h) + group - 1) / group;
    if (parts < 1 || part < 0 || part >= parts)
        return {0, 0};
    auto at = [&](int64_t p) {
        const int64_t row = groups * p / parts * group;
        return static_cast<int32_t>(row < h ? row : h);
    };
    return {at(part), at(part + 1)};
}

void ReleaseConversionScratch()
{
    delete tScratch;
    tScratch = nullptr;
}

}  // namespace formats
