#include "cli/convert.h"

#include <cstddef>
#include <vector>

// Integer arithmetic only, so every build makes the same bytes. Chroma is
// resampled in the component domain, vertical taps first and kept unrounded,
// then horizontal: each output is a weighted sum whose weights total 16,
// rounded once.

namespace cli {
namespace {

// floor((v + 8) / 16): to nearest, ties toward +infinity. C++20 defines >>
// of a negative value as the floor division this needs.
inline int32_t RoundSixteenths(int32_t v)
{
    return (v + 8) >> 4;
}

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
std::vector<Taps> UpsampleTaps(Placement p, int32_t lumaCount, int32_t chromaCount)
{
    std::vector<Taps> taps(static_cast<size_t>(lumaCount));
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
    return taps;
}

// Triangle filter from `lumaCount` values to `chromaCount` sample positions.
std::vector<Taps> DownsampleTaps(Placement p, int32_t lumaCount, int32_t chromaCount)
{
    std::vector<Taps> taps(static_cast<size_t>(chromaCount));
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
    return taps;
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

void UpsampleChroma(const Y4mFormat &f, const std::vector<uint16_t> &plane, int component,
                    host::Pixel *dst, int32_t stride)
{
    const int32_t cw = f.ChromaWidth(), ch = f.ChromaHeight();
    const std::vector<Taps> across = UpsampleTaps(HorizontalPlacement(f), f.width, cw);
    const std::vector<Taps> down = UpsampleTaps(VerticalPlacement(f, component), f.height, ch);
    std::vector<int32_t> column(static_cast<size_t>(cw));  // one row, in quarters
    for (int32_t y = 0; y < f.height; ++y) {
        const Taps &v = down[static_cast<size_t>(y)];
        for (int32_t i = 0; i < cw; ++i) {
            int32_t sum = 0;
            for (int k = 0; k < 3; ++k) {
                const size_t at = static_cast<size_t>(v.index[k]) * size_t(cw) + size_t(i);
                sum += v.weight[k] * SampleToComponent(plane[at], f.bitDepth);
            }
            column[static_cast<size_t>(i)] = sum;
        }
        host::Pixel *out = dst + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < f.width; ++x) {
            const Taps &h = across[static_cast<size_t>(x)];
            int32_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += h.weight[k] * column[static_cast<size_t>(h.index[k])];
            // A weighted mean of components, so within int16.
            out[x].c[component] = static_cast<int16_t>(RoundSixteenths(sum));
        }
    }
}

void DownsampleChroma(const host::Pixel *src, int32_t stride, const Y4mFormat &f, int component,
                      std::vector<uint16_t> *plane)
{
    const int32_t cw = f.ChromaWidth(), ch = f.ChromaHeight();
    const std::vector<Taps> across = DownsampleTaps(HorizontalPlacement(f), f.width, cw);
    const std::vector<Taps> down = DownsampleTaps(VerticalPlacement(f, component), f.height, ch);
    std::vector<int32_t> row(static_cast<size_t>(f.width));  // one row, in quarters
    for (int32_t j = 0; j < ch; ++j) {
        const Taps &v = down[static_cast<size_t>(j)];
        const host::Pixel *rows[3] = {Row(src, stride, v.index[0]), Row(src, stride, v.index[1]),
                                      Row(src, stride, v.index[2])};
        for (int32_t x = 0; x < f.width; ++x) {
            int32_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += v.weight[k] * rows[k][x].c[component];
            row[static_cast<size_t>(x)] = sum;
        }
        for (int32_t i = 0; i < cw; ++i) {
            const Taps &h = across[static_cast<size_t>(i)];
            int32_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += h.weight[k] * row[static_cast<size_t>(h.index[k])];
            (*plane)[static_cast<size_t>(j) * size_t(cw) + size_t(i)] =
                ComponentToSample(static_cast<int16_t>(RoundSixteenths(sum)), f.bitDepth);
        }
    }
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

// Planes sized otherwise than `format` says (ReadY4mFrame's sizes) are a
// caller's error; they give neutral pixels rather than a read out of bounds.
void PlanesToPixels(const Y4mFormat &format, const Planes &planes, host::Pixel *dst, int32_t stride)
{
    const int32_t w = format.width, h = format.height;
    const size_t chromaSamples = Samples(format.ChromaWidth(), format.ChromaHeight());
    const bool hasChroma = format.chroma != Chroma::kMono;
    if (planes.y.size() != Samples(w, h) ||
        (hasChroma && (planes.u.size() != chromaSamples || planes.v.size() != chromaSamples))) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x)
                dst[static_cast<ptrdiff_t>(y) * stride + x] = host::Pixel{{0, 0, 0}};
        }
        return;
    }
    for (int32_t y = 0; y < h; ++y) {
        host::Pixel *out = dst + static_cast<ptrdiff_t>(y) * stride;
        const uint16_t *luma = planes.y.data() + static_cast<size_t>(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            out[x].c[0] = SampleToComponent(luma[x], format.bitDepth);
            out[x].c[1] = 0;
            out[x].c[2] = 0;
        }
    }
    if (!hasChroma)
        return;
    if (format.chroma == Chroma::k444) {
        for (int32_t y = 0; y < h; ++y) {
            host::Pixel *out = dst + static_cast<ptrdiff_t>(y) * stride;
            const size_t first = static_cast<size_t>(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                out[x].c[1] = SampleToComponent(planes.u[first + size_t(x)], format.bitDepth);
                out[x].c[2] = SampleToComponent(planes.v[first + size_t(x)], format.bitDepth);
            }
        }
        return;
    }
    UpsampleChroma(format, planes.u, 1, dst, stride);
    UpsampleChroma(format, planes.v, 2, dst, stride);
}

void PixelsToPlanes(const host::Pixel *src, int32_t stride, const Y4mFormat &format, Planes *planes)
{
    const int32_t w = format.width, h = format.height;
    planes->y.resize(Samples(w, h));
    for (int32_t y = 0; y < h; ++y) {
        const host::Pixel *in = Row(src, stride, y);
        uint16_t *luma = planes->y.data() + static_cast<size_t>(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x)
            luma[x] = ComponentToSample(in[x].c[0], format.bitDepth);
    }
    const size_t chromaSamples = Samples(format.ChromaWidth(), format.ChromaHeight());
    planes->u.resize(chromaSamples);
    planes->v.resize(chromaSamples);
    if (chromaSamples == 0)
        return;
    if (format.chroma == Chroma::k444) {
        for (int32_t y = 0; y < h; ++y) {
            const host::Pixel *in = Row(src, stride, y);
            const size_t first = static_cast<size_t>(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                planes->u[first + size_t(x)] = ComponentToSample(in[x].c[1], format.bitDepth);
                planes->v[first + size_t(x)] = ComponentToSample(in[x].c[2], format.bitDepth);
            }
        }
        return;
    }
    DownsampleChroma(src, stride, format, 1, &planes->u);
    DownsampleChroma(src, stride, format, 2, &planes->v);
}

}  // namespace cli
