// Memory for the per-frame tables. It goes through one replaceable function
// so tests can make an allocation fail; malloc, not operator new, keeps the
// DLL free of the C++ runtime's load-time set-up.
#pragma once

#include <cstddef>

typedef void *(*TableAllocFn)(size_t bytes);

/// Null on failure, or when count * size does not fit in a size_t.
void *AllocateTable(size_t count, size_t size);
void ReleaseTable(void *table);

/// Swaps the allocator; returns the previous one. For tests.
TableAllocFn SetTableAllocator(TableAllocFn alloc);
