#include "resample/table_memory.h"

#include <cstdint>
#include <cstdlib>

namespace {

void *SystemAlloc(size_t bytes) { return std::malloc(bytes); }

#if defined(DRAVEL_TABLE_ALLOCATOR_HOOK)
constinit TableAllocFn gTableAlloc = SystemAlloc;
#else
constexpr void *(*gTableAlloc)(size_t) = SystemAlloc;
#endif

}  // namespace

void *AllocateTable(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    // Never ask for 0 bytes: malloc may answer null, which would read as failure.
    const size_t bytes = count * size;
    return gTableAlloc(bytes != 0 ? bytes : 1);
}

void ReleaseTable(void *table) { std::free(table); }

#if defined(DRAVEL_TABLE_ALLOCATOR_HOOK)
TableAllocFn SetTableAllocator(TableAllocFn alloc)
{
    const TableAllocFn previous = gTableAlloc;
    gTableAlloc = alloc;
    return previous;
}
#endif
