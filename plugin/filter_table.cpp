// The static filter table and its four track arrays, all taken from the one
// track table. Everything here is constant-initialised: loading the library
// runs nothing of ours.
#include "plugin/filter_table.h"

#include "plugin/plugin_state.h"
#include "plugin/track_table.h"

namespace {

constexpr uint32_t kFilterFlags = 0x00046400;  // bits 10, 13, 14 and 18
constexpr int32_t kHostWord = 0x30000000;

constexpr const char kFilterName[] = "Dravel";
constexpr const char kInformation[] =
    "Dravel 0.1.0: animated sub-pixel crop, scaled with Lanczos-3 in 16.16 fixed point";

// The host reads labels and defaults as two arrays of their own.
template <typename T>
struct TrackColumn {
    T values[kTrackCount];
};

template <typename T>
constexpr TrackColumn<T> ColumnOf(T TrackRow::*field)
{
    TrackColumn<T> column = {};
    for (int t = 0; t < kTrackCount; ++t)
        column.values[t] = kTrackTable[t].*field;
    return column;
}

constexpr TrackColumn<const char *> kTrackLabels = ColumnOf(&TrackRow::label);
constinit TrackColumn<int32_t> gTrackDefaults = ColumnOf(&TrackRow::defaultValue);

}  // namespace

constinit FilterTable gFilterTable = {
    kFilterFlags,
    kHostWord,
    kHostWord,
    kFilterName,
    kTrackCount,
    kTrackLabels.values,
    gTrackDefaults.values,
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
