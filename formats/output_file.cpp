#include "formats/output_file.h"

#include "host/private_files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>

#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace formats {

namespace {

extern "C" void OnInterrupt(int sig)
{
    // The output's temporary files and any copy of the library on its way.
    host::RemoveHeld();
#if defined(_WIN32)
    // The runtime's default would end the process with 3 through
    // ExitProcess, whose shutdown of the runtime and its thread-local
    // storage then races the frame threads still ending (one crashed in
    // its thread-local destructors under wine, before the removal was
    // seen through). Ended at once instead, with the same status.
    (void)sig;
    TerminateProcess(GetCurrentProcess(), 3);
#else
    std::signal(sig, SIG_DFL);
    std::raise(sig);
#endif
}

std::string Why() { return std::strerror(errno); }

#if defined(_WIN32)
const char kSeparators[] = "\\/";
#else
const char kSeparators[] = "/";
#endif

// The temporary name: the target's, cut to fit, then ".partial-" and the
// random letters.
constexpr int kRandomLetters = 12;
constexpr size_t kTempSuffix = 9 + kRandomLetters;

// The longest file name the folder takes (`folder` is empty or ends in a
// separator).
size_t NameMax(const std::string &folder)
{
#if defined(_WIN32)
    (void)folder;
    return 255;
#else
    const long n = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<size_t>(n) : 255;
#endif
}

// Frames go through in large pieces: a buffer of a megabyte, and a pipe
// that holds as much where the system allows (else it stays as it is).
constexpr size_t kStreamBuffer = size_t(1) << 20;

void Enlarge(FILE *f, char *buffer)
{
    std::setvbuf(f, buffer, _IOFBF, kStreamBuffer);
#if defined(F_SETPIPE_SZ)
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISFIFO(st.st_mode))
        fcntl(fileno(f), F_SETPIPE_SZ, static_cast<int>(kStreamBuffer));
#endif
}

// Standard output keeps its buffer to the end of the program.
char *StandardOutputBuffer()
{
    static char *buffer = new char[kStreamBuffer];
    return buffer;
}

bool ReplaceFile(const std::string &from, const std::string &to)
{
#if defined(_WIN32)
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
        return true;
    // For the message: the reason is in GetLastError, not errno.
    const DWORD why = GetLastError();
    errno = why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION ? EACCES
          : why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND  ? ENOENT
                                                                         : EIO;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

#if !defined(_WIN32)
// A signal the tool was started with ignored (nohup, a parent that ignores
// SIGPIPE) stays ignored.
void CatchUnlessIgnored(int sig)
{
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    struct sigaction sa = {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Follows `path` through symbolic links to the name that is replaced: the
// last link's target, which need not exist yet.
bool FollowLinks(const std::string &path, std::string *target, std::string *error)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
        }
        char link[4096];
        const ssize_t n = readlink(p.c_str(), link, sizeof link);
        if (n < 0 || static_cast<size_t>(n) >= sizeof link) {
            *error = path + ": cannot read the link " + p + ": " + (n < 0 ? Why() : "too long");
            return false;
        }
        const std::string to(link, static_cast<size_t>(n));
        const size_t slash = p.rfind('/');
        p = to[0] == '/' || slash == std::string::npos ? to : p.substr(0, slash + 1) + to;
    }
    *error = path + ": too many levels of symbolic links";
    return false;
}

// A device, a FIFO or a socket is written as it is, never replaced.
int OpenStraight(const std::string &path, const struct stat &st)
{
    if (!S_ISSOCK(st.st_mode))
        return open(path.c_str(), O_WRONLY | O_NOCTTY);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}
#endif

}  // namespace

void RemovePartialOutputOnInterrupt()
{
#if defined(_WIN32)
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#else
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        CatchUnlessIgnored(sig);
#endif
}

bool StandardOutputIsTerminal()
{
#if defined(_WIN32)
    // _isatty holds for NUL too; only a console has a console mode.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
#else
    return isatty(1) != 0;
#endif
}

FILE *OpenInput(const std::string &path, std::string *error)
{
    if (path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return stdin;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        *error = path + ": " + Why();
    return f;
}

void BufferFrameInput(FILE *in)
{
    static char *buffer = new char[kStreamBuffer];
    Enlarge(in, buffer);
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string &path, std::string *error)
{
    path_ = path;
    if (path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        Enlarge(stdout, StandardOutputBuffer());
        stream_ = stdout;
        straight_ = true;
        return true;
    }
    target_ = path;
#if !defined(_WIN32)
    if (!FollowLinks(path, &target_, error))
        return false;
#endif
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = path + ": is a directory; name a file to write";
        return false;
    }
#if !defined(_WIN32)
    if (exists && !S_ISREG(st.st_mode)) {
        const int fd = OpenStraight(target_, st);
        stream_ = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (stream_ == nullptr) {
            *error = path + ": cannot open it for writing: " + Why();
            if (fd >= 0)
                close(fd);
            return false;
        }
        buffer_.resize(kStreamBuffer);
        Enlarge(stream_, buffer_.data());
        straight_ = true;
        return true;
    }
#endif
    // Beside the target, so the final rename stays on one file system,
    // under a random name no other user can have planted, made exclusively
    // with no more than its final permission bits, and short enough for the
    // folder however long the target's name.
    const size_t slash = target_.find_last_of(kSeparators);
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    const size_t room = NameMax(folder) > kTempSuffix ? NameMax(folder) - kTempSuffix : 0;
#if defined(_WIN32)
    const int mode = _S_IREAD | _S_IWRITE;
#else
    // Set-id bits only once the owner is set (chown clears them).
    const mode_t mode = exists ? st.st_mode & 0777 : 0666;
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string random = host::RandomName(kRandomLetters);
        if (random.empty())
            break;
        temp_ = folder + base.substr(0, room) + ".partial-" + random;
        // Held for the interrupt handler before it exists: no moment where
        // it exists unheld (and none made once the handler has begun).
        held_ = host::HoldBeforeCreating(temp_);
        if (held_ < 0 && host::RemovalBegun()) {
            *error = path + ": interrupted";
            temp_.clear();
            return false;
        }
#if defined(_WIN32)
        const int fd = _open(temp_.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, mode);
#else
        const int fd = open(temp_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
#endif
        if (fd < 0) {
            const int why = errno;
            host::Release(held_);
            held_ = -1;
            if (why == EEXIST)
                continue;
            // The temporary name is the tool's own: the folder is what the
            // user can put right.
            const std::string reason = std::strerror(why);
            const std::string where = slash == std::string::npos ? "the current folder"
                                      : slash == 0               ? "the folder /"
                                                                 : "the folder " + target_.substr(0, slash);
            *error = path + ": cannot create a file in " + where + ": " + reason;
            temp_.clear();
            return false;
        }
#if defined(_WIN32)
        // The handler closes it first: Windows deletes no open file.
        host::SetHeldHandle(held_, static_cast<intptr_t>(_get_osfhandle(fd)));
#else
        // The replacement keeps the old file's owner where this process may
        // set it, and its permission bits (after the owner: chown clears
        // set-id bits; and bits the umask took are given back).
        if (exists) {
            if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
                // Not ours to give away: the new file is the user's own.
            }
            struct stat made;
            if ((fstat(fd, &made) != 0 || (made.st_mode & 07777) != (st.st_mode & 07777)) &&
                fchmod(fd, st.st_mode & 07777) != 0) {
                *error = path + ": cannot set the permissions of " + temp_ + ": " + Why();
                close(fd);
                Abandon();
                return false;
            }
        }
#endif
        stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            *error = path + ": " + Why();
            close(fd);
            Abandon();
            return false;
        }
        buffer_.resize(kStreamBuffer);
        Enlarge(stream_, buffer_.data());
        return true;
    }
    *error = path + ": cannot find a free temporary name beside it";
    temp_.clear();
    return false;
}

bool OutputFile::Commit(std::string *error)
{
    if (stream_ == stdout) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            *error = "standard output: " + Why();
            return false;
        }
        return true;
    }
    if (straight_) {
        const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!written || !closed) {
            *error = path_ + ": cannot write: " + Why();
            return false;
        }
        return true;
    }
    const bool written = stream_ != nullptr && std::fflush(stream_) == 0 && !std::ferror(stream_);
    host::SetHeldHandle(held_, -1);  // the handler must not close a handle the system may give out again
    const bool closed = stream_ != nullptr && std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) {
        *error = path_ + ": " + Why();
        Abandon();
        return false;
    }
    if (!ReplaceFile(temp_, target_)) {
        *error = path_ + ": cannot replace it: " + Why();
        Abandon();
        return false;
    }
    host::Release(held_);
    held_ = -1;
    temp_.clear();
    return true;
}

void OutputFile::Abandon()
{
    if (stream_ == stdout)
        return;
    if (stream_ != nullptr) {
        host::SetHeldHandle(held_, -1);
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        host::Release(held_);
        held_ = -1;
        temp_.clear();
    }
}

}  // namespace formats
