// The filter's calls of the host's services, through the record's services.
#pragma once

#include "plugin/filter_table.h"

/// One redraw of the filter window: after each change to a track value or range.
DRAVEL_CALLS_HOST inline void RefreshFilterWindow(FilterTable *filter)
{
    filter->services->refreshFilterWindow(filter);
}
