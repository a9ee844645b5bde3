// A filter record for calling the library's callbacks directly, as a host
// would pass it: a copy of the static table with the host's track values.
#pragma once

#include "plugin/filter_table.h"

namespace test {

struct DirectRecord {
    FilterTable record;
    int32_t values[kTrackCount];

    DirectRecord() : record(gFilterTable)
    {
        for (int t = 0; t < kTrackCount; ++t)
            values[t] = gFilterTable.trackDefaults[t];
        record.trackValues = values;
    }
    DirectRecord(const DirectRecord &) = delete;  // the record points into it
    DirectRecord &operator=(const DirectRecord &) = delete;
};

}  // namespace test
