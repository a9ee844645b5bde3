/*
 * Decides whether two names mean one file by asking the system for each one's identity, a device
 * and file number pair, and comparing the pairs. Paths are compared only when neither name has an
 * identity, which is the usual case for files still to be created.
 */
#include "cli/same_file.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

struct Identity {
    unsigned long long device = 0, file = 0;
};

#if defined(_WIN32)
bool IdentityOfHandle(HANDLE h, Identity *id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return false;
    id->device = info.dwVolumeSerialNumber;
    // Widened before the shift, since the high half is a 32-bit value.
    id->file = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool IdentityOf(const std::string &path, int stdFd, Identity *id)
{
    if (path == "-")
        return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(stdFd)), id);
    // Access 0 asks for attributes alone, and the backup flag lets a directory be opened too.
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool ok = IdentityOfHandle(h, id);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return ok;
}
#else
bool IdentityOf(const std::string &path, int stdFd, Identity *id)
{
    struct stat st;
    if ((path == "-" ? fstat(stdFd, &st) : stat(path.c_str(), &st)) != 0)
        return false;
    id->device = static_cast<unsigned long long>(st.st_dev);
    id->file = static_cast<unsigned long long>(st.st_ino);
    return true;
}
#endif

}  // namespace

bool SameFile(const std::string &a, int aStdFd, const std::string &b, int bStdFd)
{
    Identity ia, ib;
    const bool haveA = IdentityOf(a, aStdFd, &ia), haveB = IdentityOf(b, bStdFd, &ib);
    if (haveA && haveB)
        return ia.device == ib.device && ia.file == ib.file;
    // A file that exists cannot be one that does not, and a stream without an identity has no path
    // to compare.
    if (haveA || haveB || a == "-" || b == "-")
        return false;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so new.bin
    // reached through a linked directory matches its direct name.
    std::error_code e1, e2;
    const std::filesystem::path pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, e1), e1);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, e2), e2);
    return !e1 && !e2 && pa == pb;
}

}  // namespace cli
