// Memory for the per-frame tables: malloc, not operator new, which keeps the
// DLL free of the C++ runtime's load-time set-up.
//
// A frame takes its tables from a block of the library's own static storage
// while it holds that block (one frame at a time; any other frame, or a
// frame whose tables outgrow it, goes to the heap). The block's pages stay
// with the library from frame to frame, where a system heap may give freed
// memory back and fault it in again on the next frame: in the DLL under wine
// some sixty page faults a frame, natively fifty. Static, it goes with the library when
// the host unloads it, so nothing needs to free it.
#pragma once

#include <atomic>
#include <cstddef>

/// Null on failure, or when count * size does not fit in a size_t.
void *AllocateTable(size_t count, size_t size);

/// Releases a table from either AllocateTable; null or arena memory is
/// nothing to release.
void ReleaseTable(void *table);

/// The static block, while a frame holds it.
struct TableArena {
    std::atomic<size_t> used;  ///< bytes handed out this frame
};

/// Bytes of the static block.
constexpr size_t kTableArenaBytes = size_t{1} << 20;

/// The block for the calling frame, or null while another frame holds it.
TableArena *ClaimTableArena();

/// Gives the block back once nothing of the frame's uses its tables.
void ReturnTableArena(TableArena *arena);

/// From `arena` (null: none) while it has room, else AllocateTable. Any
/// number of threads may take from one arena at once.
void *AllocateTable(TableArena *arena, size_t count, size_t size);

/// A kernel's set-up: from `arena` while it has room, else malloc, never
/// through the tests' allocator hook (a set-up that cannot be had sends
/// the kernel to the reference, the same bits, not the frame to failure).
void *AllocateSetup(TableArena *arena, size_t count, size_t size);

/// Whether `p` lies in the static block.
bool InTableArena(const void *p);

#if defined(DRAVEL_TABLE_ALLOCATOR_HOOK)
// Only the static library the unit tests link is built with this: there the
// allocation goes through one replaceable function, so a test can make it
// fail. The shipped libraries have no such hook.
typedef void *(*TableAllocFn)(size_t bytes);

/// Swaps the allocator; returns the previous one.
TableAllocFn SetTableAllocator(TableAllocFn alloc);

/// In this build frames take no arena (so that every table goes through
/// the allocator above) unless a test turns it on; returns the old setting.
bool SetTableArenaEnabled(bool enabled);
#endif
