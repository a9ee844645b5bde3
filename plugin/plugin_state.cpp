// The plug-in's one state record, constant-initialised: loading the library
// runs nothing of ours.
#include "plugin/plugin_state.h"

#include "plugin/track_table.h"

namespace {

// The track table's ranges; the rest zero: keyframes not set up, source
// size unknown, no limits from the host yet.
constexpr PluginState InitialState()
{
    PluginState state = {};
    for (int t = 0; t < kTrackCount; ++t) {
        state.trackMinima[t] = kTrackTable[t].minimum;
        state.trackMaxima[t] = kTrackTable[t].maximum;
    }
    return state;
}

}  // namespace

constinit PluginState gPluginState = InitialState();
