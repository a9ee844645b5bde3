#include "host/private_files.h"

#include <atomic>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <random>
#else
#include <sys/random.h>
#include <unistd.h>
#endif

namespace host {

namespace {

// Plain arrays and lock-free flags: a signal handler reads them.
constexpr int kSlots = 8;
enum : int { kFree, kFilling, kHeld };
struct Held {
    std::atomic<int> state{kFree};
    std::atomic<bool> opening{false};  // created and opened at this moment
    bool folder = false;
    std::atomic<intptr_t> handle{-1};
    char path[4096];
};
Held gHeld[kSlots];
std::atomic<bool> gRemoving{false};

bool RandomBytes(unsigned char *to, size_t n)
{
#if defined(_WIN32)
    try {
        std::random_device random;  // the system's source (rand_s)
        for (size_t i = 0; i < n; ++i)
            to[i] = static_cast<unsigned char>(random());
        return true;
    } catch (...) {
        return false;
    }
#else
    size_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(to + got, n - got, 0);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
#endif
}

}  // namespace

std::string RandomName(int n)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(static_cast<size_t>(n), '0');
    unsigned char bytes[64];
    if (n <= 0 || n > static_cast<int>(sizeof bytes) || !RandomBytes(bytes, static_cast<size_t>(n)))
        return "";
    // 36 letters: the bias of a byte modulo 36 is of no consequence to a
    // name that is only to be unguessable.
    for (int i = 0; i < n; ++i)
        name[static_cast<size_t>(i)] = kLetters[bytes[i] % 36];
    return name;
}

int HoldForRemoval(const std::string &path, bool folder, intptr_t handle)
{
    if (path.size() >= sizeof gHeld[0].path)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!gHeld[i].state.compare_exchange_strong(expected, kFilling))
            continue;
        std::memcpy(gHeld[i].path, path.c_str(), path.size() + 1);
        gHeld[i].folder = folder;
        gHeld[i].handle.store(handle);
        gHeld[i].state.store(kHeld);
        return i;
    }
    return -1;
}

int HoldBeforeCreating(const std::string &path)
{
    if (gRemoving.load())
        return -1;
    const int slot = HoldForRemoval(path, false);
    if (slot < 0)
        return -1;
    gHeld[slot].opening.store(true);
    // Either the handler sees this slot opening and waits for it, or this
    // sees the handler begun and creates nothing (both flags sequentially
    // consistent).
    if (gRemoving.load()) {
        Release(slot);
        return -1;
    }
    return slot;
}

bool RemovalBegun() { return gRemoving.load(); }

void SetHeldHandle(int slot, intptr_t handle)
{
    if (slot < 0 || slot >= kSlots)
        return;
    gHeld[slot].handle.store(handle);
    gHeld[slot].opening.store(false);
}

void Release(int slot)
{
    if (slot >= 0 && slot < kSlots) {
        gHeld[slot].opening.store(false);
        gHeld[slot].state.store(kFree);
    }
}

void RemoveHeld()
{
    gRemoving.store(true);
#if defined(_WIN32)
    // Files being created now: their handles, once open, a second at the most
    // (on Linux the handler may run on the very thread that creates one).
    for (int tries = 0; tries < 1000; ++tries) {
        bool opening = false;
        for (const Held &h : gHeld)
            opening = opening || (h.state.load() == kHeld && h.opening.load());
        if (!opening)
            break;
        Sleep(1);
    }
#endif
    for (const bool folders : {false, true}) {
        for (Held &h : gHeld) {
            if (h.state.load() != kHeld || h.folder != folders)
                continue;
#if defined(_WIN32)
            const intptr_t handle = h.handle.load();
            if (handle != -1)
                CloseHandle(reinterpret_cast<HANDLE>(handle));
            if (folders) {
                RemoveDirectoryA(h.path);
            } else {
                // A file whose handle its owner is closing at this moment (it
                // takes the handle back first, so that this never closes one
                // the system has given out again) refuses deletion until the
                // close is done: the handler runs on a thread of its own on
                // Windows, so wait for it, a second at the most.
                for (int tries = 0; !DeleteFileA(h.path) && tries < 1000; ++tries) {
                    const DWORD why = GetLastError();
                    if (why != ERROR_SHARING_VIOLATION && why != ERROR_ACCESS_DENIED)
                        break;
                    Sleep(1);
                }
            }
#else
            if (folders)
                rmdir(h.path);
            else
                unlink(h.path);
#endif
        }
    }
}

}  // namespace host
