// The static filter table and its four track arrays. Everything here is
// constant-initialised: loading the library runs nothing of ours.
#include "plugin/filter_table.h"

#include "plugin/plugin_state.h"

namespace {

constexpr uint32_t kFilterFlags = 0x00046400;  // bits 10, 13, 14 and 18
constexpr int32_t kHostWord = 0x30000000;

constexpr const char kFilterName[] = "Dravel";
constexpr const char kInformation[] =
    "Dravel 0.1.0: animated sub-pixel crop, scaled with Lanczos-3 in 16.16 fixed point";

// Labels keep their leading blanks: the host lays them out by them.
constexpr const char *const kTrackLabels[kTrackCount] = {
    " SWITCH", "k frame", "   frame",
    "top",     "         dt",
    "bottom",  "         db",
    "left",    "         dl",
    "right",   "         dr",
    "KARmode", "DEL/ADD", "width", "height",
};

constinit int32_t gTrackDefaults[kTrackCount] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 320, 240};

}  // namespace

constinit FilterTable gFilterTable = {
    kFilterFlags,
    kHostWord,
    kHostWord,
    kFilterName,
    kTrackCount,
    kTrackLabels,
    gTrackDefaults,
    gPluginState.trackMinima,
    gPluginState.trackMaxima,
    0,
    0,
    0,
    ProcessFrame,
    nullptr,
    nullptr,
    OnTrackUpdate,
    OnHostMessage,
    nullptr,  // trackValues: the host's
    0,
    &gPluginState.keyframes,
    static_cast<int32_t>(sizeof(KeyframeTable)),
    kInformation,
    0,
    0,
    nullptr,  // services: the host's
    {},
};

extern "C" DRAVEL_EXPORT FilterTable *DRAVEL_CDECL GetFilterTable(void)
{
    return &gFilterTable;
}
