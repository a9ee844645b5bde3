// Loading a plug-in library by path.
#pragma once

#include <string>

namespace host {

/// Null with a message on failure.
void *OpenLibrary(const std::string &path, std::string *error);
void *FindSymbol(void *library, const char *name);
void CloseLibrary(void *library);

/// The plug-in library in the running program's folder: libdravel.so, or
/// dravel.dll on Windows.
std::string PluginBesideProgram();

}  // namespace host
