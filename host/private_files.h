// Names no other process can guess, and the files a signal must not leave
// behind.
#pragma once

#include <cstdint>
#include <string>

namespace host {

/// `n` random letters and digits from the system's random source; empty if
/// it cannot be read.
std::string RandomName(int n);

/// Holds `path` (a file, or with `folder` an empty folder of the process's
/// own) for RemoveHeld until Release. On Windows `handle`, when not -1, is
/// the open file's handle, closed before the file is deleted (the system
/// deletes no file that is open). Returns the slot for Release, or -1 when
/// the table is full (8 files and folders at once).
int HoldForRemoval(const std::string &path, bool folder, intptr_t handle = -1);
/// Holds a file that is about to be created and opened, for RemoveHeld to
/// wait for until SetHeldHandle says it is open (or Release that it is not):
/// on Windows the handler runs on a thread of its own while the program goes
/// on, so a file created in the moment between its removal and the process's
/// end would be left. -1 when the table is full, or when the handler has
/// already begun (RemovalBegun): then create nothing.
int HoldBeforeCreating(const std::string &path);
/// RemoveHeld has begun: the process is on its way out.
bool RemovalBegun();
/// Sets the handle of a file held before it was opened.
void SetHeldHandle(int slot, intptr_t handle);
/// The file or folder was removed, or handed over, by the program itself.
void Release(int slot);

/// Removes everything held: files first, then folders. Safe in a signal
/// handler, and on any thread.
void RemoveHeld();

}  // namespace host
