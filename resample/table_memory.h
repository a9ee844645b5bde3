// Memory for the per-frame tables: malloc, not operator new, which keeps the
// DLL free of the C++ runtime's load-time set-up.
#pragma once

#include <cstddef>

/// Null on failure, or when count * size does not fit in a size_t.
void *AllocateTable(size_t count, size_t size);
void ReleaseTable(void *table);

#if defined(DRAVEL_TABLE_ALLOCATOR_HOOK)
// Only the static library the unit tests link is built with this: there the
// allocation goes through one replaceable function, so a test can make it
// fail. The shipped libraries have no such hook.
typedef void *(*TableAllocFn)(size_t bytes);

/// Swaps the allocator; returns the previous one.
TableAllocFn SetTableAllocator(TableAllocFn alloc);
#endif
