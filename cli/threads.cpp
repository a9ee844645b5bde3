#include "cli/threads.h"

#include <cstdlib>
#include <string>

namespace cli {

int DefaultThreads(uint64_t bytesPerWorker, int64_t frames)
{
    // A 32-bit process has 2 GiB of address space in all; a wider one gets
    // a budget that a workstation's memory holds.
    constexpr uint64_t kBudget = sizeof(void *) == 4 ? uint64_t(1) << 30 : uint64_t(8) << 30;
    int64_t n = UsableCores();
    if (n > kMaxThreads)
        n = kMaxThreads;
    if (frames > 0 && n > frames)
        n = frames;
    if (bytesPerWorker > 0 && static_cast<uint64_t>(n) > kBudget / bytesPerWorker)
        n = static_cast<int64_t>(kBudget / bytesPerWorker);
    return n < 1 ? 1 : static_cast<int>(n);
}

void ShareCoresWithSlices(int frameThreads)
{
    if (std::getenv("DRAVEL_THREADS") != nullptr)
        return;
    const int cores = UsableCores();
    int slices = cores / frameThreads > 1 ? cores / frameThreads : 1;
    if (frameThreads <= 1) {
        // The writer copies a frame's bytes while the next is filtered: on
        // a core of its own that copy delays no slice of the next frame.
        if (cores <= 2)
            return;  // the library's own default
        slices = cores - 1;
    }
    const std::string value = std::to_string(slices);
#if defined(_WIN32)
    // The CRT's copy of the environment, which the library's getenv reads;
    // kept, as _putenv may keep the pointer.
    static std::string assignment;
    assignment = "DRAVEL_THREADS=" + value;
    _putenv(assignment.c_str());
#else
    setenv("DRAVEL_THREADS", value.c_str(), 0);
#endif
}

}  // namespace cli
