/*
 * Writes output through a temporary file beside the target and opens inputs. Open creates the
 * temporary file and registers its name, the caller writes to the stream, and Commit renames it
 * over the target; without a successful Commit, Abandon or the destructor deletes it. The
 * registered names sit in a fixed global table that the signal handler reads to delete them when
 * the process is interrupted. Standard output bypasses all of this and is only flushed.
 */
#include "cli/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

// Temporary files open right now, for the interrupt handler: plain arrays,
// since the handler may do nothing but unlink.
constexpr int kMaxOpen = 8;
char gPartial[kMaxOpen][4096];
// Set while the slot's path is in use. sig_atomic_t is the type a signal handler may share with
// the code it interrupts.
volatile sig_atomic_t gPartialUsed[kMaxOpen];

void Register(const std::string &temp)
{
    for (int i = 0; i < kMaxOpen; ++i) {
        // A path that does not fit its slot, or one that finds all slots taken, is not registered;
        // an interrupt then leaves that file behind.
        if (!gPartialUsed[i] && temp.size() < sizeof gPartial[i]) {
            // The path goes in before the flag is set, since the handler reads a slot as soon as
            // its flag is up.
            std::memcpy(gPartial[i], temp.c_str(), temp.size() + 1);
            gPartialUsed[i] = 1;
            return;
        }
    }
}

void Unregister(const std::string &temp)
{
    for (int i = 0; i < kMaxOpen; ++i)
        if (gPartialUsed[i] && temp == gPartial[i])
            gPartialUsed[i] = 0;
}

extern "C" void OnInterrupt(int sig)
{
    for (int i = 0; i < kMaxOpen; ++i)
        if (gPartialUsed[i])
            unlink(gPartial[i]);
    // With the default action restored, raising the signal again ends the process as interrupted,
    // so a calling shell sees that and not a normal exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

int ProcessId()
{
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

std::string Why() { return std::strerror(errno); }

bool ReplaceFile(const std::string &from, const std::string &to)
{
#if defined(_WIN32)
    // Without this flag, MoveFileEx fails when the target already exists; the POSIX rename
    // replaces it by itself.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

void RemovePartialOutputOnInterrupt()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

FILE *OpenInput(const std::string &path, std::string *error)
{
    if (path == "-") {
#if defined(_WIN32)
        // In text mode Windows would translate line endings and so alter binary data.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return stdin;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        *error = path + ": " + Why();
    return f;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string &path, std::string *error)
{
    path_ = path;
    if (path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        stream_ = stdout;
        isStdout_ = true;
        return true;
    }
    // Beside the target, so the final rename stays on one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = path + ".partial-" + std::to_string(ProcessId()) + "-" + std::to_string(attempt);
#if defined(_WIN32)
        // _O_EXCL, like O_EXCL below, makes creation fail when the name exists, so another file is
        // never overwritten; the loop then tries the next number, as in "out.png.partial-4242-1"
        // after "-0".
        const int fd = _open(temp_.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, 0666);
#else
        const int fd = open(temp_.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
#endif
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *error = path + ": cannot create " + temp_ + ": " + Why();
            temp_.clear();
            return false;
        }
        Register(temp_);
        stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            *error = path + ": " + Why();
            Abandon();
            return false;
        }
        return true;
    }
    *error = path + ": cannot find a free temporary name beside it";
    temp_.clear();
    return false;
}

bool OutputFile::Commit(std::string *error)
{
    if (isStdout_) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            *error = "standard output: " + Why();
            return false;
        }
        return true;
    }
    const bool written = stream_ != nullptr && std::fflush(stream_) == 0 && !std::ferror(stream_);
    // Closed even when the flush failed, and before the rename, as Windows does not normally move
    // an open file. Closing can itself report a write error.
    const bool closed = stream_ != nullptr && std::fclose(stream_) == 0;
    // Cleared so that Abandon does not close the stream a second time.
    stream_ = nullptr;
    if (!written || !closed) {
        *error = path_ + ": " + Why();
        Abandon();
        return false;
    }
    if (!ReplaceFile(temp_, path_)) {
        *error = path_ + ": cannot replace it: " + Why();
        Abandon();
        return false;
    }
    // Unregistered only after the rename: a signal in between finds the temporary name already
    // gone, and the finished target is untouched.
    Unregister(temp_);
    // An empty name leaves the destructor's Abandon nothing to delete.
    temp_.clear();
    return true;
}

void OutputFile::Abandon()
{
    // Standard output belongs to the process, and what was written to it cannot be taken back.
    if (isStdout_)
        return;
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        Unregister(temp_);
        temp_.clear();
    }
}

}  // namespace cli
