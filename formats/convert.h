// Between a Y4M frame's planes and the filter's pixels of three signed
// 16-bit components, at full resolution.
//
// Mapping: a sample s of bit depth b becomes the component
//   (s << (14 - b)) - 8192         for b <= 14,
//   ((s + 2) >> 2) - 8192          for b = 16,
// the same for all three planes: a centred 14-bit range, -8192..8191, which
// leaves two bits of headroom each way for the resampler's overshoot (two
// passes of Lanczos-3 can grow a value by about 2x at worst), so no sum wraps
// and no stored value overflows. Back: the inverse with rounding to nearest,
// clamped to 0..2^b - 1; 8- to 14-bit samples survive the round trip
// exactly, 16-bit ones within 2.
//
// Chroma: 4:2:0 and 4:2:2 are upsampled to every pixel by linear
// interpolation between the two nearest chroma samples on each axis, at the
// positions their siting gives (edges repeat); going back, each chroma sample
// is the triangle-filtered average of the full-resolution values around its
// position: (a + b) / 2 where it sits between two pixels, (a + 2b + c) / 4
// where it sits on one. Mono carries its luma in component 0 and 0 (neutral)
// in the other two.
#pragma once

#include <cstdint>
#include <functional>

#include "formats/convert_rows.h"
#include "formats/y4m.h"
#include "host/stand_in_host.h"

namespace formats {

/// Fills format.width x format.height pixels of `dst` (rows `stride` apart).
void PlanesToPixels(const Y4mFormat &format, const Planes &planes, host::Pixel *dst, int32_t stride);

/// Converts format.width x format.height pixels of `src` into planes of `format`.
void PixelsToPlanes(const host::Pixel *src, int32_t stride, const Y4mFormat &format, Planes *planes);

/// The same with the given row loops (tests run each build of them).
void PlanesToPixels(const Y4mFormat &format, const Planes &planes, host::Pixel *dst, int32_t stride,
                    const ConvertRowKernels &rows);
void PixelsToPlanes(const host::Pixel *src, int32_t stride, const Y4mFormat &format, Planes *planes,
                    const ConvertRowKernels &rows);

/// PlanesToPixels and PixelsToPlanes for planes of `format`'s sizes held
/// so; bytes only at 8 bits.
void SamplesToPixels(const Y4mFormat &format, const SamplePlanes &planes, host::Pixel *dst, int32_t stride,
                     const ConvertRowKernels &rows = ActiveConvertRows());
void PixelsToSamples(const host::Pixel *src, int32_t stride, const Y4mFormat &format,
                     const SamplePlanesOut &planes, const ConvertRowKernels &rows = ActiveConvertRows());

/// Where the rows of a frame's planes come from when the conversion reads
/// them itself, a few at a time: read(plane, first, count, to) puts rows
/// first..first + count - 1 of plane 0 (luma), 1 or 2, each row after row
/// as SamplePlanes holds them, at `to`, or returns false.
struct RowReader {
    std::function<bool(int plane, int32_t first, int32_t count, void *to)> read;
    bool bytes;
};

/// SamplesToPixels with the rows from `reader`, read as they are reached
/// into rings of a few rows, so that they come to the conversion from the
/// cache; false as soon as a read fails.
bool RowsToPixels(const Y4mFormat &format, const RowReader &reader, host::Pixel *dst, int32_t stride,
                  const ConvertRowKernels &rows = ActiveConvertRows());

/// Rows first..end - 1 of a frame, luma rows of its format.
struct RowSpan {
    int32_t first, end;
};

/// Part `part` of `parts` (1 up) of `format`'s rows: ranges of whole chroma
/// row groups (two rows for 4:2:0, else one), in order, together the frame.
RowSpan ConversionSpan(const Y4mFormat &format, int parts, int part);

/// The conversions above for the pixels of `span`'s rows alone (into
/// pixels), or the samples of its rows and of the chroma rows of its row
/// groups (out of them); `span` from ConversionSpan. Each reads the rows
/// around its own that it needs and writes nothing else, so that threads
/// of their own can take the parts of one frame; together they make the
/// bytes the whole frame's conversion makes. RowsToPixels' reader is then
/// called from each of those threads at once.
void PlanesToPixels(const Y4mFormat &format, const Planes &planes, host::Pixel *dst, int32_t stride,
                    const ConvertRowKernels &rows, RowSpan span);
void SamplesToPixels(const Y4mFormat &format, const SamplePlanes &planes, host::Pixel *dst, int32_t stride,
                     const ConvertRowKernels &rows, RowSpan span);
bool RowsToPixels(const Y4mFormat &format, const RowReader &reader, host::Pixel *dst, int32_t stride,
                  const ConvertRowKernels &rows, RowSpan span);
void PixelsToSamples(const host::Pixel *src, int32_t stride, const Y4mFormat &format,
                     const SamplePlanesOut &planes, const ConvertRowKernels &rows, RowSpan span);

/// One sample to a component and back, as above.
int16_t SampleToComponent(uint16_t sample, int bitDepth);
uint16_t ComponentToSample(int16_t component, int bitDepth);

/// Frees the calling thread's working rows, which the conversions keep from
/// frame to frame: a thread that converted calls it before it ends.
void ReleaseConversionScratch();

}  // namespace formats
