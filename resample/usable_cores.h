// The cores this process may run on: what the library's slices and the
// tool's frame threads share out, and the count DRAVEL_THREADS caps them
// by. Header-only and host-free, like the CPU detection beside it, so that
// the tool, which links nothing of the filter, counts them the same way.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

/// The cores in this process's affinity mask, at least 1.
inline int32_t UsableCores()
{
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0)
        return 1;
    int32_t n = 0;
    for (; process != 0; process &= process - 1)
        ++n;
    return n;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int32_t n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
#endif
}

/// A DRAVEL_THREADS count: decimal digits alone, 1 up; anything else 0.
/// Past `stopAt` the digits are only checked, so no count overflows.
inline int32_t ThreadsCount(const char *value, int32_t stopAt)
{
    if (value == nullptr || *value == '\0')
        return 0;
    int32_t n = 0;
    for (const char *c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        if (n <= stopAt)
            n = n * 10 + (*c - '0');
    }
    return n;
}
