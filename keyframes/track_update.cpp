// The update callback. Editing through the tracks is not built yet: no
// track move is handled.
#include "plugin/filter_table.h"

int32_t DRAVEL_CDECL OnTrackUpdate(FilterTable *, int32_t)
{
    return 0;
}
