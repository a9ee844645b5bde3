// Loading a plug-in library by path.
#pragma once

#include <string>

namespace host {

/// Null with a message on failure.
void *OpenLibrary(const std::string &path, std::string *error);
void *FindSymbol(void *library, const char *name);
void CloseLibrary(void *library);

}  // namespace host
