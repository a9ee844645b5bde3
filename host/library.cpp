#include "host/library.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/private_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

void *OpenLibrary(const std::string &path, std::string *error)
{
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr && error != nullptr)
        *error = "cannot load " + path + ": Windows error " + std::to_string(GetLastError());
    return reinterpret_cast<void *>(module);
#else
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr) {
        const char *why = dlerror();
        *error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
    }
    return handle;
#endif
}

void *FindSymbol(void *library, const char *name)
{
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void CloseLibrary(void *library)
{
    if (library == nullptr)
        return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

namespace {

#if defined(_WIN32)
// The library's bytes written to `to`, an open handle.
bool CopyInto(const std::string &from, HANDLE to)
{
    const HANDLE in = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    char buffer[1 << 16];
    DWORD n = 0, written = 0;
    bool ok = true;
    while (ok && ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0)
        ok = WriteFile(to, buffer, n, &written, nullptr) && written == n;
    CloseHandle(in);
    return ok;
}
#else
std::string Why() { return std::strerror(errno); }

// The library's bytes written to `to`, an open file; false with errno set.
bool CopyInto(const std::string &from, int to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok)
            break;
    }
    const int saved = errno;
    close(in);
    errno = saved;
    return ok;
}
#endif

}  // namespace

PrivateCopy::~PrivateCopy()
{
#if defined(_WIN32)
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));  // deletes the file
#else
    if (handle_ != -1)
        close(static_cast<int>(handle_));
#endif
}

bool PrivateCopy::Load(const std::string &library, const Loader &load, std::string *error)
{
#if defined(_WIN32)
    char dir[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n > MAX_PATH) {
        *error = "cannot copy " + library + ": no temporary folder";
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string random = RandomName(16);
        if (random.empty())
            break;
        const std::string copy = std::string(dir) + "dravel-" + tag_ + "-" + random + ".dll";
        // Deleted by the system when the last handle closes; the loader
        // opens the file to be shared for reading and deleting only, so the
        // handle kept is one without write access.
        const HANDLE written = CreateFileA(copy.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                           nullptr);
        if (written == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            *error = "cannot copy " + library + " to " + copy + ": Windows error " + std::to_string(GetLastError());
            return false;
        }
        const bool copied = CopyInto(library, written);
        const HANDLE kept = copied ? CreateFileA(copy.c_str(), GENERIC_READ | DELETE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr)
                                   : INVALID_HANDLE_VALUE;
        CloseHandle(written);
        if (kept == INVALID_HANDLE_VALUE) {
            *error = "cannot copy " + library + " to " + copy;
            return false;
        }
        handle_ = reinterpret_cast<intptr_t>(kept);
        if (!load(copy, error)) {
            CloseHandle(kept);
            handle_ = -1;
            return false;
        }
        return true;
    }
    *error = "cannot copy " + library + ": no free name in " + dir;
    return false;
#else
    std::string inMemory;
    if (InMemory(library, load, &inMemory))
        return true;
    std::string inFolder;
    if (InFolder(library, load, &inFolder))
        return true;
    *error = "cannot load a private copy of " + library + ": in memory, " + inMemory + "; in a file, " + inFolder;
    return false;
#endif
}

#if !defined(_WIN32)
bool PrivateCopy::InMemory(const std::string &library, const Loader &load, std::string *error)
{
    const int fd = memfd_create(("dravel-" + std::string(tag_)).c_str(), MFD_CLOEXEC);
    if (fd < 0) {
        *error = "cannot make a file in memory: " + Why();
        return false;
    }
    if (!CopyInto(library, fd)) {
        *error = "cannot copy " + library + ": " + Why();
        close(fd);
        return false;
    }
    if (!load("/proc/self/fd/" + std::to_string(fd), error)) {
        close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

bool PrivateCopy::InFolder(const std::string &library, const Loader &load, std::string *error)
{
    const char *tmp = std::getenv("TMPDIR");
    const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    // Held for the signal handler before it exists, so no moment is left
    // where it exists unheld; made exclusively, this user's alone.
    std::string folder;
    int heldFolder = -1;
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
        const std::string random = RandomName(12);
        if (random.empty())
            break;
        const std::string name = dir + "/dravel-" + tag_ + "-" + random;
        heldFolder = HoldForRemoval(name, true);
        if (mkdir(name.c_str(), 0700) == 0) {
            folder = name;
        } else {
            const int why = errno;
            Release(heldFolder);
            if (why != EEXIST) {
                *error = "cannot make a folder " + name + ": " + std::strerror(why);
                return false;
            }
        }
    }
    if (folder.empty()) {
        *error = "cannot make a folder in " + dir + ": no free name";
        return false;
    }
    const std::string copy = folder + "/copy.so";
    const int heldCopy = HoldForRemoval(copy, false);
    const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    bool ok = fd >= 0 && CopyInto(library, fd);
    if (!ok)
        *error = "cannot copy " + library + " to " + copy + ": " + Why();
    if (fd >= 0 && close(fd) != 0 && ok) {
        *error = "cannot copy " + library + " to " + copy + ": " + Why();
        ok = false;
    }
    // Once loaded the file may go: the mapping stays.
    ok = ok && load(copy, error);
    unlink(copy.c_str());
    Release(heldCopy);
    rmdir(folder.c_str());
    Release(heldFolder);
    return ok;
}
#endif

std::string PluginBesideProgram()
{
#if defined(_WIN32)
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string path(exe, n);
    return path.substr(0, path.find_last_of("\\/") + 1) + "dravel.dll";
#else
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "libdravel.so";
    const std::string path(exe, static_cast<size_t>(n));
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    // Beside the program in a build; an installed program keeps its
    // library out of bin/, in PREFIX/lib/dravel/.
    const std::string beside = folder + "libdravel.so";
    const std::string installed = folder + "../lib/dravel/libdravel.so";
    return access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0 ? installed
                                                                                     : beside;
#endif
}

std::string PluginToDrive(const char *built)
{
    const char *chosen = std::getenv("DRAVEL_PLUGIN");
    if (chosen != nullptr && *chosen != '\0')
        return chosen;
    return built != nullptr ? built : PluginBesideProgram();
}

}  // namespace host
