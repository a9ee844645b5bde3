#include "frei0r/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dravel_frei0r {

namespace {

bool Refuse(const std::string &path, const std::string &why, std::string *error)
{
    *error = path + ": " + why;
    return false;
}

struct ClosedAtTheEnd {
    int fd;
    ~ClosedAtTheEnd() { ::close(fd); }
};

// What the tool says of the same file, so both name a fault alike.
std::string KindOf(const struct stat &st)
{
    return S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
}

}  // namespace

bool ReadRegularFile(const std::string &path, size_t limit, std::string *data, std::string *error)
{
    // Looked at before it is opened: opening a device can do things, and
    // opening a FIFO waits for a writer.
    struct stat named;
    if (::stat(path.c_str(), &named) != 0)
        return Refuse(path, std::strerror(errno), error);
    if (!S_ISREG(named.st_mode))
        return Refuse(path, KindOf(named), error);
    // Without blocking all the same, should another file take its name in
    // between; the file opened is the one checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Refuse(path, std::strerror(errno), error);
    const ClosedAtTheEnd closed{fd};  // on every path, a failed allocation's too
    struct stat opened;
    bool ok = ::fstat(fd, &opened) == 0;
    if (!ok)
        Refuse(path, std::strerror(errno), error);
    else if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        ok = Refuse(path, S_ISREG(opened.st_mode) ? "changed while it was read" : KindOf(opened), error);
    data->clear();
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = Refuse(path, std::strerror(errno), error);
        else if (n == 0)
            break;
        else if (data->size() + static_cast<size_t>(n) > limit)
            ok = Refuse(path, "larger than " + std::to_string(limit) + " bytes", error);
        else
            data->append(buffer, static_cast<size_t>(n));
    }
    return ok;
}

}  // namespace dravel_frei0r
