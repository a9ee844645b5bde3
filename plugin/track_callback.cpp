// The update callback: every track move lands here with the status base plus
// the track's number. Editing itself is the keyframes' own; this reads the
// host's record, hands over the plug-in's state and does the refreshes.
#include <cstdint>

#include "keyframes/editing.h"
#include "plugin/filter_table.h"
#include "plugin/host_calls.h"
#include "plugin/plugin_state.h"

namespace {

// Each refresh as the edit reaches it: a host that reads the tracks or the
// block from inside it sees the edit's state at that step.
DRAVEL_CALLS_HOST void RefreshForEdit(void *filter)
{
    RefreshFilterWindow(static_cast<FilterTable *>(filter));
}

}  // namespace

DRAVEL_CALLS_HOST int32_t DRAVEL_CDECL OnTrackUpdate(FilterTable *filter, int32_t status)
{
    PluginState &state = gPluginState;
    const TrackEditor edit = {&state.keyframes, filter->trackValues, state.trackMaxima, &state.source,
                              RefreshForEdit, filter};
    // Unsigned: every status below the base wraps past the last track.
    const uint32_t track = static_cast<uint32_t>(status) - static_cast<uint32_t>(kTrackStatusBase);
    return EditTrack(edit, track).handled ? 1 : 0;
}
