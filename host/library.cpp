/*
 * Loads plug-in libraries through the platform's loader, makes throwaway copies of them, and picks
 * the library a program should drive. A copy goes through PrivateCopy, OpenLibrary, CloseLibrary
 * and RemoveCopy in that order. PluginToDrive only yields a path, falling back on
 * PluginBesideProgram, and loads nothing itself.
 */
#include "host/library.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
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
    // RTLD_NOW makes a missing function fail here, with a message, instead of at its first call;
    // RTLD_LOCAL keeps the plug-in's symbols from libraries loaded later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr) {
        // dlerror clears its message as it returns it, so it is called once and the result kept.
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
    // Null is accepted so that a host whose load failed can still be destroyed.
    if (library == nullptr)
        return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

namespace {

bool CopyBytes(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    if (in == nullptr)
        return false;
    FILE *out = std::fopen(to.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buffer[1 << 16];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = ok && std::fwrite(buffer, 1, n, out) == n;
    std::fclose(in);
    // fclose writes out what is still buffered and can fail after every fwrite succeeded. It
    // stands first so that the file is closed even when ok is already false.
    return std::fclose(out) == 0 && ok;
}

}  // namespace

std::string PrivateCopy(const std::string &library, const char *tag, std::string *error)
{
    // Threads may each make one at once.
    static std::atomic<int> counter{0};
    // The loader hands back the module it already has for the same file, so each copy needs a path
    // of its own: the process ID separates processes, this number the calls within one.
    const int n = ++counter;
#if defined(_WIN32)
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string copy = std::string(dir) + "dravel-" + tag + "-" +
                             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".dll";
#else
    const char *dir = std::getenv("TMPDIR");
    const std::string copy = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/dravel-" + tag +
                             "-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".so";
#endif
    if (!CopyBytes(library, copy)) {
        // A copy that failed halfway may have left a partial file.
        std::remove(copy.c_str());
        if (error != nullptr)
            *error = "cannot copy " + library + " to " + copy;
        return "";
    }
    return copy;
}

bool RemoveCopy(const std::string &copy)
{
#if defined(_WIN32)
    constexpr ULONGLONG kPatienceMs = 5000;
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    while (std::remove(copy.c_str()) != 0) {
        // Once the file is gone, trying again could not succeed, so this does not wait for the
        // deadline.
        if (GetFileAttributesA(copy.c_str()) == INVALID_FILE_ATTRIBUTES || GetTickCount64() >= deadline)
            return false;
        Sleep(5);
    }
    return true;
#else
    return std::remove(copy.c_str()) == 0;
#endif
}

std::string PluginBesideProgram()
{
#if defined(_WIN32)
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string path(exe, n);
    // Without a separator find_last_of gives npos, and npos + 1 is 0: the folder is empty and the
    // bare file name remains.
    return path.substr(0, path.find_last_of("\\/") + 1) + "dravel.dll";
#else
    char exe[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "libdravel.so";
    const std::string path(exe, static_cast<size_t>(n));
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    // Beside the program in a build; an installed program keeps its
    // library out of bin/, in PREFIX/lib/dravel/.
    const std::string beside = folder + "libdravel.so";
    const std::string installed = folder + "../lib/dravel/libdravel.so";
    // With neither file present the path beside the program is returned, and loading it reports
    // the error.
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
