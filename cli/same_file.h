// Whether two names lead to one file, so that writing one cannot destroy
// the other.
#pragma once

#include <string>

namespace cli {

/// True when `a` and `b` are the same file: the same device and inode (the
/// same volume and file index on Windows), whatever links or names lead
/// there. "-" is the standard stream of the descriptor given with it. Two
/// names of which neither exists yet are the same when they lead to the
/// same place once symbolic links are followed.
bool SameFile(const std::string &a, int aStdFd, const std::string &b, int bStdFd);

}  // namespace cli
