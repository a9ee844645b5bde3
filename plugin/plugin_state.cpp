// The plug-in's one state record, constant-initialised: loading the library
// runs nothing of ours.
#include "plugin/plugin_state.h"

constinit PluginState gPluginState = {
    {},  // keyframes: not set up
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 32, 32},
    {2, 1000, 999, 1024, 99, 1024, 99, 1024, 99, 1024, 99, 4, 1, 1920, 1080},
    {0, 0},  // source size: unknown
    {},
    false,   // no limits from the host yet
};
