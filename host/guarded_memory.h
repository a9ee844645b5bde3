// Buffers that end right at an inaccessible page: one byte read or written
// past the end faults at once.
#pragma once

#include <cstddef>

namespace host {

struct GuardedBlock {
    void *data = nullptr;  // `bytes` usable bytes, the guard page right after
    size_t bytes = 0;
    void *mapping = nullptr;
    size_t mappingBytes = 0;
};

/// Null data on failure.
GuardedBlock AllocateGuarded(size_t bytes);
void ReleaseGuarded(GuardedBlock &block);

}  // namespace host
