// Preloaded into the tool to stand for a system without files in memory
// (an old kernel, or one that refuses them): memfd_create fails.
#include <cerrno>

extern "C" __attribute__((visibility("default"))) int memfd_create(const char *, unsigned int)
{
    errno = ENOSYS;
    return -1;
}
