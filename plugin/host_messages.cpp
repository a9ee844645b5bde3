// The window-message callback. Set-up against the host's limits is not
// built yet: every message is left to the host.
#include "plugin/filter_table.h"

int32_t DRAVEL_CDECL OnHostMessage(void *, uint32_t, uintptr_t, intptr_t, void *, FilterTable *)
{
    return 0;
}
