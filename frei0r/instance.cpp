#include "frei0r/instance.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "formats/quote.h"
#include "frei0r/keys_table.h"
#include "frei0r/rate_text.h"
#include "frei0r/rgba_pixels.h"
#include "frei0r/rgba_rows.h"
#include "frei0r/rgba_slices.h"
#include "keyframes/interpolate.h"
#include "resample/slices.h"

namespace dravel_frei0r {

namespace {

// The instance's own kernels, chosen once at construction from the CPU and
// the DRAVEL_CPU cap, as the plug-in library chooses its own.
ResampleKernels KernelsForThisCpu()
{
    ResampleKernels k;
    InitResampleKernels(&k, CappedCpuFlags());
    return k;
}

// The frame keeps its size: the clip is scaled back to the whole frame,
// with `side`'s work (null: none) on the frame's threads.
bool ScaleBack(Instance &s, const ClipMargins &clip, int16_t *pixels, const FrameSideWork *side)
{
    FrameJob job;
    job.edit = pixels;
    job.temp = s.scratch.data();
    job.rowStride = s.width;
    job.sourceWidth = s.width;
    job.sourceHeight = s.height;
    job.outputWidth = s.width;
    job.outputHeight = s.height;
    job.clip = clip;
    return side != nullptr ? ResampleFrame(s.plans, s.kernels, job, *side) : ResampleFrame(s.plans, s.kernels, job);
}

// Within 0 to the extent, whatever a table or a host gave: a margin outside
// would widen the clip past the frame and the plan's tables with it.
double Held(double pixels, int32_t extent)
{
    return pixels > 0 ? (pixels <= extent ? pixels : extent) : 0;  // NaN and -0 too
}

// The threads of a conversion whose last run took `workNs` by its threads,
// as the passes choose theirs: DRAVEL_THREADS's count as it is, else those
// the last run's work makes worth their wake-up, one before the first.
int32_t ConversionThreads(int64_t workNs)
{
    if (ResampleThreadsGiven())
        return ResampleThreads();
    return ResampleThreads() > 1 && workNs > 0 ? ThreadsWorth(ResampleThreads(), workNs, PoolWakeNs()) : 1;
}

void KeepWork(int64_t *workNs, int64_t startNs, int32_t threads)
{
    const int64_t took = SliceClockNs() - startNs;
    if (took > 0 && took < INT64_MAX / kMaxSliceThreads)
        *workNs = took * threads;
}

}  // namespace

Instance *CreateInstance(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > 65536 || height > 65536 ||
        static_cast<uint64_t>(width) * height > (uint64_t(1) << 28))
        return nullptr;
    Instance *s = new (std::nothrow) Instance;
    if (s == nullptr)
        return nullptr;
    s->width = static_cast<int32_t>(width);
    s->height = static_cast<int32_t>(height);
    s->kernels = KernelsForThisCpu();
    InitRgbaPixels(&s->pixels, ResampleCpuFlags());
    try {
        const size_t components = static_cast<size_t>(width) * height * 3;
        s->colour.resize(components);
        s->alpha.resize(components);
        s->scratch.resize(components);
        s->rowOpaque.resize(height);
    } catch (...) {
        delete s;
        return nullptr;
    }
    return s;
}

void DestroyInstance(Instance *instance) { delete instance; }

void SetMargin(Instance &s, int index, double fraction)
{
    s.margins[index] = fraction > 0 ? (fraction <= 1 ? fraction : 1) : 0;  // NaN and -0 too
}

void SetRate(Instance &s, const char *text)
{
    const std::string wanted = text != nullptr ? text : "";
    if (wanted == s.rateText) {
        s.refusing = false;
        return;  // hosts set every parameter before every frame
    }
    double rate = 0;
    if (ParseRate(wanted, &rate)) {
        s.rate = rate;
        s.rateText = wanted;
        s.refusing = false;
    } else if (!s.refusing || wanted != s.rateRefused) {
        s.rateRefused = wanted;
        s.refusing = true;
        std::fprintf(stderr,
                     "dravel: rate %s is not a number of frames above 0 (such as 25, 30000/1001 "
                     "or 0.025); the rate stays %s\n",
                     formats::Quoted(wanted).c_str(), s.rateText.c_str());
    }
}

void SetKeysPath(Instance &s, const char *path)
{
    const std::string wanted = path != nullptr ? path : "";
    if (wanted == s.keysPath)
        return;  // hosts set every parameter before every frame
    s.keysPath = wanted;
    s.keyed = false;
    if (wanted.empty())
        return;
    std::string error;
    if (LoadKeysTable(wanted, s.width, s.height, &s.keys, &error))
        s.keyed = true;
    else
        std::fprintf(stderr, "dravel: %s; the margin parameters drive the clip\n", error.c_str());
}

int32_t FrameAtTime(double time, double rate)
{
    const double frame = std::floor(time * rate + 0.5);
    if (!(frame > -2147483648.0))  // NaN as well
        return frame < 0 ? INT32_MIN : 0;
    return frame < 2147483647.0 ? static_cast<int32_t>(frame) : INT32_MAX;
}

ClipMargins ClipAtTime(const Instance &s, double time)
{
    const double h = s.height, w = s.width;
    ClipMargins c;
    if (s.keyed) {
        const Margins m = InterpolateMargins(s.keys, FrameAtTime(time, s.rate));
        c = ClipMargins{m.top, m.bottom, m.left, m.right};
    } else {
        c = ClipMargins{s.margins[kParamTop] * h, s.margins[kParamBottom] * h,
                        s.margins[kParamLeft] * w, s.margins[kParamRight] * w};
    }
    return ClipMargins{Held(c.top, s.height), Held(c.bottom, s.height), Held(c.left, s.width),
                       Held(c.right, s.width)};
}

void ProcessRgba(Instance &s, double time, const uint32_t *in, uint32_t *out)
{
    const size_t pixels = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    const ClipMargins clip = ClipAtTime(s, time);
    // The split and an opaque frame's join go with the passes' rows, on
    // their threads: one start of them a frame, the planes through the cache.
    RowConversion conversion(s.pixels, reinterpret_cast<const uint8_t *>(in), s.width, s.height, s.colour.data(),
                             s.alpha.data(), s.rowOpaque.data(), reinterpret_cast<uint8_t *>(out), ResampleThreads());
    const FrameSideWork side = conversion.SideWork();
    bool ok = ScaleBack(s, clip, s.colour.data(), &side);
    if (ok && !conversion.Opaque()) {
        // Straight alpha through the same passes as the colour.
        const int32_t threads = ConversionThreads(s.joinWorkNs);
        conversion.FinishSplit(threads);
        ok = ScaleBack(s, clip, s.alpha.data(), nullptr);
        if (ok) {
            const int64_t start = SliceClockNs();
            JoinRgbaRows(s.pixels, s.colour.data(), s.alpha.data(), s.width, s.height, reinterpret_cast<uint8_t *>(out),
                         threads);
            KeepWork(&s.joinWorkNs, start, threads);
        }
    }
    // A frame that cannot be scaled goes through as it came.
    if (!ok && out != in)
        std::memcpy(out, in, pixels * sizeof(uint32_t));
}

}  // namespace dravel_frei0r
