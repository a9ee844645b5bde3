// Loading a plug-in library by path.
#pragma once

#include <string>

namespace host {

/// Null with a message on failure.
void *OpenLibrary(const std::string &path, std::string *error);
void *FindSymbol(void *library, const char *name);
void CloseLibrary(void *library);

/// Copies a library to a fresh temporary file and returns its path (empty,
/// with a message, on failure). Loading the copy gives an instance of its
/// own, with the state it has at load; the caller removes the file with
/// RemoveCopy after unloading it. `tag` goes into the name.
std::string PrivateCopy(const std::string &library, const char *tag, std::string *error);

/// Removes an unloaded copy. On Windows the library stays mapped, and its
/// file in use, until its idle threads have ended by themselves, a moment
/// after the unload: tried again until then, for a few seconds at the most.
bool RemoveCopy(const std::string &copy);

/// The plug-in library in the running program's folder: libdravel.so, or
/// dravel.dll on Windows. On Linux, where there is none, the installed one
/// of the program's prefix, PREFIX/lib/dravel/libdravel.so, if it is there.
std::string PluginBesideProgram();

/// The library a test or benchmark program drives: DRAVEL_PLUGIN from the
/// environment if set, else `built` (the build's own path) if given, else
/// the one beside the program.
std::string PluginToDrive(const char *built);

}  // namespace host
