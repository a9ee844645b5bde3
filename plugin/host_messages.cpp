// The window-message callback: the host's frame-size message and its set-up
// message; every other message is the host's own.
#include <cstdint>

#include "keyframes/editing.h"
#include "keyframes/keyframe_table.h"
#include "plugin/filter_table.h"
#include "plugin/host_calls.h"
#include "plugin/plugin_state.h"

namespace {

constexpr uint32_t kWmUser = 0x400;
constexpr uint32_t kQuerySourceSize = kWmUser + 101;  // 0x465
constexpr uint32_t kSetUp = kWmUser + 103;            // 0x467

// maxWidth - 3 and the like, for limits taken as the host gives them.
int32_t LessThree(int32_t v) { return SaturateInt32(static_cast<int64_t>(v) - 3); }

// Fits the ranges to the host's limits and seeds a table that is not set up.
DRAVEL_CALLS_HOST void SetUpFromHost(void *editHandle, FilterTable *filter)
{
    const QueryHostLimitsFn query = filter->services->queryHostLimits;
    if (query == nullptr)
        return;
    HostLimits limits = {};
    query(editHandle, &limits);

    // A count of 0 is seeded, sentinels out of order around sound keyframes
    // are put back, and any other broken block is replaced. A valid table,
    // set up before or stored by the host, stays as it is.
    PluginState &state = gPluginState;
    state.hostLimitsKnown = true;
    SetUpKeyframeTable(state.keyframes, limits.maxFrameCount);

    int32_t *minima = state.trackMinima;
    int32_t *maxima = state.trackMaxima;
    maxima[kTrackSwitch] = state.keyframes.count;
    maxima[kTrackKFrame] = limits.maxFrameCount / 1000;
    maxima[kTrackTop] = LessThree(limits.maxHeight);
    maxima[kTrackBottom] = LessThree(limits.maxHeight);
    maxima[kTrackLeft] = LessThree(limits.maxWidth);
    maxima[kTrackRight] = LessThree(limits.maxWidth);
    minima[kTrackWidth] = limits.minWidth;
    minima[kTrackHeight] = limits.minHeight;
    maxima[kTrackWidth] = limits.maxWidth;
    maxima[kTrackHeight] = limits.maxHeight;
    RefreshFilterWindow(filter);
}

}  // namespace

DRAVEL_CALLS_HOST int32_t DRAVEL_CDECL OnHostMessage(void *, uint32_t message, uintptr_t, intptr_t,
                                                     void *editHandle, FilterTable *filter)
{
    switch (message) {
    case kQuerySourceSize:
        // The last known source size, which the aspect lock works from.
        filter->services->queryFrameSize(editHandle, &gPluginState.source.width,
                                         &gPluginState.source.height);
        return 1;
    case kSetUp:
        SetUpFromHost(editHandle, filter);
        return 1;
    default:
        return 0;
    }
}
