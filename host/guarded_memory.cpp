/*
 * Maps whole pages with one inaccessible page after them and pushes the caller's bytes up against
 * that page. The GuardedBlock carries both the data pointer and the mapping it lies in, because
 * only the mapping's own start can be given back to the system.
 */
#include "host/guarded_memory.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace host {

namespace {

size_t PageSize()
{
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

GuardedBlock AllocateGuarded(size_t bytes)
{
    GuardedBlock block;
    const size_t page = PageSize();
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes give usable 8192 and total 12288.
    const size_t usable = (bytes + page - 1) / page * page;
    const size_t total = usable + page;
#if defined(_WIN32)
    void *base = VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (base == nullptr)
        return block;
    DWORD old;
    if (!VirtualProtect(static_cast<char *>(base) + usable, page, PAGE_NOACCESS, &old)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return block;
    }
#else
    void *base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return block;
    if (mprotect(static_cast<char *>(base) + usable, page, PROT_NONE) != 0) {
        munmap(base, total);
        return block;
    }
#if defined(MADV_HUGEPAGE)
    // Frame buffers are megabytes: large pages take a fault each where small
    // ones take hundreds (a hint; the guard page stays a page of its own).
    madvise(base, usable, MADV_HUGEPAGE);
#endif
#endif
    block.mapping = base;
    block.mappingBytes = total;
    block.bytes = bytes;
    // The slack goes in front: 5000 bytes start at offset 3192 and end at 8192, where the guard
    // page begins. So data is only as aligned as the size allows.
    block.data = static_cast<char *>(base) + (usable - bytes);
    return block;
}

void ReleaseGuarded(GuardedBlock &block)
{
    if (block.mapping != nullptr) {
#if defined(_WIN32)
        VirtualFree(block.mapping, 0, MEM_RELEASE);
#else
        munmap(block.mapping, block.mappingBytes);
#endif
    }
    // With the fields cleared, a second release does nothing.
    block = GuardedBlock();
}

}  // namespace host
