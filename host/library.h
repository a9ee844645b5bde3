// Loading a plug-in library by path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace host {

/// Null with a message on failure.
void *OpenLibrary(const std::string &path, std::string *error);
void *FindSymbol(void *library, const char *name);
void CloseLibrary(void *library);

/// A private copy of a plug-in library: loading it gives an instance of its
/// own, with the state the library has at load. On Linux the copy is a file
/// in memory alone (memfd), so nothing is ever left on disk; where that
/// cannot be had, a file in a folder of the process's own in TMPDIR (else
/// /tmp), both removed as soon as the copy is loaded (and by a signal before
/// that: host/private_files.h). On Windows a file under a random name in the
/// temporary folder, opened to be deleted by the system once closed and
/// unloaded, however the process ends.
class PrivateCopy {
public:
    /// `tag` goes into the copy's names: which program made it.
    explicit PrivateCopy(const char *tag) : tag_(tag) {}
    ~PrivateCopy();  // after the library was unloaded
    PrivateCopy(const PrivateCopy &) = delete;
    PrivateCopy &operator=(const PrivateCopy &) = delete;

    /// Makes the copy of `library` and calls `load` with the path to load it
    /// from; false with a message when no copy can be made or loaded.
    typedef std::function<bool(const std::string &path, std::string *error)> Loader;
    bool Load(const std::string &library, const Loader &load, std::string *error);

private:
    bool InMemory(const std::string &library, const Loader &load, std::string *error);
    bool InFolder(const std::string &library, const Loader &load, std::string *error);

    // The memfd (kept open while loaded, so that its name, /proc/self/fd/N,
    // names no other copy), or the Windows file's handle.
    intptr_t handle_ = -1;
    const char *tag_;
};

/// The plug-in library in the running program's folder: libdravel.so, or
/// dravel.dll on Windows. On Linux, where there is none, the installed one
/// of the program's prefix, PREFIX/lib/dravel/libdravel.so, if it is there.
std::string PluginBesideProgram();

/// The library a test or benchmark program drives: DRAVEL_PLUGIN from the
/// environment if set, else `built` (the build's own path) if given, else
/// the one beside the program.
std::string PluginToDrive(const char *built);

}  // namespace host
