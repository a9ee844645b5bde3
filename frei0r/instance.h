// One frei0r instance: its parameters, its keyframes, its plans and buffers.
// Everything a frame needs lives here, so instances share nothing and a
// host may run each on a thread of its own. A host that calls one instance
// from several threads at once (MLT's slice threads) is served one call at
// a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frei0r/rgba_pixels.h"
#include "keyframes/keyframe_table.h"
#include "resample/dispatch.h"
#include "resample/frame.h"

namespace dravel_frei0r {

/// The parameters, in frei0r's order. The four margins are doubles in
/// [0, 1], as frei0r.h asks of double parameters: fractions of the
/// frame's height (top, bottom) or width (left, right).
enum Param : int {
    kParamTop = 0,
    kParamBottom = 1,
    kParamLeft = 2,
    kParamRight = 3,
    kParamKeys = 4,    ///< keyframe file, margins in pixels; when it reads well, it drives the clip
    kParamRate = 5,    ///< frames per unit of the host's time: which keyframe-file frame a time is
    kParamCount = 6,
};

constexpr double kDefaultRate = 25.0;
constexpr const char *kDefaultRateText = "25";

struct Instance {
    int32_t width = 0;
    int32_t height = 0;
    double margins[4] = {0, 0, 0, 0};  ///< the margin parameters as set: fractions in [0, 1]
    double rate = kDefaultRate;
    std::string rateText = kDefaultRateText;  ///< the text `rate` was read from
    std::string rateRefused;                  ///< the last text refused, reported once
    bool refusing = false;                    ///< rateRefused is the text last set
    std::string keysPath;
    bool keyed = false;   ///< keysPath names a good file, read into `keys`
    KeyframeTable keys = {};  ///< the keyframe file's margins, pixels and hundredths
    ResampleKernels kernels = {};
    FramePlans plans = {};
    RgbaPixelKernels pixels = {};
    int64_t joinWorkNs = 0;  ///< a translucent frame's last join, its time by its threads; 0 before the first
    std::vector<int16_t> colour, alpha, scratch;  ///< three components a pixel
    std::vector<uint8_t> rowOpaque;  ///< a frame's rows as split: whether each is opaque
    std::mutex busy;  ///< held through every call the host makes on the instance
};

/// A frame of width x height: null when either is 0 or memory is short.
Instance *CreateInstance(uint32_t width, uint32_t height);
void DestroyInstance(Instance *instance);

/// Margin `index` (kParamTop to kParamRight) held to [0, 1]; NaN is 0.
void SetMargin(Instance &instance, int index, double fraction);

/// A new `rate` from its text. Text that is not a rate above 0 is reported
/// on standard error, once until other text is set, and the rate stays.
void SetRate(Instance &instance, const char *text);

/// Reads the keyframe file; an empty path returns to the margin parameters.
/// A file that cannot be used is reported on standard error, once per
/// setting, and the margin parameters drive the clip.
void SetKeysPath(Instance &instance, const char *path);

/// The frame number of host time `time`: time x rate rounded to nearest,
/// held to the int32 range; NaN gives frame 0.
int32_t FrameAtTime(double time, double rate);

/// The clip at `time` in pixels: from the keyframes when keyed, else the
/// margin parameters times the frame's height or width; each margin within
/// 0 to that extent.
ClipMargins ClipAtTime(const Instance &instance, double time);

/// One RGBA8888 frame, `in` to `out` (which may be the same). When memory
/// for the tables cannot be had, `out` is a copy of `in`.
void ProcessRgba(Instance &instance, double time, const uint32_t *in, uint32_t *out);

}  // namespace dravel_frei0r
