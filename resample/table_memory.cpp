#include "resample/table_memory.h"

#include <cstdint>
#include <cstdlib>

namespace {

void *SystemAlloc(size_t bytes) { return std::malloc(bytes); }

#if defined(DRAVEL_TABLE_ALLOCATOR_HOOK)
constinit TableAllocFn gTableAlloc = SystemAlloc;
constinit bool gArenaEnabled = false;
#else
constexpr void *(*gTableAlloc)(size_t) = SystemAlloc;
constexpr bool gArenaEnabled = true;
#endif

// Handed out in whole lines, so that every table starts on one, as the
// vector kernels like, and no two threads' tables share one.
constexpr size_t kArenaAlign = 64;

alignas(kArenaAlign) constinit unsigned char gArenaBytes[kTableArenaBytes] = {};
constinit TableArena gArena{0};
constinit std::atomic<bool> gArenaHeld{false};

// count * size bytes from `alloc`; null when that does not fit in a size_t.
void *FromHeap(size_t count, size_t size, void *(*alloc)(size_t))
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    // Never ask for 0 bytes: malloc may answer null, which would read as failure.
    const size_t bytes = count * size;
    return alloc(bytes != 0 ? bytes : 1);
}

// From the arena, or null when it is null or has no room left.
void *FromArena(TableArena *arena, size_t count, size_t size)
{
    if (arena == nullptr || (size != 0 && count > kTableArenaBytes / size))
        return nullptr;
    const size_t bytes = (count * size + kArenaAlign - 1) & ~(kArenaAlign - 1);
    // A frame's tables are few: `used` cannot come near wrapping.
    const size_t at = arena->used.fetch_add(bytes != 0 ? bytes : kArenaAlign, std::memory_order_relaxed);
    return at <= kTableArenaBytes && bytes <= kTableArenaBytes - at ? gArenaBytes + at : nullptr;
}

}  // namespace

void *AllocateTable(size_t count, size_t size) { return FromHeap(count, size, gTableAlloc); }

void ReleaseTable(void *table)
{
    if (!InTableArena(table))
        std::free(table);
}

TableArena *ClaimTableArena()
{
    if (!gArenaEnabled || gArenaHeld.exchange(true, std::memory_order_acquire))
        return nullptr;
    gArena.used.store(0, std::memory_order_relaxed);
    return &gArena;
}

void ReturnTableArena(TableArena *arena)
{
    if (arena == &gArena)
        gArenaHeld.store(false, std::memory_order_release);
}

void *AllocateTable(TableArena *arena, size_t count, size_t size)
{
    void *p = FromArena(arena, count, size);
    return p != nullptr ? p : AllocateTable(count, size);
}

void *AllocateSetup(TableArena *arena, size_t count, size_t size)
{
    void *p = FromArena(arena, count, size);
    return p != nullptr ? p : FromHeap(count, size, SystemAlloc);
}

bool InTableArena(const void *p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(gArenaBytes);
    return a >= base && a - base < kTableArenaBytes;
}

#if defined(DRAVEL_TABLE_ALLOCATOR_HOOK)
TableAllocFn SetTableAllocator(TableAllocFn alloc)
{
    const TableAllocFn previous = gTableAlloc;
    gTableAlloc = alloc;
    return previous;
}

bool SetTableArenaEnabled(bool enabled)
{
    const bool previous = gArenaEnabled;
    gArenaEnabled = enabled;
    return previous;
}
#endif
