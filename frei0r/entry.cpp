// The frei0r entry points: a filter of RGBA8888 frames that crops each
// frame's clip and scales it back to the whole frame. Thin: every call goes
// to its own instance; nothing here is shared between instances. The header
// allows one thread at a time in an instance; a host that breaks that
// waits for the call before it instead of sharing its buffers.
#include <cstdint>
#include <mutex>
#include <string>

#include "frei0r/instance.h"

// The header declares the C functions a host looks up; they are the only
// symbols this library exports.
#pragma GCC visibility push(default)
extern "C" {
#include <frei0r.h>
}
#pragma GCC visibility pop

using dravel_frei0r::Instance;

namespace {

struct ParamInfo {
    const char *name;
    int type;
    const char *explanation;
};

constexpr ParamInfo kParams[dravel_frei0r::kParamCount] = {
    {"top", F0R_PARAM_DOUBLE, "Top margin, as a fraction of the frame's height (0 to 1)"},
    {"bottom", F0R_PARAM_DOUBLE, "Bottom margin, as a fraction of the frame's height (0 to 1)"},
    {"left", F0R_PARAM_DOUBLE, "Left margin, as a fraction of the frame's width (0 to 1)"},
    {"right", F0R_PARAM_DOUBLE, "Right margin, as a fraction of the frame's width (0 to 1)"},
    {"keys", F0R_PARAM_STRING,
     "Keyframe file (frame top bottom left right, in pixels of the frame); when set it drives "
     "the margins; empty for none"},
    {"rate", F0R_PARAM_STRING,
     "Frames per unit of the host's time, for the keyframe file: the frame rate when time is "
     "in seconds (25, 30000/1001), the frame rate / 1000 for milliseconds (0.025)"},
};

Instance *Of(f0r_instance_t instance) { return static_cast<Instance *>(instance); }

bool IsMargin(int index)
{
    return index >= dravel_frei0r::kParamTop && index <= dravel_frei0r::kParamRight;
}

}  // namespace

extern "C" {

int f0r_init(void) { return 1; }

void f0r_deinit(void) {}

void f0r_get_plugin_info(f0r_plugin_info_t *info)
{
    info->name = "dravel";
    info->author = "Dravel";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 0;
    info->minor_version = 1;
    info->num_params = dravel_frei0r::kParamCount;
    info->explanation = "Animated sub-pixel crop-zoom: the clip scaled back to the frame with "
                        "Lanczos-3 in 16.16 fixed point";
}

void f0r_get_param_info(f0r_param_info_t *info, int index)
{
    if (index < 0 || index >= dravel_frei0r::kParamCount)
        return;
    info->name = kParams[index].name;
    info->type = kParams[index].type;
    info->explanation = kParams[index].explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    return dravel_frei0r::CreateInstance(width, height);
}

void f0r_destruct(f0r_instance_t instance) { dravel_frei0r::DestroyInstance(Of(instance)); }

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index)
{
    Instance *s = Of(instance);
    if (s == nullptr || param == nullptr)
        return;
    const std::lock_guard<std::mutex> one(s->busy);
    if (IsMargin(index)) {
        dravel_frei0r::SetMargin(*s, index, *static_cast<const f0r_param_double *>(param));
    } else if (index == dravel_frei0r::kParamRate) {
        try {
            dravel_frei0r::SetRate(*s, *static_cast<const f0r_param_string *>(param));
        } catch (...) {
            // out of memory: the rate stays
        }
    } else if (index == dravel_frei0r::kParamKeys) {
        try {
            dravel_frei0r::SetKeysPath(*s, *static_cast<const f0r_param_string *>(param));
        } catch (...) {
            s->keyed = false;  // out of memory: the margin parameters drive the clip
        }
    }
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index)
{
    Instance *s = Of(instance);
    if (s == nullptr || param == nullptr)
        return;
    const std::lock_guard<std::mutex> one(s->busy);
    // The strings are ours, valid until the parameter is set again.
    if (IsMargin(index))
        *static_cast<f0r_param_double *>(param) = s->margins[index];
    else if (index == dravel_frei0r::kParamKeys)
        *static_cast<f0r_param_string *>(param) = const_cast<char *>(s->keysPath.c_str());
    else if (index == dravel_frei0r::kParamRate)
        *static_cast<f0r_param_string *>(param) = const_cast<char *>(s->rateText.c_str());
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t *inframe, uint32_t *outframe)
{
    Instance *s = Of(instance);
    if (s == nullptr || inframe == nullptr || outframe == nullptr)
        return;
    const std::lock_guard<std::mutex> one(s->busy);
    dravel_frei0r::ProcessRgba(*s, time, inframe, outframe);
}

}  // extern "C"
